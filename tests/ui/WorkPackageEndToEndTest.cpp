// A fixed work plan imported and worked through against the simulator: each
// test starts with the member of the point at the insert cursor, and logging
// fills that point and moves on to the next, until the plan is complete.
#include <gtest/gtest.h>

#include <fstream>

#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "survey/WorkPackageImportPanel.h"
#include "tests/support/PanelOperator.h"
#include "tests/ui/EndToEndFixture.h"
#include "WorkPackageUI.h"

namespace {

class EndToEndWorkPlanTest : public e2e::EndToEndFixture
{
protected:
    // The operator imports the file through the import window; the popups
    // are recorded.
    void ImportThroughTheWindow(const std::string &csv)
    {
        PLATFORM_SetPopupResponder([this, csv](PopupRequest &r) {
            if (r.kind == POPUP_FILE_SELECT) {
                r.path = csv;
                return (int)VAL_EXISTING_FILE_SELECTED;
            }
            popups.push_back({r.title, r.message});
            return 1;
        });
        ASSERT_NO_FATAL_FAILURE(EndToEndFixture::ImportThroughTheWindow());
    }
};

struct PlannedPoint {
    const char *id;
    uint32_t diameter;
    int32_t type;
    sim::CycleKind kind;
    int32_t result;
};

TEST_F(EndToEndWorkPlanTest, FixedPlanIsTestedAndLoggedPointByPoint)
{
    const PlannedPoint plan[] = {
        {"N-1", 200, MEMBER_TYPE__HORIZONTAL, sim::CycleKind::Flooded, FMD_RESULT__FLOODED},
        {"N-2", 900, MEMBER_TYPE__VERTICAL, sim::CycleKind::Valid, FMD_RESULT__DRY},
        {"N-3", 2400, MEMBER_TYPE__DIAGONAL, sim::CycleKind::Valid, FMD_RESULT__DRY},
    };
    const std::string csv = tmp.File("plan.csv");
    std::ofstream(csv, std::ios::binary) << "Location,ID,Size,Orientation\n"
                                         << "Leg A,N-1,200,HM\n"
                                         << "Leg A,N-2,900,VM\n"
                                         << "Brace,N-3,2400,DIAGONAL\n";
    StartApp();
    ConnectToReady();
    WorkPackageImportSettings &o = *WORKPACKAGEIMPORT_GetSettings();
    o = WorkPackageImportSettings{};
    snprintf(o.csvPath, sizeof o.csvPath, "%s", csv.c_str());
    o.useLocation = o.useId = o.useSize = o.useOrientation = o.fixedWorkPlan = o.skipFirstLine = 1;
    o.locationColumn = 1;
    o.idColumn = 2;
    o.sizeColumn = 3;
    o.orientationColumn = 4;
    ASSERT_EQ(0, WORKPACKAGEIMPORT_Import());
    ASSERT_EQ(3, SURVEYS_NumberOfTestResults());

    for (int k = 0; k < 3; ++k) {
        const PlannedPoint &p = plan[k];
        SCOPED_TRACE(p.id);
        EXPECT_EQ(k + 1, *SURVEYS_InsertCursor_Get());
        EXPECT_EQ(int32_t(p.diameter), gAppSettings.memberDiameter);
        EXPECT_EQ(p.type, gAppSettings.memberType);

        sim::CycleSpec cycle;
        cycle.kind = p.kind;
        cycle.floodedDistanceMm = 180;  // above 80 % of the 200 mm member
        sim::Options options = simulator.GetOptions();
        options.cycles = {cycle, cycle, cycle};
        simulator.SetOptions(options);
        const size_t commandsBefore = simulator.Commands().size();
        popups.clear();
        ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton), 0);
        EXPECT_TRUE(popups.empty()) << "the plan's member needs no confirmation";
        ASSERT_TRUE(PumpUntil(
            [] { return State() == FMD_SYSTEM_STATE__FMDTEST_READY && FMDTEST_Get()->cyclesReceived == 3; },
            e2e::kTimeoutWait))
            << "state " << State();
        Pump(0.1);

