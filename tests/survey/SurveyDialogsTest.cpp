// The column-selection and survey-details dialogs, worked as the operator
// would: what reaches the settings, the file and the survey header, and
// what Cancel and the close box leave alone.
#include "tests/support/SurveyTableFixture.h"
#include "tests/support/PanelOperator.h"

#include <functional>

#include "survey/SurveyDetailsCallbacks.h"
#include "survey/SurveyGrid.h"
#include "survey/SurveyGridColumnSelectPanel.h"
#include "survey/Surveys.h"
#include "ResultsOutputUI.h"

namespace {

// Fixture whose helpers run the column-selection and survey-details dialogs, with a lambda that
// plays the operator's part on the panel. Each helper returns the load call's own result. The
// tests below show 0 after OK and 1 after Cancel or the close box.
class SurveyDialogsTest : public SurveyTableFixture
{
protected:
    // Runs the column dialog with the operator's steps; its result.
    static int Columns(const std::function<void(int panel)> &steps)
    {
        // op is a local that captures steps by reference, so it lives until the load call below
        // returns. The lambda must not outlive this helper.
        PanelOperator op([&](int panel) {
            steps(panel);
            return true;
        });
        // The result is what this file's tests compare: 1 when the dialog ends by Cancel or the
        // close box, 0 when it ends by OK.
        return SURVEYGRIDCOLUMNSELECT_LoadPanel();
    }
    static int Details(SurveyHeader *header, const std::function<void(int panel)> &steps)
    {
        // Built the same way as in Columns. The header is passed straight to SDC_LoadPanel, and
        // the dialog writes into it only on OK.
        PanelOperator op([&](int panel) {
            steps(panel);
            return true;
        });
        return SDC_LoadPanel(header, 1);
    }
    // Relies on the visible-check-box ids being consecutive from ColumnVisibleCheckBox0 in
    // column-index order. Box(k) is then the box for column k.
    static int Box(int k) { return COLUMNSELECT_ColumnVisibleCheckBox0 + k; }
    static int TableColumns()
    {
        // Starts at -1 so that a failed GetNumTableColumns shows up as -1 rather than as a
        // believable column count.
        int n = -1;
        GetNumTableColumns(ghMainPanel, MAINPANEL_SurveyTable, &n);
        return n;
    }
};

TEST_F(SurveyDialogsTest, ColumnChoiceIsKeptAcrossARestart)
{
    // The operator unticks ID and Notes and confirms with OK. Here the dialog is reached from the
    // View menu, not from the Columns helper.
    PanelOperator op([](int panel) {
        PLATFORM_OperatorSetValue(panel, COLUMNSELECT_ColumnVisibleCheckBox0 + SURVEY_COLUMN__ID, 0);
        PLATFORM_OperatorSetValue(panel, COLUMNSELECT_ColumnVisibleCheckBox0 + SURVEY_COLUMN__NOTES, 0);
        PLATFORM_OperatorCommit(panel, COLUMNSELECT_ColumnSelectOkButton);
        return true;
    });
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_VIEW_COLUMNS));
    EXPECT_TRUE(op.Done());
    // With ID and Notes hidden, 8 columns remain. Table columns are 1-based, so column 2 is Size:
    // Location moved up to 1 and Size to 2.
    EXPECT_EQ(8, TableColumns());
    char heading[64] = "";
    GetTableColumnAttribute(ghMainPanel, MAINPANEL_SurveyTable, 2, ATTR_LABEL_TEXT, heading);
    EXPECT_STREQ("Size", heading);

    // The next start reads the choice back from "appdata.dat".
    gAppSettings = AppSettings{};
    APPSETTINGS_LoadSettings();
    const SurveyGridColumn *c = gAppSettings.surveyGridColumns;
    EXPECT_EQ(0, c[SURVEY_COLUMN__ID].visible);
    EXPECT_EQ(0, c[SURVEY_COLUMN__NOTES].visible);
    // Positions renumber the visible columns without gaps. Location is 1, Size is 2, and Date
    // Tested is 8, the last of the 8 shown.
    EXPECT_EQ(1, c[SURVEY_COLUMN__LOCATION].position);
    EXPECT_EQ(2, c[SURVEY_COLUMN__SIZE].position);
    EXPECT_EQ(8, c[SURVEY_COLUMN__DATE_TESTED].position);
    // Rebuilding the grid from the reloaded settings gives the same 8 columns the dialog left.
    SURVEYGRID_CreateSurveyTreeView();
    EXPECT_EQ(8, TableColumns());

    // The dialog shows what is stored.
    int ticked[SURVEY_GRID_COLUMNS] = {};
    // Reads every box before cancelling, so the ticks reflect the stored choice. Cancel still
    // returns 1.
    EXPECT_EQ(1, Columns([&](int panel) {
        for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k)
            GetCtrlVal(panel, Box(k), &ticked[k]);
        PLATFORM_OperatorCommit(panel, COLUMNSELECT_ColumnSelectCancelButton);
    }));
    EXPECT_EQ(0, ticked[SURVEY_COLUMN__ID]);
    EXPECT_EQ(1, ticked[SURVEY_COLUMN__SIZE]);
}

