// The survey table: cell texts, result and cursor colours, the active row,
// the context menu by survey type, the info line, and the column set-up
// kept in "appdata.dat".
#include "tests/support/SurveyTableFixture.h"

#include <fstream>
#include <functional>
#include <iterator>

#include <QImage>

#include "core/TextStrings.h"
#include "survey/SurveyCommands.h"
#include "survey/SurveyGrid.h"
#include "survey/SurveyGridColumnSelectPanel.h"
#include "survey/Surveys.h"
#include "ResultsOutputUI.h"

namespace {

FmdTestRecord MakeTest(const char *location, const char *id, int result)
{
    FmdTestRecord t = {};
    strncpy(t.location, location, sizeof t.location);
    strncpy(t.testId, id, sizeof t.testId);
    t.result = result;
    t.memberDiameter = 500;
    SetLocalTime(t.testTimeLocal, kTestTime);
    return t;
}

class SurveyGridTest : public SurveyTableFixture
{
protected:
    // A survey of the type holding these tests, the cursor where the type puts it.
    static void MakeSurvey(int type, const std::vector<FmdTestRecord> &tests, const char *title = "Jacket A")
    {
        SurveyHeader header = {};
        snprintf(header.title, sizeof header.title, "%s", title);
        header.surveyType = type;
        SURVEYS_Create(&header);
        for (const FmdTestRecord &t : tests)
            ListInsertItem(SURVEYS_GetTestList(), &t, END_OF_LIST);
        SURVEYS_InsertCursor_Update();
        SURVEYGRID_RefreshCurrentSurvey();
    }

    static std::vector<FmdTestRecord> Results(const std::vector<int> &results)
    {
        std::vector<FmdTestRecord> tests;
        for (size_t i = 0; i < results.size(); ++i)
            tests.push_back(MakeTest("Leg A1", ("T" + std::to_string(i + 1)).c_str(), results[i]));
        return tests;
    }

    static std::string Cell(int column, int row)
    {
        char text[256] = "";
        EXPECT_GE(GetTableCellVal(ghMainPanel, MAINPANEL_SurveyTable, MakePoint(column, row), text), 0);
        return text;
    }
    static int CellAttribute(int column, int row, int attribute)
    {
        int value = -1;
        GetTableCellAttribute(ghMainPanel, MAINPANEL_SurveyTable, MakePoint(column, row), attribute, &value);
        return value;
    }
    static int Rows()
    {
        int n = -1;
        GetNumTableRows(ghMainPanel, MAINPANEL_SurveyTable, &n);
        return n;
    }
    static int Columns()
    {
        int n = -1;
        GetNumTableColumns(ghMainPanel, MAINPANEL_SurveyTable, &n);
        return n;
    }
    // The context-menu commands an operator can choose, as "VEDCL" letters.
    static std::string Offered()
    {
        std::string letters;
        const char *names = "VEDCL";
        int id = 0;
        for (int i = 0, k = 0; k < 5 && i < 64; ++i) {
            id = i + 1;
            int dimmed = -1;
            if (GetCtrlMenuAttribute(ghMainPanel, MAINPANEL_SurveyTable, id, ATTR_DIMMED, &dimmed) < 0)
                continue;
            if (!dimmed)
                letters += names[k];
            ++k;
        }
        return letters;
    }
};

TEST_F(SurveyGridTest, CellTextsOfOneRow)
{
    FmdTestRecord t = MakeTest("Leg A1", "T7", FMD_RESULT__DRY);
    strncpy(t.positionAlongMember, "1.5 m", sizeof t.positionAlongMember);
    t.memberType = MEMBER_TYPE__DIAGONAL;
    t.surfaceCondition = SURFACE_CONDITION__MODERATE;
    memset(t.notes, 'n', sizeof t.notes);  // fills its field: no terminator
    const struct {
        uint32_t flags;
        uint32_t diameter;
        uint16_t prep;
        int result;
        const char *size, *prepText, *dateText;
    } cases[] = {
        {FMDTEST_FLAG__UNITS_INCH, 1000, 0, FMD_RESULT__DRY, "39.4 in", "", "09:05:00 02/04/19\r"},
        {0, 1000, SURFACE_PREP__HAMMERING | SURFACE_PREP__GRINDING, FMD_RESULT__FLOODED, "1000 mm", "HG",
         "09:05:00 02/04/19\r"},
        {0, 219, 7, FMD_RESULT__NOT_RUN, "219 mm", "HFG", "--:--:-- --/--/--"},
    };
    for (const auto &c : cases) {
        t.flags = c.flags;
        t.memberDiameter = c.diameter;
        t.surfacePreparation = c.prep;
        t.result = c.result;
        MakeSurvey(SURVEY_TYPE__ORDINARY, {t});
        ASSERT_EQ(10, Columns());
        EXPECT_EQ("Leg A1", Cell(1, 1));
        EXPECT_EQ("T7", Cell(2, 1));
        EXPECT_EQ(c.size, Cell(3, 1));
        EXPECT_EQ("DM", Cell(4, 1));
        EXPECT_EQ("1.5 m", Cell(5, 1));
        EXPECT_EQ("Moderate", Cell(6, 1));
        EXPECT_EQ(c.prepText, Cell(7, 1));
        EXPECT_EQ(apcTEXT_FMDTestResultShort[c.result], Cell(8, 1));
        EXPECT_EQ(c.dateText, Cell(9, 1));
        EXPECT_EQ(std::string(100, 'n'), Cell(10, 1));
    }
    // Only the visible entries, in entry order.
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k)
        gAppSettings.surveyGridColumns[k].visible = k == 1 || k == 7;
    SURVEYGRID_CreateSurveyTreeView();
    SURVEYGRID_RefreshCurrentSurvey();
    ASSERT_EQ(2, Columns());
    EXPECT_EQ("T7", Cell(1, 1));
    EXPECT_EQ("Not Run", Cell(2, 1));
}

