// The application state machine driven event by event with hand-made records,
// the real main panel loaded offscreen and popups answered by a responder.
// The link is started for real but its port never opens, so every command the
// machine queues stays on the transmit queue until the test takes it, the way
// the serial thread would after the instrument's next frame; each record
// carries the stamp of a frame received when the test sends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/AppLogic.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/FMDTest.h"
#include "core/SystemTest.h"
#include "core/SystemTestMontorPanel.h"
#include "core/SystemTestPanel.h"
#include "core/TextStrings.h"
#include "link/Connection.h"
#include "link/RxMessageHandler.h"
#include "link/SendToGauge.h"
#include "link/SerBufIF.h"
#include "link/SerialComsThread.h"
#include "MainWindowUI.h"
#include "SystemTestUI.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tests/support/LinkStandIn.h"
#include "tests/support/MainPanelFixture.h"
#include "tests/support/OperatorActions.h"
#include "ui/ProbePositionSensorCalPanel.h"
#include "tests/support/Pty.h"

namespace {

constexpr int kComPort = 9;
constexpr int32_t kSerial = 4321;
// STATUS messages a calibration ignores after its start.
constexpr int kCalibrationIgnoredStatus = 3;
// 02-Apr-2019 14:05:09 UTC: long enough ago to have expired.
constexpr int32_t kOldTestTime = 1554213909;

// What the transmit queue held: the command's code and its mode and start bytes.
struct Command {
    uint16_t code = 0;
    int start = -1;
    int mode = -1;
    bool operator==(const Command &) const = default;
};
const Command kNoCommand{};
Command SetModeFmd(int mode, int start) { return {MSG_CODE__SET_MODE_FMD, start, mode}; }
Command SetModeSystemTest(int mode) { return {MSG_CODE__SET_MODE_SYSTEMTEST, 1, mode}; }

std::ostream &operator<<(std::ostream &out, const Command &c)
{
    return out << "code " << std::hex << c.code << std::dec << " start " << c.start << " mode " << c.mode;
}

enum class SystemTestOnFile { None, Passed, Expired, Failed };

class AppLogicTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();

        // The port number leads nowhere: the link runs but its port never opens.
        TEST_MapComPort(kComPort, tmp.File("no-such-tty"));
        gAppSettings = AppSettings{};
        APPSETTINGS_SetDefaultFMDGainSettings(gAppSettings.gainTable);
        gAppSettings.memberDiameter = 1275;
        gAppSettings.fmdTestsPerStart = 1;
        gAppSettings.subseaConnection.comPort = kComPort;
        gAppSettings.subseaConnection.baudRate = 115200;
        gAppSettings.subseaConnection.gaugeType = FMD_GAUGE_TYPE;
        APPLOGIC_Initialise();
    }

    void TearDown() override
    {
        PLATFORM_SetPopupResponder(nullptr);
        SystemTestMontorPanel_ClosePanel();
        CONNECTION_StopLink();
        MainWindowFixture::TearDown();
    }

    static void Send(int event, void *record = nullptr) { APPLOGIC_EventUpdate(event, record); }
    static int State() { return APPLOGIC_GetSystemState(); }

    // A STATUS received now.
    StatusRecord Status(uint32_t bits = 0, int32_t serial = kSerial)
    {
        StatusRecord r{};
        r.size = 71;
        r.gaugeType = FMD_GAUGE_TYPE;
        r.serialNumber = serial;
        r.statusBits = bits;
        r.link = link.StatusNow();
        return r;
    }
    void SendStatus(uint32_t bits = 0)
    {
        StatusRecord r = Status(bits);
        Send(APPLOGIC_EVENT__RX_STATUS, &r);
    }
    // A monitor status received now.
    SystemTestStatus MonitorStatus(int32_t flags = 0, int16_t level = 50)
    {
        SystemTestStatus r{};
        r.signalLevel = level;
        r.flags = flags;
        r.link = link.MonitorNow();
        return r;
    }
    void SendSystemTestStatus(int32_t flags = 0, int16_t level = 50)
    {
        SystemTestStatus r = MonitorStatus(flags, level);
        Send(APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS, &r);
    }
    static void SendCycle(int index, bool final)
    {
        FmdCycleResult c{};
        c.size = 681;
        c.memberDiameter = 1275;
        c.cycleIndex = static_cast<int16_t>(index);
        c.gainDb = static_cast<int16_t>(27 + index);
        c.statusBits = CYCLE_BIT__VALID | (final ? CYCLE_BIT__FINAL : 0u);
        Send(APPLOGIC_EVENT__RX_FMDTEST_RESULTS, &c);
    }

    // Takes the queued command as the serial thread would and, answered,
    // acknowledges it as the instrument's reply would.
    static Command TakeCommand(bool answered = true)
    {
        const StandInCommand taken = LinkStandIn::Take(answered);
        if (taken.code == 0)
            return kNoCommand;
        return {taken.code, taken.start, taken.mode};
    }

    static void PutSystemTestOnFile(SystemTestOnFile kind, int32_t testTime = 0)
    {
        SYSTEMTEST_ClearSystemTestResults();
        SystemTestRecord *r = SYSTEMTEST_GetResults();
        r->serialNumber = kSerial;
        switch (kind) {
        case SystemTestOnFile::None: break;
        case SystemTestOnFile::Passed:
            r->verdict = SYSTEMTEST_RESULT__PASSED;
            r->testTime = static_cast<int32_t>(time(nullptr)) - 60;
            break;
        case SystemTestOnFile::Expired:
            r->verdict = SYSTEMTEST_RESULT__PASSED;
            r->testTime = kOldTestTime;
            break;
        case SystemTestOnFile::Failed:
            r->verdict = SYSTEMTEST_RESULT__FAILED;
            r->failureReason = SYSTEMTEST_FAILURE__NOISE;
            r->testTime = static_cast<int32_t>(time(nullptr)) - 60;
            break;
        }
        if (testTime != 0)
            r->testTime = testTime;
    }

    // From a fresh start or a disconnection to CONNECTING, the link started.
    void StartConnecting()
    {
        Send(APPLOGIC_EVENT__IDLE_UPDATE);  // leaves RESET, if there
        Send(APPLOGIC_EVENT__IDLE_UPDATE);  // entry of WAITING_CONNECTION
        ASSERT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
        Send(APPLOGIC_EVENT__CONNECT);
        ASSERT_EQ(FMD_SYSTEM_STATE__CONNECTING, State());
        ASSERT_TRUE(SERIALCOMSTHREAD_IsRunning());
    }

    // From a fresh start or a disconnection to CHECK_SYSTEM_STATUS (its entry
    // still to run): connect, two STATUS, the two-way check.
    void ConnectAndCheckLink()
    {
        ASSERT_NO_FATAL_FAILURE(StartConnecting());
        SendStatus();
        ASSERT_EQ(FMD_SYSTEM_STATE__CONNECTING, State());
        ASSERT_EQ(SetModeFmd(FMD_MODE__TEST, 0), TakeCommand());  // ends a factory test mode
        SendStatus();
        ASSERT_EQ(FMD_SYSTEM_STATE__CHECKING_CONNECTION, State());
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        ASSERT_EQ(SetModeSystemTest(SYSTEMTEST_MODE__MONITOR), TakeCommand());
        ASSERT_EQ(0u, gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
        SendSystemTestStatus();
        ASSERT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
        // The check switches the monitor it asked for off again.
        ASSERT_EQ(SetModeSystemTest(SYSTEMTEST_MODE__OFF), TakeCommand());
    }

    // Connected with a valid system test, ready for FMD tests, entry done.
    void ConnectToReady()
    {
        PutSystemTestOnFile(SystemTestOnFile::Passed);
        ConnectAndCheckLink();
        SendStatus();
        ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        popups.clear();
    }

    void StartFmdTest()
    {
        Send(APPLOGIC_EVENT__START_FMDTEST);
        ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
        ASSERT_EQ(SetModeFmd(FMD_MODE__TEST, 1), TakeCommand());
    }

    // From the ready state through a passed system test, and back.
    void RunSystemTestFromReady()
    {
        Send(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1);
        ASSERT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING, State());
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        ASSERT_EQ(SetModeSystemTest(SYSTEMTEST_MODE__MONITOR), TakeCommand());
        SendSystemTestStatus(SYSTEMTEST_STATUS_FLAG__CONTACT);
        Send(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_2);
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        ASSERT_EQ(SetModeSystemTest(SYSTEMTEST_MODE__RUN), TakeCommand());
        SystemTestResult result{};
        result.size = 740;
        result.serialNumber = kSerial;
        result.resultCode = SYSTEMTEST_CODE__PASSED;
        Send(APPLOGIC_EVENT__RX_SYSTEMTEST_RESULTS, &result);
        ASSERT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
        SendStatus();
        ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
    }

    // From the ready state through a position-sensor calibration, and back.
    void CalibrateFromReady()
    {
        Send(APPLOGIC_EVENT__START_PPS_CALIBRATION);
        ASSERT_EQ(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, State());
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        ASSERT_EQ(SetModeFmd(FMD_MODE__PPS_CALIBRATION, 1), TakeCommand());
        for (int i = 0; i <= kCalibrationIgnoredStatus; i++)
            SendStatus();
        ASSERT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
        SendStatus();
        ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
    }

    LinkStandIn link;

    int CountPopups(const std::string &text) const
    {
        int n = 0;
        for (const std::string &p : popups)
            n += p == text;
        return n;
    }

    int CountLogLines(const std::string &text) const
    {
        const std::string log = LogText();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            n++;
        return n;
    }

    static bool TimeoutTimerEnabled()
    {
        int enabled = -1;
        GetCtrlAttribute(ghMainPanel, MAINPANEL_FmdTestTimer, ATTR_ENABLED, &enabled);
        return enabled == 1;
    }

};

