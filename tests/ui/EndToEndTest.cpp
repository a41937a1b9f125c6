// The program end to end against the instrument simulator: what the operator
// sees (states, lamps, boxes, status lines, popups), what the instrument
// receives and what the log keeps, for each path of a working day.
#include "tests/ui/EndToEndFixture.h"

#include <filesystem>

#include "core/SystemTestMontorPanel.h"
#include "core/SystemTestPanel.h"
#include "core/TextStrings.h"
#include "link/SendToGauge.h"
#include "link/SerialComsThread.h"
#include "MainWindowUI.h"
#include "tests/support/OperatorActions.h"
#include "ui/ProbePositionSensorCalPanel.h"

namespace e2e {
namespace {

constexpr int kGreen = 0x00FF00;
constexpr int kRed = 0xFF0000;
constexpr int kOff = -1;

// ---- Connecting -------------------------------------------------------------------

class EndToEndConnectTest : public EndToEndFixture
{};

TEST_F(EndToEndConnectTest, StartUpShowsANotConnectedWindow)
{
    StartApp();
    // The waiting state's entry actions come with the next (idle) event.
    EXPECT_TRUE(PumpUntil([] { return Text(MAINPANEL_SystemStatusLine) == "Not Connected to Subsea Instrument"; }, kWait));
    EXPECT_EQ("Disconnected from Subsea Instrument", Text(MAINPANEL_CommsStatusLine));
    EXPECT_EQ(kOff, Led(MAINPANEL_CommsLed));
    for (int led : {MAINPANEL_ProbeLed, MAINPANEL_ContactLed, MAINPANEL_SystemTestLed}) {
        EXPECT_EQ(kOff, Led(led)) << "LED " << led;
        EXPECT_TRUE(Dimmed(led)) << "LED " << led;
    }
    EXPECT_TRUE(Dimmed(MAINPANEL_StartTestButton));
    EXPECT_TRUE(Dimmed(MAINPANEL_ResultBox));
    EXPECT_EQ("200 mm Vertical ?", Text(MAINPANEL_MemberSizeLabel));
    EXPECT_EQ(1, CountLogLines("AppStart TvxFMD | v1.1.15 | 02-Apr-2019"));
    EXPECT_TRUE(simulator.Commands().empty());
    EXPECT_TRUE(popups.empty());
}

// Connect with no system test ever recorded: two-way check, system test
// required, start popup, monitor popup, run, passed, ready.
TEST_F(EndToEndConnectTest, FirstConnectionRunsTheSystemTestToReadiness)
{
    options.systemTestRunDelayS = 1.0;  // long enough to see it running
    StartApp();
    Connect();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED, kWait)) << "state " << State();
    // The state's entry actions (and its popup) come with the next event.
    ASSERT_TRUE(PumpUntil([&] { return !popups.empty(); }, kWait));

    EXPECT_TRUE(InOrder(CommandList(), {"FMD mode=0 start=0", "SYSTEMTEST mode=1 start=1"})) << Join(CommandList());
    EXPECT_EQ(1, CountCommands("FMD mode=0 start=0"));
    ASSERT_EQ(1u, popups.size()) << Join(PopupMessages());
    EXPECT_EQ(apcTEXT_SystemTestMessages[1], popups[0].message);
    EXPECT_EQ("TvxFMD", popups[0].title);
    Pump(0.2);
    EXPECT_EQ("System Test Required", Text(MAINPANEL_SystemStatusLine));
    EXPECT_EQ("Connected to Subsea Instrument", Text(MAINPANEL_CommsStatusLine));
    EXPECT_EQ(kGreen, Led(MAINPANEL_CommsLed));
    EXPECT_EQ(kGreen, Led(MAINPANEL_ProbeLed));
    EXPECT_EQ(kGreen, Led(MAINPANEL_ContactLed));
    EXPECT_EQ(kOff, Led(MAINPANEL_SystemTestLed));
    EXPECT_FALSE(Dimmed(MAINPANEL_ProbeLed));
    EXPECT_TRUE(Dimmed(MAINPANEL_StartTestButton));
    EXPECT_TRUE(Dimmed(MAINPANEL_ResultBox));
    EXPECT_TRUE(gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);

