// The expert series meets the operator's dialogs, through the real window
// against the simulator: a system test or a calibration ends the series, and
// no test of a series starts while the operator has a dialog open about the
// finished test (the override's reason, the log details) or one that starts
// a calibration or a system test, so an override stays with its own test,
// each test of a work plan runs with the member of the point it is logged
// at, and the operator's start of a calibration or a system test is not
// lost to the series.
#include "tests/ui/EndToEndAutoLogFixture.h"

#include <functional>
#include <optional>

#include "tests/support/OperatorActions.h"
#include "ui/ProbePositionSensorCalPanel.h"
#include "SystemTestUI.h"

namespace e2e {
namespace {

class EndToEndExpertSeriesTest : public AutoLogFixture
{
protected:
    // The operator presses Start (confirming the member, or the plan's
    // point) and, once the first test has ended, presses button. In the
    // dialog it opens the operator fills in what fill does, the program
    // handles the events at which the series would start its next test,
    // and the operator presses confirm. The test holds the series itself
    // from the Start until the dialog is open, so that button is pressed
    // before that event however the events fall. heldUnderTheDialog tells
    // whether no test started under the dialog.
    void PressAtTheFirstEndAndConfirm(bool confirmMember, int button, const std::function<void(int panel)> &fill,
                                      int confirm)
    {
        std::optional<TestSeriesHold> hold(std::in_place);
        if (confirmMember) {
            PressStartNow();
        } else {
            ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton), 0);
        }
        ASSERT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
        const uint32_t first = FMDTEST_GetSerial();
        heldUnderTheDialog = false;
        OperatePopup([&](int panel) {
            fill(panel);
            hold.reset();
            heldUnderTheDialog = AStatusHandled() && AStatusHandled() &&
                                 State() == FMD_SYSTEM_STATE__FMDTEST_READY && FMDTEST_GetSerial() == first;
            PLATFORM_OperatorCommit(panel, confirm);
        });
        ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, button), 0);
        StopOperator();
        EXPECT_EQ(first, FMDTEST_GetSerial());
    }

    bool heldUnderTheDialog = false;
};

// What the operator does instead of logging the test told about.
enum class Instead { SystemTest, Calibration };

class EndToEndSeriesEndTest : public AutoLogFixture, public ::testing::WithParamInterface<Instead>
{
protected:
    // Config > Probe Position Sensor Calibration, Start, and the calibration
    // runs to its end.
    void CalibrateAsOperator()
    {
        const int calibrations = CountCommands("FMD mode=4 start=1");
        TEST_OnPanelShown("Probe Position Sensor Calibration",
                          [](int panel) { PLATFORM_OperatorCommit(panel, PPSCALPANEL_PPSCalStartButton); });
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONFIG_PPS_CALIBRATION));
        ASSERT_TRUE(PumpUntil([&] { return CountCommands("FMD mode=4 start=1") > calibrations; }, kWait));
        ASSERT_TRUE(PumpUntil([] { return CountLogLines("Probe Position Sensor Calibration Done") == 1; }, kWait));
    }
};

// Expert mode, three tests per Start, automatic logging on. The first test
// ends while File > Open reads another survey, so the operator is told to
// log it with Log Result. Instead the operator runs a system test, or
// calibrates the position sensor, and presses nothing more. That ended the
// series: no test starts by itself, neither then nor once the operator has
// logged the test told about, which the system test did not discard.
TEST_P(EndToEndSeriesEndTest, NoTestStartsByItselfAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(900));
    giFullModeSystem = 1;
    gAppSettings.fmdTestsPerStart = 3;
    ASSERT_NO_FATAL_FAILURE(OpenAnotherWhileATestEnds());
    ASSERT_NO_FATAL_FAILURE(ExpectNotLoggedButOffered());
    const uint32_t told = FMDTEST_GetSerial();

    if (GetParam() == Instead::SystemTest)
        ASSERT_NO_FATAL_FAILURE(RunSystemTest());
    else
        ASSERT_NO_FATAL_FAILURE(CalibrateAsOperator());
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(AStatusHandled());
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State()) << "no test started by itself";
    }
    EXPECT_EQ(told, FMDTEST_GetSerial()) << "the test told about is still the one to log";
    EXPECT_EQ(FMD_RESULT__FLOODED, FMDTEST_Get()->result);
    EXPECT_FALSE(LiveLogged());
    ASSERT_TRUE(PumpUntil([] { return !Dimmed(MAINPANEL_LogResultButton); }, kWait)) << "Log Result is offered";

    EXPECT_EQ("X6", LogResultAsOperator());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(AStatusHandled());
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State()) << "nor once it is logged";
    }
    EXPECT_EQ(1, CountCommands("FMD mode=0 start=1")) << Join(CommandList());
    ASSERT_EQ((std::vector<std::string>{"X1", "X2", "X3", "X4", "X5", "X6"}), TestIds());
    EXPECT_EQ(FMD_RESULT__FLOODED, Test(6).result);
    EXPECT_EQ(900u, Test(6).maxFloodedPosition);
    EXPECT_EQ(3, Test(6).cyclesReceived);
}

