// Automatic logging while the survey is being saved or opened, through the
// real window against the simulator. A test whose last cycle arrives while
// the save's worker holds the survey is in the survey once the save ends; a
// test whose last cycle arrives while another survey is opened goes into
// neither survey, the operator is told, and Log Result logs it into the
// survey opened; one that ends during an Open the operator cancels goes into
// the survey still on view. The expert repeat starts no test while a
// finished one waits to be logged.
#include "tests/ui/EndToEndAutoLogFixture.h"

#include <algorithm>

namespace e2e {
namespace {

using EndToEndAutoLogTest = AutoLogFixture;

// Ctrl+S while a test runs its last cycle: the save's worker is held, with
// the survey written but not yet in place, until the test's last cycle and
// a later STATUS have been handled; the save writes the survey as it was,
// and the test is logged into it as soon as the save ends, with the next
// ID. In expert mode the next test of the same Start waits for that: it
// starts only once the test before is in the survey, and is logged at once.
TEST_F(EndToEndAutoLogTest, TestsThatFinishWhileTheSurveyIsSavedAreLoggedWhenItEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartLogging());
    const std::string survey = tmp.File("jacket.csf");
    PressStartNow();
    ASSERT_TRUE(PumpUntil([] { return SURVEYS_NumberOfTestResults() == 1; }, kWait));
    chosen = survey;
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    ASSERT_EQ(0, SURVEY_Get()->unsaved);

    const struct {
        const char *how;
        bool expert;
        uint32_t tests;  // of one Start
    } rounds[] = {
        {"one test", false, 1},
        {"the expert repeat, three tests", true, 3},
    };
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.how);
        giFullModeSystem = r.expert ? 1 : 0;
        gAppSettings.fmdTestsPerStart = int(r.tests);
        const int before = SURVEYS_NumberOfTestResults();
        const size_t logBefore = LogLines().size();
        popups.clear();
        const int startsBefore = CountCommands("FMD mode=0 start=1");
        ASSERT_NO_FATAL_FAILURE(SaveWhileTheFirstTestEnds(survey));
        EXPECT_EQ(startsBefore + 1, startsDuringSave) << "no test started while the first waited for the save";

        ASSERT_TRUE(PumpUntil([&] { return TestsEnded(r.tests) && LiveLogged(); }, kWait * r.tests));
        std::vector<std::string> ids = TestIds();
        ASSERT_EQ(before + int(r.tests), int(ids.size())) << "every test is logged";
        for (int i = 1; i <= int(ids.size()); ++i) {
            EXPECT_EQ("T" + std::to_string(i), ids[i - 1]);
            EXPECT_EQ(FMD_RESULT__DRY, Test(i).result);
            EXPECT_EQ(3, Test(i).cyclesReceived);
        }
        EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, kWait));
        EXPECT_EQ(1, SURVEY_Get()->unsaved) << "the tests logged after the save are not on disk yet";
        EXPECT_EQ(before, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
        EXPECT_EQ(std::vector<std::string>{}, PopupMessages());

        const std::vector<std::string> all = LogLines();
        const std::vector<std::string> log(all.begin() + long(logBefore), all.end());
        const std::string first = "T" + std::to_string(before + 1);
        EXPECT_TRUE(InOrder(log, {"SURVEYS_SaveToFile :: " + std::to_string(before) + " FMD Tests",
                                  "FMD Test Cycle : Cycle=2",
                                  "SURVEYS_AutoLogTest :: Survey Being Saved, Test Logged When It Ends",
                                  "SURVEYS_AutoLogTest :: Test " + first + " Logged After The Save",
                                  "SURVEYS_Save :: Survey Saved Ok (" + survey + ")"}))
            << Join(log);

        // The next save writes them.
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        EXPECT_EQ(0, SURVEY_Get()->unsaved);
        EXPECT_EQ(int(ids.size()), SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
    }
}

