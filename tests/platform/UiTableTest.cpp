// Table controls and their context menus: structure, cell values and looks,
// the active cell, and which events the operator's actions raise (and that
// the program's own changes raise none).
#include "platform/UiModel.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tests/support/OperatorKeys.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// These are the control ids that SetUp writes into the panel text ("control 2 Table", "control 3
// Ok command_button"), so changing either means changing that text too.
constexpr int kTable = 2;
constexpr int kButton = 3;

// Holds one call of cbTestTable as the event code and its two data words. operator== compares all
// three, so vectors of events can be checked with EXPECT_EQ and std::is_permutation.
struct TableEvent {
    int event, data1, data2;
    bool operator==(const TableEvent &o) const { return event == o.event && data1 == o.data1 && data2 == o.data2; }
};
// Shared by every test and cleared in SetUp after the panel is shown, so events from loading and
// first display are never counted.
std::vector<TableEvent> gEvents;

// Found by the name "cbTestTable", which the panel file's callback line uses. Each event is
// appended in arrival order and 0 is returned. Panel and control go unrecorded because only the
// one table names this callback.
int cbTestTable(int, int, int event, void *, int eventData1, int eventData2)
{
    gEvents.push_back({event, eventData1, eventData2});
    return 0;
}

// Holds one context-menu choice as passed to cbTestCtrlMenu. data lets a test check that the
// pointer given when the item was made comes back unchanged.
struct MenuChoice {
    int panel, control, item;
    void *data;
};
// Cleared in SetUp. cbRebuild appends to it as well, so a test can see that its callback ran.
std::vector<MenuChoice> gChoices;

void cbTestCtrlMenu(int panel, int control, int item, void *data) { gChoices.push_back({panel, control, item, data}); }

// Each test gets a freshly loaded and shown panel with one two-column table and one button, and
// both event logs start empty; TearDown discards the panel again.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runtime has to be initialised before registering callbacks or loading panels; a
        // failed ASSERT here ends the test before its body runs.
        ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
        // Registered before LoadPanel reads the file that names this callback.
        PLATFORM_RegisterCtrlCallback("cbTestTable", cbTestTable);
        // In the panel text, column 1 gets a label but no width, column 2 gets a width of 70 but
        // no label, and the table has no rows. Later tests depend on each of these.
        const std::string path = dir.File("table.uir");
        // The std::ofstream is a temporary, so it is flushed and closed at the end of this
        // statement, before LoadPanel reads the file.
        std::ofstream(path) << "panel 1 TABLEPANEL\n"
                               "  rect 0 0 640 480\n"
                               "control 2 Table table\n"
                               "  rect 10 10 600 400\n"
                               "  callback cbTestTable\n"
                               "  columns 2\n"
                               "  column_label 1 \"Location\"\n"
                               "  column_width 2 70\n"
                               "control 3 Ok command_button\n"
                               "  rect 10 420 80 24\n";
        // Loads panel 1 from the file as a top-level panel (parent 0). A result of 0 or less means
        // the load failed.
        panel = LoadPanel(0, path.c_str(), 1);
        ASSERT_GT(panel, 0);
        // The panel is shown and events are processed once so that display-time events are
        // delivered before the logs are cleared below.
        DisplayPanel(panel);
        ProcessSystemEvents();
        gEvents.clear();
        gChoices.clear();
    }
    void TearDown() override
    {
        // panel stays at 0 or below if loading failed, in which case there is nothing to discard.
        if (panel > 0)
            DiscardPanel(panel);
        // Events queued by discarding the panel are handled here rather than leaking into the next
        // test.
        ProcessSystemEvents();
    }

    // The arguments are row first, but MakePoint takes the column first, so Cell(3, 2) reads
    // MakePoint(2, 3). The "?" preset makes a call that fails without writing show up in the
    // returned text as well as in the EXPECT.
    std::string Cell(int row, int column)
    {
        char text[64] = "?";
        EXPECT_EQ(0, GetTableCellVal(panel, kTable, MakePoint(column, row), text));
        return text;
    }
    int Rows()
    {
        // The -1 preset tells a failed read apart from a real count of 0.
        int n = -1;
        EXPECT_EQ(0, GetNumTableRows(panel, kTable, &n));
        return n;
    }
    int Columns()
    {
        int n = -1;
        EXPECT_EQ(0, GetNumTableColumns(panel, kTable, &n));
        return n;
    }
    // Fills every cell with "r<row>c<column>".
    void Label()
    {
        // Both bounds are re-read on each pass, which is harmless because the loop writes values
        // and does not change the table's size. With 3 rows and 2 columns it writes r1c1, r1c2,
        // r2c1, r2c2, r3c1 and r3c2.
        for (int r = 1; r <= Rows(); ++r)
            for (int c = 1; c <= Columns(); ++c)
                SetTableCellVal(panel, kTable, MakePoint(c, r), ("r" + std::to_string(r) + "c" + std::to_string(c)).c_str());
    }

    // Holds table.uir, and table.png in the long-table test.
    TempDir dir;
    int panel = 0;
};