const std::string kWarning24h =
    "The last System Test was last performed over 24 hours ago!\r\r> Last System Test date 02-Apr-19 time "
    "14:05:09\r\rIt is reccomended to perform a System Test before each deployment\rto ensure the system is "
    "operating to specification.\r\rThe Probability of Detection relies on this test being carried "
    "out\rsucessfully.";

// ---- Connecting --------------------------------------------------------------------

struct ConnectCase {
    const char *name;
    SystemTestOnFile onFile;
    uint32_t statusBits;
    int expectedState;
    std::string expectedPopup;  // shown by the next state's entry; empty: none
};

TEST_F(AppLogicTest, ConnectThenTwoWayCheckThenTheSystemStatusDecides)
{
    const ConnectCase cases[] = {
        {"no system test", SystemTestOnFile::None, 0, FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED,
         apcTEXT_SystemTestMessages[1]},
        {"failed system test", SystemTestOnFile::Failed, 0, FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED,
         apcTEXT_SystemTestMessages[0]},
        {"valid system test", SystemTestOnFile::Passed, 0, FMD_SYSTEM_STATE__FMDTEST_READY, ""},
        {"sensor not calibrated", SystemTestOnFile::Passed, STATUS_BIT__PPS_NOT_CALIBRATED,
         FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, "The Probe Position Sensor Requires Calibration\r"},
    };
    for (const ConnectCase &c : cases) {
        SCOPED_TRACE(c.name);
        PutSystemTestOnFile(c.onFile);
        ClearLog();
        ConnectAndCheckLink();
        EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: Connected to FMD Unit"));
        EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: Comms Link Ok"));

        popups.clear();
        SendStatus(c.statusBits);  // entry of CHECK_SYSTEM_STATUS, then the decision
        EXPECT_NE(0u, gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
        EXPECT_EQ(c.expectedState, State());
        Send(APPLOGIC_EVENT__IDLE_UPDATE);  // the new state's entry
        EXPECT_EQ(c.expectedState, State());
        if (c.expectedPopup.empty()) {
            EXPECT_TRUE(popups.empty());
        } else {
            EXPECT_EQ(std::vector<std::string>{c.expectedPopup}, popups);
        }
        EXPECT_EQ(kNoCommand, TakeCommand());

        Send(APPLOGIC_EVENT__DISCONNECT);
        EXPECT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
        EXPECT_FALSE(SERIALCOMSTHREAD_IsRunning());
    }
}

// With bit 8 set in the second STATUS the two-way check is skipped.
TEST_F(AppLogicTest, UncalibratedSensorSkipsTheTwoWayCheck)
{
    Send(APPLOGIC_EVENT__IDLE_UPDATE);
    Send(APPLOGIC_EVENT__IDLE_UPDATE);
    Send(APPLOGIC_EVENT__CONNECT);
    SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
    TakeCommand();
    SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
    EXPECT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
    EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: PPS Not Calibrated - Aborting TX Check."));
    SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
    EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, State());
    EXPECT_EQ(kNoCommand, TakeCommand());  // no monitor command was sent
}

struct AbandonCase {
    const char *name;
    bool reachCheckingConnection;  // else abandoned while CONNECTING
    int event;
    const char *logLine;
    const char *popup;  // null: none
    bool interfaceSwitchPopup;
};

// Every abandoned attempt ends in RESET with the port released, and the next
// Connect starts afresh.
TEST_F(AppLogicTest, AbandonedConnectionAttemptsReleaseThePortAndReset)
{
    const AbandonCase cases[] = {
        {"no second STATUS", false, APPLOGIC_EVENT__FMDTEST_TIMEOUT, "APPLOGIC_EventUpdate :: Comms Connect Timeout Error",
         nullptr, false},
        {"interface-mode signature", false, APPLOGIC_EVENT__COMMS_LINK_ERROR,
         "APPLOGIC_EventUpdate :: Comms Link Error RS232-485", nullptr, true},
        {"no reply to the monitor command", true, APPLOGIC_EVENT__FMDTEST_TIMEOUT,
         "APPLOGIC_EventUpdate :: Failed TX-RX Check.", pcTEXT_CommsSendToSubseaError, false},
    };
    for (const AbandonCase &c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        popups.clear();
        ASSERT_NO_FATAL_FAILURE(StartConnecting());
        SendStatus();
        TakeCommand();
        if (c.reachCheckingConnection) {
            SendStatus();
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            ASSERT_EQ(FMD_SYSTEM_STATE__CHECKING_CONNECTION, State());
            TakeCommand();
        }
        // The operator confirms the interface-switch popup, which holds the
        // machine until then.
        int switchPopups = 0;
        if (c.interfaceSwitchPopup)
            TEST_OnPanelShown("Check Subsea Interface Switch", [&switchPopups](int panel) {
                switchPopups++;
                PLATFORM_OperatorCommit(panel, CHECKDIPPANEL_CheckDipOkButton);
            });
        Send(c.event);
        EXPECT_EQ(c.interfaceSwitchPopup ? 1 : 0, switchPopups);
        EXPECT_EQ(FMD_SYSTEM_STATE__RESET, State());
        EXPECT_FALSE(SERIALCOMSTHREAD_IsRunning());
        EXPECT_EQ(1, CountLogLines(c.logLine));
        if (c.popup) {
            EXPECT_EQ(std::vector<std::string>{c.popup}, popups);
        } else {
            EXPECT_TRUE(popups.empty());
        }
        // RESET clears the whole status and waits for the next Connect.
        gAppStatus.flags |= APPSTATUS_FLAG__WARNING_24H_SHOWN;
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        EXPECT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
        EXPECT_EQ(0u, gAppStatus.flags);
    }
}