        // The start command carried the planned member.
        const std::vector<sim::ReceivedCommand> commands = simulator.Commands();
        bool started = false;
        for (size_t c = commandsBefore; c < commands.size(); ++c)
            if (e2e::Describe(commands[c]) == "FMD mode=0 start=1") {
                EXPECT_EQ(p.diameter, sim::GetU32(commands[c].bytes, 9));
                started = true;
            }
        EXPECT_TRUE(started);

        // Logged by the operator: the details dialog shows the point's own
        // Location and ID and is confirmed as it is.
        OperatePopup([](int panel) { PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton); });
        ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_LogResultButton), 0);
        StopOperator();

        FmdTestRecord logged{};
        ASSERT_EQ(0, SURVEYS_GetCopyTestResults(k + 1, &logged));
        EXPECT_EQ(p.result, logged.result);
        EXPECT_STREQ(p.id, logged.testId);
        EXPECT_EQ(p.diameter, logged.memberDiameter);
        EXPECT_EQ(3, logged.cyclesReceived);
    }
    EXPECT_EQ(3, SURVEYS_NumberOfTestResults());
    EXPECT_EQ(1, SURVEY_Get()->workPlanComplete);
    // The window follows at its next refresh from the instrument's status.
    EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, e2e::kWait));
}

struct UnsavedAnswer {
    int answer;
    bool imported;     // the plan replaced the survey
    int testsOnDisk;   // in the survey's file afterwards
};

