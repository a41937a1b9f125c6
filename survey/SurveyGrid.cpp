// The survey table and its info line. Owns the ids of the context-menu
// commands; the column set-up lives in gAppSettings, and the table keeps a
// copy of the one its columns were built from. The table keeps no cell
// of its own: it asks CellOf for the cells on show, and each cell is read
// from the test list. A refill only tells the table what changed: rows
// added or removed at the end, the rows noted as changed, and the old and
// new cursor rows.
#include "survey/SurveyGrid.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/AppMain.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "MainWindowUI.h"

namespace {

// Room for the longest cell text (notes: 100 characters).
typedef char SurveyGridCell[128];

const int kTableColour = 0x404040;
const int kCellText = VAL_WHITE;
const int kCursorColour = VAL_YELLOW;
const double kMmPerInch = 25.399999618530273;  // the single-precision 25.4
const int kNotesShown = 100;
const int kTablePointSize = 8;

struct Default {
    const char *label;
    int width;  // pixels; also the least width of a free-text column
};
const Default kDefaults[SURVEY_GRID_COLUMNS] = {
    {"Location", 80}, {"ID", 40},      {"Size", 50},   {"Type", 50},         {"Position", 60},
    {"Surface", 60},  {"Prep", 40},    {"Result", 50}, {"Date Tested", 110}, {"Notes", 170},
};
// A column without a width of the operator's is as wide as its heading and
// its standard texts: every text the program writes there (results, types,
// sizes, dates) and a typical point ID; at most one text per entry of the
// largest text table measured.
constexpr int kMostStandardTexts = (int)std::max({std::size(apcTEXT_FMDTestResultShort),
                                                  std::size(apcTEXT_MemberTypeShort),
                                                  std::size(apcTEXT_SurfaceConditionShort)});
const char kStandardId[] = "P00042";

enum { MENU_VIEW, MENU_EDIT, MENU_DELETE, MENU_CLEAR, MENU_LOG_HERE, MENU_COMMANDS };
const char *const kMenuLabels[MENU_COMMANDS] = {"__View Result", "__Edit Result", "__Delete Result",
                                                "__Clear Result", "__Log Here Next"};

struct SurveyGridState {
    int menuItems[MENU_COMMANDS];  // 0 while not created
    int separators[2];
    // What the rows on show stand for, as of the last refill.
    bool rowsKnown;                // false: the rows are built afresh
    int cursorRow;                 // the row marked as the insert cursor, 0 for none
    // The column set-up the table's columns were built from, and what each
    // table column shows by it.
    bool built;
    SurveyGridColumn shown[SURVEY_GRID_COLUMNS];
    int entryOf[SURVEY_GRID_COLUMNS];  // per table column, the entry it shows
    int resultColumn;              // the table column of the result, 0 when hidden
    // Rows changed since the last refill; without a note every row is redrawn.
    bool noted;
    int changedFirst, changedLast;
};
SurveyGridState s;

const int kTable = MAINPANEL_SurveyTable;
const int kEveryRowAfter = INT_MAX;

// Result colours: background and text, or the column's own.
void ResultColours(int result, int *background, int *text)
{
    *background = *text = VAL_COLUMN_COLOUR;
    switch (result) {
    case FMD_RESULT__DRY:
        *background = VAL_GREEN;
        *text = VAL_BLACK;
        break;
    case FMD_RESULT__FLOODED:
    case FMD_RESULT__PARTIALLY_FLOODED:
        *background = VAL_RED;
        *text = VAL_WHITE;
        break;
    case FMD_RESULT__FLOODED_OVERRIDDEN:
        *background = 0xFF6600;
        *text = VAL_WHITE;
        break;
    default:
        break;
    }
}

void CopyField(SurveyGridCell &cell, const char *field, size_t fieldSize, size_t most)
{
    size_t n = strnlen(field, fieldSize);
    if (n > most)
        n = most;
    memcpy(cell, field, n);
    cell[n] = '\0';
}

void FormatCell(int entry, const FmdTestRecord &r, SurveyGridCell &cell)
{
    const int32_t *t = r.testTimeLocal;  // struct tm order
    switch (entry) {
    case SURVEY_COLUMN__LOCATION:
        CopyField(cell, r.location, sizeof r.location, sizeof r.location);
        break;
    case SURVEY_COLUMN__ID:
        CopyField(cell, r.testId, sizeof r.testId, sizeof r.testId);
        break;
    case SURVEY_COLUMN__SIZE:
        if (r.flags & FMDTEST_FLAG__UNITS_INCH)
            snprintf(cell, sizeof cell, "%1.1f in", r.memberDiameter / kMmPerInch);
        else
            snprintf(cell, sizeof cell, "%ld mm", (long)r.memberDiameter);
        break;
    case SURVEY_COLUMN__TYPE:
        snprintf(cell, sizeof cell, "%s", TEXT_Entry(apcTEXT_MemberTypeShort, r.memberType));
        break;
    case SURVEY_COLUMN__POSITION:
        CopyField(cell, r.positionAlongMember, sizeof r.positionAlongMember, sizeof r.positionAlongMember);
        break;
    case SURVEY_COLUMN__SURFACE:
        snprintf(cell, sizeof cell, "%s", TEXT_Entry(apcTEXT_SurfaceConditionShort, r.surfaceCondition));
        break;
    case SURVEY_COLUMN__PREP:
        snprintf(cell, sizeof cell, "%s%s%s", (r.surfacePreparation & SURFACE_PREP__HAMMERING) ? "H" : "",
                 (r.surfacePreparation & SURFACE_PREP__FILING) ? "F" : "",
                 (r.surfacePreparation & SURFACE_PREP__GRINDING) ? "G" : "");
        break;
    case SURVEY_COLUMN__RESULT:
        snprintf(cell, sizeof cell, "%s", TEXT_Entry(apcTEXT_FMDTestResultShort, r.result));
        break;
    case SURVEY_COLUMN__DATE_TESTED:
        if (r.result == FMD_RESULT__NOT_RUN)
            snprintf(cell, sizeof cell, "--:--:-- --/--/--");
        else
            snprintf(cell, sizeof cell, "%02d:%02d:%02d %02d/%02d/%02d\r", t[2], t[1], t[0], t[3], t[4] + 1,
                     t[5] - 100);
        break;
    case SURVEY_COLUMN__NOTES:
        CopyField(cell, r.notes, sizeof r.notes, kNotesShown);
        break;
    default:
        cell[0] = '\0';
        break;
    }
}

int CountVisible(const SurveyGridColumn *columns)
{
    int n = 0;
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k)
        n += columns[k].visible ? 1 : 0;
    return n;
}