// ---- The two-way check against an instrument -------------------------------------

// A stand-in instrument, one frame at a time. The serial thread checks each
// of its frames for an acknowledgement and then sends the next command
// waiting, before the main thread handles the frame's record; the
// instrument hears that command, or hears nothing. While its monitor runs
// it sends monitor status after every monitorEvery-th STATUS, in the same
// write: what it hears after the STATUS changes its next frames only.
struct Instrument {
    bool monitor = false;
    bool hears = true;
    int monitorEvery = 1;
    int statusSinceMonitor = 0;
    std::vector<Command> heard;
};

struct LinkCheckCase {
    const char *name;
    bool monitorFromBefore;  // left running by an earlier link
    bool hears;
    int monitorEvery;
};

class AppLogicCheckTest : public AppLogicTest
{
protected:
    void Hear(Instrument &instrument, const Command &c)
    {
        if (!instrument.hears || c == kNoCommand)
            return;
        instrument.heard.push_back(c);
        if (c.code == MSG_CODE__SET_MODE_SYSTEMTEST)
            instrument.monitor = c.mode == SYSTEMTEST_MODE__MONITOR;
    }

    // One STATUS, and the monitor status behind it when that is due.
    void Frame(Instrument &instrument)
    {
        const bool monitorDue = instrument.monitor && ++instrument.statusSinceMonitor >= instrument.monitorEvery;
        StatusRecord status = Status();
        LinkStandIn::Received(MSG_CODE__STATUS);
        Hear(instrument, TakeCommand(false));
        Send(APPLOGIC_EVENT__RX_STATUS, &status);
        if (!monitorDue)
            return;
        instrument.statusSinceMonitor = 0;
        SystemTestStatus monitor = MonitorStatus();
        LinkStandIn::Received(MSG_CODE__SYSTEMTEST_STATUS);
        Hear(instrument, TakeCommand(false));
        Send(APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS, &monitor);
    }
};

// The check passes only on monitor status that came after its own command
// had left. Monitor status still streaming from an earlier link, seen while
// connecting or only once the check has asked, is switched off first and
// the check asks once it has stopped: an instrument that hears nothing
// never passes. Once passed, the check's command is done with, the monitor
// is off, and Start in the ready state goes through.
TEST_F(AppLogicCheckTest, TwoWayCheckPassesOnlyOnAnAnswerToItsOwnCommand)
{
    const LinkCheckCase cases[] = {
        {"no monitor running", false, true, 1},
        {"no monitor running, deaf", false, false, 1},
        {"monitor from before", true, true, 1},
        {"monitor from before, deaf", true, false, 1},
        {"slow monitor from before, first seen in the check", true, true, 3},
        {"slow monitor from before, first seen in the check, deaf", true, false, 3},
    };
    constexpr int kFrames = 24;  // far more than a hearing instrument needs
    for (const LinkCheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        PutSystemTestOnFile(SystemTestOnFile::Passed);
        ClearLog();
        popups.clear();
        ASSERT_NO_FATAL_FAILURE(StartConnecting());
        Instrument instrument{c.monitorFromBefore, c.hears, c.monitorEvery};
        for (int i = 0; i < kFrames; i++) {
            if (State() != FMD_SYSTEM_STATE__CONNECTING && State() != FMD_SYSTEM_STATE__CHECKING_CONNECTION)
                break;
            Frame(instrument);
        }

        if (!c.hears) {
            EXPECT_EQ(FMD_SYSTEM_STATE__CHECKING_CONNECTION, State());
            EXPECT_EQ(0, CountLogLines("Comms Link Ok"));
            EXPECT_EQ(0u, gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
            Send(APPLOGIC_EVENT__FMDTEST_TIMEOUT);
            EXPECT_EQ(FMD_SYSTEM_STATE__RESET, State());
            EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: Failed TX-RX Check."));
            EXPECT_EQ(std::vector<std::string>{pcTEXT_CommsSendToSubseaError}, popups);
            continue;
        }
        ASSERT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State()) << "the check did not pass";
        EXPECT_EQ(1, CountLogLines("Comms Link Ok"));
        // Answered: the monitor command is out of the queue and the monitor
        // is switched off at the next frame.
        Frame(instrument);
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
        EXPECT_FALSE(instrument.monitor);
        Send(APPLOGIC_EVENT__START_FMDTEST);
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
        Frame(instrument);
        ASSERT_FALSE(instrument.heard.empty());
        EXPECT_EQ(SetModeFmd(FMD_MODE__TEST, 1), instrument.heard.back());
        if (!c.monitorFromBefore) {
            // Where nothing was wrong, the instrument gets what it always got.
            const std::vector<Command> expected = {SetModeFmd(FMD_MODE__TEST, 0), SetModeSystemTest(SYSTEMTEST_MODE__MONITOR),
                                                   SetModeSystemTest(SYSTEMTEST_MODE__OFF), SetModeFmd(FMD_MODE__TEST, 1)};
            EXPECT_EQ(expected, instrument.heard);
        }
        Send(APPLOGIC_EVENT__DISCONNECT);
        TakeCommand();
    }
}

// ---- The 24-hour warning ----------------------------------------------------------