    // The operator confirms the start popup.
    OperatePopup([](int panel) { PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestStartButton); });
    EXPECT_EQ(0, SystemTestStart_LoadPanel());
    EXPECT_EQ(FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING, State());

    // The monitor popup shows the levels; the operator starts the run.
    const int monitor = WaitForMonitorAnswer(1);
    ASSERT_GT(monitor, 0) << "no monitor popup with levels\n" << Join(CommandList());
    int level = 0;
    GetCtrlVal(monitor, SYSTESTMONITOR_MonitorSignalLevel, &level);
    EXPECT_EQ(80, level);
    ASSERT_GE(PLATFORM_OperatorCommit(monitor, SYSTESTMONITOR_MonitorStartButton), 0);
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__SYSTEMTEST_TESTING, kWait)) << "state " << State();
    ASSERT_TRUE(PumpUntil([&] { return CountCommands("SYSTEMTEST mode=2 start=1") == 1; }, kWait))
        << Join(CommandList());
    EXPECT_EQ("System Test\nIn Progress", Text(MAINPANEL_ResultBox));
    EXPECT_EQ("Testing", Text(MAINPANEL_CycleResultsBox));
    EXPECT_FALSE(Dimmed(MAINPANEL_ResultBox));
    EXPECT_TRUE(PumpUntil([] { return Text(MAINPANEL_SystemStatusLine) == "System Test in Progress"; }, kWait));

    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    Pump(0.2);
    EXPECT_EQ("System Test\nPassed", Text(MAINPANEL_ResultBox));
    EXPECT_EQ(kGreen, Led(MAINPANEL_ResultLamp));
    const std::string details = Text(MAINPANEL_CycleResultsBox);
    EXPECT_EQ(0u, details.rfind("Tested ", 0)) << details;
    EXPECT_NE(std::string::npos,
              details.find("\nSerial No. 01234\nGain 24 dB\nPot Dia. 325 mm\nSignal 75 %\nNoise 5 %\nRingdown 1.50 us\n"))
        << details;
    EXPECT_EQ(kGreen, Led(MAINPANEL_SystemTestLed));
    EXPECT_EQ(0u, Text(MAINPANEL_SystemStatusLine).rfind("System Test done on ", 0)) << Text(MAINPANEL_SystemStatusLine);
    EXPECT_FALSE(Dimmed(MAINPANEL_StartTestButton));
    EXPECT_EQ(1u, popups.size()) << Join(PopupMessages());

    const SystemTestRecord *stored = SYSTEMTEST_GetResults();
    EXPECT_EQ(SYSTEMTEST_RESULT__PASSED, stored->verdict);
    EXPECT_EQ(kSerial, stored->serialNumber);
    EXPECT_TRUE(std::filesystem::exists(std::string(APPSETTINGS_GetLocalAppDataPath()) + "/SystemTestResults.dat"));

    EXPECT_TRUE(InOrder(LogLines(), {"APPLOGIC_EventUpdate :: Connected to FMD Unit",
                                     "APPLOGIC_EventUpdate :: Comms Link Ok", "CheckCalibrationIsValid :: Never been done!",
                                     "APPLOGIC_EventUpdate :: System Test Started",
                                     "APPLOGIC_EventUpdate :: System Test Passed!",
                                     "CheckSystemTestIsValid :: Valid for Serial No 1234"}))
        << LogText();
}

// A link that stays silent: the attempt times out, the window goes back to
// not connected, and a later attempt on a working link succeeds.
TEST_F(EndToEndConnectTest, ConnectTimeOutThenReconnect)
{
    options.faults = sim::FAULT_SILENCE;
    StartApp();
    StoreSystemTest(SYSTEMTEST_RESULT__PASSED, 60);
    Connect();
    EXPECT_EQ(FMD_SYSTEM_STATE__CONNECTING, State());
    EXPECT_TRUE(PumpUntil([] { return Text(MAINPANEL_CommsStatusLine) == "COM Port Opened - Waiting Data"; }, kWait));
    EXPECT_EQ(0x008000, Led(MAINPANEL_CommsLed));

    ASSERT_TRUE(PumpUntil([] { return CountLogLines("Comms Connect Timeout Error") == 1; }, kTimeoutWait));
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait)) << "state " << State();
    EXPECT_TRUE(PumpUntil([] { return Text(MAINPANEL_SystemStatusLine) == "Not Connected to Subsea Instrument"; }, kWait));
    EXPECT_EQ("Disconnected from Subsea Instrument", Text(MAINPANEL_CommsStatusLine));
    EXPECT_EQ(kOff, Led(MAINPANEL_CommsLed));
    EXPECT_TRUE(Dimmed(MAINPANEL_ProbeLed));
    EXPECT_FALSE(gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
    EXPECT_TRUE(simulator.Commands().empty()) << Join(CommandList());
    EXPECT_TRUE(popups.empty()) << Join(PopupMessages());

    simulator.SetFaults(sim::FAULT_NONE);
    Connect();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    Pump(0.2);
    EXPECT_EQ("Connected to Subsea Instrument", Text(MAINPANEL_CommsStatusLine));
    EXPECT_EQ(kGreen, Led(MAINPANEL_SystemTestLed));
    EXPECT_FALSE(Dimmed(MAINPANEL_StartTestButton));
    EXPECT_TRUE(InOrder(LogLines(), {"Comms Connect Timeout Error", "Connected to FMD Unit", "Comms Link Ok"}))
        << LogText();
}