// A fixed work plan of 800 mm vertical and 1200 mm horizontal members,
// tested in expert mode, three tests per Start, with automatic logging on.
// The first test ends while Ctrl+S saves the plan: the next test waits for
// it to be logged, which makes the next point's member the live set-up, so
// each test runs with the member of the point it is logged at, and gets
// that member's verdict for the same flooded distance. Start pressed while
// the first test waits for the save is refused for the same reason.
TEST_F(EndToEndAutoLogTest, ExpertRepeatsRunEachTestWithTheMemberOfItsPoint)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(900));
    const std::vector<PlanPoint> points = {
        {"P01", 800, MEMBER_TYPE__VERTICAL, FMD_RESULT__FLOODED},
        {"P02", 1200, MEMBER_TYPE__HORIZONTAL, FMD_RESULT__PARTIALLY_FLOODED},
        {"P03", 800, MEMBER_TYPE__VERTICAL, FMD_RESULT__FLOODED},
        {"P04", 1200, MEMBER_TYPE__HORIZONTAL, FMD_RESULT__NOT_RUN},
    };
    ASSERT_NO_FATAL_FAILURE(OpenPlan(points));
    gAppSettings.settingsFlags |= SETTINGS_FLAG__AUTO_LOG;  // opening a plan switched it off
    giFullModeSystem = 1;
    gAppSettings.fmdTestsPerStart = 3;
    ASSERT_EQ(800, gAppSettings.memberDiameter);
    SURVEY_Get()->unsaved = 1;  // as after an edit: Ctrl+S writes

    ASSERT_NO_FATAL_FAILURE(SaveWhileTheFirstTestEnds(plan, false, true));
    EXPECT_EQ(1, startsDuringSave) << "no test started while the first waited for the save";
    EXPECT_EQ(std::vector<std::string>{kBusy}, PopupMessages()) << "Start pressed meanwhile is refused";
    ASSERT_TRUE(PumpUntil([] { return TestsEnded(3) && LiveLogged(); }, kWait * 3));

    EXPECT_EQ((std::vector<uint32_t>{800, 1200, 800}), StartedMembers()) << "the member each start command carried";
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(points[i - 1].id);
        const FmdTestRecord t = Test(i);
        EXPECT_STREQ(points[i - 1].id, t.testId);
        EXPECT_EQ(points[i - 1].result, t.result);
        if (i < 4) {
            EXPECT_EQ(int32_t(points[i - 1].diameter), t.cycles[0].memberDiameter) << "run with its point's member";
            EXPECT_EQ(points[i - 1].type, t.memberType);
        }
    }
    EXPECT_EQ(std::vector<std::string>{kBusy}, PopupMessages());
}

// A Flooded 900 mm test whose last cycle arrives while another survey is
// opened: the open's worker is under way when the operator presses Start, and
// the command does not take the worker's result before the test has ended.
// The test is in neither survey; the operator is told, the test stays on
// view, and Log Result logs it into the survey opened, with its next ID.
TEST_F(EndToEndAutoLogTest, ATestThatFinishesWhileASurveyOpensIsLoggedByTheOperator)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(900));
    ASSERT_NO_FATAL_FAILURE(OpenAnotherWhileATestEnds());
    ASSERT_NO_FATAL_FAILURE(ExpectNotLoggedButOffered());

    EXPECT_EQ("X6", LogResultAsOperator());
    ASSERT_EQ((std::vector<std::string>{"X1", "X2", "X3", "X4", "X5", "X6"}), TestIds());
    EXPECT_EQ(FMD_RESULT__FLOODED, Test(6).result);
    EXPECT_EQ(900u, Test(6).maxFloodedPosition);
    EXPECT_TRUE(LiveLogged());
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, kWait));
}