TEST_F(AppLogicTest, TwentyFourHourWarningOnceUntilTheNextReset)
{
    PutSystemTestOnFile(SystemTestOnFile::Expired);
    auto connectToReady = [this] {
        ConnectAndCheckLink();
        SendStatus();
        ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
        SendStatus();  // a second STATUS in READY does not bring it again
        ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
    };

    connectToReady();
    EXPECT_EQ(std::vector<std::string>{kWarning24h}, popups);

    // A plain disconnection and reconnection keeps it quiet.
    Send(APPLOGIC_EVENT__DISCONNECT);
    ASSERT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
    EXPECT_EQ(0u, gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
    connectToReady();
    EXPECT_EQ(1, CountPopups(kWarning24h));

    // A connection time-out passes through RESET: shown again.
    Send(APPLOGIC_EVENT__DISCONNECT);
    Send(APPLOGIC_EVENT__CONNECT);
    ASSERT_EQ(FMD_SYSTEM_STATE__CONNECTING, State());
    Send(APPLOGIC_EVENT__FMDTEST_TIMEOUT);  // entry of CONNECTING, then the time-out
    ASSERT_EQ(FMD_SYSTEM_STATE__RESET, State());
    connectToReady();
    EXPECT_EQ(2, CountPopups(kWarning24h));
}

// ---- Calibration ----------------------------------------------------------------

struct CalibrationCase {
    const char *name;
    bool commandRefused;  // a command still waits for its acknowledgement
    std::vector<int> events;  // after the start; STATUS events carry bit 8 clear
    int expectedState;
    const char *expectedPopup;  // shown by the last event; null: none
    const char *expectedLog;
};

TEST_F(AppLogicTest, CalibrationEndsAfterThreeIgnoredStatusOrOnItsTimeout)
{
    const int kStatus = APPLOGIC_EVENT__RX_STATUS;
    const int kIdle = APPLOGIC_EVENT__IDLE_UPDATE;  // runs the entry, which queues the command
    const CalibrationCase cases[] = {
        {"three STATUS ignored", false, {kIdle, kStatus, kStatus, kStatus}, FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING,
         nullptr, "Probe Position Sensor Calibration Started"},
        {"the fourth ends it", false, {kIdle, kStatus, kStatus, kStatus, kStatus},
         FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, apcTEXT_PPSCMessages[0],
         "APPLOGIC_EventUpdate :: Probe Position Sensor Calibration Done"},
        {"time-out", false, {kIdle, kStatus, APPLOGIC_EVENT__FMDTEST_TIMEOUT}, FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS,
         apcTEXT_PPSCMessages[1], "APPLOGIC_EventUpdate :: Probe Position Sensor Calibration Timeout!"},
        {"command refused", true, {kIdle}, FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, nullptr,
         "Probe Position Sensor Calibration Started"},
    };
    for (const CalibrationCase &c : cases) {
        SCOPED_TRACE(c.name);
        PutSystemTestOnFile(SystemTestOnFile::Passed);
        ConnectAndCheckLink();
        SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
        ASSERT_EQ(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, State());
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        Send(APPLOGIC_EVENT__START_PPS_CALIBRATION);
        ASSERT_EQ(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, State());
        if (c.commandRefused) {
            // A command still waiting for its answer: nothing may join it.
            ASSERT_EQ(ERROR__SUCCESS, SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__MONITOR, 1));
        }
        ClearLog();
        popups.clear();

        for (size_t i = 0; i < c.events.size(); i++) {
            if (c.events[i] == kStatus)
                SendStatus();
            else
                Send(c.events[i]);
            if (i == 0 && !c.commandRefused) {
                EXPECT_EQ(SetModeFmd(FMD_MODE__PPS_CALIBRATION, 1), TakeCommand());
                EXPECT_TRUE(TimeoutTimerEnabled());
            }
        }
        EXPECT_EQ(c.expectedState, State());
        if (c.expectedPopup) {
            EXPECT_EQ(std::vector<std::string>{c.expectedPopup}, popups);
        } else {
            EXPECT_TRUE(popups.empty());
        }
        EXPECT_EQ(1, CountLogLines(c.expectedLog));
        if (c.commandRefused) {
            EXPECT_EQ(3, gAppStatus.ppsCountdown);
        }

        // Bit 8 still set: back to the calibration request.
        TakeCommand();
        SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
        SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
        if (c.expectedState == FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS) {
            EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, State());
        }
        Send(APPLOGIC_EVENT__DISCONNECT);
    }
}

// With commands queued ahead of the calibration's, STATUS frames keep
// coming while they go out one per frame; those that came before the
// calibration's command had left, bit 8 clear or not, are not among the
// three to ignore, and cannot end it.
TEST_F(AppLogicTest, CalibrationCountsOnlyStatusReceivedAfterItsCommandLeft)
{
    PutSystemTestOnFile(SystemTestOnFile::Passed);
    ConnectAndCheckLink();
    SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
    ASSERT_EQ(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, State());
    Send(APPLOGIC_EVENT__IDLE_UPDATE);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(ERROR__SUCCESS, SENDTOGAUGE_GetParamsFMD());
    Send(APPLOGIC_EVENT__START_PPS_CALIBRATION);
    Send(APPLOGIC_EVENT__IDLE_UPDATE);  // the entry queues the calibration's command, fourth
    ASSERT_EQ(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, State());
    ClearLog();
    popups.clear();

    // One frame, then the command the serial thread sends after it; the
    // record reaches the state machine after that.
    auto frame = [this] {
        StatusRecord status = Status();
        const Command sent = TakeCommand();
        Send(APPLOGIC_EVENT__RX_STATUS, &status);
        return sent;
    };
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(MSG_CODE__GET_PARAMS_FMD, frame().code);
    EXPECT_EQ(SetModeFmd(FMD_MODE__PPS_CALIBRATION, 1), frame());
    EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, State());
    EXPECT_EQ(kCalibrationIgnoredStatus, gAppStatus.ppsCountdown);

    for (int i = 0; i < kCalibrationIgnoredStatus; i++)
        EXPECT_EQ(kNoCommand, frame());
    EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, State());
    EXPECT_TRUE(popups.empty());
    frame();
    EXPECT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
    EXPECT_EQ(std::vector<std::string>{apcTEXT_PPSCMessages[0]}, popups);
    EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: Probe Position Sensor Calibration Done"));
}

// ---- System test -----------------------------------------------------------------

struct SystemTestCase {
    const char *name;
    int outcomeEvent;  // in SYSTEMTEST_TESTING
    int32_t resultCode;  // of the SYSTEMTEST_RESULTS record
    int expectedVerdict;
    int expectedReason;
    int expectedState;  // once the next STATUS has been checked
};

