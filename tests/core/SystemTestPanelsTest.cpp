// The system-test start and monitor popups, loaded offscreen from their panel
// file and worked through operator actions. Their answers are seen in the
// state machine: it is taken, with hand-made records, to the state where the
// popup's event counts, and the link runs with a port that never opens, so
// the commands it queues wait on the transmit queue for the test to take.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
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
#include "platform/EventLoop.h"
#include "platform/Timing.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tests/support/LinkStandIn.h"
#include "tests/support/MainPanelFixture.h"
#include "tests/support/Pty.h"
#include "MainWindowUI.h"
#include "SystemTestUI.h"

namespace {

// Runs the start and monitor popups through operator actions, then checks the settings, the
// application state and the commands queued for the instrument. ToSystemTestRequired must come
// first; it takes every command it expects, so later TakeCommand calls see only the commands their
// test causes. ToMonitoring goes on from there into monitoring with the monitor popup open. The
// start popup blocks in its own loop, so RunStartPopup posts the operator's actions before it
// loads the popup. Tests shorten a popup timer with SetCtrlAttribute and then call ResetTimer, so
// the new interval runs from that moment.
constexpr int kComPort = 9;
constexpr int32_t kSerial = 4321;
// The start popup needs both bits; the refusal cases drop one of them or add BUSY.
constexpr uint32_t kReadyBits = STATUS_BIT__PROBE_CONNECTED | STATUS_BIT__PROBE_IN_CONTACT;
constexpr double kShortInterval = 0.05;  // stands in for the popups' long timers

using OperatorActions = std::function<void(int panel)>;

class SystemTestPanelsTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The com port is mapped to a file that does not exist, and the link settings are in place
        // before APPLOGIC_Initialise runs.
        TEST_MapComPort(kComPort, tmp.File("no-such-tty"));
        gAppSettings.subseaConnection.comPort = kComPort;
        gAppSettings.subseaConnection.baudRate = 115200;
        gAppSettings.subseaConnection.gaugeType = FMD_GAUGE_TYPE;
        gAppSettings.systemTest.minSignalLevel = 50;
        APPLOGIC_Initialise();
    }

    void TearDown() override
    {
        // The monitor popup can be left open by the state machine, so it is closed before the link
        // is stopped and the base fixture torn down.
        SystemTestMontorPanel_ClosePanel();
        PLATFORM_SetPopupResponder(nullptr);
        CONNECTION_StopLink();
        MainWindowFixture::TearDown();
    }

    static void Send(int event, void *record = nullptr) { APPLOGIC_EventUpdate(event, record); }
    static int State() { return APPLOGIC_GetSystemState(); }

    // A STATUS received now.
    void SendStatus(uint32_t bits)
    {
        StatusRecord r{};
        r.size = 71;
        r.gaugeType = FMD_GAUGE_TYPE;
        r.serialNumber = kSerial;
        r.statusBits = bits;
        r.link = link.StatusNow();
        Send(APPLOGIC_EVENT__RX_STATUS, &r);
    }

    // Takes the queued command, as the serial thread would, and acknowledges
    // it; gives its code and mode byte (0, -1 when nothing was queued).
    static std::pair<int, int> TakeCommand()
    {
        // TakeCommand gives {0, -1} when nothing was queued, so a case can expect "no command" as
        // that pair.
        const StandInCommand taken = LinkStandIn::Take();
        return {taken.code, taken.mode};
    }
    static std::pair<int, int> SystemTestMode(int mode) { return {MSG_CODE__SET_MODE_SYSTEMTEST, mode}; }

    // Connected, with no system test on file: the state that wants one, its
    // entry done, the instrument free with the probe on the pot.
    void ToSystemTestRequired()
    {
        // Two idle updates take the start-up state to WAITING_CONNECTION.
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        ASSERT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
        Send(APPLOGIC_EVENT__CONNECT);
        ASSERT_EQ(FMD_SYSTEM_STATE__CONNECTING, State());
        SendStatus(kReadyBits);
        // The first STATUS while connecting queues a command that is taken here without a check.
        // The second STATUS then moves on to checking the connection.
        TakeCommand();  // ends a factory test mode
        SendStatus(kReadyBits);
        ASSERT_EQ(FMD_SYSTEM_STATE__CHECKING_CONNECTION, State());
        // This idle update runs the checking state's entry, which queues monitor mode; the echoed
        // system-test status then moves to CHECK_SYSTEM_STATUS.
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        ASSERT_EQ(SystemTestMode(SYSTEMTEST_MODE__MONITOR), TakeCommand());
        SystemTestStatus echo{};
        echo.link = link.MonitorNow();
        Send(APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS, &echo);
        ASSERT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
        ASSERT_EQ(SystemTestMode(SYSTEMTEST_MODE__OFF), TakeCommand());  // the check's monitor off
        // With the ready bits and no system test on file, this STATUS leads to
        // SYSTEMTEST_REQUIRED; the idle update runs its entry and the state stays.
        SendStatus(kReadyBits);
        ASSERT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED, State());
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        ASSERT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED, State());
        // Popups shown during the walk are cleared so that each test sees only its own.
        ClearPopups();
    }

    // Out of the monitoring state that the start popup led to: its entry
    // runs, the popup it opens goes, and the link is dropped.
    static void LeaveMonitoring()
    {
        // The idle update runs the monitoring entry, which opens the monitor popup; closing that
        // popup and disconnecting let the next case walk the states again.
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        SystemTestMontorPanel_ClosePanel();
        Send(APPLOGIC_EVENT__DISCONNECT);
    }

    // The monitoring state with its entry done and the monitor popup open;
    // gives the popup's handle.
    int ToMonitoring()
    {
        ToSystemTestRequired();
        // The stage-1 event leads to monitoring, and the idle update runs its entry, which queues
        // monitor mode.
        Send(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1);
        Send(APPLOGIC_EVENT__IDLE_UPDATE);
        EXPECT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING, State());
        EXPECT_EQ(SystemTestMode(SYSTEMTEST_MODE__MONITOR), TakeCommand());
        // LoadPanel returns 1 even when the popup is already open, so the active panel is then the
        // popup either way.
        EXPECT_EQ(1, SystemTestMontorPanel_LoadPanel());  // no change if the state machine opened it
        return GetActivePanel();
    }

    // Runs the start popup; the actions run inside its event loop with the
    // popup's handle, as the operator would act on it.
    static int RunStartPopup(const OperatorActions &actions)
    {
        // The post is queued before LoadPanel blocks, so the actions run once the popup's loop
        // handles events and GetActivePanel gives the popup. The result is LoadPanel's: 0 after a
        // start, 1 otherwise.
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [actions] { actions(GetActivePanel()); });
        return SystemTestStart_LoadPanel();
    }

    static bool PumpUntil(const std::function<bool()> &done, double seconds = 5.0)
    {
        // Events are handled every 5 ms until done() holds or the time runs out. The final done()
        // call lets a success that came just at the end still count.
        const double end = Timer() + seconds;
        while (!done() && Timer() < end) {
            ProcessSystemEvents();
            Delay(0.005);
        }
        return done();
    }

    static bool IsOpen(int panel)
    {
        int visible = 0;
        // Reading an attribute fails with a negative result once the popup's handle has been
        // discarded.
        return GetPanelAttribute(panel, ATTR_VISIBLE, &visible) >= 0;
    }

    static double Number(int panel, int control)
    {
        // NAN is the starting value, so a failed read shows up as a mismatch as well as a failed
        // EXPECT.
        double value = NAN;
        EXPECT_GE(GetCtrlVal(panel, control, &value), 0) << "control " << control;
        return value;
    }
    static double Attribute(int panel, int control, int attribute)
    {
        double value = NAN;
        EXPECT_GE(GetCtrlAttribute(panel, control, attribute, &value), 0) << "attribute " << attribute;
        return value;
    }
    static int IntAttribute(int panel, int control, int attribute)
    {
        int value = -1;
        EXPECT_GE(GetCtrlAttribute(panel, control, attribute, &value), 0) << "attribute " << attribute;
        return value;
    }
    static std::string Text(int panel, int control)
    {
        char text[512] = "";
        EXPECT_GE(GetCtrlVal(panel, control, text), 0) << "control " << control;
        return text;
    }

    int CountLogLines(const std::string &text) const
    {
        const std::string log = LogText();
        int n = 0;
        // Each search restarts one character past the last match, so matches that overlap are all
        // counted.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            n++;
        return n;
    }

    LinkStandIn link;
};

