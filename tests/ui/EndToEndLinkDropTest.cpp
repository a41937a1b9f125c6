// A finished test that waits to be logged outlives the link, through the
// real window against the simulator: whether it waits for the operator's
// Log Result or for a survey command to end, a dropped link neither clears
// it nor keeps it from the survey, and no popup says a newer test replaced
// it.
#include "tests/ui/EndToEndAutoLogFixture.h"

#include <fstream>

#include "tests/support/PanelOperator.h"

namespace e2e {
namespace {

using EndToEndLinkDropTest = AutoLogFixture;

// Automatic logging off: a test ends Flooded 700 mm and Log Result is lit.
// The instrument falls silent, as with a cable fault, and the link's
// time-out disconnects. The verdict stays on view and Log Result logs the
// test with its readings.
TEST_F(EndToEndLinkDropTest, ATestWaitingForLogResultOutlivesASilentInstrument)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(700));
    gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
    PressStartNow();
    ASSERT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
    const int32_t testTime = FMDTEST_Get()->testTime;
    ASSERT_TRUE(PumpUntil([] { return !Dimmed(MAINPANEL_LogResultButton); }, kWait));

    simulator.SetFaults(sim::FAULT_SILENCE);
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, 3 * kTimeoutWait)) << "state " << State();
    Pump(0.1);
    EXPECT_EQ("Flooded\n700 mm", Text(MAINPANEL_ResultBox)) << "the verdict stays on view";
    EXPECT_FALSE(Dimmed(MAINPANEL_ResultBox));
    EXPECT_FALSE(Dimmed(MAINPANEL_LogResultButton));
    EXPECT_EQ(std::vector<std::string>{}, PopupMessages());

    EXPECT_EQ("T1", LogResultAsOperator());
    ASSERT_EQ(1, SURVEYS_NumberOfTestResults());
    const FmdTestRecord t = Test(1);
    EXPECT_EQ(FMD_RESULT__FLOODED, t.result);
    EXPECT_EQ(700u, t.maxFloodedPosition);
    EXPECT_EQ(3, t.cyclesReceived);
    EXPECT_EQ(testTime, t.testTime);
    EXPECT_TRUE(LiveLogged());
    EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, kWait));
}

// What the operator does while the link is down and a finished test waits
// for Log Result.
enum class Meanwhile { ShowSystemTest, Open, Import };

class EndToEndKeptTestTest : public AutoLogFixture, public ::testing::WithParamInterface<Meanwhile>
{};

// Automatic logging off: a test ends Flooded 700 mm and the link drops.
// Then Config > Show System Test, or File > Open of another survey, or an
// import of a plan whose first point is the test's member, each of which
// clears the results area. Log Result stays lit with no instrument's status
// to light it again, the test is on view again once the survey is
// replaced, and Log Result logs it into the survey on view.
TEST_P(EndToEndKeptTestTest, StaysInLogResultsReachWithoutTheLink)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(700));
    gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
    PressStartNow();
    ASSERT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
    const FmdTestRecord ran = *FMDTEST_Get();
    ASSERT_TRUE(DropLink());

    std::string logged = "T1";
    switch (GetParam()) {
    case Meanwhile::ShowSystemTest:
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONFIG_SHOW_SYSTEM_TEST));
        EXPECT_EQ("System Test\nPassed", Text(MAINPANEL_ResultBox));
        break;
    case Meanwhile::Open:
        ASSERT_NO_FATAL_FAILURE(WriteSurveyFile(other, 5));
        chosen = other;
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
        ASSERT_STREQ("Jacket B", SURVEY_Get()->title);
        logged = "X6";
        break;
    case Meanwhile::Import: {
        const std::string csv = tmp.File("plan.csv");
        std::ofstream(csv, std::ios::binary) << "Location,ID,Size,Orientation\r\nNode 7,P01,1000,VM\r\n";
        ASSERT_NO_FATAL_FAILURE(ImportPlanThroughTheWindow(csv));
        ASSERT_EQ(SURVEY_TYPE__WORKPLAN_FIXED, SURVEYS_GetSurveyType());
        logged = "P01";
        break;
    }
    }
    ASSERT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
    EXPECT_FALSE(Dimmed(MAINPANEL_LogResultButton)) << "Log Result stays lit";
    if (GetParam() != Meanwhile::ShowSystemTest) {
        EXPECT_EQ("Flooded\n700 mm", Text(MAINPANEL_ResultBox)) << "the test to log is on view again";
        EXPECT_EQ(1, Value(MAINPANEL_ResultLamp));
        EXPECT_FALSE(Dimmed(MAINPANEL_ResultBox));
    }

    EXPECT_EQ(logged, LogResultAsOperator());
    const FmdTestRecord t = Test(SURVEYS_NumberOfTestResults());
    EXPECT_STREQ(logged.c_str(), t.testId);
    EXPECT_EQ(FMD_RESULT__FLOODED, t.result);
    EXPECT_EQ(700u, t.maxFloodedPosition);
    EXPECT_EQ(3, t.cyclesReceived);
    EXPECT_EQ(ran.testTime, t.testTime);
    EXPECT_TRUE(LiveLogged());
    EXPECT_TRUE(Dimmed(MAINPANEL_LogResultButton)) << "logged once";
}