// The same in expert mode, three tests per Start: the repeat does not
// replace the test that ended during the open, neither while the open runs
// nor once the operator has been told, until Log Result has logged it; then
// the other two tests of the Start run and are logged.
TEST_F(EndToEndAutoLogTest, TheExpertRepeatWaitsForTheTestThatEndedDuringAnOpen)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(900));
    giFullModeSystem = 1;
    gAppSettings.fmdTestsPerStart = 3;
    ASSERT_NO_FATAL_FAILURE(OpenAnotherWhileATestEnds());
    ASSERT_NO_FATAL_FAILURE(ExpectNotLoggedButOffered());

    const uint32_t ended = FMDTEST_GetSerial();
    ASSERT_TRUE(AStatusHandled());
    EXPECT_EQ(ended, FMDTEST_GetSerial()) << "the test to log is still the live one";
    EXPECT_EQ(1, CountCommands("FMD mode=0 start=1"));

    EXPECT_EQ("X6", LogResultAsOperator());
    ASSERT_TRUE(PumpUntil([] { return TestsEnded(3) && LiveLogged(); }, kWait * 3)) << "state " << State();
    ASSERT_EQ((std::vector<std::string>{"X1", "X2", "X3", "X4", "X5", "X6", "X7", "X8"}), TestIds());
    for (int i = 6; i <= 8; ++i)
        EXPECT_EQ(FMD_RESULT__FLOODED, Test(i).result) << i;
    EXPECT_EQ(std::vector<std::string>{kNotLogged}, PopupMessages());
}

// Expert mode, five tests per Start: Ctrl+O while the first test runs, and
// the unsaved question stays open while that test ends and the program
// handles the events after it. Cancel replaced nothing: the test goes into
// the survey on view, as automatic logging would have logged it, and the
// other four of the Start follow it there.
TEST_F(EndToEndAutoLogTest, ExpertRepeatsDuringAnOpenCancelledAtItsQuestionAreAllLogged)
{
    ASSERT_NO_FATAL_FAILURE(StartFlooded(900));
    PressStartNow();
    ASSERT_TRUE(PumpUntil([] { return TestsEnded(1) && LiveLogged(); }, kWait));
    ASSERT_EQ(1, SURVEY_Get()->unsaved);
    giFullModeSystem = 1;
    gAppSettings.fmdTestsPerStart = 5;

    bool asked = false;
    PLATFORM_SetPopupResponder([&](PopupRequest &r) {
        if (r.kind == POPUP_FILE_SELECT)
            return (int)VAL_NO_FILE_SELECTED;
        popups.push_back({r.title, r.message});
        if (r.title != "Un-Saved Survey")
            return 1;
        asked = true;
        EXPECT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
        const uint32_t ended = FMDTEST_GetSerial();
        EXPECT_TRUE(AStatusHandled());
        EXPECT_EQ(ended, FMDTEST_GetSerial()) << "no test replaced the one that ended";
        return (int)UNSAVED_SURVEY__CANCEL;
    });
    PressStartNow();
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
    ASSERT_TRUE(asked);
    EXPECT_EQ((std::vector<std::string>{"T1", "T2"}), TestIds()) << "logged into the survey on view";
    EXPECT_TRUE(LiveLogged());

    ASSERT_TRUE(PumpUntil([] { return TestsEnded(5) && LiveLogged(); }, kWait * 5)) << "state " << State();
    ASSERT_EQ((std::vector<std::string>{"T1", "T2", "T3", "T4", "T5", "T6"}), TestIds());
    for (int i = 2; i <= 6; ++i) {
        EXPECT_EQ(FMD_RESULT__FLOODED, Test(i).result) << i;
        EXPECT_EQ(3, Test(i).cyclesReceived) << i;
    }
    EXPECT_EQ(6, CountCommands("FMD mode=0 start=1"));
    EXPECT_EQ(1, std::count_if(popups.begin(), popups.end(),
                               [](const ShownPopup &p) { return p.title == "Un-Saved Survey"; }));
    EXPECT_EQ(0, CountPopups("An FMD test finished while"));
    EXPECT_EQ(1, CountLogLines("SURVEYS_AutoLogTest :: Test T2 Logged, The Survey Was Not Replaced"));
}

}  // namespace
}  // namespace e2e