TEST_F(TableTest, ColumnsFromThePanelFile)
{
    // The table starts with the two columns from the file and no rows.
    EXPECT_EQ(2, Columns());
    EXPECT_EQ(0, Rows());
    char label[32] = "";
    ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, 1, ATTR_LABEL_TEXT, label));
    EXPECT_STREQ("Location", label);
    int value = 0;
    // Giving a column a label in the file also switches on its use of label text.
    ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, 1, ATTR_USE_LABEL_TEXT, &value));
    EXPECT_EQ(1, value);
    ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, 2, ATTR_COLUMN_WIDTH, &value));
    EXPECT_EQ(70, value);
}

TEST_F(TableTest, RowsAndColumnsAreInsertedAndDeletedWhereAsked)
{
    // A position of -1 appends, here 3 rows to the empty table.
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 3, VAL_CELL_STRING));
    Label();  // r1c1 r1c2 / r2c1 r2c2 / r3c1 r3c2
    // Inserting at row 2 pushes the old rows 2 and 3 down, giving r1, new, r2, r3.
    ASSERT_EQ(0, InsertTableRows(panel, kTable, 2, 1, VAL_CELL_STRING));
    // Inserting at column 1 shifts the old columns to 2 and 3, so old column 1 values are now read
    // at column 2.
    ASSERT_EQ(0, InsertTableColumns(panel, kTable, 1, 1, VAL_CELL_STRING));
    EXPECT_EQ(4, Rows());
    EXPECT_EQ(3, Columns());
    EXPECT_EQ("r1c1", Cell(1, 2));
    EXPECT_EQ("", Cell(2, 2));  // the new row
    EXPECT_EQ("r2c1", Cell(3, 2));
    EXPECT_EQ("", Cell(3, 1));  // the new column
    char label[32] = "";
    // The "Location" column from the file is now column 2.
    ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, 2, ATTR_LABEL_TEXT, label));
    EXPECT_STREQ("Location", label);  // column settings move with the column

    // Deletes 2 rows starting at row 1 (r1 and the new empty row), so the old row 2 moves to row
    // 1.
    ASSERT_EQ(0, DeleteTableRows(panel, kTable, 1, 2));
    EXPECT_EQ("r2c1", Cell(1, 2));
    // A count of -1 deletes from column 2 to the end, leaving only the inserted column.
    ASSERT_EQ(0, DeleteTableColumns(panel, kTable, 2, -1));
    EXPECT_EQ(1, Columns());
    ASSERT_EQ(0, DeleteTableRows(panel, kTable, 1, -1));
    EXPECT_EQ(0, Rows());
    // Clearing an empty table is no error.
    EXPECT_EQ(0, DeleteTableRows(panel, kTable, 1, -1));

    // All calls run while the array is initialised, before any check, against a table with 1
    // column and 0 rows. For example, inserting at row 3 of an empty table is past its end. Each
    // call is expected to fail without changing the table's shape, which the last two checks
    // confirm.
    struct Case {
        const char *what;
        int result, expected;
    } cases[] = {
        {"delete past the end", DeleteTableColumns(panel, kTable, 1, 2), UIE_IndexOutOfRange},
        {"delete row 0", DeleteTableRows(panel, kTable, 0, 1), UIE_IndexOutOfRange},
        {"delete no rows", DeleteTableRows(panel, kTable, 1, 0), UIE_InvalidValue},
        {"insert beyond the end", InsertTableRows(panel, kTable, 3, 1, VAL_CELL_STRING), UIE_IndexOutOfRange},
        {"insert no columns", InsertTableColumns(panel, kTable, -1, 0, VAL_CELL_STRING), UIE_InvalidValue},
        {"unknown cell type", InsertTableRows(panel, kTable, -1, 1, 77), UIE_InvalidValue},
        {"not a table", InsertTableRows(panel, kButton, -1, 1, VAL_CELL_STRING), UIE_InvalidControl},
        {"unknown panel", InsertTableRows(panel + 1000, kTable, -1, 1, VAL_CELL_STRING), UIE_InvalidPanel},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, c.result) << c.what;
    EXPECT_EQ(1, Columns());
    EXPECT_EQ(0, Rows());
}

