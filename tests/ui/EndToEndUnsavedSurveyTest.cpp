// The unsaved-survey question end to end, through the menus and the window
// against the simulator: a "Save" that saves nothing stops whatever asked,
// and edited survey details count as unsaved work.
#include "tests/ui/EndToEndFixture.h"
#include "tests/support/PanelOperator.h"

#include <sys/stat.h>

#include <fstream>

#include "survey/RecentSurveyList.h"
#include "survey/SurveyCommands.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "survey/WorkPackageImportPanel.h"
#include "ui/MainMenu.h"
#include "ReportUI.h"
#include "WorkPackageUI.h"

namespace e2e {
namespace {

// Counts a panel as open only when the visibility query succeeds and reports it visible, so a
// panel that has already been discarded reads as closed rather than failing the check.
bool IsOpen(int panel)
{
    int visible = 0;
    return GetPanelAttribute(panel, ATTR_VISIBLE, &visible) >= 0 && visible;
}

// The text of the unsaved question; every caller case below expects it exactly once among the
// recorded popups.
const char kQuestion[] = "Survey 'New Survey' is un-saved.";

// The callers and edits below run against this fixture's popup answers: `answer` settles the
// unsaved question, and each file dialog gets its path field.
class EndToEndUnsavedSurveyTest : public EndToEndFixture
{
protected:
    // The unsaved question gets `answer`; the survey file dialogs get
    // saveTo and openPath, the work-plan dialog csvPath (none when empty).
    // File dialogs are recorded apart from the other popups.
    void AnswerPopups()
    {
        // The order matters: the unsaved question itself is recorded in popups before it is
        // answered, while file dialogs go only to fileDialogs, so the popup counts hold questions
        // and messages alone.
        PLATFORM_SetPopupResponder([this](PopupRequest &r) {
            if (r.kind != POPUP_FILE_SELECT)
                popups.push_back({r.title, r.message});
            if (r.kind == POPUP_GENERIC && r.title == "Un-Saved Survey")
                return answer;
            // Any other popup, such as the save-failure message, is acknowledged with 1.
            if (r.kind != POPUP_FILE_SELECT)
                return 1;
            fileDialogs.push_back(r.title);
            // The title picks the path: "Save Survey File" takes saveTo, "Open Survey File" takes
            // openPath, and any other file dialog (the work-plan browse) takes csvPath.
            const std::string &path = r.title == "Save Survey File" ? saveTo
                                      : r.title == "Open Survey File" ? openPath
                                                                      : csvPath;
            // An empty path stands for the operator cancelling the dialog.
            if (path.empty())
                return (int)VAL_NO_FILE_SELECTED;
            r.path = path;
            return (int)VAL_NEW_FILE_SELECTED;
        });
    }

    static int Menu(int item) { return PLATFORM_OperatorMenuItem(ghMainPanel, item); }

    // Reads the submenu of the recent-files item, then that submenu's first entry. The test puts
    // openPath first in the list before calling this.
    static int FirstRecentItem()
    {
        int subMenu = 0, item = 0;
        GetMenuBarAttribute(GetPanelMenuBar(ghMainPanel), MENU_FILE_RECENT, ATTR_SUBMENU_ID, &subMenu);
        GetMenuBarAttribute(GetPanelMenuBar(ghMainPanel), subMenu, ATTR_FIRST_ITEM_ID, &item);
        return item;
    }

    // Stays -1 if the row count cannot be read, so a failed query never matches a real count.
    static int Rows()
    {
        int n = -1;
        GetNumTableRows(ghMainPanel, MAINPANEL_SurveyTable, &n);
        return n;
    }

    // Test 1 is the first record; the id is bounded by the field size in case it fills the field
    // without a terminator.
    static std::string FirstTestId()
    {
        FmdTestRecord t{};
        SURVEYS_GetCopyTestResults(1, &t);
        return std::string(t.testId, strnlen(t.testId, sizeof t.testId));
    }

