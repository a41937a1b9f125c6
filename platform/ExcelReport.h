// Spreadsheet workbooks for reports, built cell by cell through handles and
// written as an .xlsx file.
//
// There is no spreadsheet application here: the "application" is this
// module, a workbook lives in memory until it is saved, and saving writes
// the file. Texts are Latin-1. Cell references are A1-style ("B7") and
// ranges two references joined by ':' ("A1:K19"); a sheet has 1,048,576 rows
// and 16,384 columns (A..XFD). Every operation returns 0 on success and a
// negative EXCELRPT_ERR_ status on failure. Callable from any thread; one
// workbook is meant to be built by one thread at a time.
#pragma once

#include "platform/SafeFile.h"

typedef int CAObjHandle;

// Statuses.
enum {
    EXCELRPT_ERR_INVALID_HANDLE = -1,    // unknown handle, or one of another kind
    EXCELRPT_ERR_INVALID_ARGUMENT = -2,  // null pointer, unknown attribute or type, value out of range
    EXCELRPT_ERR_BAD_REFERENCE = -3,     // not an A1-style cell or range, or outside the sheet
    EXCELRPT_ERR_BAD_SHEET_NAME = -4,    // a name the spreadsheet would refuse (below)
    EXCELRPT_ERR_NO_SUCH_SHEET = -5,
    EXCELRPT_ERR_OUT_OF_MEMORY = -6,
    EXCELRPT_ERR_WRITE = -7,             // the file could not be written completely
    EXCELRPT_ERR_STOPPED = -8,           // the caller's stop ended the write
};

// Attributes and values. The values are the spreadsheet's own numbers.
enum {
    EXCELRPT_APP_ATTR_WINDOW_STATE = 2,
    EXCELRPT_SHEET_ATTR_NAME = 4,
    EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT = 10,
    EXCELRPT_RANGE_ATTR_FONT_BOLD = 16,
    EXCELRPT_RANGE_ATTR_FONT_SIZE = 20,      // points, 1..409
    EXCELRPT_RANGE_ATTR_WRAP_TEXT = 23,
    EXCELRPT_RANGE_ATTR_COLUMN_WIDTH = 25,   // characters, 0..255; the whole columns of the range

    EXCELRPT_VALUE_TEXT = 115,

    EXCEL_WINDOW_STATE_MAXIMIZED = -4137,
    EXCEL_WINDOW_STATE_MINIMIZED = -4140,
    EXCEL_WINDOW_STATE_NORMAL = -4143,
    EXCEL_HALIGN_CENTER = -4108,
    EXCEL_HALIGN_LEFT = -4131,
    EXCEL_HALIGN_RIGHT = -4152,

    EXCEL_MAX_ROWS = 1048576,
    EXCEL_MAX_COLUMNS = 16384,
    EXCEL_MAX_SHEET_NAME_LEN = 31,
    EXCEL_MAX_CELL_TEXT_LEN = 32767,
};

// A new application handle; visible is kept as its attribute.
int ExcelRpt_ApplicationNew(int visible, CAObjHandle *application);
// Window state (EXCEL_WINDOW_STATE_...) of the application.
int ExcelRpt_SetApplicationAttribute(CAObjHandle application, int attribute, int value);
// A new workbook holding one empty sheet, "Sheet1".
int ExcelRpt_WorkbookNew(CAObjHandle application, CAObjHandle *workbook);
// A handle to the sheet at the 1-based index.
int ExcelRpt_GetWorksheetFromIndex(CAObjHandle workbook, int index, CAObjHandle *worksheet);
// A new empty sheet at the 1-based position, or after the last one for -1;
// it is named "Sheet<n>" with the first n not in use.
int ExcelRpt_WorksheetNew(CAObjHandle workbook, int position, CAObjHandle *worksheet);
// Renames the sheet. A name is refused when it is empty, longer than 31
// characters, holds one of []:*?/\, starts or ends with an apostrophe, is
// "History", or is already another sheet's name (letter case ignored).
int ExcelRpt_SetWorksheetAttribute(CAObjHandle worksheet, int attribute, const char *value);
// Puts a text into every cell of the range (EXCELRPT_VALUE_TEXT only); an
// empty text leaves the cells empty. At most 32,767 characters.
int ExcelRpt_SetCellValue(CAObjHandle worksheet, const char *cellRange, int dataType, const char *value);
// Formats the range: alignment (EXCEL_HALIGN_...), bold (0/1), font size,
// wrap (0/1) or column width. Formatted cells exist even while empty.
int ExcelRpt_SetCellRangeAttribute(CAObjHandle worksheet, const char *cellRange, int attribute, int value);
int ExcelRpt_SetCellRangeAttribute(CAObjHandle worksheet, const char *cellRange, int attribute, double value);
// Writes the workbook to path as an .xlsx file, through a temporary file in
// the same folder that is renamed over path only once it is complete; on
// failure path is left as it was. The temporary files that earlier workbook
// saves into the same folder left when killed are removed first. The
// workbook stays open.
// With a stop given, its stop is asked at every row written and its commit
// once, before the last part of the write, which compresses the whole file
// and cannot be stopped: EXCELRPT_ERR_STOPPED when either ends the write,
// with path left as it was.
int ExcelRpt_WorkbookSave(CAObjHandle workbook, const char *path, const PlatformWriteStop *stop = nullptr);
// Releases a handle of any kind. A workbook's content is freed with the last
// handle to it or to one of its sheets.
int CA_DiscardObjHandle(CAObjHandle handle);

// Test equipment: the number of handles not yet discarded.
int EXCELRPT_LiveHandleCount(void);