// ---- Start popup ---------------------------------------------------------------

TEST_F(SystemTestPanelsTest, StartPopupShowsThePotInTheChosenUnits)
{
    // The popup opens with the pot in millimetres, since unitsInch is 0.
    gAppSettings.systemTest.potDiameter = 325;
    gAppSettings.unitsInch = 0;
    const int result = RunStartPopup([](int panel) {
        EXPECT_EQ(apcTEXT_SystemTestStartInfo[0], Text(panel, SYSTESTSTART_SystemTestInfoText));
        struct Shown {
            const char *units;
            double value, min, max, increment;
            int precision, inchOn, mmOn;
        };
        // Inch values are the millimetre values divided by 25.4 (325 mm shows about 12.795), with
        // step 0.1 and one decimal; millimetres step by 1 with no decimals.
        const Shown inch{"inch", 325 / 25.4, 200 / 25.4, 500 / 25.4, 0.1, 1, 1, 0};
        const Shown mm{"mm", 325, 200, 500, 1, 0, 0, 1};
        auto expectShown = [panel](const Shown &e) {
            SCOPED_TRACE(e.units);
            const int pot = SYSTESTSTART_TestPotDiameter;
            EXPECT_NEAR(e.value, Number(panel, pot), 1e-9);
            EXPECT_NEAR(e.min, Attribute(panel, pot, ATTR_MIN_VALUE), 1e-9);
            EXPECT_NEAR(e.max, Attribute(panel, pot, ATTR_MAX_VALUE), 1e-9);
            EXPECT_NEAR(e.increment, Attribute(panel, pot, ATTR_INCR_VALUE), 1e-9);
            EXPECT_EQ(e.precision, IntAttribute(panel, pot, ATTR_PRECISION));
            EXPECT_EQ(e.inchOn, (int)Number(panel, SYSTESTSTART_PotInchButton));
            EXPECT_EQ(e.mmOn, (int)Number(panel, SYSTESTSTART_PotMmButton));
        };
        expectShown(mm);
        PLATFORM_OperatorCommit(panel, SYSTESTSTART_PotInchButton);
        expectShown(inch);
        // The button already on stays on.
        PLATFORM_OperatorCommit(panel, SYSTESTSTART_PotInchButton);
        expectShown(inch);
        PLATFORM_OperatorCommit(panel, SYSTESTSTART_PotMmButton);
        expectShown(mm);
        // Cancel ends the popup with result 1.
        PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestCancelButton);
    });
    EXPECT_EQ(1, result);
}