// The table column of entry k: its place among the visible entries, or 0.
int TableColumnOf(const SurveyGridColumn *columns, int k)
{
    if (!columns[k].visible)
        return 0;
    int column = 0;
    for (int i = 0; i <= k; ++i)
        column += columns[i].visible ? 1 : 0;
    return column;
}

void NumberVisibleColumns(SurveyGridColumn *columns)
{
    int position = 0;
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k)
        if (columns[k].visible)
            columns[k].position = ++position;
}

void BuildContextMenu(int panel)
{
    for (int &id : s.menuItems) {
        if (id != 0)
            DiscardCtrlMenuItem(panel, kTable, id);
        id = 0;
    }
    for (int &id : s.separators) {
        if (id != 0)
            DiscardCtrlMenuItem(panel, kTable, id);
        id = 0;
    }
    for (int i = 0; i < MENU_COMMANDS; ++i) {
        const int id = NewCtrlMenuItem(panel, kTable, kMenuLabels[i], -1, SURVEYGRID_cbContextMenu, nullptr);
        s.menuItems[i] = id > 0 ? id : 0;
    }
    const int before[2] = {s.menuItems[MENU_EDIT], s.menuItems[MENU_LOG_HERE]};
    for (int i = 0; i < 2; ++i) {
        const int id = before[i] > 0 ? NewCtrlMenuSeparator(panel, kTable, before[i]) : 0;
        s.separators[i] = id > 0 ? id : 0;
    }
}