TEST_F(AppLogicTest, SystemTestMonitorsThenRunsAndItsOutcomeDecidesReadiness)
{
    const SystemTestCase cases[] = {
        {"passed", APPLOGIC_EVENT__RX_SYSTEMTEST_RESULTS, SYSTEMTEST_CODE__PASSED, SYSTEMTEST_RESULT__PASSED,
         SYSTEMTEST_FAILURE__NONE, FMD_SYSTEM_STATE__FMDTEST_READY},
        {"failed", APPLOGIC_EVENT__RX_SYSTEMTEST_RESULTS, SYSTEMTEST_CODE__LOST_CONTACT, SYSTEMTEST_RESULT__FAILED,
         SYSTEMTEST_FAILURE__LOST_CONTACT, FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED},
        {"no result", APPLOGIC_EVENT__FMDTEST_TIMEOUT, 0, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__TIMEOUT,
         FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED},
    };
    for (const SystemTestCase &c : cases) {
        SCOPED_TRACE(c.name);
        PutSystemTestOnFile(SystemTestOnFile::None);
        ConnectAndCheckLink();
        SendStatus();
        ASSERT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED, State());
        Send(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1);
        ASSERT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING, State());
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        EXPECT_EQ(SetModeSystemTest(SYSTEMTEST_MODE__MONITOR), TakeCommand());
        EXPECT_TRUE(TimeoutTimerEnabled());

        // The contact LED follows the probe on the test pot.
        for (int contact : {1, 0, 1}) {
            SendSystemTestStatus(contact ? SYSTEMTEST_STATUS_FLAG__CONTACT : 0);
            int led = -1;
            GetCtrlVal(ghMainPanel, MAINPANEL_ContactLed, &led);
            EXPECT_EQ(contact, led);
            EXPECT_EQ(contact != 0, (gAppStatus.status.statusBits & STATUS_BIT__PROBE_IN_CONTACT) != 0);
            EXPECT_NE(0u, gAppStatus.status.statusBits & STATUS_BIT__PROBE_CONNECTED);
        }

        Send(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_2);
        ASSERT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_TESTING, State());
        ClearLog();
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        EXPECT_EQ(SetModeSystemTest(SYSTEMTEST_MODE__RUN), TakeCommand());
        EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: System Test Started"));

        SystemTestResult result{};
        result.size = 740;
        result.serialNumber = kSerial;
        result.resultCode = c.resultCode;
        Send(c.outcomeEvent, c.outcomeEvent == APPLOGIC_EVENT__RX_SYSTEMTEST_RESULTS ? &result : nullptr);
        EXPECT_EQ(c.expectedVerdict, SYSTEMTEST_GetResults()->verdict);
        EXPECT_EQ(c.expectedReason, SYSTEMTEST_GetResults()->failureReason);

        popups.clear();
        Send(APPLOGIC_EVENT__IDLE_UPDATE);  // entry of FAILED reports and moves on
        EXPECT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
        SendStatus();
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        EXPECT_EQ(c.expectedState, State());
        if (c.expectedVerdict == SYSTEMTEST_RESULT__FAILED) {
            const std::string failure =
                std::string("System Test FAILED!\r\r") + apcTEXT_SystemTestFailureReason[c.expectedReason];
            EXPECT_EQ((std::vector<std::string>{failure, apcTEXT_SystemTestMessages[0]}), popups);
            EXPECT_EQ(1, CountLogLines(std::string("APPLOGIC_EventUpdate :: System Test Failed : ") +
                                       apcTEXT_SystemTestFailureReason[c.expectedReason]));
        } else {
            EXPECT_TRUE(popups.empty());
        }
        Send(APPLOGIC_EVENT__DISCONNECT);
    }
}

// How far the monitor command had got when the monitor was left.
enum class MonitorCommand { Answered, SentUnanswered, NotYetSent };

struct LeaveMonitorCase {
    const char *name;
    int event;
    MonitorCommand command;
};

// Leaving the monitor, by the operator or by its time-out, switches the
// instrument's monitor off, also while the monitor command still waits to
// be sent or answered: the OFF ends that command, which is not sent again,
// and the operator's next Start waits behind the OFF.
TEST_F(AppLogicTest, LeavingTheMonitorSwitchesItOff)
{
    const int kAbort = APPLOGIC_EVENT__ABORT_SYSTEMTEST;
    const int kTimeout = APPLOGIC_EVENT__FMDTEST_TIMEOUT;
    const LeaveMonitorCase cases[] = {
        {"abort", kAbort, MonitorCommand::Answered},
        {"time-out", kTimeout, MonitorCommand::Answered},
        {"abort, monitor unanswered", kAbort, MonitorCommand::SentUnanswered},
        {"time-out, monitor unanswered", kTimeout, MonitorCommand::SentUnanswered},
        {"abort, monitor not yet sent", kAbort, MonitorCommand::NotYetSent},
    };
    for (const LeaveMonitorCase &c : cases) {
        SCOPED_TRACE(c.name);
        PutSystemTestOnFile(SystemTestOnFile::Passed);
        ConnectToReady();
        Send(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1);
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        ASSERT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING, State());
        if (c.command != MonitorCommand::NotYetSent) {
            ASSERT_EQ(SetModeSystemTest(SYSTEMTEST_MODE__MONITOR),
                      TakeCommand(c.command == MonitorCommand::Answered));
        }
        ClearLog();
        Send(c.event);
        EXPECT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
        EXPECT_EQ(0, CountLogLines("Failed to Send Command"));
        SendStatus();
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
        Send(APPLOGIC_EVENT__START_FMDTEST);
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
        // What the instrument gets from here on, one command per frame.
        EXPECT_EQ(SetModeSystemTest(SYSTEMTEST_MODE__OFF), TakeCommand());
        EXPECT_EQ(SetModeFmd(FMD_MODE__TEST, 1), TakeCommand());
        EXPECT_EQ(kNoCommand, TakeCommand());
        Send(APPLOGIC_EVENT__DISCONNECT);
    }
}

// ---- FMD tests -------------------------------------------------------------------

TEST_F(AppLogicTest, FmdTestOfThreeCyclesEndsInReady)
{
    ConnectToReady();
    EXPECT_FALSE(TimeoutTimerEnabled());
    ClearLog();
    StartFmdTest();
    EXPECT_TRUE(TimeoutTimerEnabled());

    SendCycle(0, false);
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
    EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: FMD Test Started"));
    SendCycle(1, false);
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
    SendCycle(2, true);
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());

    EXPECT_EQ(3, FMDTEST_Get()->cyclesReceived);
    EXPECT_EQ(1u, gAppStatus.fmdTestsSinceStart);
    EXPECT_NE(0u, gAppStatus.flags & APPSTATUS_FLAG__TEST_FINISHED);
    EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: FMD Test Cycle : Cycle=0 Gain=27 SB=0002"));
    EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: FMD Test Cycle : Cycle=2 Gain=29 SB=0022"));
    Send(APPLOGIC_EVENT__IDLE_UPDATE);
    EXPECT_FALSE(TimeoutTimerEnabled());
    // Not in expert mode: the finished flag stays and starts nothing.
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
    EXPECT_NE(0u, gAppStatus.flags & APPSTATUS_FLAG__TEST_FINISHED);
    EXPECT_EQ(kNoCommand, TakeCommand());
}

TEST_F(AppLogicTest, TimeoutBetweenCyclesAbortsTheTestUntested)
{
    ConnectToReady();
    StartFmdTest();
    SendCycle(0, false);
    ClearLog();
    Send(APPLOGIC_EVENT__FMDTEST_TIMEOUT);

    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
    char box[64] = "";
    GetCtrlVal(ghMainPanel, MAINPANEL_ResultBox, box);
    EXPECT_STREQ("Un-tested", box);
    char cycles[128] = "";
    GetCtrlVal(ghMainPanel, MAINPANEL_CycleResultsBox, cycles);
    EXPECT_STREQ("Test Aborted:\nNo Reply from instrument.\n", cycles);
    EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: FMD Test Timeout!"));
    EXPECT_EQ(0u, gAppStatus.fmdTestsSinceStart);
    EXPECT_NE(0u, gAppStatus.flags & APPSTATUS_FLAG__TEST_FINISHED);
    EXPECT_EQ(1, FMDTEST_Get()->cyclesReceived);  // kept as received

    // A start outside READY is ignored.
    StartFmdTest();
    Send(APPLOGIC_EVENT__START_FMDTEST);
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
    EXPECT_EQ(kNoCommand, TakeCommand());
}