TEST_F(TableTest, RangeValuesFillRowMajorOrColumnMajorOrNothing)
{
    // The table becomes 3 columns by 3 rows.
    ASSERT_EQ(0, InsertTableColumns(panel, kTable, -1, 1, VAL_CELL_STRING));
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 3, VAL_CELL_STRING));
    const char *values[] = {"a", "b", "c", "d"};
    // Row-major fills along a row first: a and b go to row 2, columns 2 and 3, and c and d go to
    // row 3.
    ASSERT_EQ(0, SetTableCellRangeVals(panel, kTable, MakeRect(2, 2, 2, 2), values, VAL_ROW_MAJOR));
    EXPECT_EQ("a", Cell(2, 2));
    EXPECT_EQ("b", Cell(2, 3));
    EXPECT_EQ("c", Cell(3, 2));
    EXPECT_EQ("d", Cell(3, 3));
    // Column-major fills down a column first: a and b go to column 2, rows 2 and 3, so row 2,
    // column 3 gets c.
    ASSERT_EQ(0, SetTableCellRangeVals(panel, kTable, MakeRect(2, 2, 2, 2), values, VAL_COLUMN_MAJOR));
    EXPECT_EQ("a", Cell(2, 2));
    EXPECT_EQ("c", Cell(2, 3));
    EXPECT_EQ("b", Cell(3, 2));

    // A range reaching outside the table writes nothing at all.
    const char *wide[] = {"x", "x", "x", "x"};
    // Each range has one side reaching past the three rows or columns.
    EXPECT_EQ(UIE_IndexOutOfRange, SetTableCellRangeVals(panel, kTable, MakeRect(3, 1, 1, 4), wide, VAL_ROW_MAJOR));
    EXPECT_EQ(UIE_IndexOutOfRange, SetTableCellRangeVals(panel, kTable, MakeRect(3, 2, 2, 1), wide, VAL_ROW_MAJOR));
    // These two cells lie inside the refused ranges, yet they keep their earlier values: "b" from
    // the column-major fill and an empty first column.
    EXPECT_EQ("b", Cell(3, 2));
    EXPECT_EQ("", Cell(3, 1));

    // Texts come back as set, carriage return included, cut to the buffer.
    ASSERT_EQ(0, SetTableCellVal(panel, kTable, MakePoint(1, 1), "14:05:09 03/04/19\r"));
    EXPECT_EQ("14:05:09 03/04/19\r", Cell(1, 1));
    // A buffer of five chars takes the first four characters plus the terminator.
    char small[5];
    ASSERT_EQ(0, GetTableCellVal(panel, kTable, MakePoint(1, 1), small));
    EXPECT_STREQ("14:0", small);
    // Column 4 does not exist in this 3-column table.
    EXPECT_EQ(UIE_IndexOutOfRange, SetTableCellVal(panel, kTable, MakePoint(4, 1), "x"));
}

TEST_F(TableTest, NewRowsTakeTheirColumnsLookAndCellsCanDiffer)
{
    // Column -1 means every column. These settings are made before any rows exist, so the rows
    // inserted below take them.
    ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, -1, ATTR_TEXT_BGCOLOR, 0x404040));
    ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, -1, ATTR_TEXT_COLOR, VAL_WHITE));
    ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, 2, ATTR_CELL_MODE, VAL_INDICATOR));
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 2, VAL_CELL_STRING));
    // Only this one cell (column 1, row 2) overrides the column's background.
    ASSERT_EQ(0, SetTableCellAttribute(panel, kTable, MakePoint(1, 2), ATTR_TEXT_BGCOLOR, VAL_YELLOW));

    // Row 2, column 2 keeps its column's background next to the overridden cell. Column 1 had no
    // mode set, so its cells read VAL_HOT.
    struct Case {
        int row, column, attribute, expected;
    } cases[] = {
        {1, 1, ATTR_TEXT_BGCOLOR, 0x404040}, {1, 2, ATTR_TEXT_COLOR, VAL_WHITE},
        {2, 1, ATTR_TEXT_BGCOLOR, VAL_YELLOW}, {2, 2, ATTR_TEXT_BGCOLOR, 0x404040},
        {2, 2, ATTR_CELL_MODE, VAL_INDICATOR}, {2, 1, ATTR_CELL_MODE, VAL_HOT},
    };
    for (const Case &c : cases) {
        int value = -1;
        ASSERT_EQ(0, GetTableCellAttribute(panel, kTable, MakePoint(c.column, c.row), c.attribute, &value));
        EXPECT_EQ(c.expected, value) << "row " << c.row << " column " << c.column << " attribute " << c.attribute;
    }
    // Column 3 does not exist in this 2-column table.
    EXPECT_EQ(UIE_IndexOutOfRange, SetTableCellAttribute(panel, kTable, MakePoint(3, 1), ATTR_TEXT_COLOR, 0));
    // Column width belongs to a column, so it is refused as a per-cell attribute.
    EXPECT_EQ(UIE_InvalidAttribute, SetTableCellAttribute(panel, kTable, MakePoint(1, 1), ATTR_COLUMN_WIDTH, 5));
    // Display options passed by number are accepted and change nothing.
    EXPECT_EQ(0, SetTableColumnAttribute(panel, kTable, -1, 1582, 0));
}

TEST_F(TableTest, ActiveCellIsSetAndReadWithoutEvents)
{
    Point cell{-1, -1};
    ASSERT_EQ(0, GetActiveTableCell(panel, kTable, &cell));
    // With no rows, the active cell reads as row 0.
    EXPECT_EQ(0, cell.y);  // no rows: no active cell
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 5, VAL_CELL_STRING));
    // MakePoint takes the column first, so this sets column 2, row 4.
    ASSERT_EQ(0, SetActiveTableCell(panel, kTable, MakePoint(2, 4)));
    ASSERT_EQ(0, GetActiveTableCell(panel, kTable, &cell));
    EXPECT_EQ(2, cell.x);
    EXPECT_EQ(4, cell.y);
    // Row 6 is past the 5 rows.
    EXPECT_EQ(UIE_IndexOutOfRange, SetActiveTableCell(panel, kTable, MakePoint(1, 6)));

    // None of the program's changes reach the callback.
    SetTableCellVal(panel, kTable, MakePoint(1, 1), "x");
    // Return values here are ignored; only the absence of events is checked. These calls include
    // hiding and showing a column, deleting rows 4 and 5 (the active cell's row), and relabelling
    // a row.
    SetTableColumnAttribute(panel, kTable, 1, ATTR_COLUMN_WIDTH, 33);
    SetTableColumnAttribute(panel, kTable, 2, ATTR_COLUMN_VISIBLE, 0);
    SetTableColumnAttribute(panel, kTable, 2, ATTR_COLUMN_VISIBLE, 1);
    DeleteTableRows(panel, kTable, 4, 2);
    InsertTableColumns(panel, kTable, 1, 1, VAL_CELL_STRING);
    SetTableRowAttribute(panel, kTable, 1, ATTR_LABEL_TEXT, "1*");
    // Several passes let any queued events reach the callback before the check.
    for (int i = 0; i < 3; ++i)
        ProcessSystemEvents();
    // gtest evaluates the streamed message only when the check fails, that is, when gEvents is not
    // empty, so gEvents[0] exists whenever it is read.
    EXPECT_TRUE(gEvents.empty()) << gEvents.size() << " events, first " << gEvents[0].event;
}