// An instrument whose interface switch is set wrongly answers with the
// interface-mode signature: the operator is told to check the switch, the
// attempt ends and the port is free; set right, the next Connect works.
TEST_F(EndToEndConnectTest, WrongInterfaceSwitchShowsTheSwitchPopupAndEndsTheAttempt)
{
    options.faults = sim::FAULT_INTERFACE_SIGNATURE;
    StartApp();
    StoreSystemTest(SYSTEMTEST_RESULT__PASSED, 60);
    int switchPopups = 0;
    TEST_OnPanelShown("Check Subsea Interface Switch", [&switchPopups](int panel) {
        switchPopups++;
        PLATFORM_OperatorCommit(panel, CHECKDIPPANEL_CheckDipOkButton);
    });
    Connect();
    ASSERT_TRUE(PumpUntil([] { return CountLogLines("Comms Link Error RS232-485") == 1; }, kWait));
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait)) << "state " << State();
    EXPECT_EQ(1, switchPopups);
    EXPECT_FALSE(SERIALCOMSTHREAD_IsRunning());

    simulator.SetFaults(sim::FAULT_NONE);
    Connect();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    EXPECT_EQ(1, switchPopups);
}

// A stop of the link from outside the state machine (a port scan, the
// shut-down) waits for the link's threads and runs events meanwhile. The
// link-check time-out firing then must not disconnect or open its popup
// inside the stop: it is handled once the stop is over.
TEST_F(EndToEndConnectTest, TimeOutFiringDuringALinkStopIsHandledAfterIt)
{
    options.faults = sim::FAULT_IGNORE_COMMANDS;  // the link check gets no answer
    StartApp();
    StoreSystemTest(SYSTEMTEST_RESULT__PASSED, 60);
    Connect();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__CHECKING_CONNECTION, kWait)) << "state " << State();

    std::vector<int> stoppingAtPopup;
    onPopup = [&](PopupRequest &) { stoppingAtPopup.push_back(CONNECTION_IsDisconnecting()); };
    // The time-out is due at once: the first events the stop runs fire it.
    ASSERT_GE(SetCtrlAttribute(ghMainPanel, MAINPANEL_FmdTestTimer, ATTR_INTERVAL, 0.001), 0);
    Delay(0.01);
    ASSERT_EQ(ERROR__SUCCESS, CONNECTION_StopLink());
    EXPECT_TRUE(stoppingAtPopup.empty()) << "a popup opened inside the stop";
    EXPECT_EQ(FMD_SYSTEM_STATE__CHECKING_CONNECTION, State()) << "the time-out was handled inside the stop";

    ASSERT_TRUE(PumpUntil([] { return CountLogLines("APPLOGIC_EventUpdate :: Failed TX-RX Check.") == 1; }, kWait));
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait)) << "state " << State();
    EXPECT_EQ(std::vector<int>{0}, stoppingAtPopup);
    EXPECT_EQ(1, CountPopups(pcTEXT_CommsSendToSubseaError));
    EXPECT_FALSE(gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
}

