// The survey table and its info line. Owns the ids of the context-menu
// commands; the column set-up lives in gAppSettings. Rows are rebuilt whole
// from the test list, with the table hidden and every cell text written in
// one call, so a large survey is drawn once.
#include "survey/SurveyGrid.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/AppMain.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "MainWindowUI.h"

namespace {

const int kTableColour = 0x404040;
const int kCellText = VAL_WHITE;
const int kCursorColour = VAL_YELLOW;
const double kMmPerInch = 25.399999618530273;  // the single-precision 25.4
const int kNotesShown = 100;
const int kTablePointSize = 8;

struct Default {
    const char *label;
    int width;
};
const Default kDefaults[SURVEY_GRID_COLUMNS] = {
    {"Location", 80}, {"ID", 40},      {"Size", 50},   {"Type", 50},         {"Position", 60},
    {"Surface", 60},  {"Prep", 40},    {"Result", 50}, {"Date Tested", 110}, {"Notes", 170},
};

enum { MENU_VIEW, MENU_EDIT, MENU_DELETE, MENU_CLEAR, MENU_LOG_HERE, MENU_COMMANDS };
const char *const kMenuLabels[MENU_COMMANDS] = {"__View Result", "__Edit Result", "__Delete Result",
                                                "__Clear Result", "__Log Here Next"};

struct SurveyGridState {
    int menuItems[MENU_COMMANDS];  // 0 while not created
    int separators[2];
    // Cell texts of the last refill, kept so a refill of a large survey does
    // not allocate and clear megabytes every time.
    std::vector<char> cellBytes;
    std::vector<const char *> texts;
    // What the rows on show carry from the last refill, so a refill only
    // adds or removes rows at the end and recolours the cells that change.
    bool rowsKnown;            // false: rebuild every row
    int resultColumn;          // the table column coloured then
    std::vector<int> colours;  // per row: the result cell's background, kDefault, or kUnknown
    int cursorRow;             // 0: no row marked
};
SurveyGridState s;

const int kTable = MAINPANEL_SurveyTable;
const int kDefault = -1;  // the column's own colours
const int kUnknown = -2;

// Background and text of the result cell of a row.
void ColourResultCell(int panel, int column, int row, int background, int text)
{
    SetTableCellAttribute(panel, kTable, MakePoint(column, row), ATTR_TEXT_BGCOLOR,
                          background == kDefault ? kTableColour : background);
    SetTableCellAttribute(panel, kTable, MakePoint(column, row), ATTR_TEXT_COLOR,
                          background == kDefault ? kCellText : text);
}

// Gives the last refill's cursor row its ordinary look back.
void ClearCursorMark(int panel, int width, int rows)
{
    const int row = s.cursorRow;
    s.cursorRow = 0;
    if (row < 1 || row > rows)
        return;
    for (int column = 1; column <= 2 && column <= width; ++column) {
        SetTableCellAttribute(panel, kTable, MakePoint(column, row), ATTR_TEXT_BGCOLOR, kTableColour);
        SetTableCellAttribute(panel, kTable, MakePoint(column, row), ATTR_TEXT_COLOR, kCellText);
        if (column == s.resultColumn)
            s.colours[(size_t)row - 1] = kUnknown;
    }
    char label[16];
    snprintf(label, sizeof label, "%d", row);
    SetTableRowAttribute(panel, kTable, row, ATTR_LABEL_TEXT, label);
}

// Result colours: background and text, or -1 for the column's own.
void ResultColours(int result, int *background, int *text)
{
    *background = *text = -1;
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

// Settings entries hidden by a drag to zero width, renumbered, table rebuilt.
void ColumnResized(int tableColumn)
{
    int width = 0;
    if (GetTableColumnAttribute(ghMainPanel, kTable, tableColumn, ATTR_COLUMN_WIDTH, &width) < 0)
        return;
    SurveyGridColumn *columns = gAppSettings.surveyGridColumns;
    int visible = 0;
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k) {
        if (!columns[k].visible || ++visible != tableColumn)
            continue;
        columns[k].width = width;
        if (width == 0) {
            columns[k].visible = 0;
            NumberVisibleColumns(columns);
            SURVEYGRID_CreateSurveyTreeView();
            SURVEYGRID_RefreshCurrentSurvey();
        }
        break;
    }
    APPSETTINGS_SaveApplicationSettings();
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

    // Rows first: columns inserted next to old rows would be filled for nothing.
    DeleteTableRows(panel, kTable, 1, -1);
    DeleteTableColumns(panel, kTable, 1, -1);
    s.rowsKnown = false;
    const SurveyGridColumn *columns = gAppSettings.surveyGridColumns;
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
        SetTableColumnAttribute(panel, kTable, column, ATTR_COLUMN_WIDTH, columns[k].width > 0 ? columns[k].width : 0);
        SetTableColumnAttribute(panel, kTable, column, ATTR_LABEL_TEXT, label);
    }
}