struct ConfirmCase {
    const char *name;
    int unitsInch;
    int32_t potDiameter;
    OperatorActions edit;
    int32_t expectedPot;
    int expectedUnitsInch;
};

TEST_F(SystemTestPanelsTest, StartKeepsThePotDiameterAndUnitsAndStartsTheMonitor)
{
    auto type = [](double value) {
        return [value](int panel) { PLATFORM_OperatorSetValue(panel, SYSTESTSTART_TestPotDiameter, value); };
    };
    // then commits a unit button before running the next action, so a case can switch units before
    // typing.
    auto then = [](int button, OperatorActions next) {
        return [button, next](int panel) {
            PLATFORM_OperatorCommit(panel, button);
            next(panel);
        };
    };
    // Inch entries are truncated to whole millimetres: 12.8 × 25.4 = 325.12 gives 325, and 13 ×
    // 25.4 = 330.2 gives 330. A value of 600 mm is held to the 500 limit, and switching units
    // without typing keeps the stored 410.
    const ConfirmCase cases[] = {
        {"mm typed", 0, 325, type(410), 410, 0},
        {"mm above the limit", 0, 325, type(600), 500, 0},
        {"inch typed, truncated", 1, 400, type(12.8), 325, 1},
        {"inch typed, whole inches", 1, 400, type(13), 330, 1},
        {"nothing edited", 1, 412, [](int) {}, 412, 1},
        {"switched to inch, then typed", 0, 400, then(SYSTESTSTART_PotInchButton, type(12.8)), 325, 1},
        {"switched to mm, then typed", 1, 400, then(SYSTESTSTART_PotMmButton, type(300)), 300, 0},
        {"switched to inch only", 0, 410, then(SYSTESTSTART_PotInchButton, [](int) {}), 410, 1},
    };
    for (const ConfirmCase &c : cases) {
        SCOPED_TRACE(c.name);
        ToSystemTestRequired();
        // The units and pot size are set after the walk, which must not change them, and before
        // the popup opens and reads them.
        gAppSettings.unitsInch = c.unitsInch;
        gAppSettings.systemTest.potDiameter = c.potDiameter;
        const SystemTestSettings before = gAppSettings.systemTest;

        const int result = RunStartPopup([&c](int panel) {
            c.edit(panel);
            PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestStartButton);
        });
        EXPECT_EQ(0, result);
        EXPECT_EQ(c.expectedPot, gAppSettings.systemTest.potDiameter);
        EXPECT_EQ(c.expectedUnitsInch, gAppSettings.unitsInch);
        // Only the pot size and units may change; the other system-test settings must stay as they
        // were.
        EXPECT_EQ(before.minSignalLevel, gAppSettings.systemTest.minSignalLevel);
        EXPECT_EQ(before.gainDb, gAppSettings.systemTest.gainDb);
        EXPECT_TRUE(popups.empty());
        // The first stage reached the state machine.
        EXPECT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING, State());
        LeaveMonitoring();
    }
}