// An expired system test allows testing with a warning, shown once; a plain
// reconnection does not show it again, a reset (connect time-out) does.
TEST_F(EndToEndConnectTest, TwentyFourHourWarningShownOnceUntilReset)
{
    const char *warning = "The last System Test was last performed over 24 hours ago!";
    StartApp();
    StoreSystemTest(SYSTEMTEST_RESULT__PASSED, 25 * 3600);
    Connect();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    Pump(0.5);  // more STATUS in the ready state
    ASSERT_EQ(1, CountPopups(warning)) << Join(PopupMessages());

    time_t stored = 0;
    SYSTEMTEST_GetSystemTestTime(&stored);
    struct tm local = {};
    localtime_r(&stored, &local);
    char expected[480];
    strftime(expected, sizeof expected,
             "The last System Test was last performed over 24 hours ago!\r\r> Last System Test date %d-%b-%y time "
             "%H:%M:%S\r\rIt is reccomended to perform a System Test before each deployment\rto ensure the system is "
             "operating to specification.\r\rThe Probability of Detection relies on this test being carried "
             "out\rsucessfully.",
             &local);
    EXPECT_EQ(expected, popups.back().message);
    EXPECT_EQ(kOff, Led(MAINPANEL_SystemTestLed));
    EXPECT_FALSE(Dimmed(MAINPANEL_StartTestButton));
    EXPECT_EQ(1, CountLogLines("CheckSystemTestIsValid :: Expired > 24 Hrs old."));

    // Disconnect and connect again: no second warning.
    APPLOGIC_EventUpdate(APPLOGIC_EVENT__DISCONNECT, nullptr);
    EXPECT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
    Connect();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    Pump(0.3);
    EXPECT_EQ(1, CountPopups(warning)) << Join(PopupMessages());

    // A connection attempt that times out resets the machine.
    APPLOGIC_EventUpdate(APPLOGIC_EVENT__DISCONNECT, nullptr);
    simulator.SetFaults(sim::FAULT_SILENCE);
    Pump(0.2);
    Connect();
    ASSERT_TRUE(PumpUntil([] { return CountLogLines("Comms Connect Timeout Error") == 1; }, kTimeoutWait));
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait)) << "state " << State();
    simulator.SetFaults(sim::FAULT_NONE);
    Connect();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    Pump(0.3);
    EXPECT_EQ(2, CountPopups(warning)) << Join(PopupMessages());
}

// An instrument still streams the monitor status an earlier link left
// running, and the program disconnects and connects again: the stream is
// switched off, "Comms Link Ok" comes only once the check's own command
// has reached the instrument, and Start pressed as soon as the window is
// ready goes through.
TEST_F(EndToEndConnectTest, ReconnectToAnInstrumentStillStreamingItsMonitor)
{
    StartApp();
    ConnectToReady();
    simulator.SetSystemTestMode(SYSTEMTEST_MODE__MONITOR);
    APPLOGIC_EventUpdate(APPLOGIC_EVENT__DISCONNECT, nullptr);
    ASSERT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
    simulator.ClearCommands();
    const int linkOk = CountLogLines("APPLOGIC_EventUpdate :: Comms Link Ok");

    Connect();
    // Looked at the moment the check is passed.
    ASSERT_TRUE(PumpUntil(
        [] { return State() != FMD_SYSTEM_STATE__CONNECTING && State() != FMD_SYSTEM_STATE__CHECKING_CONNECTION; },
        kTimeoutWait))
        << "state " << State();
    const std::vector<std::string> atPass = CommandList();
    EXPECT_EQ(linkOk + 1, CountLogLines("APPLOGIC_EventUpdate :: Comms Link Ok"));
    EXPECT_TRUE(InOrder(atPass, {"SYSTEMTEST mode=0 start=1", "SYSTEMTEST mode=1 start=1"})) << Join(atPass);

    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    PressStart(200, MEMBER_TYPE__VERTICAL);
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
    EXPECT_NE("Could not Start FMD Test!", Text(MAINPANEL_CommsStatusLine));
    EXPECT_EQ(0, CountLogLines("WrMsgfailed"));
    ASSERT_TRUE(WaitForTestEnd(3));
    EXPECT_EQ(SYSTEMTEST_MODE__OFF, simulator.SystemTestMode()) << Join(CommandList());
}

struct DeafCase {
    const char *name;
    bool monitorFromBefore;
};

class EndToEndDeafInstrumentTest : public EndToEndFixture, public ::testing::WithParamInterface<DeafCase>
{};

