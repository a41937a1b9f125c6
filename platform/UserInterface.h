// Panels, controls, popups, graphs, tables and menus.
//
// Panels come from panel files (see uir/README.md) and are addressed by
// handle; controls by panel handle and control number. Every operation may
// be called from any thread: a call from a worker runs on the main thread
// while the worker waits. Callbacks run on the main thread, only inside its
// event processing. Setting a value never fires a callback; commit and
// value-changed events come only from the operator.
//
// Results: 0 or positive for success, a negative UIE_ error otherwise.
#pragma once

#include <cstddef>
#include <cstring>

typedef int (*PanelCallbackPtr)(int panel, int event, void *callbackData, int eventData1, int eventData2);
typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData, int eventData1,
                               int eventData2);
typedef void (*MenuCallbackPtr)(int menuBar, int menuItem, void *callbackData, int panel);
typedef void (*CtrlMenuCallbackPtr)(int panel, int control, int menuItem, void *callbackData);

struct Point {
    int x;
    int y;
};
struct Rect {
    int top;
    int left;
    int height;
    int width;
};
inline Point MakePoint(int x, int y) { return Point{x, y}; }
inline Rect MakeRect(int top, int left, int height, int width) { return Rect{top, left, height, width}; }

// Errors.
enum {
    UIE_NoError = 0,
    UIE_NotInitialized = -1,
    UIE_FileNotFound = -2,      // panel file missing or unreadable
    UIE_BadFileFormat = -3,     // panel file does not parse
    UIE_PanelNotFound = -4,     // no panel of that number in the file
    UIE_InvalidPanel = -5,      // unknown panel handle
    UIE_InvalidControl = -6,    // unknown control number
    UIE_InvalidAttribute = -7,  // attribute not valid for the control
    UIE_InvalidValue = -8,
    UIE_InvalidPlot = -9,       // unknown plot handle
    UIE_InvalidMenu = -10,
    UIE_IndexOutOfRange = -11,
    UIE_TypeMismatch = -12,     // value type does not fit the control
    UIE_OutOfMemory = -13,
};

// Events.
enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,       // eventData1: y, eventData2: x, in the panel's client area
    EVENT_LEFT_DOUBLE_CLICK = 4,
    EVENT_RIGHT_CLICK = 5,
    EVENT_KEYPRESS = 7,         // eventData1: key code
    EVENT_GOT_FOCUS = 8,
    EVENT_LOST_FOCUS = 9,
    EVENT_CLOSE = 11,
    EVENT_PANEL_SIZE = 12,
    EVENT_PANEL_MOVE = 13,
    EVENT_TIMER_TICK = 15,
    EVENT_MOUSE_POINTER_MOVE = 33,
    EVENT_LEFT_CLICK_UP = 34,
    EVENT_TABLE_ROW_COL_SELECTION_CHANGE = 23,  // eventData1: row, eventData2: column
    EVENT_ACTIVE_CELL_CHANGE = 26,
    EVENT_COLUMN_SIZE_CHANGE = 30,              // eventData2: 1-based column
};

// Key codes (eventData1 of EVENT_KEYPRESS).
enum {
    VAL_FWD_DELETE_VKEY = 256,
    VAL_ENTER_VKEY = 257,
    VAL_ESC_VKEY = 258,
};