    int answer = UNSAVED_SURVEY__SAVE;
    std::string saveTo, openPath, csvPath;
    std::vector<std::string> fileDialogs;
};

// One way of asking to leave or replace the current survey; each one must be stopped by a save
// that does not happen.
struct Caller {
    const char *name;
    std::function<void()> act;
};

struct SaveOutcome {
    const char *name;
    std::string saveTo;           // what the save dialog chooses; empty: cancelled
    bool stopInProgressPopup;     // the operator stops the save in its progress popup
    std::vector<std::string> messages;  // shown besides the question
};

// The callers and outcomes are run as every pairing, each checking that the survey, its tests, its
// path and the running program are left as they were.
TEST_F(EndToEndUnsavedSurveyTest, SaveThatLeavesTheSurveyUnsavedStopsEveryCaller)
{
    StartApp();
    // Another survey on disk, first in the recent list, for Open to replace ours with.
    openPath = tmp.File("other.csf");
    // The survey on disk for File > Open and the recent entry to load in place of the current one.
    ASSERT_EQ(0, SURVEYS_SaveToFile(openPath.c_str()));
    RECENTSURVEYLIST_AddSurveyToList(openPath.c_str());
    MAINMENU_UpdateRecentFileList();
    csvPath = tmp.File("plan.csv");
    // A header line and one work-plan row, for the Browse step of the import caller.
    std::ofstream(csvPath, std::ios::binary) << "Location,ID,Size,Orientation\r\nLeg A,N-1,1200,VM\r\n";

    ConnectToReady();
    // With auto-log on, the finished test is logged by itself, leaving one unsaved result and no
    // file path, as the next assertions require.
    gAppSettings.settingsFlags |= SETTINGS_FLAG__AUTO_LOG;
    PressStart(500, MEMBER_TYPE__VERTICAL);
    ASSERT_TRUE(PumpUntil([] { return SURVEYS_NumberOfTestResults() == 1; }, kWait));
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait));
    ASSERT_EQ(1, SURVEY_Get()->unsaved);
    ASSERT_STREQ("", SURVEYS_GetCurrentPath());
    AnswerPopups();

    bool detailsOpened = false;
    bool importStayedOpen = false;
    const Caller callers[] = {
        {"File > New",
         [&] {
             // The handler acts only on the details dialog; reaching it at all means New went past
             // the unsaved question.
             PanelOperator details([&](int panel) {
                 if (PanelTitle(panel) != "Survey Details")
                     return false;
                 detailsOpened = true;
                 return PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton) >= 0;
             });
             Menu(MENU_FILE_NEW);
         }},
        {"File > Open", [] { Menu(MENU_FILE_OPEN); }},
        {"a recent survey", [] { Menu(FirstRecentItem()); }},
        {"File > Import Work Package",
         [&] {
             PanelOperator import([&](int panel) {
                 if (PanelTitle(panel) != "Work Package Import")
                     return false;
                 // Browse takes csvPath from the popup answers; Import then asks the unsaved
                 // question, and the failed save must leave the dialog as it was.
                 PLATFORM_OperatorCommit(panel, WORKPACKAGE_BrowseButton);
                 PLATFORM_OperatorCommit(panel, WORKPACKAGE_ImportButton);
                 // Read before Cancel, which closes the dialog.
                 importStayedOpen = IsOpen(panel);
                 return PLATFORM_OperatorCommit(panel, WORKPACKAGE_CancelButton) >= 0;
             });
             Menu(MENU_FILE_IMPORT_WORK_PACKAGE);
             EXPECT_TRUE(import.Done());
             EXPECT_TRUE(importStayedOpen) << "the dialog stays as it was";
         }},
        {"File > Exit", [] { Menu(MENU_FILE_EXIT); }},
        {"closing the window",
         [] {
             // Events are processed so the close request is handled before the checks run.
             PLATFORM_OperatorClosePanel(ghMainPanel);
             ProcessSystemEvents();
         }},
    };
    // This folder is missing at first, so a save into it fails until the third outcome creates it.
    const std::string gone = tmp.path + "/gone";
    // The outcomes run in order: the failing save must come before mkdir makes the folder.
    const SaveOutcome outcomes[] = {
        {"save dialog cancelled", "", false, {}},
        {"save failed: its folder is gone", gone + "/survey.csf", false,
         {"Failed to Save Survey\r\r[Survey File Error]"}},
        // The folder is back, so only the operator's stop keeps it from saving.
        {"save stopped in its progress popup", gone + "/survey.csf", true, {}},
    };
    for (const SaveOutcome &o : outcomes) {
        if (o.stopInProgressPopup) {
            ASSERT_EQ(0, mkdir(gone.c_str(), 0755));
            // Enough tests for the progress popup, and time to stop it.
            FmdTestRecord t{};
            t.result = FMD_RESULT__DRY;
            // k starts at 2 because the logged test is T1; this inserts 2999 tests, 3000 in all.
            for (int k = 2; k <= 3000; ++k) {
                snprintf(t.testId, sizeof t.testId, "T%d", k);
                SURVEYS_InsertTest(&t);
            }
            // Refreshes the grid so that Rows() matches the new test count.
            SURVEYGRID_RefreshCurrentSurvey();
        }
        // Taken once per outcome and compared after every caller, so any caller that clears or
        // replaces the survey shows up.
        const int tests = SURVEYS_NumberOfTestResults();
        saveTo = o.saveTo;
        for (const Caller &c : callers) {
            SCOPED_TRACE(::testing::Message() << o.name << ", " << c.name);
            popups.clear();
            fileDialogs.clear();
            detailsOpened = false;
            const std::string pathBefore = SURVEYS_GetCurrentPath();
            bool stopped = false;
            // Only in the third outcome, presses Cancel in the "Save Survey" progress panel.
            PanelOperator stop([&](int panel) {
                if (!o.stopInProgressPopup || PanelTitle(panel) != "Save Survey")
                    return false;
                stopped = PLATFORM_OperatorCommit(panel, PROGRESSPANEL_CancelButton) >= 0;
                return stopped;
            });
            c.act();

            EXPECT_EQ(1, CountPopups(kQuestion)) << Join(PopupMessages());
            for (const std::string &m : o.messages)
                EXPECT_EQ(1, CountPopups(m)) << Join(PopupMessages());
            // Counts only the question and the outcome's messages. For example, the failed save
            // expects 1 + 1 = 2 popups.
            EXPECT_EQ(1 + o.messages.size(), popups.size()) << Join(PopupMessages());
            EXPECT_EQ(o.stopInProgressPopup, stopped);
            // The save asks for a file only while the survey has none; nothing is opened.
            std::vector<std::string> surveyDialogs;
            for (const std::string &title : fileDialogs)
                if (title.find("Survey File") != std::string::npos)
                    surveyDialogs.push_back(title);
            EXPECT_EQ(pathBefore.empty() ? std::vector<std::string>{"Save Survey File"} : std::vector<std::string>{},
                      surveyDialogs);
            EXPECT_FALSE(detailsOpened);
            EXPECT_EQ(0, giExitApp);
            // Reset so that an exit flag set by one caller cannot mask or fail the next one.
            giExitApp = 0;
            ASSERT_NE(nullptr, SURVEY_Get());
            EXPECT_EQ(1, SURVEY_Get()->unsaved);
            // An ordinary survey type shows that no work plan was imported.
            EXPECT_EQ(SURVEY_TYPE__ORDINARY, SURVEY_Get()->surveyType);
            ASSERT_EQ(tests, SURVEYS_NumberOfTestResults());
            // T1 still first shows that neither New nor Open replaced the survey.
            EXPECT_EQ("T1", FirstTestId());
            EXPECT_EQ(tests, Rows());
            EXPECT_EQ(o.saveTo, SURVEYS_GetCurrentPath());
        }
    }

    // A save that is made lets the caller go on.
    popups.clear();
    // The folder now exists and no stop handler is in scope, so this save completes and Exit may
    // go on.
    saveTo = gone + "/survey.csf";
    Menu(MENU_FILE_EXIT);
    EXPECT_EQ(1, CountPopups(kQuestion));
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(1, giExitApp);
    struct stat info {};
    // The saved file must now exist at saveTo.
    EXPECT_EQ(0, stat(saveTo.c_str(), &info));
}