// An instrument that hears nothing (a broken transmit line) never passes the
// two-way check, also while it streams monitor status left from an earlier
// link: no "Comms Link Ok", never ready, the failed check's popup.
TEST_P(EndToEndDeafInstrumentTest, FailsTheTwoWayCheck)
{
    options.faults = sim::FAULT_IGNORE_COMMANDS;
    StartApp();
    StoreSystemTest(SYSTEMTEST_RESULT__PASSED, 60);
    if (GetParam().monitorFromBefore)
        simulator.SetSystemTestMode(SYSTEMTEST_MODE__MONITOR);
    Connect();
    bool connected = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            connected |= State() > FMD_SYSTEM_STATE__CHECKING_CONNECTION;
            return CountLogLines("APPLOGIC_EventUpdate :: Failed TX-RX Check.") == 1;
        },
        kTimeoutWait))
        << "state " << State() << "\n" << LogText();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait)) << "state " << State();
    EXPECT_FALSE(connected);
    EXPECT_EQ(0, CountLogLines("Comms Link Ok"));
    EXPECT_EQ(1, CountPopups(pcTEXT_CommsSendToSubseaError)) << Join(PopupMessages());
    EXPECT_FALSE(gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
    EXPECT_TRUE(Dimmed(MAINPANEL_StartTestButton));
}

const DeafCase kDeafCases[] = {{"Quiet", false}, {"StreamingItsMonitor", true}};

void PrintTo(const DeafCase &c, std::ostream *os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndDeafInstrumentTest, ::testing::ValuesIn(kDeafCases),
                         [](const ::testing::TestParamInfo<DeafCase> &info) { return info.param.name; });

// ---- Calibration -------------------------------------------------------------------

class EndToEndCalibrationTest : public EndToEndFixture
{
protected:
    // Connects with the position sensor not calibrated and starts the
    // calibration from the calibration dialog.
    void ConnectAndStartCalibration()
    {
        options.statusBits = kSimProbeReady | kSimNotCalibrated;
        StartApp();
        StoreSystemTest(SYSTEMTEST_RESULT__PASSED, 60);
        Connect();
        ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, kWait)) << "state " << State();
        // Wait for the entry actions (they run with the next event).
        ASSERT_TRUE(PumpUntil([&] { return !popups.empty(); }, kWait));
        EXPECT_EQ("The Probe Position Sensor Requires Calibration\r", popups[0].message);
        EXPECT_EQ("Probe Position Sensor Calibration Required", Text(MAINPANEL_SystemStatusLine));
        EXPECT_EQ(kRed, Led(MAINPANEL_ProbeLed));
        EXPECT_TRUE(Dimmed(MAINPANEL_StartTestButton));
        // No two-way check with an uncalibrated sensor.
        EXPECT_EQ(0, CountCommands("SYSTEMTEST mode=1 start=1")) << Join(CommandList());
        EXPECT_EQ(1, CountLogLines("PPS Not Calibrated - Aborting TX Check."));

        TEST_OnPanelShown("Probe Position Sensor Calibration",
                          [](int panel) { PLATFORM_OperatorCommit(panel, PPSCALPANEL_PPSCalStartButton); });
        EXPECT_EQ(0, ProbePositionSensorCalibratePanel_LoadPanel());
        EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, State());
        ASSERT_TRUE(PumpUntil([&] { return CountCommands("FMD mode=4 start=1") == 1; }, kWait)) << Join(CommandList());
        EXPECT_EQ(1, CountLogLines("Probe Position Sensor Calibration Started"));
    }
};

TEST_F(EndToEndCalibrationTest, CalibrationCompletesAndLeadsToReadiness)
{
    ConnectAndStartCalibration();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    Pump(0.2);
    EXPECT_EQ(1, CountPopups(apcTEXT_PPSCMessages[0])) << Join(PopupMessages());
    EXPECT_EQ(1, CountLogLines("Probe Position Sensor Calibration Done"));
    EXPECT_EQ(0, CountLogLines("Calibration Timeout"));
    EXPECT_EQ(kGreen, Led(MAINPANEL_ProbeLed));
    EXPECT_FALSE(Dimmed(MAINPANEL_StartTestButton));
}

