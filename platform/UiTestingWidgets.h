// Test equipment for graphs, tables and menus: each call acts as the
// operator would, so the same callbacks run as for a real click, key, drag
// or menu choice. The callbacks have run when the call returns. Main thread
// (or any thread: the action runs on the main thread).
#pragma once

// Mouse on a graph at a point of the panel: EVENT_LEFT_CLICK (press),
// EVENT_MOUSE_POINTER_MOVE, EVENT_LEFT_CLICK_UP (release) or
// EVENT_LEFT_DOUBLE_CLICK.
int PLATFORM_OperatorGraphMouse(int panel, int control, int event, int x, int y);
// Click (or double click) on a table cell; the cell becomes the active one.
int PLATFORM_OperatorTableClick(int panel, int control, int row, int column, int doubleClick);
// Key on a table: VAL_FWD_DELETE_VKEY, VAL_ENTER_VKEY, VAL_ESC_VKEY or a
// printable character.
int PLATFORM_OperatorTableKey(int panel, int control, int keyCode);
// Drag of a column's right edge to a new width.
int PLATFORM_OperatorResizeTableColumn(int panel, int control, int column, int width);
// Whether a table cell (row 0: the column's heading) shows its text cut
// short: 1 when the text is wider than the room the column leaves it in the
// font it is drawn in, 0 when it shows whole.
int PLATFORM_TableTextCut(int panel, int control, int row, int column);
// Choice of a table's context-menu entry; UIE_InvalidMenu for an entry the
// operator cannot choose (dimmed, hidden, a separator).
int PLATFORM_OperatorCtrlMenuItem(int panel, int control, int menuItem);
// Choice of a menu-bar item of the panel; UIE_InvalidMenu when it or a menu
// above it is dimmed or hidden.
int PLATFORM_OperatorMenuItem(int panel, int menuItem);