// The inch value on show is the millimetres divided by 25.4; committing it
// unchanged must give back the same millimetres for every pot size.
TEST_F(SystemTestPanelsTest, UnchangedInchValueKeepsEveryWholeMillimetre)
{
    std::vector<int> changed;
    RunStartPopup([&changed](int panel) {
        // Each size is shown in inches, committed unchanged and shown again in millimetres. A
        // conversion that truncates could give back mm − 1, because the inch value may not convert
        // back to exactly the same millimetres.
        for (int mm = 200; mm <= 500; ++mm) {
            PLATFORM_OperatorCommit(panel, SYSTESTSTART_PotMmButton);
            PLATFORM_OperatorSetValue(panel, SYSTESTSTART_TestPotDiameter, mm);
            PLATFORM_OperatorCommit(panel, SYSTESTSTART_PotInchButton);
            PLATFORM_OperatorCommit(panel, SYSTESTSTART_TestPotDiameter);
            PLATFORM_OperatorCommit(panel, SYSTESTSTART_PotMmButton);
            if (Number(panel, SYSTESTSTART_TestPotDiameter) != mm)
                changed.push_back(mm);
        }
        PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestCancelButton);
    });
    // The message after << is built only when the check fails, so front() is only called when the
    // vector is not empty.
    EXPECT_TRUE(changed.empty()) << changed.size() << " sizes changed, the first " << changed.front();
}

struct EndCase {
    const char *name;
    OperatorActions end;
};