// A member diameter outside the gain table: no gains, so no test starts,
// and the finished test before it is still the one on view to log.
TEST_F(AppLogicTest, FmdTestThatCannotBeSentStaysReadyAndSaysSo)
{
    ConnectToReady();
    // A finished test not logged yet, which no new test replaces.
    StartFmdTest();
    SendCycle(0, true);
    const uint32_t finished = FMDTEST_GetSerial();
    gAppSettings.memberDiameter = 99999;
    Send(APPLOGIC_EVENT__START_FMDTEST);
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
    EXPECT_EQ(kNoCommand, TakeCommand());
    char line[128] = "";
    GetCtrlVal(ghMainPanel, MAINPANEL_CommsStatusLine, line);
    EXPECT_STREQ("Could not Start FMD Test!", line);
    EXPECT_FALSE(TimeoutTimerEnabled());
    EXPECT_EQ(finished, FMDTEST_GetSerial());
    GetCtrlVal(ghMainPanel, MAINPANEL_ResultBox, line);
    EXPECT_STREQ("Dry", line) << "the test still to log is on view";
    int dimmed = -1;
    GetCtrlAttribute(ghMainPanel, MAINPANEL_LogResultButton, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(0, dimmed);
}

// The monitor status and the STATUS behind it reach the main thread by two
// delivery queues, so the status can come second though the serial thread
// read it first: the monitor is switched off just as the machine gets ready,
// and that command waits for the instrument's next frame. The operator's
// command then waits behind it, it is not refused.
struct WaitingCase {
    const char *name;
    SystemTestOnFile onFile;
    uint32_t statusBits;
    int readyState;     // where that STATUS leads
    int operatorEvent;
    int expectedState;  // once the started state's entry has run
    Command expected;   // goes out after the monitor off
};

TEST_F(AppLogicTest, OperatorsCommandWaitsBehindTheMonitorOffStillUnsent)
{
    const WaitingCase cases[] = {
        {"FMD test", SystemTestOnFile::Passed, 0, FMD_SYSTEM_STATE__FMDTEST_READY, APPLOGIC_EVENT__START_FMDTEST,
         FMD_SYSTEM_STATE__FMDTEST_TESTING, SetModeFmd(FMD_MODE__TEST, 1)},
        {"calibration", SystemTestOnFile::Passed, STATUS_BIT__PPS_NOT_CALIBRATED,
         FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, APPLOGIC_EVENT__START_PPS_CALIBRATION,
         FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, SetModeFmd(FMD_MODE__PPS_CALIBRATION, 1)},
        {"system test", SystemTestOnFile::None, 0, FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED,
         APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1, FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING,
         SetModeSystemTest(SYSTEMTEST_MODE__MONITOR)},
    };
    for (const WaitingCase &c : cases) {
        SCOPED_TRACE(c.name);
        PutSystemTestOnFile(c.onFile);
        ConnectAndCheckLink();
        SendSystemTestStatus();  // entry of CHECK_SYSTEM_STATUS, then the monitor off
        SendStatus(c.statusBits);
        ASSERT_EQ(c.readyState, State());
        Send(APPLOGIC_EVENT__IDLE_UPDATE);  // the state's entry
        ClearLog();

        Send(c.operatorEvent);
        Send(APPLOGIC_EVENT__IDLE_UPDATE);  // the entry that sends the command, where one does
        EXPECT_EQ(c.expectedState, State());
        EXPECT_EQ(0, CountLogLines("WrMsgfailed"));
        EXPECT_EQ(SetModeSystemTest(SYSTEMTEST_MODE__OFF), TakeCommand());
        EXPECT_EQ(c.expected, TakeCommand());
        EXPECT_EQ(kNoCommand, TakeCommand());
        Send(APPLOGIC_EVENT__DISCONNECT);
    }
}

// What happens after the first test has ended.
enum class Afterwards {
    Idle,              // the idle tick
    SensorLost,        // a STATUS with bit 8
    SensorLostAndBack, // that, then the sensor calibrated again and the idle tick
    Reconnected,       // a disconnection, then the way back to ready
    // While a dialog of the operator's about the finished test holds the
    // series, the idle ticks; then the dialog closes, and the idle tick.
    HeldByADialog,
    // While the series is held, a system test or a calibration from the
    // ready state back to it; then the hold ends, and the idle tick.
    SystemTestWhileHeld,
    CalibrationWhileHeld,
    // With nothing held, the operator's start of a system test or of a
    // calibration is the first event: it runs, from the ready state back to
    // it, and the idle tick follows.
    SystemTestStarted,
    CalibrationStarted,
};

struct RepeatCase {
    const char *name;
    int16_t expertMode;
    bool firstTestTimesOut;
    Afterwards afterwards;
    bool expectRepeat;
};

TEST_F(AppLogicTest, ExpertModeRepeatsAtTheNextEventUpToTheCount)
{
    const RepeatCase cases[] = {
        {"finished test repeats", 1, false, Afterwards::Idle, true},
        {"timed-out test repeats", 1, true, Afterwards::Idle, true},
        {"no repeat outside expert mode", 0, false, Afterwards::Idle, false},
        {"no repeat once the sensor needs calibrating", 1, false, Afterwards::SensorLost, false},
        {"no test by itself after the recalibration", 1, false, Afterwards::SensorLostAndBack, false},
        {"no test by itself after reconnecting", 1, false, Afterwards::Reconnected, false},
        {"the next test waits for the operator's dialog", 1, false, Afterwards::HeldByADialog, true},
        {"no test by itself after a system test", 1, false, Afterwards::SystemTestWhileHeld, false},
        {"no test by itself after a calibration", 1, false, Afterwards::CalibrationWhileHeld, false},
        {"a system test started between two tests runs", 1, false, Afterwards::SystemTestStarted, false},
        {"a calibration started between two tests runs", 1, false, Afterwards::CalibrationStarted, false},
    };
    for (const RepeatCase &c : cases) {
        SCOPED_TRACE(c.name);
        giFullModeSystem = c.expertMode;
        gAppSettings.fmdTestsPerStart = 2;
        ConnectToReady();
        gAppStatus.fmdTestsSinceStart = 0;  // the Start button
        StartFmdTest();
        if (c.firstTestTimesOut) {
            Send(APPLOGIC_EVENT__FMDTEST_TIMEOUT);
        } else {
            SendCycle(0, false);
            SendCycle(1, true);
        }
        ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());

        switch (c.afterwards) {
        case Afterwards::Idle: Send(APPLOGIC_EVENT__IDLE_UPDATE); break;
        case Afterwards::SensorLost: SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED); break;
        case Afterwards::SensorLostAndBack:
            SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
            ASSERT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
            SendStatus();
            ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            break;
        case Afterwards::Reconnected:
            Send(APPLOGIC_EVENT__DISCONNECT);
            ConnectToReady();
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            break;
        case Afterwards::HeldByADialog: {
            const TestSeriesHold dialog;
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State()) << "no test under the dialog";
            ASSERT_EQ(kNoCommand, TakeCommand());
        }
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            break;
        case Afterwards::SystemTestWhileHeld:
        case Afterwards::CalibrationWhileHeld: {
            const TestSeriesHold held;
            if (c.afterwards == Afterwards::SystemTestWhileHeld)
                ASSERT_NO_FATAL_FAILURE(RunSystemTestFromReady());
            else
                ASSERT_NO_FATAL_FAILURE(CalibrateFromReady());
        }
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            break;
        case Afterwards::SystemTestStarted:
            ASSERT_NO_FATAL_FAILURE(RunSystemTestFromReady());
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            break;
        case Afterwards::CalibrationStarted:
            ASSERT_NO_FATAL_FAILURE(CalibrateFromReady());
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            break;
        }
        if (!c.expectRepeat) {
            EXPECT_NE(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
            EXPECT_EQ(kNoCommand, TakeCommand());
            // The operator's start still works.
            if (c.afterwards != Afterwards::Idle && c.afterwards != Afterwards::SensorLost)
                StartFmdTest();
            Send(APPLOGIC_EVENT__DISCONNECT);
            continue;
        }
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
        EXPECT_EQ(SetModeFmd(FMD_MODE__TEST, 1), TakeCommand());

        // The second finished test reaches the count: no third.
        SendCycle(0, true);
        ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
        EXPECT_EQ(c.firstTestTimesOut ? 1u : 2u, gAppStatus.fmdTestsSinceStart);
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        if (c.firstTestTimesOut) {
            EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
            EXPECT_EQ(SetModeFmd(FMD_MODE__TEST, 1), TakeCommand());
            SendCycle(0, true);
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
        }
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
        EXPECT_EQ(2u, gAppStatus.fmdTestsSinceStart);
        EXPECT_EQ(0u, gAppStatus.flags & APPSTATUS_FLAG__TEST_FINISHED);
        EXPECT_EQ(kNoCommand, TakeCommand());
        Send(APPLOGIC_EVENT__DISCONNECT);
    }
}