// Attributes. Numbers not listed here that a caller passes as plain display
// options without effect (1146, 1147, 1514, 1525, 1582, 840) are accepted
// and ignored.
enum {
    ATTR_TITLE = 1,
    ATTR_LEFT = 2,
    ATTR_TOP = 3,
    ATTR_WIDTH = 4,
    ATTR_HEIGHT = 5,
    ATTR_BACKCOLOR = 6,
    ATTR_VISIBLE = 7,
    ATTR_DIMMED = 8,
    ATTR_CTRL_VAL = 9,
    ATTR_LABEL_TEXT = 10,
    ATTR_LABEL_COLOR = 11,
    ATTR_LABEL_BGCOLOR = 12,
    ATTR_LABEL_LEFT = 13,
    ATTR_LABEL_TOP = 14,
    ATTR_LABEL_WIDTH = 15,
    ATTR_LABEL_HEIGHT = 16,
    ATTR_LABEL_VISIBLE = 17,
    ATTR_TEXT_COLOR = 18,
    ATTR_TEXT_BGCOLOR = 19,
    ATTR_FRAME_COLOR = 20,
    ATTR_MIN_VALUE = 21,
    ATTR_MAX_VALUE = 22,
    ATTR_INCR_VALUE = 23,
    ATTR_PRECISION = 24,
    ATTR_ON_COLOR = 25,
    ATTR_OFF_COLOR = 26,
    ATTR_INTERVAL = 27,          // timer, seconds (double)
    ATTR_ENABLED = 28,           // timer
    ATTR_CTRL_MODE = 29,         // VAL_HOT, VAL_INDICATOR
    ATTR_MAX_ENTRY_LENGTH = 30,  // string controls and text boxes
    ATTR_STRING_TEXT_LENGTH = 31,
    ATTR_CHECKED = 32,           // menu items
    ATTR_CALLBACK_DATA = 33,
    ATTR_TEXT_BOLD = 34,
    ATTR_TEXT_POINT_SIZE = 35,
    ATTR_DATA_TYPE = 36,         // numeric: VAL_INTEGER, VAL_SHORT_INTEGER, VAL_DOUBLE ...
    // Graphs.
    ATTR_PLOT_BGCOLOR = 40,
    ATTR_GRID_COLOR = 41,
    ATTR_XYNAME_COLOR = 42,      // axis names and labels
    ATTR_XYLABEL_COLOR = 43,
    ATTR_XNAME = 44,
    ATTR_YNAME = 45,
    ATTR_TRACE_VISIBLE = 46,     // SetPlotAttribute
    ATTR_TRACE_COLOR = 47,
    // Tables.
    ATTR_COLUMN_WIDTH = 50,
    ATTR_COLUMN_VISIBLE = 51,
    ATTR_USE_LABEL_TEXT = 52,
    ATTR_CELL_TYPE = 53,
    ATTR_CELL_MODE = 54,
    ATTR_CELL_DIMMED = 55,
    ATTR_ROW_HEIGHT = 56,
    ATTR_NUM_VISIBLE_ROWS = 57,
    ATTR_FIRST_VISIBLE_ROW = 58,
    ATTR_HORIZONTAL_GRID_COLOR = 59,
    ATTR_VERTICAL_GRID_COLOR = 60,
    ATTR_TABLE_MODE = 61,
    ATTR_ENABLE_ROW_SIZING = 62,
    ATTR_ENABLE_COLUMN_SIZING = 63,
    // Menus (SetMenuBarAttribute, SetCtrlMenuAttribute).
    ATTR_MENU_NAME = 70,
    ATTR_ITEM_NAME = 71,
    ATTR_SUBMENU_ID = 72,
    ATTR_NUM_MENU_ITEMS = 73,    // of a menu or submenu
    ATTR_FIRST_ITEM_ID = 74,     // of a menu or submenu; 0 when it is empty
    ATTR_NEXT_ITEM_ID = 75,      // the item after an item in its menu; 0 after the last
};