TEST_F(TableTest, OperatorClicksAndKeysReachTheCallbackWithRowAndColumn)
{
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 3, VAL_CELL_STRING));
    // Clicks row 3, column 2. The events carry the row in data1 and the column in data2.
    ASSERT_EQ(0, PLATFORM_OperatorTableClick(panel, kTable, 3, 2, 0));
    ASSERT_EQ(3u, gEvents.size());
    EXPECT_EQ((TableEvent{EVENT_LEFT_CLICK, 3, 2}), gEvents[0]);
    const std::vector<TableEvent> moved = {{EVENT_ACTIVE_CELL_CHANGE, 3, 2},
                                           {EVENT_TABLE_ROW_COL_SELECTION_CHANGE, 3, 2}};
    // The click comes first; the active-cell and selection changes may arrive in either order.
    EXPECT_TRUE(std::is_permutation(moved.begin(), moved.end(), gEvents.begin() + 1));
    Point cell{};
    ASSERT_EQ(0, GetActiveTableCell(panel, kTable, &cell));
    EXPECT_EQ(3, cell.y);

    gEvents.clear();
    // With 1 as the last argument the click gives both a click and a double click, and no
    // active-cell change because the cell does not move.
    ASSERT_EQ(0, PLATFORM_OperatorTableClick(panel, kTable, 3, 2, 1));  // the same cell again
    const std::vector<TableEvent> doubleClick = {{EVENT_LEFT_CLICK, 3, 2}, {EVENT_LEFT_DOUBLE_CLICK, 3, 2}};
    EXPECT_EQ(doubleClick, gEvents);

    gEvents.clear();
    // A key sent to the table gives exactly one keypress, with the key code in data1.
    ASSERT_EQ(0, PLATFORM_OperatorTableKey(panel, kTable, VAL_FWD_DELETE_VKEY));
    ASSERT_EQ(1u, gEvents.size());
    EXPECT_EQ(EVENT_KEYPRESS, gEvents[0].event);
    EXPECT_EQ(VAL_FWD_DELETE_VKEY, gEvents[0].data1);
    EXPECT_EQ(3, Rows());  // Delete itself removes nothing
}

TEST_F(TableTest, ColumnSizeChangeComesOnlyFromTheOperator)
{
    // A width set by the program raises no event.
    ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, 2, ATTR_COLUMN_WIDTH, 90));
    ProcessSystemEvents();
    EXPECT_TRUE(gEvents.empty());

    // A width set by the operator raises one event, with the column number in data2, and the new
    // width is stored.
    ASSERT_EQ(0, PLATFORM_OperatorResizeTableColumn(panel, kTable, 2, 140));
    ASSERT_EQ(1u, gEvents.size());
    EXPECT_EQ(EVENT_COLUMN_SIZE_CHANGE, gEvents[0].event);
    EXPECT_EQ(2, gEvents[0].data2);
    int width = 0;
    ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, 2, ATTR_COLUMN_WIDTH, &width));
    EXPECT_EQ(140, width);

    // The operator may close a column up entirely.
    gEvents.clear();
    // A width of 0 is accepted and raises the same event for column 1.
    ASSERT_EQ(0, PLATFORM_OperatorResizeTableColumn(panel, kTable, 1, 0));
    ASSERT_EQ(1u, gEvents.size());
    EXPECT_EQ(1, gEvents[0].data2);
    ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, 1, ATTR_COLUMN_WIDTH, &width));
    EXPECT_EQ(0, width);
}

TEST_F(TableTest, HiddenColumnsKeepTheirWidth)
{
    ASSERT_EQ(0, InsertTableColumns(panel, kTable, -1, 1, VAL_CELL_STRING));
    for (int column : {1, 2, 3}) {  // from the file without and with a width, and added
        int before = 0, width = -1, visible = -1;
        ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, column, ATTR_COLUMN_WIDTH, &before));
        // Each column must start with a positive width; otherwise the checks that the width is
        // kept would prove nothing.
        ASSERT_GT(before, 0);
        // The order is hide, check visibility, check width, show again, check width. Hiding must
        // neither zero nor lose the width.
        ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, column, ATTR_COLUMN_VISIBLE, 0));
        ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, column, ATTR_COLUMN_VISIBLE, &visible));
        EXPECT_EQ(0, visible);
        ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, column, ATTR_COLUMN_WIDTH, &width));
        EXPECT_EQ(before, width) << "column " << column;
        ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, column, ATTR_COLUMN_VISIBLE, 1));
        ASSERT_EQ(0, GetTableColumnAttribute(panel, kTable, column, ATTR_COLUMN_WIDTH, &width));
        EXPECT_EQ(before, width) << "column " << column;
    }
}