TEST_F(EndToEndCalibrationTest, CalibrationTimeOutAsksForItAgain)
{
    options.calibrationStatusFrames = 1000000;  // the sensor never reports calibrated
    ConnectAndStartCalibration();
    EXPECT_TRUE(PumpUntil([] { return Text(MAINPANEL_SystemStatusLine) == "Calibrating Probe Position Sensor.."; }, kWait));
    ASSERT_TRUE(PumpUntil([&] { return CountPopups(apcTEXT_PPSCMessages[1]) == 1; }, kTimeoutWait))
        << Join(PopupMessages());
    EXPECT_EQ(1, CountLogLines("Probe Position Sensor Calibration Timeout!"));
    // Still not calibrated: the next STATUS asks for the calibration again.
    ASSERT_TRUE(PumpUntil([&] { return CountPopups("The Probe Position Sensor Requires Calibration") == 2; }, kWait))
        << Join(PopupMessages());
    EXPECT_EQ(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, State());
    EXPECT_EQ(0, CountLogLines("Probe Position Sensor Calibration Done"));
    EXPECT_EQ(1, CountCommands("FMD mode=4 start=1"));
}

// ---- System test failures ------------------------------------------------------------

struct FailureCase {
    const char *name;
    int8_t resultCode;       // what the instrument answers
    double runDelayS;        // after this long; past 10 s means never
    const char *reasonText;  // the popup's and the log's reason
    const char *boxStart;    // CycleResultsBox before the "Tested" date
    int reason;
    const char *logLine;
};

class EndToEndSystemTestFailureTest : public EndToEndFixture
{};

TEST_F(EndToEndSystemTestFailureTest, FailedAndTimedOutSystemTestsAreReportedAndRequireANewOne)
{
    const FailureCase cases[] = {
        {"instrument reports no signal", SYSTEMTEST_CODE__NO_SIGNAL, 0.2, "Loss of Ultrasound signal during test",
         "> System Test\nFAILED (No Signal)\n\nTested ", SYSTEMTEST_FAILURE__NO_SIGNAL,
         "APPLOGIC_EventUpdate :: System Test Failed! : "},
        {"no result in time", SYSTEMTEST_CODE__PASSED, 60.0, "Timeout waiting from Reply from Subsea Instrument",
         "> System Test\nFAILED (Timeout)\n\nTested ", SYSTEMTEST_FAILURE__TIMEOUT,
         "APPLOGIC_EventUpdate :: System Test Timeout!"},
    };
    StartApp();
    ConnectToReady();
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options o = simulator.GetOptions();
        o.systemTestResultCode = c.resultCode;
        o.systemTestRunDelayS = c.runDelayS;
        simulator.SetOptions(o);
        popups.clear();
        const size_t logStart = LogLines().size();

        // What the window shows when the failure popup comes up.
        std::string resultBox, cycleBox;
        int lamp = 0;
        onPopup = [&](PopupRequest &request) {
            if (request.message.rfind("System Test FAILED!", 0) == 0) {
                resultBox = Text(MAINPANEL_ResultBox);
                cycleBox = Text(MAINPANEL_CycleResultsBox);
                lamp = Led(MAINPANEL_ResultLamp);
            }
        };

        RunSystemTest();
        if (HasFatalFailure())
            return;

        ASSERT_TRUE(PumpUntil([&] { return CountPopups("System Test FAILED!") == 1; }, kTimeoutWait))
            << "state " << State() << "\n" << Join(PopupMessages()) << Join(CommandList()) << LogText();
        EXPECT_EQ(std::string("System Test FAILED!\r\r") + c.reasonText, popups.back().message);
        EXPECT_EQ("System Test\nFailed", resultBox);
        EXPECT_EQ(0u, cycleBox.rfind(c.boxStart, 0)) << cycleBox;
        EXPECT_EQ(kRed, lamp);
        const std::vector<std::string> all = LogLines();
        const std::vector<std::string> lines(all.begin() + logStart, all.end());
        EXPECT_TRUE(InOrder(lines, {"APPLOGIC_EventUpdate :: System Test Started", c.logLine,
                                    std::string("APPLOGIC_EventUpdate :: System Test Failed : ") + c.reasonText}))
            << Join(lines);

        // Stored as failed; FMD testing is refused until a new test passes.
        ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED, kWait)) << "state " << State();
        ASSERT_TRUE(PumpUntil([&] { return CountPopups(apcTEXT_SystemTestMessages[0]) == 1; }, kWait))
            << Join(PopupMessages());
        EXPECT_EQ(SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_GetResults()->verdict);
        EXPECT_EQ(c.reason, SYSTEMTEST_GetResults()->failureReason);
        EXPECT_EQ(kOff, Led(MAINPANEL_SystemTestLed));
        EXPECT_TRUE(Dimmed(MAINPANEL_StartTestButton));
        EXPECT_EQ("System Test Required", Text(MAINPANEL_SystemStatusLine));
        onPopup = nullptr;
    }
}

