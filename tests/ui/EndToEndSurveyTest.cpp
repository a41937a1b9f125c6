// Finished tests logged into the survey through the state machine, against
// the simulator: automatically and with the log details dialog, into an
// ordinary survey, a fixed work plan and an open work plan.
#include "tests/ui/EndToEndFixture.h"

#include "survey/Surveys.h"
#include "tests/survey/SurveyTestData.h"
#include "ui/LogDetailsPanelCallbacks.h"
#include "ui/MainMenu.h"
#include "ui/MainWindow.h"

namespace {

using namespace e2e;
using survey_test::Point;
using survey_test::TestId;

// Fixture helpers drive the application as the operator would, and read the live test through
// FMDTEST_Get() and the survey's stored records through SURVEYS_ calls.
class EndToEndSurveyTest : public EndToEndFixture
{
protected:
    // Sets or clears only the auto-log bit in the global settings and keeps every other flag; a
    // test's logging depends on the bit's value when the test finishes.
    void SetAutoLog(bool on)
    {
        if (on)
            gAppSettings.settingsFlags |= SETTINGS_FLAG__AUTO_LOG;
        else
            gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
    }

    // Presses Start as the operator and waits for the finished test.
    void RunTest()
    {
        // Start must take the machine straight into testing. A failed assert returns only from
        // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton), 0);
        ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());
        ASSERT_TRUE(PumpUntil(
            [] {
                // Ready alone does not end the wait; the live test must also be marked final, so
                // the helper returns on a finished test.
                return State() == FMD_SYSTEM_STATE__FMDTEST_READY && (FMDTEST_Get()->flags & FMDTEST_FLAG__FINAL);
            },
            kWait))
            << "state " << State();
        // Events queued by the finish, automatic logging among them, get 50 ms to run before the
        // caller reads the survey.
        Pump(0.05);
    }

    // Positions count from 1: Test(1) is the first logged record. The record starts zeroed before
    // the copy.
    static FmdTestRecord Test(int position)
    {
        FmdTestRecord t = {};
        SURVEYS_GetCopyTestResults(position, &t);
        return t;
    }

    // Reads the live test's flag, not a stored record's, so it tells whether the test just run
    // went into the survey.
    static bool Logged() { return (FMDTEST_Get()->flags & FMDTEST_FLAG__LOGGED) != 0; }

    // A work plan whose points carry their member.
    static void MakePlan(int type)
    {
        // Two points: L1/P01 on a 300 horizontal member and L2/P02 on a 400 vertical one. The
        // members differ so the tests can see the setup follow the insert cursor.
        FmdTestRecord p1 = Point("L1", "P01"), p2 = Point("L2", "P02");
        p1.memberDiameter = 300;
        p1.memberType = MEMBER_TYPE__HORIZONTAL;
        p2.memberDiameter = 400;
        p2.memberType = MEMBER_TYPE__VERTICAL;
        survey_test::MakeSurvey(type, {p1, p2});
        // The cursor and the main panel are refreshed after the plan is built, which makes the
        // first point's 300 mm member the current setup.
        SURVEYS_InsertCursor_Update();
        MAINPANEL_UpdateFMDTestSettings();
    }
};

TEST_F(EndToEndSurveyTest, AutomaticLoggingAppendsNumberedTestsToAnOrdinarySurvey)
{
    StartApp();
    ASSERT_NE(nullptr, SURVEY_Get());
    EXPECT_STREQ("New Survey", SURVEY_Get()->title);
    ConnectToReady();
    SetAutoLog(true);
    PressStart(200, MEMBER_TYPE__VERTICAL);
    // The test started by PressStart becomes T1 and the one run by RunTest becomes T2, so the
    // survey ends with two.
    ASSERT_TRUE(PumpUntil([] { return Logged(); }, kWait));
    ASSERT_NO_FATAL_FAILURE(RunTest());

    ASSERT_EQ(2, SURVEYS_NumberOfTestResults());
    EXPECT_EQ("T1", TestId(1));
    EXPECT_EQ("T2", TestId(2));
    EXPECT_EQ(FMD_RESULT__DRY, Test(2).result);
    EXPECT_EQ(3, Test(2).cyclesReceived);
    EXPECT_NE(0u, Test(2).flags & FMDTEST_FLAG__LOGGED);
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_TRUE(Logged());
    EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, kWait)) << "at the next status refresh";
    // Logging the same live test again returns 1 and adds no record; the count stays at 2.
    EXPECT_EQ(1, SURVEYS_LogCurrentTestIntoSurvey(0)) << "a test is logged once";
    EXPECT_EQ(2, SURVEYS_NumberOfTestResults());
}