// The width to show texts is the narrowest that shows them whole: a pixel
// less cuts the widest short. It holds in the font the table has now.
TEST_F(TableTest, WidthToShowIsTheNarrowestThatShowsTextsWhole)
{
    // Column 1 gets a short text in row 1 and a longer one, ending in a carriage return, in row 2.
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 2, VAL_CELL_STRING));
    ASSERT_EQ(0, SetTableCellVal(panel, kTable, MakePoint(1, 1), "Flooded!"));
    ASSERT_EQ(0, SetTableCellVal(panel, kTable, MakePoint(1, 2), "23:59:59 31/12/99\r"));
    // These match the cell texts so that the measured width fits exactly what the cells hold. The
    // count passed below is 2.
    const char *texts[] = {"Flooded!", "23:59:59 31/12/99\r"};
    // The check runs at two point sizes because the width depends on the font in use at the time.
    for (int pointSize : {8, 14}) {
        ASSERT_EQ(0, SetCtrlAttribute(panel, kTable, ATTR_TEXT_POINT_SIZE, pointSize));
        int width = 0;
        ASSERT_EQ(0, PLATFORM_GetTableColumnWidthToShow(panel, kTable, 1, texts, 2, &width));
        ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, 1, ATTR_COLUMN_WIDTH, width));
        // Row 0 is the column heading. PLATFORM_TableTextCut gives 0 when the text shows whole and
        // 1 when it is cut.
        for (int row : {0, 1, 2})
            EXPECT_EQ(0, PLATFORM_TableTextCut(panel, kTable, row, 1)) << pointSize << " row " << row;
        // One pixel narrower than the measured width cuts row 2, the longest text.
        ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, 1, ATTR_COLUMN_WIDTH, width - 1));
        EXPECT_EQ(1, PLATFORM_TableTextCut(panel, kTable, 2, 1)) << pointSize;

        // The heading alone.
        ASSERT_EQ(0, PLATFORM_GetTableColumnWidthToShow(panel, kTable, 1, nullptr, 0, &width));
        ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, 1, ATTR_COLUMN_WIDTH, width));
        EXPECT_EQ(0, PLATFORM_TableTextCut(panel, kTable, 0, 1)) << pointSize;
        EXPECT_EQ(1, PLATFORM_TableTextCut(panel, kTable, 2, 1)) << pointSize;
    }
    int width = 0;
    // Column 3 does not exist in this 2-column table.
    EXPECT_EQ(UIE_IndexOutOfRange, PLATFORM_GetTableColumnWidthToShow(panel, kTable, 3, texts, 2, &width));
    // A null text list is refused when the count is 2, though it was accepted with 0 above.
    EXPECT_EQ(UIE_InvalidValue, PLATFORM_GetTableColumnWidthToShow(panel, kTable, 1, nullptr, 2, &width));
}

TEST_F(TableTest, ContextMenuEntriesRunTheirCallbacksUnlessDimmed)
{
    int data = 0;
    // -1 appends the item. Only view carries a data pointer, so the callback can be checked to
    // return it.
    const int view = NewCtrlMenuItem(panel, kTable, "__View Result", -1, cbTestCtrlMenu, &data);
    const int edit = NewCtrlMenuItem(panel, kTable, "__Edit Result", -1, cbTestCtrlMenu, nullptr);
    ASSERT_GT(view, 0);
    ASSERT_GT(edit, 0);
    EXPECT_NE(view, edit);
    // The separator gets its own id, distinct from both items.
    const int separator = NewCtrlMenuSeparator(panel, kTable, edit);
    ASSERT_GT(separator, 0);
    EXPECT_NE(separator, view);
    // 999 is not an item of this menu, so it is refused as a position.
    EXPECT_EQ(UIE_InvalidMenu, NewCtrlMenuItem(panel, kTable, "x", 999, cbTestCtrlMenu, nullptr));

    // Choosing an item calls its callback with the panel, control, item id and the data pointer
    // given at creation.
    ASSERT_EQ(0, PLATFORM_OperatorCtrlMenuItem(panel, kTable, view));
    ASSERT_EQ(1u, gChoices.size());
    EXPECT_EQ(panel, gChoices[0].panel);
    EXPECT_EQ(kTable, gChoices[0].control);
    EXPECT_EQ(view, gChoices[0].item);
    EXPECT_EQ(&data, gChoices[0].data);

    gChoices.clear();
    // A dimmed item cannot be chosen, and neither can a separator.
    ASSERT_EQ(0, SetCtrlMenuAttribute(panel, kTable, edit, ATTR_DIMMED, 1));
    int value = 0;
    ASSERT_EQ(0, GetCtrlMenuAttribute(panel, kTable, edit, ATTR_DIMMED, &value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorCtrlMenuItem(panel, kTable, edit));
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorCtrlMenuItem(panel, kTable, separator));
    ASSERT_EQ(0, SetCtrlMenuAttribute(panel, kTable, edit, ATTR_DIMMED, 0));
    // An item that is undimmed but hidden still cannot be chosen.
    ASSERT_EQ(0, SetCtrlMenuAttribute(panel, kTable, edit, ATTR_VISIBLE, 0));
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorCtrlMenuItem(panel, kTable, edit));
    // None of the refused choices reached a callback.
    EXPECT_TRUE(gChoices.empty());

    // Once discarded, the id is refused for choosing, for discarding again and for attributes.
    ASSERT_EQ(0, DiscardCtrlMenuItem(panel, kTable, view));
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorCtrlMenuItem(panel, kTable, view));
    EXPECT_EQ(UIE_InvalidMenu, DiscardCtrlMenuItem(panel, kTable, view));
    EXPECT_EQ(UIE_InvalidMenu, SetCtrlMenuAttribute(panel, kTable, view, ATTR_DIMMED, 1));

    // Built-in entries can be hidden, not discarded.
    for (int builtIn : {VAL_GOTO, VAL_SEARCH, VAL_SORT}) {
        // Hiding a built-in entry shows as ATTR_VISIBLE 0, and a hidden built-in cannot be chosen.
        ASSERT_EQ(0, HideBuiltInCtrlMenuItem(panel, kTable, builtIn));
        ASSERT_EQ(0, GetCtrlMenuAttribute(panel, kTable, builtIn, ATTR_VISIBLE, &value));
        EXPECT_EQ(0, value);
        EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorCtrlMenuItem(panel, kTable, builtIn));
    }
    // Hiding is refused for a program's item, and discarding is refused for a built-in.
    EXPECT_EQ(UIE_InvalidMenu, HideBuiltInCtrlMenuItem(panel, kTable, edit));
    EXPECT_EQ(UIE_InvalidMenu, DiscardCtrlMenuItem(panel, kTable, VAL_SORT));
}