INSTANTIATE_TEST_SUITE_P(Ways, EndToEndSeriesEndTest, ::testing::Values(Instead::SystemTest, Instead::Calibration),
                         [](const ::testing::TestParamInfo<Instead> &info) {
                             return info.param == Instead::SystemTest ? "SystemTest" : "Calibration";
                         });

// What the operator opens from the Config menu between two tests of a
// series, and answers.
enum class Opened { CalibrationStarted, SystemTestStarted, CalibrationCancelled };

class EndToEndStartDialogTest : public AutoLogFixture, public ::testing::WithParamInterface<Opened>
{};

// Expert mode, three tests per Start, automatic logging on. Once the first
// test has ended the operator opens Config > Probe Position Sensor
// Calibration, or Config > System Test; while it is up the program handles
// the events at which the series would start its next test, and none
// starts. Start then runs what it says, and no test of the series follows
// it; Cancel lets the series go on.
TEST_P(EndToEndStartDialogTest, NoTestOfTheSeriesStartsUnderIt)
{
    sim::CycleSpec dry;
    dry.kind = sim::CycleKind::Valid;
    options.cycles = {dry, dry, dry};
    ASSERT_NO_FATAL_FAILURE(StartLogging());
    giFullModeSystem = 1;
    gAppSettings.fmdTestsPerStart = 3;
    const bool calibration = GetParam() != Opened::SystemTestStarted;
    const bool cancel = GetParam() == Opened::CalibrationCancelled;
    const int monitorCommands = CountCommands("SYSTEMTEST mode=1 start=1");

    // The test holds the series itself until the dialog is open, so that the
    // dialog opens before the event at which the next test would start.
    std::optional<TestSeriesHold> hold(std::in_place);
    PressStartNow();
    ASSERT_TRUE(PumpUntil([] { return TestsEnded(1) && LiveLogged(); }, kWait)) << "state " << State();
    const uint32_t first = FMDTEST_GetSerial();
    bool heldUnderIt = false;
    const char *title = calibration ? "Probe Position Sensor Calibration" : "Start System Test";
    const int cancelButton = calibration ? PPSCALPANEL_PPSCalCancelButton : SYSTESTSTART_SystemTestCancelButton;
    TEST_OnPanelShown(title, [&](int panel) {
        hold.reset();
        heldUnderIt = AStatusHandled() && AStatusHandled() && State() == FMD_SYSTEM_STATE__FMDTEST_READY &&
                      FMDTEST_GetSerial() == first;
        const size_t told = popups.size();
        if (!cancel)
            PLATFORM_OperatorCommit(panel, calibration ? PPSCALPANEL_PPSCalStartButton
                                                       : SYSTESTSTART_SystemTestStartButton);
        if (cancel || popups.size() > told)  // a refused start leaves the dialog up
            PLATFORM_OperatorCommit(panel, cancelButton);
    });
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, calibration ? MENU_CONFIG_PPS_CALIBRATION
                                                                      : MENU_CONFIG_SYSTEM_TEST));
    EXPECT_TRUE(heldUnderIt) << "no test of the series started under the dialog";
    EXPECT_EQ(std::vector<std::string>{}, PopupMessages());

    if (cancel) {
        ASSERT_TRUE(PumpUntil([] { return TestsEnded(3); }, kWait)) << "the series goes on; state " << State();
        EXPECT_EQ(3, CountCommands("FMD mode=0 start=1"));
        EXPECT_EQ(0, CountCommands("FMD mode=4 start=1"));
        return;
    }
    if (calibration) {
        ASSERT_TRUE(PumpUntil([] { return CountLogLines("Probe Position Sensor Calibration Done") == 1; }, kWait))
            << Join(CommandList());
        EXPECT_EQ(1, CountCommands("FMD mode=4 start=1"));
    } else {
        const int monitor = WaitForMonitorAnswer(monitorCommands);
        ASSERT_GT(monitor, 0) << "no monitor popup with levels\n" << Join(CommandList());
        ASSERT_GE(PLATFORM_OperatorCommit(monitor, SYSTESTMONITOR_MonitorStartButton), 0);
        ASSERT_TRUE(PumpUntil([] { return CountLogLines("System Test Started") == 1; }, kWait));
    }
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(AStatusHandled());
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State()) << "no test of the series follows it";
    }
    EXPECT_EQ(1, CountCommands("FMD mode=0 start=1")) << Join(CommandList());
    EXPECT_EQ((std::vector<std::string>{"T1"}), TestIds());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EndToEndStartDialogTest,
                         ::testing::Values(Opened::CalibrationStarted, Opened::SystemTestStarted,
                                           Opened::CalibrationCancelled),
                         [](const ::testing::TestParamInfo<Opened> &info) {
                             switch (info.param) {
                             case Opened::CalibrationStarted: return "CalibrationStarted";
                             case Opened::SystemTestStarted: return "SystemTestStarted";
                             default: return "CalibrationCancelled";
                             }
                         });