TEST_F(EndToEndSurveyTest, LogButtonAsksForTheDetailsAndACancelLogsNothing)
{
    StartApp();
    ConnectToReady();
    SetAutoLog(false);
    PressStart(200, MEMBER_TYPE__HORIZONTAL);
    ASSERT_TRUE(PumpUntil([] { return (FMDTEST_Get()->flags & FMDTEST_FLAG__FINAL) != 0; }, kWait));
    Pump(0.05);
    EXPECT_EQ(0, SURVEYS_NumberOfTestResults());
    ASSERT_FALSE(Dimmed(MAINPANEL_LogResultButton));

    std::string offeredId;
    // The dialog's steps are registered before Log Result is pressed because the dialog comes up
    // from that press; StopOperator ends them afterwards.
    OperatePopup([&](int panel) {
        char id[64] = "";
        GetCtrlVal(panel, LOGPANEL_TestId, id);
        offeredId = id;
        PLATFORM_OperatorSetValue(panel, LOGPANEL_TestId, "K7");
        PLATFORM_OperatorSetValue(panel, LOGPANEL_Location, "Node 4");
        PLATFORM_OperatorSetValue(panel, LOGPANEL_ClockPosition, 3);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_WallThickness, 12.5);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_ConditionModerate, 1);
        // The condition is set and committed while the preparation is only set; the stored record
        // shows both as moderate and filing.
        PLATFORM_OperatorCommit(panel, LOGPANEL_ConditionModerate);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_PrepFiling, 1);
        PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
    });
    ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_LogResultButton), 0);
    StopOperator();
    // The offered ID is the default numbering, T1 for the first test of a new survey.
    EXPECT_EQ("T1", offeredId);
    ASSERT_EQ(1, SURVEYS_NumberOfTestResults());
    const FmdTestRecord logged = Test(1);
    EXPECT_STREQ("K7", logged.testId);
    EXPECT_STREQ("Node 4", logged.location);
    EXPECT_EQ(3, logged.clockPosition);
    EXPECT_EQ(12.5, logged.wallThickness);
    EXPECT_EQ(SURFACE_CONDITION__MODERATE, logged.surfaceCondition);
    EXPECT_EQ(SURFACE_PREP__FILING, logged.surfacePreparation);
    EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, kWait)) << "at the next status refresh";

    // The next test is offered K8 and the remembered clock and wall; a
    // cancel keeps them in the live test, and Log again offers them again.
    ASSERT_NO_FATAL_FAILURE(RunTest());
    // The next test is offered K8 after K7, and clock position 3 carried over from the last log.
    int clock = 0;
    OperatePopup([&](int panel) {
        char id[64] = "";
        GetCtrlVal(panel, LOGPANEL_TestId, id);
        offeredId = id;
        GetCtrlVal(panel, LOGPANEL_ClockPosition, &clock);
        PLATFORM_OperatorCommit(panel, LOGPANEL_CancelButton);
    });
    PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_LogResultButton);
    StopOperator();
    EXPECT_EQ("K8", offeredId);
    EXPECT_EQ(3, clock);
    EXPECT_EQ(1, SURVEYS_NumberOfTestResults());
    // Cancel logs nothing, yet K8 and clock 3 stay in the live test, so the next Log Result offers
    // them again and stores K8 as the second record.
    EXPECT_FALSE(Logged());
    EXPECT_STREQ("K8", FMDTEST_Get()->testId);
    EXPECT_EQ(3, FMDTEST_Get()->clockPosition);
    OperatePopup([](int panel) { PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton); });
    PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_LogResultButton);
    StopOperator();
    ASSERT_EQ(2, SURVEYS_NumberOfTestResults());
    EXPECT_EQ("K8", TestId(2));
}