// Cells answered by the program: "r<row>c<column>", row 2's first cell
// yellow on blue, row 3 labelled; every row and column asked for is counted.
int gCellData = 0;
// Counts requests for column 0 (row labels) as well as cells.
std::set<int> gRowsAsked;      // labels included
std::set<int> gCellRowsAsked;  // rows whose cells were asked for
// Counts every call of cbTestCells, so a test can tell that drawing happened at all.
int gAsked = 0;

// Column 0 asks for a row label. Only row 3 gets one ("3*"); other rows return without writing,
// and labels never get a "!". Cells get "r<row>c<column>", with "!" added while gCellData is
// nonzero. Row 2, column 1 also sets its own colours. snprintf is bounded by sizeof cell->text, so
// long texts are cut.
void cbTestCells(int panel, int control, int row, int column, TableCellContents *cell, void *data)
{
    EXPECT_EQ(kTable, control);
    EXPECT_EQ(&gCellData, data);
    ++gAsked;
    gRowsAsked.insert(row);
    if (column > 0)
        gCellRowsAsked.insert(row);
    if (column == 0) {
        if (row == 3)
            snprintf(cell->text, sizeof cell->text, "%d*", row);
        return;
    }
    snprintf(cell->text, sizeof cell->text, "r%dc%d%s", row, column, gCellData ? "!" : "");
    if (row == 2 && column == 1) {
        cell->background = VAL_BLUE;
        cell->textColour = VAL_YELLOW;
    }
}