// A finished test that is not logged yet outlives what leaves the ready
// state, a disconnection, a system test or a calibration: it stays the live
// test, on view, and Log Result stays lit. A logged one is let go as before.
TEST_F(AppLogicTest, AFinishedTestNotLoggedYetOutlivesTheLinkTheSystemTestAndACalibration)
{
    enum class Then { Disconnection, SystemTest, Calibration };
    const struct {
        const char *name;
        Then then;
        bool logged;
        bool kept;
    } cases[] = {
        {"disconnection", Then::Disconnection, false, true},
        {"system test", Then::SystemTest, false, true},
        {"calibration", Then::Calibration, false, true},
        {"disconnection, the test logged", Then::Disconnection, true, false},
        {"system test, the test logged", Then::SystemTest, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ConnectToReady();
        StartFmdTest();
        SendCycle(0, false);
        SendCycle(1, true);
        if (c.logged)
            FMDTEST_SetLoggedInSurvey();
        const FmdTestRecord before = *FMDTEST_Get();
        const uint32_t serial = FMDTEST_GetSerial();
        switch (c.then) {
        case Then::Disconnection: Send(APPLOGIC_EVENT__DISCONNECT); break;
        case Then::SystemTest: ASSERT_NO_FATAL_FAILURE(RunSystemTestFromReady()); break;
        case Then::Calibration: ASSERT_NO_FATAL_FAILURE(CalibrateFromReady()); break;
        }
        if (c.kept) {
            EXPECT_EQ(serial, FMDTEST_GetSerial());
            EXPECT_EQ(0, memcmp(&before, FMDTEST_Get(), sizeof before)) << "with its verdict and readings";
            int dimmed = -1;
            GetCtrlAttribute(ghMainPanel, MAINPANEL_LogResultButton, ATTR_DIMMED, &dimmed);
            EXPECT_EQ(0, dimmed) << "Log Result is lit";
            if (c.then != Then::SystemTest) {  // the system test shows its own result
                char box[64] = "";
                GetCtrlVal(ghMainPanel, MAINPANEL_ResultBox, box);
                EXPECT_STREQ("Dry", box) << "the verdict stays on view";
                GetCtrlAttribute(ghMainPanel, MAINPANEL_ResultBox, ATTR_DIMMED, &dimmed);
                EXPECT_EQ(0, dimmed);
            }
        } else {
            EXPECT_NE(serial, FMDTEST_GetSerial());
            EXPECT_EQ(0u, FMDTEST_Get()->flags & FMDTEST_FLAG__FINAL);
        }
        Send(APPLOGIC_EVENT__DISCONNECT);
    }
}

// The calibration dialog raises the start, once, only when the operator
// presses Start; the command goes out at the next event.
TEST_F(AppLogicTest, CalibrationDialogStartsTheCalibrationOnlyOnStart)
{
    enum Answer { Start, Cancel, Close };
    const struct {
        const char *name;
        Answer answer;
    } cases[] = {{"start", Start}, {"cancel", Cancel}, {"window closed", Close}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PutSystemTestOnFile(SystemTestOnFile::Passed);
        ConnectAndCheckLink();
        SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        ASSERT_EQ(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, State());

        std::string instructions;
        TEST_OnPanelShown("Probe Position Sensor Calibration", [&](int panel) {
            char text[1024] = "";
            GetCtrlVal(panel, PPSCALPANEL_PPSCalInstructions, text);
            instructions = text;
            if (c.answer == Start)
                PLATFORM_OperatorCommit(panel, PPSCALPANEL_PPSCalStartButton);
            else if (c.answer == Cancel)
                PLATFORM_OperatorCommit(panel, PPSCALPANEL_PPSCalCancelButton);
            else
                PLATFORM_OperatorClosePanel(panel);
        });
        EXPECT_EQ(c.answer == Start ? 0 : 1, ProbePositionSensorCalibratePanel_LoadPanel());

        std::string expected = gacTEXT_Instructions;
        std::replace(expected.begin(), expected.end(), '\r', '\n');
        EXPECT_EQ(501u, strlen(gacTEXT_Instructions));
        EXPECT_EQ(expected, instructions);
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        if (c.answer == Start) {
            EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, State());
            EXPECT_EQ(SetModeFmd(FMD_MODE__PPS_CALIBRATION, 1), TakeCommand());
        } else {
            EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, State());
        }
        EXPECT_EQ(kNoCommand, TakeCommand());
        Send(APPLOGIC_EVENT__DISCONNECT);
    }
}

