// The unsaved-survey question end to end, through the menus and the window
// against the simulator: edited survey details count as unsaved work.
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

std::string PanelTitle(int panel)
{
    char title[256] = "";
    GetPanelAttribute(panel, ATTR_TITLE, title);
    return title;
}

const char kQuestion[] = "Survey 'New Survey' is un-saved.";

class EndToEndUnsavedSurveyTest : public EndToEndFixture
{
protected:
    // The unsaved question gets `answer`; the survey file dialogs get
    // saveTo and openPath, the work-plan dialog csvPath (none when empty).
    // File dialogs are recorded apart from the other popups.
    void AnswerPopups()
    {
        PLATFORM_SetPopupResponder([this](PopupRequest &r) {
            if (r.kind != POPUP_FILE_SELECT)
                popups.push_back({r.title, r.message});
            if (r.kind == POPUP_GENERIC && r.title == "Un-Saved Survey")
                return answer;
            if (r.kind != POPUP_FILE_SELECT)
                return 1;
            fileDialogs.push_back(r.title);
            const std::string &path = r.title == "Save Survey File" ? saveTo
                                      : r.title == "Open Survey File" ? openPath
                                                                      : csvPath;
            if (path.empty())
                return (int)VAL_NO_FILE_SELECTED;
            r.path = path;
            return (int)VAL_NEW_FILE_SELECTED;
        });
    }

    static int Menu(int item) { return PLATFORM_OperatorMenuItem(ghMainPanel, item); }

    static int FirstRecentItem()
    {
        int subMenu = 0, item = 0;
        GetMenuBarAttribute(GetPanelMenuBar(ghMainPanel), MENU_FILE_RECENT, ATTR_SUBMENU_ID, &subMenu);
        GetMenuBarAttribute(GetPanelMenuBar(ghMainPanel), subMenu, ATTR_FIRST_ITEM_ID, &item);
        return item;
    }

    static int Rows()
    {
        int n = -1;
        GetNumTableRows(ghMainPanel, MAINPANEL_SurveyTable, &n);
        return n;
    }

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

struct DetailsEdit {
    const char *name;
    std::function<void(int panel)> act;
    bool unsaved;
};

TEST_F(EndToEndUnsavedSurveyTest, EditedDetailsAreUnsavedWork)
{
    StartApp();
    AnswerPopups();
    answer = UNSAVED_SURVEY__CANCEL;
    saveTo = tmp.File("details.csf");
    ASSERT_EQ(0, Menu(MENU_FILE_SAVE_AS));
    ASSERT_EQ(0, SURVEY_Get()->unsaved);

    auto change = [](int control, const char *text) {
        return [control, text](int panel) {
            PLATFORM_OperatorSetValue(panel, control, text);
            PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton);
        };
    };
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
    for (int control : texts)
        edits.push_back({"a text changed", change(control, "Edited"), true});
    edits.push_back({"a text emptied", change(SURVEYDETAILS_SurveyTitle, ""), true});

    for (size_t k = 0; k < edits.size(); ++k) {
        const DetailsEdit &e = edits[k];
        SCOPED_TRACE(::testing::Message() << e.name << " (" << k << ")");
        PanelOperator op([&e](int panel) {
            if (PanelTitle(panel) != "Survey Details")
                return false;
            e.act(panel);
            return true;
        });
        ASSERT_EQ(0, Menu(MENU_FILE_SURVEY_DETAILS));
        ASSERT_TRUE(op.Done());
        EXPECT_EQ(e.unsaved ? 1 : 0, SURVEY_Get()->unsaved);

        // Leaving asks about the edit, and Cancel keeps the program running.
        popups.clear();
        ASSERT_EQ(0, Menu(MENU_FILE_EXIT));
        EXPECT_EQ(e.unsaved ? 1 : 0, (int)popups.size()) << Join(PopupMessages());
        EXPECT_EQ(e.unsaved ? 0 : 1, giExitApp);
        giExitApp = 0;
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
    plan = WorkPackageImportSettings{};
    snprintf(plan.csvPath, sizeof plan.csvPath, "%s", tmp.File("plan.csv").c_str());
    std::ofstream(plan.csvPath, std::ios::binary) << "Leg A,N-1,1200,VM\r\n";
    plan.useLocation = plan.useId = plan.useSize = plan.useOrientation = plan.fixedWorkPlan = 1;
    plan.locationColumn = 1;
    plan.idColumn = 2;
    plan.sizeColumn = 3;
    plan.orientationColumn = 4;
    ASSERT_EQ(0, WORKPACKAGEIMPORT_Import());
    ASSERT_EQ(0, Menu(MENU_FILE_SAVE_AS));
    ASSERT_EQ(0, SURVEY_Get()->unsaved);
    const DetailsEdit planEdits[] = {
        {"plan kept fixed", [](int panel) { PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton); },
         false},
        {"plan made open",
         [](int panel) {
             PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_WorkPlanFixedSwitch, 0);
             PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton);
         },
         true},
    };
    for (const DetailsEdit &e : planEdits) {
        SCOPED_TRACE(e.name);
        PanelOperator op([&e](int panel) {
            if (PanelTitle(panel) != "Survey Details")
                return false;
            e.act(panel);
            return true;
        });
        ASSERT_EQ(0, Menu(MENU_FILE_SURVEY_DETAILS));
        ASSERT_TRUE(op.Done());
        EXPECT_EQ(e.unsaved ? 1 : 0, SURVEY_Get()->unsaved);
    }
    EXPECT_EQ(SURVEY_TYPE__WORKPLAN_OPEN, SURVEY_Get()->surveyType);
}

}  // namespace
}  // namespace e2e