TEST_F(TableTest, CellsAnsweredByTheProgramAreNeverStored)
{
    // This column background is set before the callback, and it still shows wherever the callback
    // sets no colour.
    ASSERT_EQ(0, SetTableColumnAttribute(panel, kTable, -1, ATTR_TEXT_BGCOLOR, 0x404040));
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 2, VAL_CELL_STRING));
    // The value written here is later replaced by the callback's answer and is not kept once the
    // callback is removed.
    ASSERT_EQ(0, SetTableCellVal(panel, kTable, MakePoint(1, 1), "written"));
    ASSERT_EQ(0, PLATFORM_SetTableCellCallback(panel, kTable, cbTestCells, &gCellData));
    EXPECT_EQ(2, Rows());  // the rows stay; what they show now comes from the callback
    // Rows added after the callback is installed are answered by it too.
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 2, VAL_CELL_STRING));
    EXPECT_EQ("r1c1", Cell(1, 1));
    EXPECT_EQ("r4c2", Cell(4, 2));
    gCellData = 1;  // asked again each time, never kept
    EXPECT_EQ("r4c2!", Cell(4, 2));
    gCellData = 0;

    // Row 2, column 2, which the callback leaves uncoloured, shows the column background and black
    // text. Row 2, column 1 shows the callback's colours.
    struct Case {
        int row, column, attribute, expected;
    } looks[] = {
        {2, 1, ATTR_TEXT_BGCOLOR, VAL_BLUE},  {2, 1, ATTR_TEXT_COLOR, VAL_YELLOW},
        {2, 2, ATTR_TEXT_BGCOLOR, 0x404040},  {2, 2, ATTR_TEXT_COLOR, VAL_BLACK},
        {1, 1, ATTR_CELL_MODE, VAL_HOT},
    };
    for (const Case &c : looks) {
        int value = -1;
        ASSERT_EQ(0, GetTableCellAttribute(panel, kTable, MakePoint(c.column, c.row), c.attribute, &value));
        EXPECT_EQ(c.expected, value) << "row " << c.row << " column " << c.column << " attribute " << c.attribute;
    }

    // The table takes no cell of its own any more.
    const char *values[] = {"a", "b"};
    // All five calls run during array initialisation; each is refused with UIE_TypeMismatch, and
    // cell 1,1 still reads the callback's answer.
    struct Refused {
        const char *what;
        int result;
    } refused[] = {
        {"cell value", SetTableCellVal(panel, kTable, MakePoint(1, 1), "x")},
        {"range", SetTableCellRangeVals(panel, kTable, MakeRect(1, 1, 1, 2), values, VAL_ROW_MAJOR)},
        {"cell colour", SetTableCellAttribute(panel, kTable, MakePoint(1, 1), ATTR_TEXT_BGCOLOR, VAL_RED)},
        {"row colour", SetTableRowAttribute(panel, kTable, 1, ATTR_TEXT_COLOR, VAL_RED)},
        {"row label", SetTableRowAttribute(panel, kTable, 1, ATTR_LABEL_TEXT, "1*")},
    };
    for (const Refused &r : refused)
        EXPECT_EQ(UIE_TypeMismatch, r.result) << r.what;
    EXPECT_EQ("r1c1", Cell(1, 1));

    // Removing a row renumbers the rows after it; the active cell is kept.
    ASSERT_EQ(0, SetActiveTableCell(panel, kTable, MakePoint(2, 1)));
    // Deleting row 2 of 4 leaves 3 rows. Cells are always asked for by their current index, so row
    // 3 answers "r3c1".
    ASSERT_EQ(0, DeleteTableRows(panel, kTable, 2, 1));
    EXPECT_EQ(3, Rows());
    EXPECT_EQ("r3c1", Cell(3, 1));
    Point cell{};
    ASSERT_EQ(0, GetActiveTableCell(panel, kTable, &cell));
    EXPECT_EQ(1, cell.y);
    // A count of -1 marks row 2 to the end as changed. Rows 3 and 4 of a 3-row table are out of
    // range.
    EXPECT_EQ(0, PLATFORM_TableRowsChanged(panel, kTable, 2, -1));
    EXPECT_EQ(UIE_IndexOutOfRange, PLATFORM_TableRowsChanged(panel, kTable, 3, 2));

    // Without the callback the table keeps written cells again.
    ASSERT_EQ(0, PLATFORM_SetTableCellCallback(panel, kTable, nullptr, nullptr));
    EXPECT_EQ(3, Rows());
    EXPECT_EQ("", Cell(1, 1));
    ASSERT_EQ(0, SetTableCellVal(panel, kTable, MakePoint(1, 1), "kept"));
    EXPECT_EQ("kept", Cell(1, 1));

    for (int i = 0; i < 3; ++i)
        ProcessSystemEvents();
    EXPECT_TRUE(gEvents.empty()) << gEvents.size() << " events, first " << gEvents[0].event;
}

TEST_F(TableTest, ALongTableAsksOnlyForTheRowsOnShow)
{
    // The callback is installed before the 100000 rows are added, so no cell is ever stored.
    ASSERT_EQ(0, PLATFORM_SetTableCellCallback(panel, kTable, cbTestCells, &gCellData));
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 100000, VAL_CELL_STRING));
    // Makes row 50000 active; the check below expects that row to be among the rows drawn.
    ASSERT_EQ(0, SetActiveTableCell(panel, kTable, MakePoint(1, 50000)));
    gRowsAsked.clear();
    gAsked = 0;
    const std::string png = dir.File("table.png");
    // Grabbing the panel's image makes it draw, which brings the cell requests.
    ASSERT_EQ(0, PLATFORM_GrabPanelImage(panel, png.c_str()));
    ASSERT_GT(gAsked, 0);  // it was drawn
    // A 400-pixel table shows a few dozen rows, whatever its length; the
    // header asks for the labels of the first and last rows as well.
    EXPECT_LT(gRowsAsked.size(), 300u);
    EXPECT_EQ(1u, gRowsAsked.count(50000));

    // After a change only the rows that changed are drawn again: a row
    // added below those on show draws none, a changed row on show itself.
    DisplayPanel(panel);
    // Clears the record of cell rows asked, lets three passes of events draw, and returns which
    // rows had cells asked for. Label requests are left out.
    auto drawn = [] {
        gCellRowsAsked.clear();
        for (int i = 0; i < 3; ++i)
            ProcessSystemEvents();
        return gCellRowsAsked;
    };
    // The first call absorbs the redraw from showing the panel, so later calls see only the effect
    // of each change.
    drawn();
    // The appended row 100001 lies below those on show, so no cells are asked for.
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 1, VAL_CELL_STRING));
    EXPECT_EQ(std::set<int>{}, drawn());
    // Row 50001 is next to the active row and on show, so it alone is drawn again.
    ASSERT_EQ(0, PLATFORM_TableRowsChanged(panel, kTable, 50001, 1));
    EXPECT_EQ(std::set<int>{50001}, drawn());
    // Row 1 is not on show, so nothing is drawn.
    ASSERT_EQ(0, PLATFORM_TableRowsChanged(panel, kTable, 1, 1));
    EXPECT_EQ(std::set<int>{}, drawn());
    // Marking rows 1 to the end as changed redraws only the rows on show, which are more than 10.
    ASSERT_EQ(0, PLATFORM_TableRowsChanged(panel, kTable, 1, -1));
    EXPECT_GT(drawn().size(), 10u);  // every row on show
    for (int i = 0; i < 3; ++i)
        ProcessSystemEvents();
    EXPECT_TRUE(gEvents.empty());
}