// The import replaces the survey only after the unsaved question, as New and
// Open do; Cancel leaves the survey, its path and the dialog as they were.
TEST_F(EndToEndWorkPlanTest, ImportAsksAboutAnUnsavedSurveyFirst)
{
    const std::string csv = tmp.File("plan.csv");
    std::ofstream(csv, std::ios::binary) << "Location,ID,Size,Orientation\r\nLeg A,N-1,1200,VM\r\nLeg B,N-2,900,HM\r\n";
    const std::string survey = tmp.File("Jacket A.csf");
    int answer = 0;
    StartApp();
    PLATFORM_SetPopupResponder([&](PopupRequest &r) {
        popups.push_back({r.title, r.message});
        if (r.kind == POPUP_FILE_SELECT) {
            r.path = r.title == "Save Survey File" ? survey : csv;
            return (int)VAL_EXISTING_FILE_SELECTED;
        }
        return r.kind == POPUP_GENERIC ? answer : 1;
    });
    ConnectToReady();
    auto logTest = [&] {
        // An imported plan switched automatic logging off.
        gAppSettings.settingsFlags |= SETTINGS_FLAG__AUTO_LOG;
        const int before = SURVEYS_NumberOfTestResults();
        PressStart(500, MEMBER_TYPE__VERTICAL);
        ASSERT_TRUE(PumpUntil([before] { return SURVEYS_NumberOfTestResults() == before + 1; }, e2e::kWait));
        ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, e2e::kWait));
    };
    ASSERT_NO_FATAL_FAILURE(logTest());
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    ASSERT_EQ(0, SURVEY_Get()->unsaved);

    const UnsavedAnswer cases[] = {
        {UNSAVED_SURVEY__CANCEL, false, 1},
        {UNSAVED_SURVEY__DONT_SAVE, true, 1},
        {UNSAVED_SURVEY__SAVE, true, 2},
    };
    for (const UnsavedAnswer &c : cases) {
        SCOPED_TRACE(c.answer);
        if (SURVEYS_GetSurveyType() != SURVEY_TYPE__ORDINARY) {
            answer = UNSAVED_SURVEY__DONT_SAVE;  // the plan imported last
            ASSERT_EQ(0, SURVEYS_Open(survey.c_str()));
            ASSERT_EQ(SURVEY_TYPE__ORDINARY, SURVEYS_GetSurveyType());
        }
        answer = c.answer;
        // A second test, logged since the survey was saved.
        ASSERT_NO_FATAL_FAILURE(logTest());
        ASSERT_EQ(1, SURVEY_Get()->unsaved);
        ASSERT_EQ(survey, SURVEYS_GetCurrentPath());
        popups.clear();
        const int startedBefore = CountLogLines("WORKPACKAGEIMPORT :: Started");

        // The operator imports; when the dialog is still there a round of
        // events later, the operator looks at it and closes it.
        bool imported = false, looked = false, stayedOpen = false;
        int idColumn = 0;
        PanelOperator import([&](int panel) {
            if (PanelTitle(panel) != "Work Package Import")
                return false;
            PLATFORM_OperatorCommit(panel, WORKPACKAGE_BrowseButton);
            PLATFORM_OperatorSetValue(panel, WORKPACKAGE_IdColumn, 3);
            PLATFORM_OperatorCommit(panel, WORKPACKAGE_ImportButton);
            imported = true;
            return true;
        });
        PanelOperator close([&](int panel) {
            if (PanelTitle(panel) != "Work Package Import" || !imported)
                return false;
            if (!looked) {
                looked = true;
                return false;
            }
            stayedOpen = true;
            GetCtrlVal(panel, WORKPACKAGE_IdColumn, &idColumn);
            return PLATFORM_OperatorCommit(panel, WORKPACKAGE_CancelButton) >= 0;
        });
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_IMPORT_WORK_PACKAGE));
        ASSERT_TRUE(import.Done());

        EXPECT_EQ(1, CountPopups("Survey 'New Survey' is un-saved.")) << e2e::Join(PopupMessages());
        EXPECT_EQ(!c.imported, stayedOpen);
        EXPECT_EQ(c.testsOnDisk, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
        if (c.imported) {
            // The ID column was 3: the sizes.
            EXPECT_EQ(SURVEY_TYPE__WORKPLAN_FIXED, SURVEYS_GetSurveyType());
            ASSERT_EQ(2, SURVEYS_NumberOfTestResults());
            FmdTestRecord first{};
            SURVEYS_GetCopyTestResults(1, &first);
            EXPECT_STREQ("1200", first.testId);
            EXPECT_STREQ("", SURVEYS_GetCurrentPath());
            EXPECT_EQ(startedBefore + 1, CountLogLines("WORKPACKAGEIMPORT :: Started"));
        } else {
            EXPECT_EQ(3, idColumn) << "the dialog keeps what the operator set";
            EXPECT_EQ(SURVEY_TYPE__ORDINARY, SURVEYS_GetSurveyType());
            EXPECT_EQ(2, SURVEYS_NumberOfTestResults());
            EXPECT_EQ(1, SURVEY_Get()->unsaved);
            EXPECT_EQ(survey, SURVEYS_GetCurrentPath());
            EXPECT_EQ(startedBefore, CountLogLines("WORKPACKAGEIMPORT :: Started"));
        }
    }
}