// The operator's width is stored for the entry that the table column shows;
// a column dragged shut is hidden and the table rebuilt.
void ColumnResized(int tableColumn)
{
    int width = 0;
    if (tableColumn < 1 || tableColumn > SURVEY_GRID_COLUMNS || s.entryOf[tableColumn - 1] < 0 ||
        GetTableColumnAttribute(ghMainPanel, kTable, tableColumn, ATTR_COLUMN_WIDTH, &width) < 0)
        return;
    const int k = s.entryOf[tableColumn - 1];
    SurveyGridColumn *columns = gAppSettings.surveyGridColumns;
    columns[k].width = width;
    s.shown[k].width = width;  // the table shows it already
    if (width == 0) {
        columns[k].visible = 0;
        NumberVisibleColumns(columns);
        SURVEYGRID_FollowColumnSetup();
    }
    APPSETTINGS_SaveApplicationSettings();
}

// Which entry each table column shows, from the column set-up.
void MapColumns(const SurveyGridColumn *columns)
{
    int n = 0;
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k)
        if (columns[k].visible)
            s.entryOf[n++] = k;
    for (int c = n; c < SURVEY_GRID_COLUMNS; ++c)
        s.entryOf[c] = -1;
    s.resultColumn = TableColumnOf(columns, SURVEY_COLUMN__RESULT);
}

// True when the stored column set-up is not the one the table shows.
bool ColumnSetupChanged(void)
{
    return !s.built || memcmp(s.shown, gAppSettings.surveyGridColumns, sizeof s.shown) != 0;
}

// The texts measured for entry k's width (kMostStandardTexts at most); 0
// for a free-text column.
int StandardTexts(int k, SurveyGridCell *texts)
{
    FmdTestRecord r = {};
    r.result = FMD_RESULT__DRY;  // a tested row shows its date
    int n = 0;
    switch (k) {
    case SURVEY_COLUMN__ID:
        memcpy(r.testId, kStandardId, sizeof kStandardId);
        FormatCell(k, r, texts[n++]);
        break;
    case SURVEY_COLUMN__SIZE:
        // The largest member in both units.
        r.memberDiameter = MEMBER_DIAMETER_MAX_MM;
        FormatCell(k, r, texts[n++]);
        r.flags = FMDTEST_FLAG__UNITS_INCH;
        FormatCell(k, r, texts[n++]);
        break;
    case SURVEY_COLUMN__TYPE:
        for (r.memberType = 0; r.memberType < (int)std::size(apcTEXT_MemberTypeShort); ++r.memberType)
            FormatCell(k, r, texts[n++]);
        break;
    case SURVEY_COLUMN__SURFACE:
        for (r.surfaceCondition = 0; r.surfaceCondition < (int)std::size(apcTEXT_SurfaceConditionShort);
             ++r.surfaceCondition)
            FormatCell(k, r, texts[n++]);
        break;
    case SURVEY_COLUMN__PREP:
        r.surfacePreparation = SURFACE_PREP__HAMMERING | SURFACE_PREP__FILING | SURFACE_PREP__GRINDING;
        FormatCell(k, r, texts[n++]);
        break;
    case SURVEY_COLUMN__RESULT:
        for (r.result = 0; r.result < (int)std::size(apcTEXT_FMDTestResultShort); ++r.result)
            FormatCell(k, r, texts[n++]);
        break;
    case SURVEY_COLUMN__DATE_TESTED: {
        // A test's time, and the dashes of a planned point.
        const int32_t lastSecondOf2099[] = {59, 59, 23, 31, 11, 199};
        memcpy(r.testTimeLocal, lastSecondOf2099, sizeof lastSecondOf2099);
        FormatCell(k, r, texts[n++]);
        r.result = FMD_RESULT__NOT_RUN;
        FormatCell(k, r, texts[n++]);
        break;
    }
    default:
        break;  // location, position and notes: free text
    }
    return n;
}

// The width of entry k in table column c when the operator has not set
// one: its heading and standard texts whole in the table's font. A
// free-text column keeps at least its default width.
int MeasuredWidth(int panel, int c, int k)
{
    SurveyGridCell texts[kMostStandardTexts];
    const char *list[kMostStandardTexts];
    const int n = StandardTexts(k, texts);
    for (int i = 0; i < n; ++i)
        list[i] = texts[i];
    int width = 0;
    if (PLATFORM_GetTableColumnWidthToShow(panel, kTable, c, list, n, &width) < 0)
        return kDefaults[k].width;
    return n == 0 && width < kDefaults[k].width ? kDefaults[k].width : width;
}