INSTANTIATE_TEST_SUITE_P(Commands, EndToEndKeptTestTest,
                         ::testing::Values(Meanwhile::ShowSystemTest, Meanwhile::Open, Meanwhile::Import),
                         [](const ::testing::TestParamInfo<Meanwhile> &info) {
                             switch (info.param) {
                             case Meanwhile::ShowSystemTest: return "ShowSystemTest";
                             case Meanwhile::Open: return "Open";
                             default: return "Import";
                             }
                         });

// The command the operator cancels while the test ends and the link drops.
enum class Cancelled { OpenAtItsQuestion, NewInItsDetails };

class EndToEndCancelledCommandTest : public AutoLogFixture, public ::testing::WithParamInterface<Cancelled>
{};

// Automatic logging on, one test logged. Start, then File > Open or File >
// New; while the unsaved question, or the new survey's details, are up the
// test ends Flooded and the link drops; then Cancel. The command replaced
// nothing: the test goes into the survey on view, as automatic logging
// would have logged it, and nobody is told it was replaced.
TEST_P(EndToEndCancelledCommandTest, TheTestGoesIntoTheSurveyOnView)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(900));
    PressStartNow();
    ASSERT_TRUE(PumpUntil([] { return TestsEnded(1) && LiveLogged(); }, kWait));
    ASSERT_EQ(1, SURVEY_Get()->unsaved);

    bool dropped = false;
    auto endTestAndDropLink = [&] {
        EXPECT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
        dropped = DropLink();
    };
    const bool open = GetParam() == Cancelled::OpenAtItsQuestion;
    PLATFORM_SetPopupResponder([&](PopupRequest &r) {
        popups.push_back({r.title, r.message});
        if (r.title != "Un-Saved Survey")
            return 1;
        if (!open)
            return (int)UNSAVED_SURVEY__DONT_SAVE;
        endTestAndDropLink();
        return (int)UNSAVED_SURVEY__CANCEL;
    });
    PanelOperator details([&](int panel) {
        if (PanelTitle(panel) != "Survey Details")
            return false;
        endTestAndDropLink();
        return PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsCancelButton) >= 0;
    });
    PressStartNow();
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, open ? MENU_FILE_OPEN : MENU_FILE_NEW));
    ASSERT_TRUE(dropped) << "state " << State();

    ASSERT_EQ((std::vector<std::string>{"T1", "T2"}), TestIds()) << "logged into the survey on view";
    EXPECT_EQ(FMD_RESULT__FLOODED, Test(2).result);
    EXPECT_EQ(900u, Test(2).maxFloodedPosition);
    EXPECT_EQ(3, Test(2).cyclesReceived);
    EXPECT_TRUE(LiveLogged());
    EXPECT_EQ(0, CountPopups("An FMD test finished while")) << Join(PopupMessages());
    EXPECT_EQ(1, CountLogLines("SURVEYS_AutoLogTest :: Test T2 Logged, The Survey Was Not Replaced"));
}

INSTANTIATE_TEST_SUITE_P(Commands, EndToEndCancelledCommandTest,
                         ::testing::Values(Cancelled::OpenAtItsQuestion, Cancelled::NewInItsDetails),
                         [](const ::testing::TestParamInfo<Cancelled> &info) {
                             return info.param == Cancelled::OpenAtItsQuestion ? "Open" : "New";
                         });

// When the link drops for a test that ended while another survey was read.
enum class Dropped { WhileTheOpenReads, AfterTheOperatorWasTold };

class EndToEndToldTestTest : public AutoLogFixture, public ::testing::WithParamInterface<Dropped>
{};

// A Flooded 900 mm test ends while File > Open reads another survey, and
// the link drops while the open's worker reads, or once the operator has
// been told to press Log Result. The operator is told that it can be
// logged, it stays on view, and Log Result logs it into the survey opened.
TEST_P(EndToEndToldTestTest, LogResultLogsItWithoutTheLink)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(900));
    const bool whileReading = GetParam() == Dropped::WhileTheOpenReads;
    ASSERT_NO_FATAL_FAILURE(OpenAnotherWhileATestEnds(whileReading));
    if (!whileReading) {
        ASSERT_TRUE(DropLink());
    }
    ASSERT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
    ASSERT_NO_FATAL_FAILURE(ExpectNotLoggedButOffered());
    EXPECT_FALSE(Dimmed(MAINPANEL_ResultBox));

    EXPECT_EQ("X6", LogResultAsOperator());
    ASSERT_EQ((std::vector<std::string>{"X1", "X2", "X3", "X4", "X5", "X6"}), TestIds());
    EXPECT_EQ(FMD_RESULT__FLOODED, Test(6).result);
    EXPECT_EQ(900u, Test(6).maxFloodedPosition);
    EXPECT_EQ(3, Test(6).cyclesReceived);
    EXPECT_TRUE(LiveLogged());
}

INSTANTIATE_TEST_SUITE_P(Moments, EndToEndToldTestTest,
                         ::testing::Values(Dropped::WhileTheOpenReads, Dropped::AfterTheOperatorWasTold),
                         [](const ::testing::TestParamInfo<Dropped> &info) {
                             return info.param == Dropped::WhileTheOpenReads ? "WhileTheOpenReads"
                                                                             : "AfterTheOperatorWasTold";
                         });

}  // namespace
}  // namespace e2e