TEST_F(SystemTestPanelsTest, CancelCloseOrIdleTimeoutKeepTheSettings)
{
    // Each of the three endings must give result 1, leave the state as it was and change no
    // setting.
    const EndCase cases[] = {
        {"cancel", [](int panel) { PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestCancelButton); }},
        {"close", [](int panel) { PLATFORM_OperatorClosePanel(panel); }},
        {"no commit for the timer's interval",
         [](int panel) {
             // The shortened interval is restarted by ResetTimer, so the popup times out about
             // 0.05 s later.
             SetCtrlAttribute(panel, SYSTESTSTART_SystemTestStartTimer, ATTR_INTERVAL, kShortInterval);
             ResetTimer(panel, SYSTESTSTART_SystemTestStartTimer);
         }},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        ToSystemTestRequired();
        const AppSettings before = gAppSettings;
        const double started = Timer();

        const int result = RunStartPopup([&c](int panel) {
            PLATFORM_OperatorCommit(panel, SYSTESTSTART_PotInchButton);
            // A 15-inch edit is made before every ending, so a setting change would show up in the
            // comparison below.
            PLATFORM_OperatorSetValue(panel, SYSTESTSTART_TestPotDiameter, 15.0);
            c.end(panel);
        });
        EXPECT_EQ(1, result);
        EXPECT_LT(Timer() - started, 15.0) << "ended by the popup's own 20 s timer";
        // Settings are compared as raw bytes, so any field that changed fails the test.
        EXPECT_EQ(0, memcmp(&before, &gAppSettings, sizeof before)) << "settings changed";
        EXPECT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED, State());
        // Disconnecting lets the next case walk from WAITING_CONNECTION again.
        Send(APPLOGIC_EVENT__DISCONNECT);
    }
}

// The operator acts from another thread, as from the keyboard, while the
// popup's loop runs; commits well within the interval keep the popup open.
TEST_F(SystemTestPanelsTest, EachCommitKeepsTheStartPopupOpenForAnotherInterval)
{
    ToSystemTestRequired();
    std::atomic<int> lastCommit{-1};
    std::atomic<bool> finished{false};
    std::thread operatorThread([&lastCommit, &finished] {
        // The destructor sets the flag on every return, including the early one, so the pump below
        // always ends.
        struct Finished {
            std::atomic<bool> &flag;
            ~Finished() { flag = true; }
        } finishedOnReturn{finished};
        int panel = 0;
        // The thread polls every 10 ms, up to 500 times, until the active panel is no longer the
        // main window, which means the popup has loaded.
        for (int tries = 0; tries < 500 && (panel <= 0 || panel == ghMainPanel); ++tries) {
            Delay(0.01);
            panel = PLATFORM_OnMainThread([] { return GetActivePanel(); });
        }
        // Seven commits 0.4 s apart take 2.8 s, longer than the 2 s interval, so the popup stays
        // open only if each commit restarts its timer.
        SetCtrlAttribute(panel, SYSTESTSTART_SystemTestStartTimer, ATTR_INTERVAL, 2.0);
        ResetTimer(panel, SYSTESTSTART_SystemTestStartTimer);
        for (int mm = 300; mm < 307; ++mm) {
            Delay(0.4);
            lastCommit = PLATFORM_OperatorSetValue(panel, SYSTESTSTART_TestPotDiameter, mm);
            // A negative result means the popup had gone; the thread stops and lastCommit keeps
            // that value for the check below.
            if (lastCommit < 0)
                return;
        }
        lastCommit = PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestStartButton);
    });
    const int result = SystemTestStart_LoadPanel();
    // The operator's calls run on this thread, so it keeps processing events.
    PumpUntil([&finished] { return finished.load(); }, 30.0);
    operatorThread.join();
    EXPECT_EQ(0, lastCommit.load()) << "the popup had gone";
    EXPECT_EQ(0, result);
    // The last value typed was 306 and the start button stored it.
    EXPECT_EQ(306, gAppSettings.systemTest.potDiameter);
}

struct RefusalCase {
    const char *name;
    uint32_t statusBits;
    const char *message;
};