// A menu callback may rebuild the table and its menu, as the survey table
// does after a delete.
void cbRebuild(int panel, int control, int item, void *)
{
    // Inside its own menu callback this empties the table, discards the very item being chosen and
    // adds a new one. The choice is recorded last, so a record shows that the callback ran to the
    // end.
    DeleteTableRows(panel, control, 1, -1);
    DiscardCtrlMenuItem(panel, control, item);
    NewCtrlMenuItem(panel, control, "Again", -1, cbTestCtrlMenu, nullptr);
    gChoices.push_back({panel, control, item, nullptr});
}

TEST_F(TableTest, ContextMenuCallbackMayRebuildItsOwnMenu)
{
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 2, VAL_CELL_STRING));
    // The table has 2 rows for the callback to delete.
    const int item = NewCtrlMenuItem(panel, kTable, "Delete", -1, cbRebuild, nullptr);
    ASSERT_EQ(0, PLATFORM_OperatorCtrlMenuItem(panel, kTable, item));
    ASSERT_EQ(1u, gChoices.size());
    EXPECT_EQ(0, Rows());
    // The item discarded by its own callback can no longer be chosen.
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorCtrlMenuItem(panel, kTable, item));
}

// The keyboard as in every other control: Tab and Shift+Tab move the focus
// out of the table and back, the active cell staying where it was; Shift+F10
// opens the context menu at the active cell, as the Menu key does.
TEST_F(TableTest, TabLeavesTheTableAndShiftF10OpensItsMenu)
{
    ASSERT_EQ(0, InsertTableRows(panel, kTable, -1, 3, VAL_CELL_STRING));
    const int view = NewCtrlMenuItem(panel, kTable, "__View Result", -1, cbTestCtrlMenu, nullptr);
    const int edit = NewCtrlMenuItem(panel, kTable, "__Edit Result", -1, cbTestCtrlMenu, nullptr);
    ASSERT_GT(view, 0);
    ASSERT_GT(edit, 0);
    ASSERT_EQ(0, SetActiveTableCell(panel, kTable, MakePoint(2, 2)));
    // The table is given the focus, and events are processed so the focus change takes effect
    // before it is checked.
    ASSERT_EQ(0, SetActiveCtrl(panel, kTable));
    ProcessSystemEvents();
    ASSERT_EQ(kTable, FocusedControl(panel));

    // Tab moves from the table to the button, the next control.
    ASSERT_TRUE(OperatorKey(panel, Qt::Key_Tab));
    EXPECT_EQ(kButton, FocusedControl(panel));
    ASSERT_TRUE(OperatorKey(panel, Qt::Key_Tab, Qt::ShiftModifier));
    EXPECT_EQ(kTable, FocusedControl(panel));
    Point cell{};
    // The active cell is still column 2, row 2 after focus leaves and returns.
    ASSERT_EQ(0, GetActiveTableCell(panel, kTable, &cell));
    EXPECT_EQ(2, cell.x);
    EXPECT_EQ(2, cell.y);

    // The operator reads the menu and chooses Edit by its access key.
    std::vector<std::string> offered;
    bool atTheTable = false;
    // Polls every 10 ms while OperatorKey waits on the open menu. It records the menu's entries
    // once, checks that the menu's top-left lies within the table on screen, then presses E.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // The offered guard makes the menu be read and answered only once, and no popup means
        // there is nothing to do yet.
        if (!menu || !offered.empty())
            return;
        for (QAction *action : menu->actions())
            offered.push_back(action->text().toStdString());
        QWidget *table = UIMODEL_FindControl(panel, kTable)->widget;
        atTheTable = QRect(table->mapToGlobal(QPoint(0, 0)), table->size()).contains(menu->pos());
        // E is the access key of "&Edit Result".
        QTest::keyClick(menu, Qt::Key_E);
    });
    chooser.start(10);
    gChoices.clear();
    // OperatorKey returns only after the chooser has closed the menu, so the timer is stopped and
    // events processed only afterwards.
    ASSERT_TRUE(OperatorKey(panel, Qt::Key_F10, Qt::ShiftModifier));
    chooser.stop();
    ProcessSystemEvents();
    // The three built-in entries come first, then the program's items in the order they were
    // added. A label given with "__" shows with "&" before the same letter.
    const std::vector<std::string> expected = {"&Goto...", "&Search...", "S&ort...", "&View Result", "&Edit Result"};
    EXPECT_EQ(expected, offered);
    EXPECT_TRUE(atTheTable);
    ASSERT_EQ(1u, gChoices.size());
    EXPECT_EQ(edit, gChoices[0].item);
    // F10 alone opens nothing (a menu would be open until the chooser closed it).
    offered.clear();
    chooser.start(10);
    // With no menu open, the chooser never finds a popup, so offered stays empty.
    ASSERT_TRUE(OperatorKey(panel, Qt::Key_F10));
    chooser.stop();
    EXPECT_TRUE(offered.empty());
}

}  // namespace