// Values.
enum {
    VAL_HOT = 1,
    VAL_INDICATOR = 2,
    VAL_NORMAL = 3,
    // Numeric data types.
    VAL_INTEGER = 1,
    VAL_SHORT_INTEGER = 2,
    VAL_DOUBLE = 3,
    VAL_UNSIGNED_CHAR = 4,
    VAL_UNSIGNED_INTEGER = 5,
    VAL_FLOAT = 6,
    VAL_CHAR = 7,
    VAL_UNSIGNED_SHORT_INTEGER = 8,
    VAL_STRING = 9,
    // Table cell types.
    VAL_CELL_STRING = 1,
    VAL_CELL_NUMERIC = 2,
    // Axis scaling.
    VAL_MANUAL = 0,
    VAL_AUTOSCALE = 1,
    VAL_XAXIS = 0,
    VAL_LEFT_YAXIS = 1,
    // Plot styles.
    VAL_THIN_LINE = 0,
    VAL_FAT_LINE = 1,
    VAL_SCATTER = 2,
    VAL_CONNECTED_POINTS = 3,
    VAL_EMPTY_SQUARE = 0,
    VAL_SOLID_SQUARE = 1,
    VAL_SIMPLE_DOT = 2,
    VAL_NO_POINT = 3,
    VAL_SOLID = 0,
    VAL_DASH = 1,
    VAL_DOT = 2,
    // Plot handles.
    VAL_ALL_PLOTS = -1,
    VAL_IMMEDIATE_DRAW = 1,
    VAL_DELAYED_DRAW = 2,
    VAL_NO_DRAW = 0,
    // Array orders for table ranges.
    VAL_ROW_MAJOR = 0,
    VAL_COLUMN_MAJOR = 1,
    // FileSelectPopupEx.
    VAL_OK_BUTTON = 0,
    VAL_SAVE_BUTTON = 1,
    VAL_SELECT_BUTTON = 2,
    VAL_LOAD_BUTTON = 3,
    VAL_NO_FILE_SELECTED = 0,
    VAL_EXISTING_FILE_SELECTED = 1,
    VAL_NEW_FILE_SELECTED = 2,
    // GenericMessagePopup button alignment.
    VAL_GENERIC_POPUP_BTN1 = 1,
    VAL_GENERIC_POPUP_BTN2 = 2,
    VAL_GENERIC_POPUP_BTN3 = 3,
    VAL_GENERIC_POPUP_NO_CTRL = 0,
    // Colours.
    VAL_BLACK = 0x000000,
    VAL_WHITE = 0xFFFFFF,
    VAL_RED = 0xFF0000,
    VAL_GREEN = 0x00FF00,
    VAL_BLUE = 0x0000FF,
    VAL_YELLOW = 0xFFFF00,
    VAL_GRAY = 0x808080,
    VAL_TRANSPARENT = 0x1000000,
};

// Run-time. InitCVIRTEEx starts the toolkit on the calling thread, which
// becomes the main thread, and puts the process locale back to "C"; it
// returns 1 on success and 0 on failure. CloseCVIRTE closes it.
int InitCVIRTEEx(int argc, char *argv[], void *reserved);
void CloseCVIRTE(void);

// Events.
int ProcessSystemEvents(void);  // runs the calling thread's pending events once
int ProcessDrawEvents(void);    // draws what waits to be drawn, nothing else
// Main thread: sleeps until an event is pending (operator input, a timer, a
// task posted for the thread, a quit request), at most maxSeconds,
// processing what arrives. A quit request wakes the wait under way; later
// waits sleep as before it. Other threads: sleeps maxSeconds.
int PLATFORM_WaitForEvents(double maxSeconds);
// The wait of a modal dialog: processes the calling thread's events until a
// callback sets *done, sleeping until the next event in between (at most
// 10 ms, for a flag set without an event). It also returns, with *done
// still clear, once the program is asked to quit.
void PLATFORM_RunEventsUntil(const volatile int *done);

// The program is asked to end (a termination signal, or the shut-down
// itself): every open message, question and file dialog closes as
// cancelled, the modal waits above return, popups asked for from then on
// answer as cancelled at once, so the main thread gets back to its main
// loop, and no program is started any more (Files.h). Safe to call from a
// signal handler; the main thread acts on it at its next event.
void PLATFORM_RequestQuit(void);
bool PLATFORM_QuitRequested(void);

// Callback binding: the panel files name callbacks, bound through this
// registry (the generated *_bind.cpp files fill it).
void PLATFORM_RegisterPanelCallback(const char *name, PanelCallbackPtr function);
void PLATFORM_RegisterCtrlCallback(const char *name, CtrlCallbackPtr function);
void PLATFORM_RegisterMenuCallback(const char *name, MenuCallbackPtr function);