TEST_F(SurveyGridTest, ResultColoursCursorMarkAndInfoLine)
{
    MakeSurvey(SURVEY_TYPE__ORDINARY,
               Results({FMD_RESULT__DRY, FMD_RESULT__FLOODED, FMD_RESULT__PARTIALLY_FLOODED,
                        FMD_RESULT__FLOODED_OVERRIDDEN, FMD_RESULT__ABORTED, FMD_RESULT__NOT_RUN}));
    ASSERT_EQ(6, Rows());
    ASSERT_EQ(10, Columns());
    const struct {
        int background, text;
    } expected[] = {{VAL_GREEN, VAL_BLACK}, {VAL_RED, VAL_WHITE}, {VAL_RED, VAL_WHITE},
                    {0xFF6600, VAL_WHITE},  {0x404040, VAL_WHITE}};
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(expected[r - 1].background, CellAttribute(8, r, ATTR_TEXT_BGCOLOR)) << r;
        EXPECT_EQ(expected[r - 1].text, CellAttribute(8, r, ATTR_TEXT_COLOR)) << r;
        EXPECT_EQ(0x404040, CellAttribute(7, r, ATTR_TEXT_BGCOLOR)) << r;
    }
    // The ordinary survey's Not Run test at 6 is where the next test goes.
    EXPECT_EQ(6, *SURVEYS_InsertCursor_Get());
    EXPECT_EQ(VAL_YELLOW, CellAttribute(1, 6, ATTR_TEXT_BGCOLOR));
    EXPECT_EQ(VAL_BLACK, CellAttribute(2, 6, ATTR_TEXT_COLOR));
    EXPECT_EQ(0x404040, CellAttribute(3, 6, ATTR_TEXT_BGCOLOR));
    EXPECT_EQ(6, SURVEYGRID_GetActiveRow());
    EXPECT_EQ("Survey: Jacket A    Results: 4", MainText(MAINPANEL_SurveyInfoLine));

    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, Results({FMD_RESULT__DRY, FMD_RESULT__NOT_RUN, FMD_RESULT__NOT_RUN}));
    EXPECT_EQ("Survey: Jacket A    Results: 1 of 3", MainText(MAINPANEL_SurveyInfoLine));
    EXPECT_EQ("--:--:-- --/--/--", Cell(9, 3));
    EXPECT_EQ(0x404040, CellAttribute(8, 3, ATTR_TEXT_BGCOLOR));

    // A long title is shown whole, nothing written past the text.
    MakeSurvey(SURVEY_TYPE__ORDINARY, {}, std::string(254, 't').c_str());
    EXPECT_EQ("Survey: " + std::string(254, 't') + "    Results: 0", MainText(MAINPANEL_SurveyInfoLine));
}