// One action on the details dialog and the unsaved flag it should leave.
struct DetailsEdit {
    const char *name;
    std::function<void(int panel)> act;
    bool unsaved;
};

TEST_F(EndToEndUnsavedSurveyTest, EditedDetailsAreUnsavedWork)
{
    StartApp();
    AnswerPopups();
    // Cancel on the question keeps the program running, so Exit shows whether an edit counted as
    // unsaved.
    answer = UNSAVED_SURVEY__CANCEL;
    saveTo = tmp.File("details.csf");
    // Save As gives the survey the path saveTo and clears the flag, so each edit starts from a
    // saved survey.
    ASSERT_EQ(0, Menu(MENU_FILE_SAVE_AS));
    ASSERT_EQ(0, SURVEY_Get()->unsaved);

    // File > Survey Details, the edit made there, and the flag it leaves.
    auto EditDetails = [this](const DetailsEdit &e) {
        // Runs the edit only on the details dialog and reports the dialog handled.
        PanelOperator op([&e](int panel) {
            if (PanelTitle(panel) != "Survey Details")
                return false;
            e.act(panel);
            return true;
        });
        ASSERT_EQ(0, Menu(MENU_FILE_SURVEY_DETAILS));
        ASSERT_TRUE(op.Done());
        EXPECT_EQ(e.unsaved ? 1 : 0, SURVEY_Get()->unsaved);
    };
    // Builds an edit that types text into one control and presses OK.
    auto change = [](int control, const char *text) {
        return [control, text](int panel) {
            PLATFORM_OperatorSetValue(panel, control, text);
            PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton);
        };
    };
    // The ten text fields; each gets its own "a text changed" case.
    const int texts[] = {SURVEYDETAILS_SurveyTitle,          SURVEYDETAILS_SurveyClient,
                         SURVEYDETAILS_SurveyLocation,       SURVEYDETAILS_SurveyAssetReference,
                         SURVEYDETAILS_SurveyCompany,        SURVEYDETAILS_SurveyStartDate,
                         SURVEYDETAILS_SurveyEndDate,        SURVEYDETAILS_SurveyReportNumber,
                         SURVEYDETAILS_SurveySurveyor,       SURVEYDETAILS_SurveyNotes};
    std::vector<DetailsEdit> edits = {
        {"OK with nothing changed", [](int panel) { PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton); },
         false},
        {"the title typed over with itself", change(SURVEYDETAILS_SurveyTitle, "New Survey"), false},
        {"a change, then Cancel",
         [](int panel) {
             PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_SurveySurveyor, "J. Hansen");
             PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsCancelButton);
         },
         false},
        {"a change, then the close box",
         [](int panel) {
             PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_SurveyNotes, "Visibility poor");
             PLATFORM_OperatorClosePanel(panel);
         },
         false},
    };
    // Together with the four unchanged cases and the emptied title, this makes 15 edits.
    for (int control : texts)
        edits.push_back({"a text changed", change(control, "Edited"), true});
    // The title read "Edited" from the loop above, so emptying it is a change.
    edits.push_back({"a text emptied", change(SURVEYDETAILS_SurveyTitle, ""), true});

    for (size_t k = 0; k < edits.size(); ++k) {
        const DetailsEdit &e = edits[k];
        SCOPED_TRACE(::testing::Message() << e.name << " (" << k << ")");
        ASSERT_NO_FATAL_FAILURE(EditDetails(e));

        // Leaving asks about the edit, and Cancel keeps the program running.
        popups.clear();
        // An edit is counted when the question appears and Cancel stops the exit; with no edit
        // there is no popup and the exit flag is set.
        ASSERT_EQ(0, Menu(MENU_FILE_EXIT));
        EXPECT_EQ(e.unsaved ? 1 : 0, (int)popups.size()) << Join(PopupMessages());
        EXPECT_EQ(e.unsaved ? 0 : 1, giExitApp);
        giExitApp = 0;
        // Saving clears the flag and keeps the path, ready for the next case.
        ASSERT_EQ(0, Menu(MENU_FILE_SAVE));
        ASSERT_EQ(0, SURVEY_Get()->unsaved);
        ASSERT_EQ(saveTo, SURVEYS_GetCurrentPath());
    }
    // The edits were saved with the survey.
    ASSERT_EQ(ERROR__SURVEY_EMPTY, SURVEYS_Open(saveTo.c_str()));
    EXPECT_STREQ("Edited", SURVEY_Get()->notes);
    EXPECT_STREQ("", SURVEY_Get()->title);

    // A work plan: turning it from fixed to open is an edit too.
    WorkPackageImportSettings &plan = *WORKPACKAGEIMPORT_GetSettings();
    // Starts from default settings so nothing left from earlier runs changes the import.
    plan = WorkPackageImportSettings{};
    snprintf(plan.csvPath, sizeof plan.csvPath, "%s", tmp.File("plan.csv").c_str());
    // One row with no header, read as columns 1 to 4 below.
    std::ofstream(plan.csvPath, std::ios::binary) << "Leg A,N-1,1200,VM\r\n";
    plan.useLocation = plan.useId = plan.useSize = plan.useOrientation = plan.fixedWorkPlan = 1;
    plan.locationColumn = 1;
    plan.idColumn = 2;
    plan.sizeColumn = 3;
    plan.orientationColumn = 4;
    // Imports a fixed work plan, then Save As clears the flag before the plan edits.
    ASSERT_EQ(0, WORKPACKAGEIMPORT_Import());
    ASSERT_EQ(0, Menu(MENU_FILE_SAVE_AS));
    ASSERT_EQ(0, SURVEY_Get()->unsaved);
    const DetailsEdit planEdits[] = {
        {"plan kept fixed", [](int panel) { PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton); },
         false},
        {"plan made open",
         [](int panel) {
             // Turning the fixed switch off is the only change in this case.
             PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_WorkPlanFixedSwitch, 0);
             PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton);
         },
         true},
    };
    for (const DetailsEdit &e : planEdits) {
        SCOPED_TRACE(e.name);
        ASSERT_NO_FATAL_FAILURE(EditDetails(e));
    }
    // After the open-plan edit the survey type must be the open work plan.
    EXPECT_EQ(SURVEY_TYPE__WORKPLAN_OPEN, SURVEY_Get()->surveyType);
}

}  // namespace
}  // namespace e2e