// Panels. A relative panel file name is looked for beside the executable.
int LoadPanel(int parentPanel, const char *fileName, int panelResourceId);
int DisplayPanel(int panel);
int HidePanel(int panel);
int InstallPopup(int panel);   // modal: only it takes input until hidden or discarded
int RemovePopup(int allPopups);
int DiscardPanel(int panel);   // safe from inside the panel's own callbacks
int SetActivePanel(int panel);
int GetActivePanel(void);
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, double value);
int SetPanelAttribute(int panel, int attribute, const char *value);
int GetPanelAttribute(int panel, int attribute, int *value);
int GetPanelAttribute(int panel, int attribute, double *value);
int PLATFORM_GetPanelAttributeText(int panel, int attribute, char *value, size_t size);
// Brings a panel within the operator's reach: one more than twice as wide or
// high as all screens together is cut to that size, and one that no screen
// shows (its top edge off every screen) moves onto the primary screen. 1 when
// the panel was moved or sized, 0 when left alone.
int PLATFORM_PlacePanelOnScreen(int panel);
template <size_t N> int GetPanelAttribute(int panel, int attribute, char (&value)[N])
{
    return PLATFORM_GetPanelAttributeText(panel, attribute, value, N);
}

// Controls. SetCtrlVal on a text box appends; CR, LF and CR LF each make one
// line break, read back as LF. A line ends at a break or at the end of the
// text, so "a\nb" and "a\nb\n" both have two lines. Numeric controls clamp
// what is set to their limits (whole-number types also round); a ring's value
// is the value of its selected item, and setting one no item has is
// UIE_InvalidValue. A value of the wrong kind (text for a number) is
// UIE_TypeMismatch.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned int value);
int SetCtrlVal(int panel, int control, long value);
int SetCtrlVal(int panel, int control, unsigned long value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char *value);
// A text control shows a path (the file system's bytes) with its own characters.
int PLATFORM_SetCtrlValPath(int panel, int control, const char *path);
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, short *value);
int GetCtrlVal(int panel, int control, unsigned short *value);
int GetCtrlVal(int panel, int control, unsigned int *value);
int GetCtrlVal(int panel, int control, unsigned char *value);
int GetCtrlVal(int panel, int control, double *value);
int PLATFORM_GetCtrlValText(int panel, int control, char *value, size_t size);
// Text values are bounded by the buffer they are read into.
template <size_t N> int GetCtrlVal(int panel, int control, char (&value)[N])
{
    return PLATFORM_GetCtrlValText(panel, control, value, N);
}
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char *value);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttribute(int panel, int control, int attribute, double *value);
int PLATFORM_GetCtrlAttributeText(int panel, int control, int attribute, char *value, size_t size);
template <size_t N> int GetCtrlAttribute(int panel, int control, int attribute, char (&value)[N])
{
    return PLATFORM_GetCtrlAttributeText(panel, control, attribute, value, N);
}
int DefaultCtrl(int panel, int control);
int SetActiveCtrl(int panel, int control);
int ResetTextBox(int panel, int control, const char *text);  // replaces the text
int InsertTextBoxLine(int panel, int control, int lineIndex, const char *text);  // -1 appends
int GetNumTextBoxLines(int panel, int control, int *count);
// Rings: items with labels and values.
int InsertListItem(int panel, int control, int index, const char *label, int value);
int InsertListItem(int panel, int control, int index, const char *label, double value);
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int *count);
int GetCtrlIndex(int panel, int control, int *index);  // -1 for an empty ring
int SetCtrlIndex(int panel, int control, int index);
// Timers tick on the main thread, the first tick one full interval after
// loading (when enabled in the panel file), enabling or ResetTimer.
int ResetTimer(int panel, int control);  // restarts the interval

// Popups. Titles and texts are shown as given; "__" before a letter marks
// a button's access key. Each is modal and shown by the main thread; while
// one is open, timers, workers' calls and queue callbacks for the main
// thread go on running.
int MessagePopup(const char *title, const char *message);
int ConfirmPopup(const char *title, const char *message);  // 1 = yes, 0 = no
// Up to three buttons (a null or empty label leaves a button out). Returns
// the number of the button chosen, 1 to 3. With a response buffer and a
// length above 0 the popup asks for a text, stored bounded by that length
// (the buffer holds one byte more).
int GenericMessagePopup(const char *title, const char *message, const char *button1, const char *button2,
                        const char *button3, char *responseBuffer, int maxResponseLength, int buttonAlignment,
                        int activeControl, int enterButton, int escapeButton);