// The info line counts the results: a row command that changes the count
// shows the new one at once.
TEST_F(SurveyGridTest, InfoLineFollowsEveryRowCommand)
{
    PLATFORM_SetPopupResponder([](PopupRequest &) { return 1; });  // Delete confirmed
    struct Case {
        const char *what;
        int type;
        std::function<void()> command;
        const char *line;
    };
    const Case cases[] = {
        {"delete", SURVEY_TYPE__ORDINARY, [] { SURVEYGRID_DeleteResult(); }, "Survey: Jacket A    Results: 1"},
        {"clear", SURVEY_TYPE__WORKPLAN_FIXED, [] { SURVEYGRID_ClearResult(); }, "Survey: Jacket A    Results: 1 of 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MakeSurvey(c.type, Results({FMD_RESULT__DRY, FMD_RESULT__FLOODED}));
        ASSERT_EQ(0, SetActiveTableCell(ghMainPanel, MAINPANEL_SurveyTable, MakePoint(1, 1)));
        c.command();
        EXPECT_EQ(c.line, MainText(MAINPANEL_SurveyInfoLine));
    }
}

TEST_F(SurveyGridTest, ActiveRowAfterARefill)
{
    MakeSurvey(SURVEY_TYPE__ORDINARY, Results({2, 2, 2, 2}));
    EXPECT_EQ(4, SURVEYGRID_GetActiveRow());  // no earlier row: the last
    ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 2, 1, 0), 0);
    SURVEYGRID_RefreshCurrentSurvey();
    EXPECT_EQ(2, SURVEYGRID_GetActiveRow());  // kept
    ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 4, 1, 0), 0);
    ListRemoveItem(SURVEYS_GetTestList(), nullptr, 4);
    SURVEYGRID_RefreshCurrentSurvey();
    EXPECT_EQ(3, SURVEYGRID_GetActiveRow());  // past the end: the new last row

    // A cursor wins over the row that was active.
    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, Results({2, 2, 0, 0}));
    EXPECT_EQ(3, SURVEYGRID_GetActiveRow());
    MakeSurvey(SURVEY_TYPE__ORDINARY, {});
    EXPECT_EQ(0, Rows());
    EXPECT_EQ("", Offered());
}

TEST_F(SurveyGridTest, ContextMenuOffersByTypeAndResult)
{
    const struct {
        int type;
        int result;
        const char *offered;
    } cases[] = {
        {SURVEY_TYPE__ORDINARY, FMD_RESULT__DRY, "VED"},
        {SURVEY_TYPE__ORDINARY, FMD_RESULT__NOT_RUN, "VED"},
        {SURVEY_TYPE__WORKPLAN_FIXED, FMD_RESULT__NOT_RUN, "L"},
        {SURVEY_TYPE__WORKPLAN_OPEN, FMD_RESULT__NOT_RUN, "L"},
        {SURVEY_TYPE__WORKPLAN_FIXED, FMD_RESULT__FLOODED, "VEC"},
    };
    for (const auto &c : cases) {
        MakeSurvey(c.type, Results({c.result}));
        ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 1, 1, 0), 0);
        ProcessSystemEvents();
        EXPECT_EQ(c.offered, Offered()) << "type " << c.type << " result " << c.result;
    }
}

TEST_F(SurveyGridTest, ContextMenuCommandsOnAnOrdinarySurveyAndAWorkPlan)
{
    // Ordinary survey: Delete asks, then removes the row; the Delete key does the same.
    MakeSurvey(SURVEY_TYPE__ORDINARY, Results({2, 3, 4}));
    ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 1, 1, 0), 0);
    ASSERT_GE(PLATFORM_OperatorCtrlMenuItem(ghMainPanel, MAINPANEL_SurveyTable, 3), 0);  // Delete Result
    ASSERT_EQ(2, Rows());
    EXPECT_EQ("T2", Cell(2, 1));
    EXPECT_NE(std::string::npos, popups.back().find("Confirm Delete of Test Results number 1"));
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    ASSERT_GE(PLATFORM_OperatorTableKey(ghMainPanel, MAINPANEL_SurveyTable, VAL_FWD_DELETE_VKEY), 0);
    ProcessSystemEvents();
    EXPECT_EQ(1, Rows());

    // Work plan: Clear turns a tested point back into a planned one, which
    // the cursor skips until Log Here Next puts it there.
    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, Results({2, 3, 0}));
    ASSERT_EQ(3, *SURVEYS_InsertCursor_Get());
    ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 1, 1, 0), 0);
    ASSERT_GE(PLATFORM_OperatorCtrlMenuItem(ghMainPanel, MAINPANEL_SurveyTable, 4), 0);  // Clear Result
    EXPECT_EQ("Not Run", Cell(8, 1));
    EXPECT_EQ(3, *SURVEYS_InsertCursor_Get());
    ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 1, 1, 0), 0);
    ASSERT_GE(PLATFORM_OperatorCtrlMenuItem(ghMainPanel, MAINPANEL_SurveyTable, 5), 0);  // Log Here Next
    EXPECT_EQ(1, *SURVEYS_InsertCursor_Get());
    EXPECT_EQ(VAL_YELLOW, CellAttribute(1, 1, ATTR_TEXT_BGCOLOR));
    EXPECT_EQ(0x404040, CellAttribute(1, 3, ATTR_TEXT_BGCOLOR));
    // Delete is not offered in a work plan.
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorCtrlMenuItem(ghMainPanel, MAINPANEL_SurveyTable, 3));
}