// A Flooded 700 mm test, Log Result, and the cable is pulled while the log
// details dialog is up. Log in the dialog still logs the finished test it
// was opened for, with its readings and the details typed, and Save writes
// it.
TEST_F(EndToEndSurveyTest, LogResultLogsTheFinishedTestAfterTheLinkDropsUnderItsDialog)
{
    sim::CycleSpec flooded;
    flooded.kind = sim::CycleKind::Flooded;
    flooded.floodedDistanceMm = 700;
    // Three flooded cycles at 700 mm make the result flooded, with a maximum flooded position of
    // 700 and three cycles received.
    options.cycles = {flooded, flooded, flooded};
    StartApp();
    const std::string file = tmp.File("jacket.csf");
    // The file dialog is answered with jacket.csf as a new file, for the Save at the end. Every
    // other popup is recorded and answered with 1.
    PLATFORM_SetPopupResponder([&](PopupRequest &r) {
        if (r.kind == POPUP_FILE_SELECT) {
            r.path = file;
            return (int)VAL_NEW_FILE_SELECTED;
        }
        popups.push_back({r.title, r.message});
        return 1;
    });
    ConnectToReady();
    SetAutoLog(false);
    PressStart(1000, MEMBER_TYPE__VERTICAL);
    ASSERT_TRUE(WaitForTestEnd(3));
    ASSERT_EQ(FMD_RESULT__FLOODED, FMDTEST_Get()->result);
    // Kept so the stored record can be compared with the finished test's own time, not one taken
    // after the link dropped.
    const int32_t testTime = FMDTEST_Get()->testTime;
    ASSERT_TRUE(PumpUntil([] { return !Dimmed(MAINPANEL_LogResultButton); }, kWait));

    bool dropped = false;
    OperatePopup([&](int panel) {
        PLATFORM_OperatorSetValue(panel, LOGPANEL_Notes, "Leg B2");
        // The port closes while the dialog is open. The result of the state wait is kept in a flag
        // and checked after the commit, since an assert inside the lambda would only leave the
        // lambda.
        simulator.ClosePort();
        dropped = WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait);
        PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
    });
    ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_LogResultButton), 0);
    StopOperator();
    ASSERT_TRUE(dropped) << "state " << State();
    EXPECT_TRUE(FMDTEST_Get()->flags & FMDTEST_FLAG__LOGGED) << "the finished test outlived the link";

    ASSERT_EQ(1, SURVEYS_NumberOfTestResults());
    const FmdTestRecord t = Test(1);
    EXPECT_EQ("T1", TestId(1));
    EXPECT_STREQ("Leg B2", t.notes);
    EXPECT_EQ(FMD_RESULT__FLOODED, t.result);
    EXPECT_EQ(700u, t.maxFloodedPosition);
    EXPECT_EQ(3, t.cyclesReceived);
    EXPECT_EQ(1000u, t.memberDiameter);
    EXPECT_EQ(testTime, t.testTime);
    EXPECT_EQ(FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED, t.flags & (FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED));

    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    // Save writes the one logged test to the file chosen by the responder, and the survey is no
    // longer unsaved.
    EXPECT_EQ(1, SURVEYS_GetNumberOfRecordsInFile(file.c_str()));
}

TEST_F(EndToEndSurveyTest, FixedWorkPlanFillsItsPointsThenRefuses)
{
    StartApp();
    ConnectToReady();
    SetAutoLog(true);
    MakePlan(SURVEY_TYPE__WORKPLAN_FIXED);
    // Building the plan made the first point's 300 mm member the setup before any test runs.
    EXPECT_EQ(300, gAppSettings.memberDiameter) << "the member of the first point";

    ASSERT_NO_FATAL_FAILURE(RunTest());
    FmdTestRecord first = Test(1);
    EXPECT_STREQ("L1", first.location);
    EXPECT_STREQ("P01", first.testId);
    EXPECT_EQ(300u, first.memberDiameter);
    EXPECT_EQ(MEMBER_TYPE__HORIZONTAL, first.memberType);
    EXPECT_NE(FMD_RESULT__NOT_RUN, first.result);
    // After the first point is filled, the cursor moves to point 2 and that point's 400 vertical
    // member becomes the setup.
    EXPECT_EQ(2, *SURVEYS_InsertCursor_Get());
    EXPECT_EQ(400, gAppSettings.memberDiameter) << "the next point's member becomes the setup";
    EXPECT_EQ(MEMBER_TYPE__VERTICAL, gAppSettings.memberType);

    ASSERT_NO_FATAL_FAILURE(RunTest());
    EXPECT_STREQ("P02", Test(2).testId);
    EXPECT_EQ(MEMBER_TYPE__VERTICAL, Test(2).memberType);
    EXPECT_EQ(1, SURVEY_Get()->workPlanComplete);

    // With both points filled the plan is complete. A third test is not logged, and a direct log
    // call returns 1.
    ASSERT_NO_FATAL_FAILURE(RunTest());
    EXPECT_FALSE(Logged()) << "a complete plan takes no more tests";
    EXPECT_EQ(2, SURVEYS_NumberOfTestResults());
    EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, kWait)) << "at the next status refresh";
    EXPECT_EQ(1, SURVEYS_LogCurrentTestIntoSurvey(1));
}

TEST_F(EndToEndSurveyTest, OpenWorkPlanFillsItsPointsThenAppends)
{
    StartApp();
    ConnectToReady();
    SetAutoLog(true);
    MakePlan(SURVEY_TYPE__WORKPLAN_OPEN);
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(RunTest());
    ASSERT_EQ(3, SURVEYS_NumberOfTestResults());
    EXPECT_EQ("P01", TestId(1));
    EXPECT_EQ("P02", TestId(2));
    const FmdTestRecord appended = Test(3);
    // Once its two points are filled, the open plan appends a record that takes the ID after the
    // last point (P3) and an empty location. The cursor goes to 0 and the plan is not marked
    // complete.
    EXPECT_STREQ("P3", appended.testId) << "defaults with the ID after the last";
    EXPECT_STREQ("", appended.location);
    EXPECT_EQ(0, *SURVEYS_InsertCursor_Get());
    EXPECT_EQ(0, SURVEY_Get()->workPlanComplete);
}

}  // namespace