// Chosen path into pathName (at most MAX_PATHNAME_LEN bytes). Returns
// VAL_NO_FILE_SELECTED, VAL_EXISTING_FILE_SELECTED or VAL_NEW_FILE_SELECTED.
// When nothing is chosen, or the path would not fit, pathName is left as it
// was and the result is VAL_NO_FILE_SELECTED.
int FileSelectPopupEx(const char *defaultDirectory, const char *defaultFileSpec, const char *fileTypeList,
                      const char *title, int buttonLabel, int restrictDirectory, int restrictExtension,
                      char pathName[]);

// Graphs. Plot handles are positive. Mouse events of a graph give the
// pointer's position in the panel: eventData1 = y (vertical), eventData2 = x.
enum {
    ATTR_XPRECISION = 80,        // decimals of the axis labels; -1: automatic
    ATTR_YPRECISION = 81,
    ATTR_XDIVISIONS = 82,        // number of grid divisions of the axis
    ATTR_YDIVISIONS = 83,
};
int PlotWaveform(int panel, int control, const void *waveformArray, size_t numberOfPoints, int dataType,
                 double yGain, double yOffset, double initialX, double xIncrement, int plotStyle, int pointStyle,
                 int lineStyle, int pointFrequency, int color);
int PlotXY(int panel, int control, const void *xArray, const void *yArray, size_t numberOfPoints, int xDataType,
           int yDataType, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color);
int PlotText(int panel, int control, double x, double y, const char *text, int font, int textColor,
             int backgroundColor);
int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh);  // unknown handle: UIE_InvalidPlot
int SetPlotAttribute(int panel, int control, int plotHandle, int attribute, int value);
int RefreshGraph(int panel, int control);
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max);
// Point in panel coordinates to axis values: 1 when it lies inside the
// plotting area, 0 outside (the values are still given), negative on error.
int GetGraphCoordsFromPoint(int panel, int control, Point point, double *x, double *y);

// Tables. Rows and columns are 1-based. Operator actions raise, with the
// row in eventData1 and the column in eventData2: left click, left double
// click, EVENT_ACTIVE_CELL_CHANGE, EVENT_TABLE_ROW_COL_SELECTION_CHANGE and
// commit (a cell edited); a key press gives its code in eventData1; when the
// operator has resized a column, EVENT_COLUMN_SIZE_CHANGE gives it in
// eventData2. These events reach the callback from the event processing
// that follows the action.
int InsertTableColumns(int panel, int control, int index, int count, int cellType);  // -1 appends
int DeleteTableColumns(int panel, int control, int index, int count);                // count -1: to the end
int InsertTableRows(int panel, int control, int index, int count, int cellType);
int DeleteTableRows(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int *count);
int GetNumTableColumns(int panel, int control, int *count);
int SetTableColumnAttribute(int panel, int control, int column, int attribute, int value);
int SetTableColumnAttribute(int panel, int control, int column, int attribute, const char *value);
int GetTableColumnAttribute(int panel, int control, int column, int attribute, int *value);
int PLATFORM_GetTableColumnAttributeText(int panel, int control, int column, int attribute, char *value,
                                         size_t size);
// The narrowest width of a column that shows its heading and each of the
// count texts whole (not cut short) in the table's own font, margins and
// grid line included.
int PLATFORM_GetTableColumnWidthToShow(int panel, int control, int column, const char *const *texts, int count,
                                       int *width);