TEST_F(SurveyGridTest, RowCommandsWaitForAnOpenOrSave)
{
    MakeSurvey(SURVEY_TYPE__ORDINARY, Results({2, 3}));
    SURVEYS_SetOperationInProgress(1);
    popups.clear();
    ASSERT_GE(PLATFORM_OperatorTableKey(ghMainPanel, MAINPANEL_SurveyTable, VAL_FWD_DELETE_VKEY), 0);
    ProcessSystemEvents();
    EXPECT_EQ(2, Rows());
    ASSERT_EQ(1u, popups.size());
    EXPECT_EQ(0u, popups[0].find("A survey is being opened or saved."));
}

// The survey table's rectangle in a picture of the main window.
QImage TablePicture(const std::string &png)
{
    QImage image(QString::fromStdString(png));
    int clientHeight = 0, left = 0, top = 0, width = 0, height = 0;
    GetPanelAttribute(ghMainPanel, ATTR_HEIGHT, &clientHeight);
    GetCtrlAttribute(ghMainPanel, MAINPANEL_SurveyTable, ATTR_LEFT, &left);
    GetCtrlAttribute(ghMainPanel, MAINPANEL_SurveyTable, ATTR_TOP, &top);
    GetCtrlAttribute(ghMainPanel, MAINPANEL_SurveyTable, ATTR_WIDTH, &width);
    GetCtrlAttribute(ghMainPanel, MAINPANEL_SurveyTable, ATTR_HEIGHT, &height);
    return image.copy(left, top + image.height() - clientHeight, width, height).convertToFormat(QImage::Format_RGB32);
}

// Heights in pixels of the green result cells of Dry tests on show, top to
// bottom, in a picture of the main window.
std::vector<int> GreenCellHeights(const std::string &png)
{
    const QImage table = TablePicture(png);
    std::vector<int> heights;
    int run = 0;
    for (int y = 0; y < table.height(); ++y) {
        bool green = false;
        for (int x = 0; x < table.width() && !green; ++x)
            green = (table.pixel(x, y) & 0xFFFFFF) == VAL_GREEN;
        if (green) {
            ++run;
        } else if (run > 0) {
            heights.push_back(run);
            run = 0;
        }
    }
    return heights;
}

TEST_F(SurveyGridTest, RowsStayOneTextLineHigh)
{
    // A note wider than its column is cut short rather than wrapped onto a
    // second line.
    std::vector<FmdTestRecord> tests = Results(std::vector<int>(40, FMD_RESULT__DRY));
    for (FmdTestRecord &t : tests)
        snprintf(t.notes, sizeof t.notes, "%s", std::string(60, 'n').c_str());
    MakeSurvey(SURVEY_TYPE__ORDINARY, tests);
    ASSERT_EQ(1, PLATFORM_TableTextCut(ghMainPanel, MAINPANEL_SurveyTable, 1, 10));
    DisplayPanel(ghMainPanel);
    ProcessSystemEvents();
    const std::string png = tmp.File("table.png");
    ASSERT_EQ(0, PLATFORM_GrabPanelImage(ghMainPanel, png.c_str()));
    const std::vector<int> heights = GreenCellHeights(png);
    int tableHeight = 0;
    GetCtrlAttribute(ghMainPanel, MAINPANEL_SurveyTable, ATTR_HEIGHT, &tableHeight);
    // One line of the table's 8-point text is 13 pixels; two need 26.
    ASSERT_FALSE(heights.empty());
    for (size_t i = 1; i + 1 < heights.size(); ++i)  // the outer two may be cut by the edges
        EXPECT_LE(heights[i], 20) << "row " << i;
    EXPECT_GE(heights.size(), size_t(tableHeight / 20));
}