// Expert mode, two tests per Start, automatic logging off. The first test
// ends Dry and the operator overrides it as flooded; while the reason is
// typed the program handles the events at which the series would start its
// next test, and none starts. The override is the first test's; the second
// test starts after it, ends Dry, shows Dry, and is logged Dry.
TEST_F(EndToEndExpertSeriesTest, AnOverrideStaysWithTheTestItWasOpenedFor)
{
    sim::CycleSpec dry;
    dry.kind = sim::CycleKind::Valid;
    options.cycles = {dry, dry, dry};
    ASSERT_NO_FATAL_FAILURE(StartLogging());
    gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
    giFullModeSystem = 1;
    gAppSettings.fmdTestsPerStart = 2;

    ASSERT_NO_FATAL_FAILURE(PressAtTheFirstEndAndConfirm(
        true, MAINPANEL_OverrideButton,
        [](int panel) {
            EXPECT_EQ(FMD_RESULT__DRY, FMDTEST_Get()->result);
            PLATFORM_OperatorSetValue(panel, OVERRIDE_OverrideReason, "Diver saw water");
        },
        OVERRIDE_OverrideOkButton));
    EXPECT_TRUE(heldUnderTheDialog) << "no test started under the dialog";
    EXPECT_EQ(FMD_RESULT__FLOODED_OVERRIDDEN, FMDTEST_Get()->result);
    EXPECT_STREQ("Diver saw water", FMDTEST_Get()->overrideReason);

    // With nothing open, the series goes on and its next test replaces the
    // unlogged one.
    ASSERT_TRUE(PumpUntil([] { return TestsEnded(2); }, kWait)) << "state " << State();
    EXPECT_EQ(FMD_RESULT__DRY, FMDTEST_Get()->result);
    EXPECT_STREQ("", FMDTEST_Get()->overrideReason);
    EXPECT_EQ("Dry", Text(MAINPANEL_ResultBox));
    EXPECT_TRUE(InOrder(LogLines(), {"FMD Test Started", "Result Overridden Flooded : Diver saw water",
                                     "FMD Test Started", "FMD Test Cycle : Cycle=2"}))
        << LogText();
    EXPECT_EQ(1, CountLogLines("Result Overridden Flooded"));

    EXPECT_EQ("T1", LogResultAsOperator());
    ASSERT_EQ(1, SURVEYS_NumberOfTestResults());
    EXPECT_EQ(FMD_RESULT__DRY, Test(1).result);
    EXPECT_STREQ("", Test(1).overrideReason);
    EXPECT_EQ(2, CountCommands("FMD mode=0 start=1"));
}

// A fixed work plan alternating 800 mm vertical and 1200 mm horizontal
// members, every member flooded to 900 mm; expert mode, two tests per
// Start, automatic logging off (as opening a plan leaves it). The first
// test ends and the operator presses Log Result at once; while the log
// details are up the program handles the events at which the series would
// start its next test, and none starts. Log puts the first test at P01 and
// makes P02's member the set-up: the second test runs with 1200 mm and is
// judged for it, and Log Result puts it at P02.
TEST_F(EndToEndExpertSeriesTest, LogResultInAWorkPlanHoldsTheSeriesUntilTheNextPointIsSetUp)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(900));
    const std::vector<PlanPoint> points = {
        {"P01", 800, MEMBER_TYPE__VERTICAL, FMD_RESULT__FLOODED},
        {"P02", 1200, MEMBER_TYPE__HORIZONTAL, FMD_RESULT__PARTIALLY_FLOODED},
        {"P03", 800, MEMBER_TYPE__VERTICAL, FMD_RESULT__NOT_RUN},
    };
    ASSERT_NO_FATAL_FAILURE(OpenPlan(points));
    ASSERT_EQ(0u, gAppSettings.settingsFlags & SETTINGS_FLAG__AUTO_LOG) << "opening a plan switches it off";
    giFullModeSystem = 1;
    gAppSettings.fmdTestsPerStart = 2;

    ASSERT_NO_FATAL_FAILURE(
        PressAtTheFirstEndAndConfirm(false, MAINPANEL_LogResultButton, [](int) {}, LOGPANEL_LogButton));
    EXPECT_TRUE(heldUnderTheDialog) << "no test started under the dialog";
    EXPECT_EQ(1200, gAppSettings.memberDiameter) << "the next point's member is the set-up";

    ASSERT_TRUE(PumpUntil([] { return TestsEnded(2); }, kWait)) << "state " << State();
    EXPECT_EQ(FMD_RESULT__PARTIALLY_FLOODED, FMDTEST_Get()->result);
    EXPECT_EQ("P02", LogResultAsOperator());
    EXPECT_EQ((std::vector<uint32_t>{800, 1200}), StartedMembers()) << "the member each start command carried";
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(points[i - 1].id);
        const FmdTestRecord t = Test(i);
        EXPECT_STREQ(points[i - 1].id, t.testId);
        EXPECT_EQ(points[i - 1].result, t.result);
        EXPECT_EQ(int32_t(points[i - 1].diameter), t.cycles[0].memberDiameter) << "run with its point's member";
    }
    EXPECT_EQ(FMD_RESULT__NOT_RUN, Test(3).result);
}

}  // namespace
}  // namespace e2e