template <size_t N> int GetTableColumnAttribute(int panel, int control, int column, int attribute, char (&value)[N])
{
    return PLATFORM_GetTableColumnAttributeText(panel, control, column, attribute, value, N);
}
// Column and row -1: every column or row. A row or column shows its label
// text once one is set, its number again after ATTR_USE_LABEL_TEXT 0.
int SetTableRowAttribute(int panel, int control, int row, int attribute, int value);
int SetTableRowAttribute(int panel, int control, int row, int attribute, const char *value);
// Cells: x is the column, y the row.
int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value);
int GetTableCellAttribute(int panel, int control, Point cell, int attribute, int *value);
int SetTableCellVal(int panel, int control, Point cell, const char *value);
int PLATFORM_GetTableCellValText(int panel, int control, Point cell, char *value, size_t size);
template <size_t N> int GetTableCellVal(int panel, int control, Point cell, char (&value)[N])
{
    return PLATFORM_GetTableCellValText(panel, control, cell, value, N);
}
// Strings of a range, one per cell, in the given order.
int SetTableCellRangeVals(int panel, int control, Rect range, const char *const *values, int order);
int GetActiveTableCell(int panel, int control, Point *cell);  // {0, 0} while the table has no active cell
int SetActiveTableCell(int panel, int control, Point cell);
// A table whose cells the program keeps itself. The table then stores no
// cell: it asks the callback for a cell whenever it needs one (to draw the
// rows on show, or for GetTableCellVal and GetTableCellAttribute). Rows and
// columns are 1-based; column 0 asks for the row's label, whose empty text
// shows the row number. The callback runs on the main thread and must not
// change the table.
enum {
    VAL_COLUMN_COLOUR = -1,  // the cell takes its column's colour
};
typedef struct {
    char text[256];  // Latin-1, as SetTableCellVal takes it
    int background;  // 0xRRGGBB or VAL_COLUMN_COLOUR
    int textColour;
} TableCellContents;
typedef void (*TableCellCallbackPtr)(int panel, int control, int row, int column, TableCellContents *cell,
                                     void *callbackData);
// Gives the table's cells to the callback (null: the table keeps written
// cells again, all empty). With a callback, InsertTableRows and
// DeleteTableRows only add and remove rows; writing a cell, a cell's or a
// row's attributes, or a row label gives UIE_TypeMismatch; column
// attributes apply as before.
int PLATFORM_SetTableCellCallback(int panel, int control, TableCellCallbackPtr callback, void *callbackData);
// The cells of count rows from row first changed (count -1: to the end):
// those on show are drawn again. No event.
int PLATFORM_TableRowsChanged(int panel, int control, int first, int count);
// Context menu of a table, shown on a right click; it acts on the cell
// clicked, which becomes the active cell. Items added get positive ids;
// beforeItem -1 appends. The callback runs after the menu has closed.
enum {
    VAL_GOTO = -2,
    VAL_SEARCH = -3,
    VAL_SORT = -4,
};
int HideBuiltInCtrlMenuItem(int panel, int control, int menuItem);
int NewCtrlMenuItem(int panel, int control, const char *itemLabel, int beforeItem, CtrlMenuCallbackPtr callback,
                    void *callbackData);
int NewCtrlMenuSeparator(int panel, int control, int beforeItem);
int DiscardCtrlMenuItem(int panel, int control, int menuItem);
int SetCtrlMenuAttribute(int panel, int control, int menuItem, int attribute, int value);
int GetCtrlMenuAttribute(int panel, int control, int menuItem, int attribute, int *value);

// Menu bars. Menus, items and submenus share one set of ids per menu bar;
// the ids of the panel file stay, new ones come above them. An item's
// callback runs from the event processing after the menu has closed.
int GetPanelMenuBar(int panel);  // 0 when the panel has none
int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int value);
int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, const char *value);
int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int *value);
int PLATFORM_GetMenuBarAttributeText(int menuBar, int menuOrItem, int attribute, char *value, size_t size);
template <size_t N> int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, char (&value)[N])
{
    return PLATFORM_GetMenuBarAttributeText(menuBar, menuOrItem, attribute, value, N);
}
int NewSubMenu(int menuBar, int menuItem);  // one per item; gives the submenu's id
// Adds an item to a menu or submenu before another of its items (-1
// appends); shortcutKey 0 (keys come from the panel file). Gives its id.
int NewMenuItem(int menuBar, int menu, const char *itemName, int beforeItem, int shortcutKey,
                MenuCallbackPtr callback, void *callbackData);
// The same for an item whose caption is a path (the file system's bytes):
// shown with the name's own characters, no access key.
int PLATFORM_NewPathMenuItem(int menuBar, int menu, const char *path, int beforeItem, MenuCallbackPtr callback,
                             void *callbackData);
int DiscardMenu(int menuBar, int menu);          // a menu or submenu, with its items
int DiscardMenuItem(int menuBar, int menuItem);  // with its submenu

// Pictures. The image is scaled into the control, keeping its proportions.
int DisplayImageFile(int panel, int control, const char *path);  // UIE_FileNotFound: missing or unreadable
int DeleteImage(int panel, int control);