// At the default widths each column shows its heading and the longest texts
// the program writes into it whole, in the table's own font. A width the
// operator set is kept; a width the table measured is never stored.
TEST_F(SurveyGridTest, DefaultWidthsShowEveryHeadingAndStandardTextWhole)
{
    std::vector<FmdTestRecord> tests;
    for (int result = FMD_RESULT__NOT_RUN; result <= FMD_RESULT__ABORTED; ++result) {
        FmdTestRecord t = MakeTest("Leg A1", "P00042", result);
        strncpy(t.positionAlongMember, "1.5 m", sizeof t.positionAlongMember);
        t.memberDiameter = 4500;
        t.flags = result % 2 ? FMDTEST_FLAG__UNITS_INCH : 0;
        t.memberType = result % 5;
        t.surfaceCondition = result % 5;
        t.surfacePreparation = SURFACE_PREP__HAMMERING | SURFACE_PREP__FILING | SURFACE_PREP__GRINDING;
        tests.push_back(t);
    }
    MakeSurvey(SURVEY_TYPE__ORDINARY, tests);
    ASSERT_EQ(10, Columns());
    ASSERT_EQ("4500 mm", Cell(3, 1));
    ASSERT_EQ("177.2 in", Cell(3, 2));
    ASSERT_EQ("Flooded!", Cell(8, 6));
    ASSERT_EQ("--:--:-- --/--/--", Cell(9, 1));
    for (int column = 1; column <= 10; ++column)
        for (int row = 0; row <= Rows(); ++row)
            EXPECT_EQ(0, PLATFORM_TableTextCut(ghMainPanel, MAINPANEL_SurveyTable, row, column))
                << "column " << column << " row " << row << ": " << (row ? Cell(column, row) : "heading");
    // The long text columns keep a width of their own: no note of 100
    // characters makes the Notes column grow.
    int notesWidth = 0;
    GetTableColumnAttribute(ghMainPanel, MAINPANEL_SurveyTable, 10, ATTR_COLUMN_WIDTH, &notesWidth);
    EXPECT_EQ(170, notesWidth);

    // The operator's own width, even one that cuts "Flooded!" short, is kept.
    SurveyGridColumn *stored = gAppSettings.surveyGridColumns;
    stored[SURVEY_COLUMN__RESULT].width = 41;
    SURVEYGRID_RefreshCurrentSurvey();
    int width = 0;
    GetTableColumnAttribute(ghMainPanel, MAINPANEL_SurveyTable, 8, ATTR_COLUMN_WIDTH, &width);
    EXPECT_EQ(41, width);
    EXPECT_EQ(1, PLATFORM_TableTextCut(ghMainPanel, MAINPANEL_SurveyTable, 6, 8));

    // Resizing one column stores that one; the others keep their default
    // widths in the settings and in "appdata.dat".
    ASSERT_GE(PLATFORM_OperatorResizeTableColumn(ghMainPanel, MAINPANEL_SurveyTable, 2, 66), 0);
    ProcessSystemEvents();
    APPSETTINGS_LoadSettings();
    SurveyGridColumn defaults[SURVEY_GRID_COLUMNS];
    SURVEYGRID_SetDefaultColumnSetup(defaults);
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k) {
        const int expected = k == SURVEY_COLUMN__ID ? 66 : k == SURVEY_COLUMN__RESULT ? 41 : defaults[k].width;
        EXPECT_EQ(expected, stored[k].width) << stored[k].label;
    }
}