// What the table shows in a cell: the test's text, the result colours, and
// the cursor row's mark. Called by the table for the cells on show.
void CellOf(int, int, int row, int column, TableCellContents *cell, void *)
{
    if (column == 0) {
        if (row == s.cursorRow)
            snprintf(cell->text, sizeof cell->text, "%d*", row);
        return;  // any other row shows its number
    }
    const ListType list = SURVEYS_GetTestList();
    const FmdTestRecord *record = list ? static_cast<const FmdTestRecord *>(ListGetPtrToItem(list, row)) : nullptr;
    if (!record || column > SURVEY_GRID_COLUMNS || s.entryOf[column - 1] < 0)
        return;
    SurveyGridCell text;
    FormatCell(s.entryOf[column - 1], *record, text);
    snprintf(cell->text, sizeof cell->text, "%s", text);
    if (column == s.resultColumn)
        ResultColours(record->result, &cell->background, &cell->textColour);
    if (row == s.cursorRow && column <= 2) {
        cell->background = kCursorColour;
        cell->textColour = VAL_BLACK;
    }
}

// Redraws the rows first..last that are among the n rows shown.
void Redraw(int panel, int first, int last, int n)
{
    if (last > n)
        last = n;
    if (first >= 1 && first <= last)
        PLATFORM_TableRowsChanged(panel, kTable, first, last - first + 1);
}

}  // namespace

void SURVEYGRID_SetDefaultColumnSetup(SurveyGridColumn *entries)
{
    if (!entries)
        return;
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k) {
        SurveyGridColumn &c = entries[k];
        memset(c.label, 0, sizeof c.label);
        snprintf(c.label, sizeof c.label, "%s", kDefaults[k].label);
        c.width = kDefaults[k].width;
        c.visible = 1;
    }
    NumberVisibleColumns(entries);
}

void SURVEYGRID_CreateSurveyTreeView(void)
{
    const int panel = ghMainPanel;
    SetCtrlAttribute(panel, kTable, ATTR_BACKCOLOR, kTableColour);
    // The column widths are pixels for a small face: each cell stays one line.
    SetCtrlAttribute(panel, kTable, ATTR_TEXT_POINT_SIZE, kTablePointSize);
    HideBuiltInCtrlMenuItem(panel, kTable, VAL_GOTO);
    HideBuiltInCtrlMenuItem(panel, kTable, VAL_SEARCH);
    HideBuiltInCtrlMenuItem(panel, kTable, VAL_SORT);
    BuildContextMenu(panel);

    // The cells come from the test list: the table holds none of its own.
    PLATFORM_SetTableCellCallback(panel, kTable, CellOf, nullptr);
    DeleteTableRows(panel, kTable, 1, -1);
    DeleteTableColumns(panel, kTable, 1, -1);
    s.rowsKnown = false;
    s.cursorRow = 0;
    memcpy(s.shown, gAppSettings.surveyGridColumns, sizeof s.shown);
    s.built = true;
    const SurveyGridColumn *columns = s.shown;
    MapColumns(columns);
    const int n = CountVisible(columns);
    if (n == 0)
        return;
    InsertTableColumns(panel, kTable, -1, n, VAL_CELL_STRING);
    SetTableColumnAttribute(panel, kTable, -1, ATTR_TEXT_BGCOLOR, kTableColour);
    SetTableColumnAttribute(panel, kTable, -1, ATTR_TEXT_COLOR, kCellText);
    SetTableColumnAttribute(panel, kTable, -1, ATTR_USE_LABEL_TEXT, 1);
    // Cells only show the survey: nothing typed into them would be kept.
    SetTableColumnAttribute(panel, kTable, -1, ATTR_CELL_MODE, VAL_INDICATOR);
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k) {
        const int column = TableColumnOf(columns, k);
        if (column == 0)
            continue;
        char label[SURVEY_GRID_LABEL_LEN + 1] = "";
        memcpy(label, columns[k].label, strnlen(columns[k].label, SURVEY_GRID_LABEL_LEN));
        SetTableColumnAttribute(panel, kTable, column, ATTR_LABEL_TEXT, label);
        // A default width is no choice of the operator's: the column gets
        // the width its texts need in this font, which is not stored.
        const int width = columns[k].width == kDefaults[k].width ? MeasuredWidth(panel, column, k)
                                                                  : std::max(0, (int)columns[k].width);
        SetTableColumnAttribute(panel, kTable, column, ATTR_COLUMN_WIDTH, width);
    }
}