TEST_F(SurveyDialogsTest, DefaultCancelAndCloseBox)
{
    // c aliases the live settings, so each check after a dialog sees exactly what that dialog
    // stored.
    SurveyGridColumn *c = gAppSettings.surveyGridColumns;
    c[SURVEY_COLUMN__ID].visible = 0;
    c[SURVEY_COLUMN__SIZE].width = 7;
    strcpy(c[SURVEY_COLUMN__TYPE].label, "Kind");
    // Snapshot taken after the custom edits: ID hidden, Size width 7, Type labelled Kind.
    const AppSettings before = gAppSettings;

    EXPECT_EQ(1, Columns([](int panel) {
        PLATFORM_OperatorCommit(panel, COLUMNSELECT_ColumnSelectDefaultButton);
        PLATFORM_OperatorCommit(panel, COLUMNSELECT_ColumnSelectCancelButton);
    }));
    // Default followed by Cancel stores nothing. The whole column array is byte-identical to the
    // snapshot.
    EXPECT_EQ(0, memcmp(before.surveyGridColumns, c, sizeof before.surveyGridColumns));
    EXPECT_EQ(1, Columns([](int panel) {
        // Unticks the first box and then uses the close box. Like Cancel, this returns 1 and
        // leaves Location visible.
        PLATFORM_OperatorSetValue(panel, COLUMNSELECT_ColumnVisibleCheckBox0, 0);
        PLATFORM_OperatorClosePanel(panel);
    }));
    EXPECT_EQ(1, c[SURVEY_COLUMN__LOCATION].visible);

    // Default followed by OK returns 0 and overwrites the custom edits.
    EXPECT_EQ(0, Columns([](int panel) {
        PLATFORM_OperatorCommit(panel, COLUMNSELECT_ColumnSelectDefaultButton);
        PLATFORM_OperatorCommit(panel, COLUMNSELECT_ColumnSelectOkButton);
    }));
    SurveyGridColumn defaults[SURVEY_GRID_COLUMNS];
    // The reference setup comes from SURVEYGRID_SetDefaultColumnSetup. Every label and width comes
    // back, every column is visible, and positions run 1, 2, 3 in index order.
    SURVEYGRID_SetDefaultColumnSetup(defaults);
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k) {
        EXPECT_STREQ(defaults[k].label, c[k].label) << k;
        EXPECT_EQ(defaults[k].width, c[k].width) << k;
        EXPECT_EQ(1, c[k].visible) << k;
        EXPECT_EQ(k + 1, c[k].position) << k;
    }
}

TEST_F(SurveyDialogsTest, DetailsEditTheHeaderOnlyOnOk)
{
    // An ordinary survey with only a title and start date set. Zero-initialised, so the other
    // texts start empty.
    SurveyHeader header = {};
    strcpy(header.title, "Jacket A");
    strcpy(header.startDate, "02-Apr-2019");
    header.surveyType = SURVEY_TYPE__ORDINARY;

    // Starts at -1 so an attribute that was never read cannot pass as 0 or 1.
    int switchDimmed = -1;
    // 300 characters, longer than both the client and end-date fields can hold.
    const std::string longText(300, 'c');
    EXPECT_EQ(0, Details(&header, [&](int panel) {
        GetCtrlAttribute(panel, SURVEYDETAILS_WorkPlanFixedSwitch, ATTR_DIMMED, &switchDimmed);
        PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_SurveyClient, longText.c_str());
        PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_SurveyEndDate, longText.c_str());
        PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton);
    }));
    // For an ordinary survey, the work-plan-fixed switch is dimmed.
    EXPECT_EQ(1, switchDimmed);
    EXPECT_EQ(SURVEY_TYPE__ORDINARY, header.surveyType);
    EXPECT_STREQ("Jacket A", header.title);
    // The dialog cuts client to 254 characters and end date to 63. strnlen bounded by the field
    // size keeps the comparison inside the array even if no terminator was stored.
    EXPECT_EQ(std::string(254, 'c'), std::string(header.client, strnlen(header.client, sizeof header.client)));
    EXPECT_EQ(std::string(63, 'c'), std::string(header.endDate, strnlen(header.endDate, sizeof header.endDate)));

    // A fixed work plan: the switch turned off, then Cancel or the close box
    // keeps everything; OK makes it an open work plan.
    header.surveyType = SURVEY_TYPE__WORKPLAN_FIXED;
    // Snapshot of a fixed-work-plan header. Both endings below must leave it byte-for-byte
    // unchanged.
    const SurveyHeader before = header;
    // Two ways to leave without OK, Cancel and the close box. Each runs after the same edits:
    // switch off and title changed.
    const std::function<void(int)> endings[] = {
        [](int panel) { PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsCancelButton); },
        [](int panel) { PLATFORM_OperatorClosePanel(panel); },
    };
    for (const auto &end : endings) {
        EXPECT_EQ(1, Details(&header, [&](int panel) {
            PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_WorkPlanFixedSwitch, 0);
            PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_SurveyTitle, "Changed");
            end(panel);
        }));
        EXPECT_EQ(0, memcmp(&before, &header, sizeof header));
    }
    int switchOn = -1;
    // This time the same switch edit is confirmed with OK.
    EXPECT_EQ(0, Details(&header, [&](int panel) {
        GetCtrlVal(panel, SURVEYDETAILS_WorkPlanFixedSwitch, &switchOn);
        PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_WorkPlanFixedSwitch, 0);
        PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton);
    }));
    // For a fixed work plan, the switch was shown on.
    EXPECT_EQ(1, switchOn);
    // Turning the switch off and pressing OK turns a fixed work plan into an open one.
    EXPECT_EQ(SURVEY_TYPE__WORKPLAN_OPEN, header.surveyType);
    // With no header, the call returns 1, the same result as Cancel.
    EXPECT_EQ(1, SDC_LoadPanel(nullptr, 1));
}

}  // namespace