TEST_F(SurveyGridTest, TheWindowShowsEveryChangeOfTheSurvey)
{
    // Only what changed is drawn again: the table as the window shows it
    // must be the table drawn afresh, after every kind of change.
    const std::string shown = tmp.File("shown.png"), fresh = tmp.File("fresh.png");
    auto same = [&](const char *after) {
        for (int i = 0; i < 3; ++i)
            ProcessSystemEvents();
        ASSERT_EQ(0, PLATFORM_GrabPanelShownImage(ghMainPanel, shown.c_str()));
        ASSERT_EQ(0, PLATFORM_GrabPanelImage(ghMainPanel, fresh.c_str()));
        EXPECT_TRUE(TablePicture(shown) == TablePicture(fresh)) << "after " << after;
    };
    auto log = [](int result) {
        FMDTEST_ClearResults();
        FMDTEST_Get()->flags = FMDTEST_FLAG__FINAL;
        FMDTEST_Get()->result = result;
        FMDTEST_Get()->memberDiameter = 500;  // the member of every planned point
        ASSERT_EQ(0, SURVEYS_LogCurrentTestIntoSurvey(0));
    };
    DisplayPanel(ghMainPanel);
    MakeSurvey(SURVEY_TYPE__ORDINARY, Results({FMD_RESULT__DRY, FMD_RESULT__FLOODED}));
    same("a short survey");
    log(FMD_RESULT__PARTIALLY_FLOODED);  // a row added in view
    same("a test logged into a short survey");
    std::vector<int> results;
    for (int i = 0; i < 30; ++i)
        results.push_back(i % 2 ? FMD_RESULT__DRY : FMD_RESULT__FLOODED);
    MakeSurvey(SURVEY_TYPE__ORDINARY, Results(results));
    same("a new survey");
    log(FMD_RESULT__PARTIALLY_FLOODED);  // below the rows on show
    same("a test logged");
    ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 31, 1, 0), 0);
    same("a click on the last row");
    log(FMD_RESULT__DRY);
    same("a test logged after it");
    ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 25, 1, 0), 0);
    ASSERT_GE(PLATFORM_OperatorTableKey(ghMainPanel, MAINPANEL_SurveyTable, VAL_FWD_DELETE_VKEY), 0);
    ASSERT_EQ(31, Rows());
    same("a row deleted");

    // A work plan: logging fills the point at the cursor, which moves on.
    results.assign(30, FMD_RESULT__NOT_RUN);
    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, Results(results));
    same("a new work plan");
    log(FMD_RESULT__DRY);
    log(FMD_RESULT__FLOODED);
    same("two points logged");
    ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 1, 1, 0), 0);
    ASSERT_GE(PLATFORM_OperatorCtrlMenuItem(ghMainPanel, MAINPANEL_SurveyTable, 4), 0);  // Clear Result
    same("a point cleared");
    ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, 1, 1, 0), 0);
    ASSERT_GE(PLATFORM_OperatorCtrlMenuItem(ghMainPanel, MAINPANEL_SurveyTable, 5), 0);  // Log Here Next
    ASSERT_EQ(1, *SURVEYS_InsertCursor_Get());
    same("the cursor moved back");
}

TEST_F(SurveyGridTest, AReleasedSurveysRowsAreGoneAtOnce)
{
    // The table reads its cells from the test list whenever it draws them:
    // it must not show the rows of a list that no longer exists.
    MakeSurvey(SURVEY_TYPE__ORDINARY, Results({2, 3, 4}));
    ASSERT_EQ(3, Rows());
    SURVEY_Destroy();
    EXPECT_EQ(0, Rows());
    MakeSurvey(SURVEY_TYPE__ORDINARY, Results({2, 2}));
    ASSERT_EQ(2, Rows());
    SurveyHeader next = {};
    SURVEYS_Create(&next);
    EXPECT_EQ(0, Rows());
    SURVEYGRID_RefreshCurrentSurvey();
    EXPECT_EQ(0, Rows());
    EXPECT_EQ("", Offered());
}

TEST_F(SurveyGridTest, DraggingAColumnShutHidesItAndSavesTheChoice)
{
    MakeSurvey(SURVEY_TYPE__ORDINARY, Results({2}));
    ASSERT_GE(PLATFORM_OperatorResizeTableColumn(ghMainPanel, MAINPANEL_SurveyTable, 3, 75), 0);
    ProcessSystemEvents();
    EXPECT_EQ(75, gAppSettings.surveyGridColumns[SURVEY_COLUMN__SIZE].width);

    ASSERT_GE(PLATFORM_OperatorResizeTableColumn(ghMainPanel, MAINPANEL_SurveyTable, 2, 0), 0);
    ProcessSystemEvents();
    EXPECT_EQ(0, gAppSettings.surveyGridColumns[SURVEY_COLUMN__ID].visible);
    EXPECT_EQ(9, Columns());
    EXPECT_EQ("Leg A1", Cell(1, 1));
    EXPECT_EQ("500 mm", Cell(2, 1));  // the other columns keep their own contents
    EXPECT_EQ(2, gAppSettings.surveyGridColumns[SURVEY_COLUMN__SIZE].position);

    // The choice reached "appdata.dat".
    APPSETTINGS_LoadSettings();
    EXPECT_EQ(0, gAppSettings.surveyGridColumns[SURVEY_COLUMN__ID].visible);
    EXPECT_EQ(75, gAppSettings.surveyGridColumns[SURVEY_COLUMN__SIZE].width);
}

}  // namespace