int SURVEYGRID_PopulateTable(ListType testList)
{
    const int panel = ghMainPanel;
    // The cells are read by the columns the table shows: a changed set-up
    // rebuilds them first, so no text stands under another's heading.
    if (ColumnSetupChanged())
        SURVEYGRID_CreateSurveyTreeView();
    const int width = CountVisible(s.shown);
    const bool everyRow = !s.noted;

    Point active = {0, 0};
    GetActiveTableCell(panel, kTable, &active);
    const int n = testList ? (int)ListNumItems(testList) : 0;
    const int *cursorPtr = SURVEYS_InsertCursor_Get();
    const int cursor = cursorPtr && *cursorPtr >= 1 && *cursorPtr <= n ? *cursorPtr : 0;
    const int oldCursor = s.cursorRow;
    s.cursorRow = cursor;

    // Only the count of rows at the end changes; what a row shows is read
    // when it is drawn, so only the rows that changed are drawn again.
    int shown = 0;
    if (!s.rowsKnown)
        DeleteTableRows(panel, kTable, 1, -1);
    else
        GetNumTableRows(panel, kTable, &shown);
    if (shown > n)
        DeleteTableRows(panel, kTable, n + 1, shown - n);
    else if (shown < n)
        InsertTableRows(panel, kTable, -1, n - shown, VAL_CELL_STRING);
    if (s.rowsKnown) {
        if (everyRow)
            Redraw(panel, 1, n, n);
        else
            Redraw(panel, s.changedFirst, s.changedLast, n);
        if (oldCursor != cursor)
            Redraw(panel, oldCursor, oldCursor, n);
        Redraw(panel, cursor, cursor, n);
    }
    s.rowsKnown = true;
    s.noted = false;

    if (n > 0) {
        int row = active.y;
        if (cursor != 0)
            row = cursor;
        else if (row < 1 || row > n)
            row = n;
        if (width > 0)
            SetActiveTableCell(panel, kTable, MakePoint(1, row));
        active.y = row;
    }
    SURVEYGRID_UpdateContextMenu(n > 0 ? active.y : 0);
    return 0;
}

void SURVEYGRID_NoteRowsChanged(int first, int last)
{
    if (first < 1)
        return;
    if (last == 0)
        last = kEveryRowAfter;
    s.changedFirst = s.noted && s.changedFirst < first ? s.changedFirst : first;
    s.changedLast = s.noted && s.changedLast > last ? s.changedLast : last;
    s.noted = true;
}

void SURVEYGRID_ForgetRows(void)
{
    // Runs as the test list is released or replaced: the table must not ask
    // for a test of it any more.
    DeleteTableRows(ghMainPanel, kTable, 1, -1);
    s.rowsKnown = false;
    s.cursorRow = 0;
    s.noted = false;
}

void SURVEYGRID_UpdateInfoMessage(SurveyHeader *header)
{
    if (!header)
        return;
    SurveyTestSummary summary = {};
    SURVEYS_GetTestSummary(&summary);
    char title[SURVEY_TEXT_LEN + 1] = "";
    memcpy(title, header->title, strnlen(header->title, SURVEY_TEXT_LEN));
    char text[SURVEY_TEXT_LEN + 64];
    if (header->surveyType == SURVEY_TYPE__WORKPLAN_FIXED || header->surveyType == SURVEY_TYPE__WORKPLAN_OPEN)
        snprintf(text, sizeof text, "Survey: %s    Results: %d of %d", title, summary.tested, summary.total);
    else
        snprintf(text, sizeof text, "Survey: %s    Results: %d", title, summary.tested);
    SetCtrlVal(ghMainPanel, MAINPANEL_SurveyInfoLine, text);
}