int SURVEYGRID_FormatRow(const FmdTestRecord *record, const SurveyGridColumn *columns, SurveyGridCell *cells)
{
    int n = 0;
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k)
        if (columns[k].visible)
            FormatCell(k, *record, cells[n++]);
    return n;
}

int SURVEYGRID_PopulateTable(ListType testList)
{
    const int panel = ghMainPanel;
    SurveyGridColumn columns[SURVEY_GRID_COLUMNS];
    memcpy(columns, gAppSettings.surveyGridColumns, sizeof columns);
    const int width = CountVisible(columns);
    const int resultColumn = TableColumnOf(columns, SURVEY_COLUMN__RESULT);

    SetCtrlAttribute(panel, kTable, ATTR_VISIBLE, 0);
    Point active = {0, 0};
    GetActiveTableCell(panel, kTable, &active);

    const int n = testList ? (int)ListNumItems(testList) : 0;
    int shown = 0;
    GetNumTableRows(panel, kTable, &shown);
    if (!s.rowsKnown || s.resultColumn != resultColumn || (int)s.colours.size() != shown) {
        DeleteTableRows(panel, kTable, 1, -1);
        shown = 0;
        s.colours.clear();
        s.cursorRow = 0;
    }
    s.rowsKnown = true;
    s.resultColumn = resultColumn;
    ClearCursorMark(panel, width, shown < n ? shown : n);
    if (shown > n)
        DeleteTableRows(panel, kTable, n + 1, shown - n);
    else if (shown < n)
        InsertTableRows(panel, kTable, -1, n - shown, VAL_CELL_STRING);
    s.colours.resize((size_t)n, kDefault);

    if (n > 0) {
        const size_t count = width > 0 ? (size_t)n * width : 1;
        if (s.texts.size() < count) {
            s.cellBytes.resize(count * sizeof(SurveyGridCell));
            s.texts.resize(count);
        }
        SurveyGridCell *cells = reinterpret_cast<SurveyGridCell *>(s.cellBytes.data());
        const char **texts = s.texts.data();
        for (int r = 1; r <= n; ++r) {
            const FmdTestRecord *record = (const FmdTestRecord *)ListGetPtrToItem(testList, r);
            if (!record)
                continue;
            SurveyGridCell *row = &cells[(size_t)(r - 1) * width];
            SURVEYGRID_FormatRow(record, columns, row);
            int background = kDefault, text = kDefault;
            ResultColours(record->result, &background, &text);
            int &colour = s.colours[(size_t)r - 1];
            if (resultColumn > 0 && colour != background) {
                ColourResultCell(panel, resultColumn, r, background, text);
                colour = background;
            }
        }
        for (size_t i = 0; i < count; ++i)
            texts[i] = cells[i];
        if (width > 0)
            SetTableCellRangeVals(panel, kTable, MakeRect(1, 1, n, width), texts, VAL_ROW_MAJOR);

        const int *cursorPtr = SURVEYS_InsertCursor_Get();
        const int cursor = cursorPtr ? *cursorPtr : 0;
        int row = active.y;
        if (cursor >= 1 && cursor <= n) {
            for (int column = 1; column <= 2 && column <= width; ++column) {
                SetTableCellAttribute(panel, kTable, MakePoint(column, cursor), ATTR_TEXT_BGCOLOR, kCursorColour);
                SetTableCellAttribute(panel, kTable, MakePoint(column, cursor), ATTR_TEXT_COLOR, VAL_BLACK);
            }
            char label[16];
            snprintf(label, sizeof label, "%d*", cursor);
            SetTableRowAttribute(panel, kTable, cursor, ATTR_LABEL_TEXT, label);
            s.cursorRow = cursor;
            if (resultColumn >= 1 && resultColumn <= 2)
                s.colours[(size_t)cursor - 1] = kUnknown;
            row = cursor;
        } else if (row < 1 || row > n) {
            row = n;
        }
        if (width > 0)
            SetActiveTableCell(panel, kTable, MakePoint(1, row));
        active.y = row;
    }
    SetCtrlAttribute(panel, kTable, ATTR_VISIBLE, 1);
    SURVEYGRID_UpdateContextMenu(n > 0 ? active.y : 0);
    return 0;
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