// ---- FMD tests -----------------------------------------------------------------------

struct VerdictCase {
    const char *name;
    int32_t memberType;
    sim::CycleKind kind;  // all three cycles
    int32_t floodedMm;
    const char *resultBox;
    int lamp;
    const char *cycleBox;  // up to the "Tested" line
    const char *statusBits;  // of the three cycles in the log, e.g. "0002"
    bool overrideAllowed;
};

class EndToEndFmdTest : public EndToEndFixture
{
protected:
    void SetCycles(std::vector<sim::CycleSpec> cycles)
    {
        sim::Options o = simulator.GetOptions();
        o.cycles = std::move(cycles);
        simulator.SetOptions(o);
    }
};

// A 200 mm member takes the first gain-table point: 19 dB, then 51 dB twice.
TEST_F(EndToEndFmdTest, ThreeCycleTestsShowTheirVerdict)
{
    const char *floodedLines = "Cycle 1 Gain Normal 19 dB\n> FLOODED @ %d mm\n\n"
                               "Cycle 2 Gain Mid 51 dB\n> FLOODED @ %d mm\n\n"
                               "Cycle 3 Gain High 51 dB\n> FLOODED @ %d mm\n\n";
    const VerdictCase cases[] = {
        {"dry", MEMBER_TYPE__VERTICAL, sim::CycleKind::Valid, 0, "Dry", kGreen,
         "Cycle 1 Gain Normal 19 dB\nCycle 2 Gain Mid 51 dB\nCycle 3 Gain High 51 dB\n\nNOT FLOODED\n\n", "0002",
         true},
        {"flooded horizontal", MEMBER_TYPE__HORIZONTAL, sim::CycleKind::Flooded, 180, "Flooded\n180 mm", kRed,
         floodedLines, "0006", false},
        {"partially flooded horizontal", MEMBER_TYPE__HORIZONTAL, sim::CycleKind::Flooded, 159,
         "Partially\nFlooded\n159 mm", kRed, floodedLines, "0006", false},
        {"flooded at 80 % of the diameter", MEMBER_TYPE__HORIZONTAL, sim::CycleKind::Flooded, 160,
         "Flooded\n160 mm", kRed, floodedLines, "0006", false},
        {"vertical member low water", MEMBER_TYPE__VERTICAL, sim::CycleKind::Flooded, 40, "Flooded\n40 mm", kRed,
         floodedLines, "0006", false},
    };
    StartApp();
    // The tests stay unlogged here, so Log and Override are offered.
    gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
    ConnectToReady();
    int tests = 0;
    for (const VerdictCase &c : cases) {
        SCOPED_TRACE(c.name);
        sim::CycleSpec cycle;
        cycle.kind = c.kind;
        cycle.floodedDistanceMm = c.floodedMm;
        SetCycles({cycle, cycle, cycle});
        const int logStart = int(LogLines().size());

        PressStart(200, c.memberType);
        ++tests;
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
        ASSERT_TRUE(WaitForTestEnd(3));
        Pump(0.1);

        char expectedCycles[512];
        snprintf(expectedCycles, sizeof expectedCycles, c.cycleBox, c.floodedMm, c.floodedMm, c.floodedMm);
        EXPECT_EQ(c.resultBox, Text(MAINPANEL_ResultBox));
        EXPECT_EQ(std::string(expectedCycles) + TestedLine(), Text(MAINPANEL_CycleResultsBox));
        EXPECT_EQ(c.lamp, Led(MAINPANEL_ResultLamp));
        EXPECT_EQ(!c.overrideAllowed, Dimmed(MAINPANEL_OverrideButton));
        EXPECT_FALSE(Dimmed(MAINPANEL_LogResultButton));
        EXPECT_FALSE(Dimmed(MAINPANEL_StartTestButton));
        EXPECT_FALSE(Dimmed(MAINPANEL_ResultBox));
        EXPECT_EQ(1u, gAppStatus.fmdTestsSinceStart);

        // One start command per test, carrying the member and its gains.
        EXPECT_EQ(tests, CountCommands("FMD mode=0 start=1")) << Join(CommandList());
        const std::vector<sim::ReceivedCommand> commands = simulator.Commands();
        for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
            if (Describe(*it) != "FMD mode=0 start=1")
                continue;
            EXPECT_EQ(200u, sim::GetU32(it->bytes, 9));
            EXPECT_EQ(19u, sim::GetU16(it->bytes, 17));
            EXPECT_EQ(51u, sim::GetU32(it->bytes, 32));
            break;
        }

        const std::vector<std::string> all = LogLines();
        const std::vector<std::string> lines(all.begin() + logStart, all.end());
        const std::string bits = c.statusBits;
        const std::string finalBits = bits.substr(0, 2) + "2" + bits.substr(3);
        EXPECT_TRUE(InOrder(lines, {"APPLOGIC_EventUpdate :: FMD Test Started",
                                    "FMD Test Cycle : Cycle=0 Gain=19 SB=" + bits,
                                    "FMD Test Cycle : Cycle=1 Gain=51 SB=" + bits,
                                    "FMD Test Cycle : Cycle=2 Gain=51 SB=" + finalBits}))
            << Join(lines);
    }
    EXPECT_EQ(0, CountLogLines("FMD Test Timeout"));
}