void SURVEYGRID_RefreshCurrentSurvey(void)
{
    SURVEYGRID_PopulateTable(SURVEYS_GetTestList());
    SURVEYGRID_UpdateInfoMessage(SURVEY_Get());
}

void SURVEYGRID_FollowColumnSetup(void)
{
    // Before start-up builds the table there is nothing to follow.
    if (s.built && ColumnSetupChanged())
        SURVEYGRID_RefreshCurrentSurvey();
}

void SURVEYGRID_UpdateContextMenu(int row)
{
    // View, Edit, Delete, Clear, Log Here Next: 1 = dimmed.
    static const int kNoTest[MENU_COMMANDS] = {1, 1, 1, 1, 1};
    static const int kPlanPoint[MENU_COMMANDS] = {1, 1, 1, 1, 0};
    static const int kPlanTested[MENU_COMMANDS] = {0, 0, 1, 0, 1};
    static const int kOrdinary[MENU_COMMANDS] = {0, 0, 0, 1, 1};

    FmdTestRecord record;
    const int *dimmed = kNoTest;
    if (SURVEYS_GetCopyTestResults(row, &record) == 0) {
        const int type = SURVEYS_GetSurveyType();
        if (type == SURVEY_TYPE__WORKPLAN_FIXED || type == SURVEY_TYPE__WORKPLAN_OPEN)
            dimmed = record.result == FMD_RESULT__NOT_RUN ? kPlanPoint : kPlanTested;
        else
            dimmed = kOrdinary;
    }
    for (int i = 0; i < MENU_COMMANDS; ++i)
        if (s.menuItems[i] != 0)
            SetCtrlMenuAttribute(ghMainPanel, kTable, s.menuItems[i], ATTR_DIMMED, dimmed[i]);
}

int SURVEYGRID_GetActiveRow(void)
{
    Point cell = {0, 0};
    GetActiveTableCell(ghMainPanel, kTable, &cell);
    return cell.y;
}

// Each row command waits its turn behind an open or save.
static int RowCommand(int (*command)(int position))
{
    if (!SURVEYS_RefuseWhileBusy())
        command(SURVEYGRID_GetActiveRow());
    return 0;
}

int SURVEYGRID_ViewResult(void) { return RowCommand(SURVEYS_ViewTestResults); }
int SURVEYGRID_EditResult(void) { return RowCommand(SURVEYS_EditTestResults); }
int SURVEYGRID_DeleteResult(void) { return RowCommand(SURVEYS_DeleteTestResults); }
int SURVEYGRID_ClearResult(void) { return RowCommand(SURVEYS_ClearTestResults); }
int SURVEYGRID_LogHereNext(void) { return RowCommand(SURVEYS_SetNextTestInsertCursor); }

void SURVEYGRID_cbContextMenu(int panel, int control, int menuItem, void *callbackData)
{
    static int (*const kActions[MENU_COMMANDS])(void) = {SURVEYGRID_ViewResult, SURVEYGRID_EditResult,
                                                         SURVEYGRID_DeleteResult, SURVEYGRID_ClearResult,
                                                         SURVEYGRID_LogHereNext};
    for (int i = 0; i < MENU_COMMANDS; ++i)
        if (menuItem == s.menuItems[i] && menuItem != 0) {
            kActions[i]();
            return;
        }
}

int cbSurveyGridTable(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    switch (event) {
    case EVENT_LEFT_DOUBLE_CLICK:
        SURVEYGRID_ViewResult();
        break;
    case EVENT_KEYPRESS:
        if (eventData1 == VAL_FWD_DELETE_VKEY)
            SURVEYGRID_DeleteResult();
        break;
    case EVENT_TABLE_ROW_COL_SELECTION_CHANGE:
        SURVEYGRID_UpdateContextMenu(SURVEYGRID_GetActiveRow());
        break;
    case EVENT_COLUMN_SIZE_CHANGE:
        ColumnResized(eventData2);
        break;
    default:
        break;
    }
    return 0;
}