// A UTF-8 plan with a byte-order mark, accented names and bad lines: the
// names reach the survey table as the survey's Latin-1 text, and one message
// names the lines that gave no point, while the log keeps its own lines.
TEST_F(EndToEndWorkPlanTest, AccentedNamesArriveAndSkippedLinesAreNamed)
{
    const std::string csv = tmp.File("Bøyle plan.csv");
    std::ofstream(csv, std::ios::binary) << "\xEF\xBB\xBFLocation,ID,Size,Orientation\r\n"
                                         << "B\xC3\xB8yle Nord,N-1,1200,VM\r\n"
                                         << "\xC3\x85lesund Brace,N-2,2400,HM\r\n"
                                         << "\xC5\x81\xC3\xB3" "d\xC5\xBA Leg,N-3,900,HM\r\n"
                                         << "\r\n"
                                         << "Leg C,N-4,150,VM\r\n"
                                         << "Tr\xF8nder Leg,N-5,abc,VM\r\n"
                                         << "Leg C,N-6,,VM\r\n"
                                         << "Leg C,N-7,9000,VM\r\n"
                                         << "Leg C;N-8;1200;VM\r\n"
                                         << "Tr\xF8nder Leg,N-9,2000,VM\r\n"
                                         << "Leg D,N-10,100,VM\r\n";
    StartApp();
    ASSERT_NO_FATAL_FAILURE(ImportThroughTheWindow(csv));

    const std::vector<std::string> shown = {"B\xF8yle Nord", "\xC5lesund Brace", "?\xF3" "d? Leg", "Tr\xF8nder Leg"};
    ASSERT_EQ(4, SURVEYS_NumberOfTestResults());
    for (int row = 1; row <= 4; ++row) {
        char location[128] = "";
        GetTableCellVal(ghMainPanel, MAINPANEL_SurveyTable, MakePoint(1, row), location);
        EXPECT_EQ(shown[row - 1], location) << row;
    }
    const std::vector<e2e::ShownPopup> expected = {
        {"TvxFMD", "Work plan imported with 4 points.\r\r"
                   "6 lines were skipped:\r"
                   "Line 6: size out of range (150 mm)\r"
                   "Line 7: size not a number (\"abc\")\r"
                   "Line 8: no size\r"
                   "Line 9: size out of range (9000 mm)\r"
                   "Line 10: only one field (check the separator)\r"
                   "and 1 more.\r"}};
    ASSERT_EQ(expected.size(), popups.size()) << e2e::Join(PopupMessages());
    EXPECT_EQ(expected[0].title, popups[0].title);
    EXPECT_EQ(expected[0].message, popups[0].message);
    for (const char *line : {"WORKPACKAGEIMPORT :: Error Size out of Range, 150mm at Row 4.",
                             "WORKPACKAGEIMPORT :: Error Size out of Range, 9000mm at Row 4.",
                             "WORKPACKAGEIMPORT :: Error Size out of Range, 100mm at Row 5.",
                             "WORKPACKAGEIMPORT :: Completed 4 Rows Imported"})
        EXPECT_EQ(1, CountLogLines(line)) << line;
}

// The member type decides the verdict, so a plan's orientation word that is
// not known is named with the line it is on: the point is taken as Vertical
// and the operator knows which points to check. The program's own names for
// the types are known words.
TEST_F(EndToEndWorkPlanTest, OrientationWordsNotKnownAreNamed)
{
    const std::string csv = tmp.File("orientations.csv");
    std::ofstream(csv, std::ios::binary) << "Location,ID,Size,Orientation\r\n"
                                         << "Leg A,N-1,1200,Horiz\r\n"
                                         << "Leg A,N-2,1200,Horiz-Diagonal\r\n"
                                         << "Leg A,N-3,1200,vert-diagonal\r\n"
                                         << "Leg A,N-4,1200,H\r\n"
                                         << "Leg A,N-5,1200,\r\n"
                                         << "Leg A,N-6,150,Horiz\r\n"
                                         << "Leg A,N-7,1200,hm\r\n";
    StartApp();
    ASSERT_NO_FATAL_FAILURE(ImportThroughTheWindow(csv));

    const int32_t expected[] = {MEMBER_TYPE__VERTICAL, MEMBER_TYPE__HORIZ_DIAGONAL, MEMBER_TYPE__VERT_DIAGONAL,
                                MEMBER_TYPE__VERTICAL, MEMBER_TYPE__VERTICAL,       MEMBER_TYPE__HORIZONTAL};
    ASSERT_EQ(6, SURVEYS_NumberOfTestResults());
    for (int k = 0; k < 6; ++k) {
        FmdTestRecord point{};
        ASSERT_EQ(0, SURVEYS_GetCopyTestResults(k + 1, &point));
        EXPECT_EQ(expected[k], point.memberType) << point.testId;
    }
    ASSERT_EQ(1u, popups.size()) << e2e::Join(PopupMessages());
    EXPECT_EQ("TvxFMD", popups[0].title);
    EXPECT_EQ("Work plan imported with 6 points.\r\r"
              "1 line was skipped:\r"
              "Line 7: size out of range (150 mm)\r\r"
              "2 lines had an orientation not known:\r"
              "Line 2: \"Horiz\" taken as Vertical\r"
              "Line 5: \"H\" taken as Vertical\r",
              popups[0].message);
}

}  // namespace