TEST_F(EndToEndFmdTest, TestTimesOutBetweenCycles)
{
    // The instrument sends the first cycle, loses the rest of the test and
    // keeps the link alive: planned so, a loaded machine cannot let a second
    // cycle slip through.
    options.cyclesSent = 1;
    StartApp();
    ConnectToReady();
    PressStart(200, MEMBER_TYPE__VERTICAL);
    ASSERT_TRUE(PumpUntil([] { return FMDTEST_Get()->cyclesReceived == 1; }, kWait));
    Pump(0.5);
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
    EXPECT_EQ("Testing", Text(MAINPANEL_ResultBox));
    EXPECT_EQ("Cycle 1 Gain Normal 19 dB\n", Text(MAINPANEL_CycleResultsBox));

    ASSERT_TRUE(PumpUntil([] { return CountLogLines("APPLOGIC_EventUpdate :: FMD Test Timeout!") == 1; }, kTimeoutWait));
    Pump(0.2);
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
    EXPECT_EQ("Un-tested", Text(MAINPANEL_ResultBox));
    EXPECT_EQ("Test Aborted:\nNo Reply from instrument.\n", Text(MAINPANEL_CycleResultsBox));
    EXPECT_EQ(kOff, Led(MAINPANEL_ResultLamp));
    EXPECT_TRUE(gAppStatus.flags & APPSTATUS_FLAG__TEST_FINISHED);
    EXPECT_EQ(0u, gAppStatus.fmdTestsSinceStart);
    EXPECT_EQ(1, FMDTEST_Get()->cyclesReceived);
    EXPECT_FALSE(Dimmed(MAINPANEL_StartTestButton));
    EXPECT_EQ(1, CountCommands("FMD mode=0 start=1"));
    EXPECT_TRUE(gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
}

TEST_F(EndToEndFmdTest, ExpertModeRepeatsTheTestThreeTimes)
{
    StartApp("expert");
    gAppSettings.fmdTestsPerStart = 3;
    ConnectToReady();
    PressStart(200, MEMBER_TYPE__VERTICAL);
    ASSERT_TRUE(PumpUntil([] { return gAppStatus.fmdTestsSinceStart == 3; }, kTimeoutWait))
        << "tests " << gAppStatus.fmdTestsSinceStart;
    Pump(2.0);  // idle ticks: no fourth test
    EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State());
    EXPECT_EQ(3u, gAppStatus.fmdTestsSinceStart);
    EXPECT_EQ(3, CountCommands("FMD mode=0 start=1")) << Join(CommandList());
    EXPECT_EQ(3, CountLogLines("APPLOGIC_EventUpdate :: FMD Test Started"));
    EXPECT_EQ(3, CountLogLines("FMD Test Cycle : Cycle=2"));
    EXPECT_EQ("Dry", Text(MAINPANEL_ResultBox));

    // The Start button begins a new series.
    PressStart(200, MEMBER_TYPE__VERTICAL);
    ASSERT_TRUE(PumpUntil([] { return gAppStatus.fmdTestsSinceStart == 3 && CountLogLines("FMD Test Cycle : Cycle=2") == 6; },
                          kTimeoutWait));
    EXPECT_EQ(6, CountCommands("FMD mode=0 start=1"));
}

}  // namespace
}  // namespace e2e