TEST_F(SystemTestPanelsTest, StartIsRefusedUntilTheInstrumentIsFreeWithTheProbeOnThePot)
{
    const RefusalCase cases[] = {
        {"busy", kReadyBits | STATUS_BIT__BUSY, "FMD System is Busy - try again later."},
        {"busy, no probe", STATUS_BIT__BUSY, "FMD System is Busy - try again later."},
        {"no probe", STATUS_BIT__PROBE_IN_CONTACT, "Probe is not Connected!\rCan not start System Test."},
        {"no contact", STATUS_BIT__PROBE_CONNECTED,
         "Probe is not in contact with test member!\rCan not start System Test."},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        ToSystemTestRequired();
        gAppSettings.systemTest.potDiameter = 325;
        int stillOpen = 0;
        const int result = RunStartPopup([&](int panel) {
            PLATFORM_OperatorSetValue(panel, SYSTESTSTART_TestPotDiameter, 410);
            // The status bits are set just before each commit, because the start button checks
            // them at the moment it is pressed.
            gAppStatus.status.statusBits = c.statusBits;
            PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestStartButton);
            stillOpen = IsOpen(panel);
            // Once the instrument is ready, the same popup starts the test.
            gAppStatus.status.statusBits = kReadyBits;
            PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestStartButton);
        });
        EXPECT_TRUE(stillOpen);
        // Only one titled popup appears, the refusal, as "title|message"; the later successful
        // start adds none.
        EXPECT_EQ(std::vector<std::string>{std::string("Start System Test|") + c.message}, TitledPopups());
        EXPECT_EQ(0, result);
        // The 410 typed before the refusal is kept through to the successful start.
        EXPECT_EQ(410, gAppSettings.systemTest.potDiameter);
        EXPECT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING, State());
        LeaveMonitoring();
    }
}

// ---- Monitor popup -------------------------------------------------------------

TEST_F(SystemTestPanelsTest, MonitorShowsEachLevelAndAllowsTheStartFromTheMinimum)
{
    const int panel = ToMonitoring();
    ASSERT_TRUE(IsOpen(panel));
    EXPECT_EQ(1, IntAttribute(panel, SYSTESTMONITOR_MonitorStartButton, ATTR_DIMMED)) << "before any level";

    struct Level {
        int level;
        int dimmed;
        int colour;
    };
    // With minSignalLevel 50 from SetUp, 49 leaves Start dimmed on red, while 50 and above enable
    // it on green. Zero and negative levels count as below the minimum.
    const Level levels[] = {{49, 1, 0xFF0000}, {50, 0, 0x00FF00}, {51, 0, 0x00FF00},
                            {0, 1, 0xFF0000},  {-5, 1, 0xFF0000}, {32767, 0, 0x00FF00}};
    int count = 0;
    for (const Level &l : levels) {
        SCOPED_TRACE(l.level);
        SystemTestMontorPanel_UpdateSignalLevel(l.level);
        count++;
        EXPECT_EQ(l.level, (int)Number(panel, SYSTESTMONITOR_MonitorSignalLevel));
        // The message count goes up by one for each level, including levels below the minimum.
        EXPECT_EQ(std::to_string(count), Text(panel, SYSTESTMONITOR_MonitorMessageCount));
        EXPECT_EQ(l.dimmed, IntAttribute(panel, SYSTESTMONITOR_MonitorStartButton, ATTR_DIMMED));
        EXPECT_EQ(l.colour, IntAttribute(panel, SYSTESTMONITOR_MonitorSignalLevel, ATTR_TEXT_BGCOLOR));
    }

    // A second opening keeps the popup and its count.
    EXPECT_EQ(1, SystemTestMontorPanel_LoadPanel());
    EXPECT_EQ(panel, GetActivePanel());
    SystemTestMontorPanel_UpdateSignalLevel(60);
    EXPECT_EQ(std::to_string(count + 1), Text(panel, SYSTESTMONITOR_MonitorMessageCount));

    // Closed, levels go nowhere; opened again, the count starts afresh.
    SystemTestMontorPanel_ClosePanel();
    EXPECT_FALSE(IsOpen(panel));
    // A level sent while the popup is closed is dropped, so after reopening the count shows "1",
    // not "2".
    SystemTestMontorPanel_UpdateSignalLevel(70);
    EXPECT_EQ(1, SystemTestMontorPanel_LoadPanel());
    const int again = GetActivePanel();
    ASSERT_TRUE(IsOpen(again));
    SystemTestMontorPanel_UpdateSignalLevel(70);
    EXPECT_EQ("1", Text(again, SYSTESTMONITOR_MonitorMessageCount));
}