// The operator's dialogs that start a calibration or a system test, opened
// between two tests of an expert series: no test of the series starts under
// them, Start starts what it says and so ends the series, and Cancel lets
// the series go on. A Start while a test still runs is refused with the
// reason, and the dialog stays for the operator to try again; a Start the
// link's end leaves untaken is told as well, and is no success.
TEST_F(AppLogicTest, DialogsThatStartACalibrationOrASystemTestHoldTheSeries)
{
    enum class Answer { Start, StartWhileATestRuns, StartAsTheLinkDrops, Cancel };
    const struct {
        const char *name;
        bool calibration;
        Answer answer;
        const char *refusal;
    } cases[] = {
        {"calibration started", true, Answer::Start, nullptr},
        {"calibration started while a test runs", true, Answer::StartWhileATestRuns,
         "An FMD Test is in progress!\r\rThe Probe Position Sensor Calibration has not been started."},
        {"calibration started as the link drops", true, Answer::StartAsTheLinkDrops,
         "Not connected to Subsea Instrument!\r\rThe Probe Position Sensor Calibration has not been started."},
        {"calibration cancelled", true, Answer::Cancel, nullptr},
        {"system test started", false, Answer::Start, nullptr},
        {"system test started while a test runs", false, Answer::StartWhileATestRuns,
         "An FMD Test is in progress!\r\rThe System Test has not been started."},
        {"system test started as the link drops", false, Answer::StartAsTheLinkDrops,
         "Not connected to Subsea Instrument!\r\rThe System Test has not been started."},
        {"system test cancelled", false, Answer::Cancel, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        giFullModeSystem = 1;
        gAppSettings.fmdTestsPerStart = 3;
        ConnectToReady();
        SendStatus(STATUS_BIT__PROBE_CONNECTED | STATUS_BIT__PROBE_IN_CONTACT);  // on the pot, for the system test
        gAppStatus.fmdTestsSinceStart = 0;  // the Start button
        StartFmdTest();
        if (c.answer != Answer::StartWhileATestRuns)
            SendCycle(0, true);

        const int start = c.calibration ? PPSCALPANEL_PPSCalStartButton : SYSTESTSTART_SystemTestStartButton;
        const int cancel = c.calibration ? PPSCALPANEL_PPSCalCancelButton : SYSTESTSTART_SystemTestCancelButton;
        const char *title = c.calibration ? "Probe Position Sensor Calibration" : "Start System Test";
        bool stayedOpen = true, heldUnderIt = false;
        TEST_OnPanelShown(title, [&](int panel) {
            if (c.answer == Answer::StartWhileATestRuns) {
                PLATFORM_OperatorCommit(panel, start);
                stayedOpen = TEST_ActivePanelTitle() == title;
                SendCycle(0, true);  // the test ends under the dialog
            }
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            Send(APPLOGIC_EVENT__IDLE_UPDATE);
            heldUnderIt = State() == FMD_SYSTEM_STATE__FMDTEST_READY && TakeCommand() == kNoCommand;
            const size_t told = popups.size();
            PLATFORM_OperatorCommit(panel, c.answer == Answer::Cancel ? cancel : start);
            if (popups.size() > told)  // a start refused once more leaves the dialog up
                PLATFORM_OperatorCommit(panel, cancel);
            if (c.answer == Answer::StartAsTheLinkDrops)  // taken, but gone before it is raised
                Send(APPLOGIC_EVENT__DISCONNECT);
        });
        const int result = c.calibration ? ProbePositionSensorCalibratePanel_LoadPanel() : SystemTestStart_LoadPanel();
        EXPECT_TRUE(heldUnderIt) << "no test of the series started under the dialog";
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{}, popups);

        Send(APPLOGIC_EVENT__IDLE_UPDATE);  // the entry that sends the command, where one does
        if (c.answer == Answer::StartAsTheLinkDrops) {
            EXPECT_EQ(1, result) << "no start is reported that did not happen";
            EXPECT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
            EXPECT_EQ(kNoCommand, TakeCommand());
        } else if (c.answer == Answer::Cancel) {
            EXPECT_EQ(1, result);
            EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State()) << "the series goes on";
            EXPECT_EQ(SetModeFmd(FMD_MODE__TEST, 1), TakeCommand());
        } else {
            EXPECT_EQ(0, result);
            EXPECT_EQ(c.calibration ? FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING : FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING,
                      State());
            EXPECT_EQ(c.calibration ? SetModeFmd(FMD_MODE__PPS_CALIBRATION, 1)
                                    : SetModeSystemTest(SYSTEMTEST_MODE__MONITOR),
                      TakeCommand());
            EXPECT_EQ(0u, gAppStatus.flags & APPSTATUS_FLAG__TEST_FINISHED) << "the series is over";
        }
        SystemTestMontorPanel_ClosePanel();
        Send(APPLOGIC_EVENT__DISCONNECT);
        popups.clear();
    }
}

// ---- Events during a modal popup -------------------------------------------------

TEST_F(AppLogicTest, EventsRaisedDuringAPopupAreHandledAfterTheCallInOrder)
{
    PutSystemTestOnFile(SystemTestOnFile::Passed);
    ConnectAndCheckLink();
    SendStatus(STATUS_BIT__PPS_NOT_CALIBRATED);
    ASSERT_EQ(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, State());

    // While the calibration request is on screen, the operator's start and
    // a STATUS arrive; the STATUS record is gone before they are handled.
    int stateDuringPopup = -1;
    int32_t serialDuringPopup = -1;
    duringPopup = [&] {
        Send(APPLOGIC_EVENT__START_PPS_CALIBRATION);
        {
            StatusRecord r = Status(0, 777);
            Send(APPLOGIC_EVENT__RX_STATUS, &r);
            memset(&r, 0xFF, sizeof r);
        }
        stateDuringPopup = State();
        serialDuringPopup = gAppStatus.status.serialNumber;
    };
    Send(APPLOGIC_EVENT__IDLE_UPDATE);  // entry: the popup

    EXPECT_EQ(std::vector<std::string>{"The Probe Position Sensor Requires Calibration\r"}, popups);
    EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, stateDuringPopup);
    EXPECT_EQ(kSerial, serialDuringPopup);
    // In order: the start moved on to CALIBRATING, then the STATUS ran its entry.
    EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, State());
    EXPECT_EQ(777, gAppStatus.status.serialNumber);
    EXPECT_EQ(0u, gAppStatus.status.statusBits);
    EXPECT_EQ(SetModeFmd(FMD_MODE__PPS_CALIBRATION, 1), TakeCommand());
    // That STATUS came before the calibration's command had left: it is not
    // one of the three to ignore.
    EXPECT_EQ(3, gAppStatus.ppsCountdown);
}

// A disconnection made by someone else while a popup is open comes after the
// handler that showed it, so its state change is not undone by that handler.
TEST_F(AppLogicTest, DisconnectionFromOutsideDuringAPopupComesAfterTheHandler)
{
    PutSystemTestOnFile(SystemTestOnFile::None);
    ConnectAndCheckLink();
    SendStatus();
    Send(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1);
    Send(APPLOGIC_EVENT__IDLE_UPDATE);
    TakeCommand();
    Send(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_2);
    Send(APPLOGIC_EVENT__IDLE_UPDATE);
    TakeCommand();
    Send(APPLOGIC_EVENT__FMDTEST_TIMEOUT);
    ASSERT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_FAILED, State());

    duringPopup = [] { CONNECTION_DisconnectFromGauge(); };
    Send(APPLOGIC_EVENT__IDLE_UPDATE);  // the failure popup, then on to CHECK_SYSTEM_STATUS
    EXPECT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
    EXPECT_EQ(0u, gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
    EXPECT_FALSE(SERIALCOMSTHREAD_IsRunning());
}

// The disconnection a handler causes is handled inside that handler: after a
// Disconnect in READY the waiting state's entry has already run.
TEST_F(AppLogicTest, DisconnectIsHandledCompletelyWithinTheCall)
{
    ConnectToReady();
    StartFmdTest();
    SendCycle(0, false);
    Send(APPLOGIC_EVENT__DISCONNECT);
    EXPECT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
    EXPECT_FALSE(TimeoutTimerEnabled());
    EXPECT_EQ(0u, gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
    EXPECT_EQ(0, gAppStatus.status.serialNumber);
    EXPECT_EQ(0, FMDTEST_Get()->cyclesReceived);
    EXPECT_FALSE(SERIALCOMSTHREAD_IsRunning());
}

} // namespace