struct MonitorExitCase {
    const char *name;
    OperatorActions exit;
    int expectedState;
    std::pair<int, int> expectedCommand;  // what leaving queues for the instrument
};

TEST_F(SystemTestPanelsTest, MonitorClosesAndAnswersTheStateMachine)
{
    // Start leads to testing and queues nothing. Abort and closing the window both go back to
    // CHECK_SYSTEM_STATUS and queue monitor off.
    const MonitorExitCase cases[] = {
        {"start", [](int panel) { PLATFORM_OperatorCommit(panel, SYSTESTMONITOR_MonitorStartButton); },
         FMD_SYSTEM_STATE__SYSTEMTEST_TESTING, {0, -1}},
        {"abort", [](int panel) { PLATFORM_OperatorCommit(panel, SYSTESTMONITOR_MonitorAbortButton); },
         FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, SystemTestMode(SYSTEMTEST_MODE__OFF)},
        {"close", [](int panel) { PLATFORM_OperatorClosePanel(panel); }, FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS,
         SystemTestMode(SYSTEMTEST_MODE__OFF)},
    };
    for (const MonitorExitCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int panel = ToMonitoring();
        ASSERT_TRUE(IsOpen(panel));
        SystemTestMontorPanel_UpdateSignalLevel(80);

        c.exit(panel);
        // The popup may close only on a later event, so events are pumped until its handle is
        // gone.
        EXPECT_TRUE(PumpUntil([panel] { return !IsOpen(panel); }));
        EXPECT_EQ(c.expectedState, State());
        EXPECT_EQ(c.expectedCommand, TakeCommand());
        // An exit by the operator must not log a timeout.
        EXPECT_EQ(0, CountLogLines("Panel Timeout"));
        Send(APPLOGIC_EVENT__DISCONNECT);
    }
}

TEST_F(SystemTestPanelsTest, MonitorSilenceLogsTheCountAndAborts)
{
    const int panel = ToMonitoring();
    ASSERT_TRUE(IsOpen(panel));
    // Levels arriving well within the interval keep the popup open: each
    // restarts its timer.
    SetCtrlAttribute(panel, SYSTESTMONITOR_MonitorTimer, ATTR_INTERVAL, 2.0);
    ResetTimer(panel, SYSTESTMONITOR_MonitorTimer);
    int count = 0;
    // Seven levels 0.4 s apart take 2.8 s, longer than the 2 s interval, so only each level's
    // restart of the timer keeps the popup open.
    for (int level : {40, 55, 60, 61, 62, 63, 64}) {
        SystemTestMontorPanel_UpdateSignalLevel(level);
        count++;
        PumpUntil([] { return false; }, 0.4);
        ASSERT_TRUE(IsOpen(panel)) << "closed while levels kept coming";
    }
    // This eighth level is included in the count that the timeout writes to the log.
    SystemTestMontorPanel_UpdateSignalLevel(65);
    count++;
    // Then silence.
    SetCtrlAttribute(panel, SYSTESTMONITOR_MonitorTimer, ATTR_INTERVAL, kShortInterval);
    ResetTimer(panel, SYSTESTMONITOR_MonitorTimer);

    EXPECT_TRUE(PumpUntil([panel] { return !IsOpen(panel); }));
    // The timeout logs the number of levels received, here 8, once, and then aborts the same way
    // the abort button does.
    EXPECT_EQ(1, CountLogLines("SystemTestMonitor : Panel Timeout (" + std::to_string(count) + " Status Messages)"));
    EXPECT_EQ(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, State());
    EXPECT_EQ(SystemTestMode(SYSTEMTEST_MODE__OFF), TakeCommand());
}

}  // namespace
