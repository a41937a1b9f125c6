// Report workbooks: owns the handle table, the workbooks held in memory
// while a report builds them, and their writing as .xlsx files through
// libxlsxwriter.
//
// Cells are kept row by row, each a slice of its sheet's text store and a
// style number, so a sheet of several thousand A-scan columns stays compact
// and is written out in row order (the library's constant-memory mode).
#include "platform/ExcelReport.h"

#include "platform/SafeFile.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Both limits below are in cells. Style alignments are stored in one byte and index kAlign in
// FormatFor, so their order must stay the same.
enum {
    // One range operation touches at most this many cells.
    MAX_CELLS_PER_CALL = 1 << 22,
    ALIGN_GENERAL = 0,
    ALIGN_LEFT = 1,
    ALIGN_CENTER = 2,
    ALIGN_RIGHT = 3,
};

// Styles are compared field by field, so ApplyStyle can reuse an identical style instead of adding
// another.
struct Style {
    uint8_t align = ALIGN_GENERAL;
    uint8_t bold = 0;
    uint8_t wrap = 0;
    uint16_t fontSize = 0;  // 0: the default size
    bool operator==(const Style &) const = default;
};

// A cell exists when it holds text or a style other than 0.
struct Cell {
    // The offset and length fields are a slice of the sheet's text store. Several cells written by
    // one SetCellValue share one slice.
    uint32_t offset = 0;  // into the sheet's text store
    uint16_t length = 0;
    // The style field indexes Book::styles; 0 is the default style, which gets no library format.
    uint16_t style = 0;
};

// Rows and cells are created only up to the furthest one touched, so a sheet's memory follows the
// cells in use. A width of -1 marks a column that was never set.
struct Sheet {
    std::string name;
    std::vector<std::vector<Cell>> rows;  // rows[r - 1][c - 1]
    std::vector<double> widths;           // widths[c - 1]; negative = default
    // Texts are only appended: overwriting a cell points it at a new slice and leaves the old
    // bytes in place.
    std::string texts;
};

// The lock guards the sheets, styles and widths against concurrent calls on worksheet handles of
// the same book. Index 0 of styles is always the default Style.
struct Book {
    std::mutex lock;
    std::vector<std::unique_ptr<Sheet>> sheets;
    std::vector<Style> styles{Style{}};
};

enum class Kind { Application, Workbook, Worksheet };

// One record serves every handle kind. A worksheet holds its book's shared pointer, so its raw
// sheet pointer stays valid after the workbook handle is discarded.
struct Object {
    Kind kind = Kind::Application;
    int visible = 0;
    int windowState = EXCEL_WINDOW_STATE_NORMAL;
    std::shared_ptr<Book> book;
    Sheet *sheet = nullptr;
};

// The lock guards only the handle table and lastHandle; each Book has its own lock for its
// contents.
struct ExcelReportState {
    std::mutex lock;
    std::unordered_map<CAObjHandle, Object> objects;
    CAObjHandle lastHandle = 0;
};

ExcelReportState &State()
{
    static ExcelReportState state;
    return state;
}

// Handles count up, wrap from 0x7FFFFFFF back to 1, and skip those still live, so 0 is never
// issued.
CAObjHandle AddObject(Object object)
{
    ExcelReportState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    do {
        s.lastHandle = s.lastHandle >= 0x7FFFFFFF ? 1 : s.lastHandle + 1;
    } while (s.objects.count(s.lastHandle));
    s.objects.emplace(s.lastHandle, std::move(object));
    return s.lastHandle;
}

// A copy of the handle's object when it is of the kind wanted.
bool FindObject(CAObjHandle handle, Kind kind, Object *out)
{
    // The copy shares the book, so the book stays alive after the table lock is released even if
    // the handle is discarded concurrently.
    ExcelReportState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.objects.find(handle);
    if (it == s.objects.end() || it->second.kind != kind)
        return false;
    *out = it->second;
    return true;
}

// A worksheet object of the workbook, its sheet still to be chosen, after
// checking the workbook handle and the out pointer.
int SheetObjectOf(CAObjHandle workbook, const CAObjHandle *worksheet, Object *object)
{
    // An unknown workbook is reported before a null out pointer.
    Object book;
    if (!FindObject(workbook, Kind::Workbook, &book))
        return EXCELRPT_ERR_INVALID_HANDLE;
    if (!worksheet)
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    object->kind = Kind::Worksheet;
    object->book = book.book;
    return 0;
}

struct Area {
    int row1, col1, row2, col2;
    // Computed in long long so a full-sheet range cannot overflow int.
    long long Cells() const { return static_cast<long long>(row2 - row1 + 1) * (col2 - col1 + 1); }
};

// One A1-style cell; advances text past it.
bool ParseCell(const char *&text, int *row, int *col)
{
    // Up to three letters, read as base 26 without a zero digit: "AA10" gives column 27 and row
    // 10, and "b3" gives column 2 and row 3. At most seven digits are read.
    int c = 0, letters = 0;
    while (letters < 3 && ((*text >= 'A' && *text <= 'Z') || (*text >= 'a' && *text <= 'z'))) {
        c = c * 26 + ((*text | 0x20) - 'a' + 1);
        ++text;
        ++letters;
    }
    long r = 0;
    int digits = 0;
    while (digits < 7 && *text >= '0' && *text <= '9') {
        r = r * 10 + (*text - '0');
        ++text;
        ++digits;
    }
    if (letters == 0 || digits == 0 || c > EXCEL_MAX_COLUMNS || r < 1 || r > EXCEL_MAX_ROWS)
        return false;
    *row = static_cast<int>(r);
    *col = c;
    return true;
}

bool ParseRange(const char *text, Area *area)
{
    // ParseCell has already moved text past the first cell, so the next checks look at what
    // follows it.
    if (!text || !ParseCell(text, &area->row1, &area->col1))
        return false;
    area->row2 = area->row1;
    area->col2 = area->col1;
    if (*text == ':' && !ParseCell(++text, &area->row2, &area->col2))
        return false;
    // Anything after the cell or range, such as a space, rejects the whole reference.
    if (*text != '\0')
        return false;
    // Corners given in any order are normalised: "C5:A1" becomes rows 1 to 5 and columns 1 to 3.
    if (area->row2 < area->row1)
        std::swap(area->row1, area->row2);
    if (area->col2 < area->col1)
        std::swap(area->col1, area->col2);
    return true;
}

// Grows the row list, and only that row's cell vector, on demand; row and col are 1-based.
Cell &CellAt(Sheet &sheet, int row, int col)
{
    if (sheet.rows.size() < static_cast<size_t>(row))
        sheet.rows.resize(row);
    std::vector<Cell> &cells = sheet.rows[row - 1];
    if (cells.size() < static_cast<size_t>(col))
        cells.resize(col);
    return cells[col - 1];
}

unsigned char FoldCase(unsigned char c)
{
    // Upper-cases ASCII and the Latin-1 lower-case letters, except 0xF7, which is the division
    // sign.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<unsigned char>(c - 0x20);
    return c;
}

bool SameName(const std::string &a, const char *b)
{
    // The length is checked first, so the byte loop never reads past either string.
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Sheet names are compared without regard to case. The except argument lets a sheet keep its own
// name when it is renamed.
bool NameInUse(const Book &book, const char *name, const Sheet *except)
{
    for (const auto &sheet : book.sheets)
        if (sheet.get() != except && SameName(sheet->name, name))
            return true;
    return false;
}

bool ValidSheetName(const char *name)
{
    // Rejected names are: empty, over the length limit, starting or ending with an apostrophe,
    // containing any of []:*?/\, or "History" in any case.
    size_t length = std::strlen(name);
    if (length == 0 || length > EXCEL_MAX_SHEET_NAME_LEN || name[0] == '\'' || name[length - 1] == '\'')
        return false;
    if (std::strpbrk(name, "[]:*?/\\"))
        return false;
    return !SameName("History", name);
}

// Latin-1 to UTF-8. A literal "_xHHHH_" would be read back as an escaped
// character, so its underscore is escaped itself.
void ToXlsxText(const char *text, size_t length, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < length; ++i) {
        // For example, 0xE9 becomes 0xC3 0xA9. The escape test needs all seven characters, so
        // "_x12_" is copied unchanged.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '_' && i + 6 < length && text[i + 1] == 'x' && text[i + 6] == '_' &&
            std::all_of(text + i + 2, text + i + 6, [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); })) {
            out += "_x005F_";
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

int ApplyStyle(Book &book, Sheet &sheet, const Area &area, int attribute, int value)
{
    // Change carries only the new alignment; bold, wrap and size are taken from value when each
    // old style is rewritten below.
    Style change;
    switch (attribute) {
    case EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT:
        if (value == EXCEL_HALIGN_LEFT)
            change.align = ALIGN_LEFT;
        else if (value == EXCEL_HALIGN_CENTER)
            change.align = ALIGN_CENTER;
        else if (value == EXCEL_HALIGN_RIGHT)
            change.align = ALIGN_RIGHT;
        else
            return EXCELRPT_ERR_INVALID_ARGUMENT;
        break;
    case EXCELRPT_RANGE_ATTR_FONT_BOLD:
    case EXCELRPT_RANGE_ATTR_WRAP_TEXT:
        if (value != 0 && value != 1)
            return EXCELRPT_ERR_INVALID_ARGUMENT;
        break;
    case EXCELRPT_RANGE_ATTR_FONT_SIZE:
        // Font sizes are accepted from 1 to 409 points.
        if (value < 1 || value > 409)
            return EXCELRPT_ERR_INVALID_ARGUMENT;
        break;
    default:
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    }
    // The attribute and value are checked before any cell is created, so a bad argument leaves the
    // sheet unchanged.
    if (area.Cells() > MAX_CELLS_PER_CALL)
        return EXCELRPT_ERR_OUT_OF_MEMORY;

    // Most ranges take every cell from one style to one other style.
    std::map<uint16_t, uint16_t> restyled;
    for (int r = area.row1; r <= area.row2; ++r)
        for (int c = area.col1; c <= area.col2; ++c) {
            Cell &cell = CellAt(sheet, r, c);
            auto known = restyled.find(cell.style);
            if (known == restyled.end()) {
                Style style = book.styles[cell.style];
                if (attribute == EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT)
                    style.align = change.align;
                else if (attribute == EXCELRPT_RANGE_ATTR_FONT_BOLD)
                    style.bold = static_cast<uint8_t>(value);
                else if (attribute == EXCELRPT_RANGE_ATTR_WRAP_TEXT)
                    style.wrap = static_cast<uint8_t>(value);
                else
                    style.fontSize = static_cast<uint16_t>(value);
                auto found = std::find(book.styles.begin(), book.styles.end(), style);
                if (found == book.styles.end()) {
                    // Indices must fit the 16-bit Cell::style, so adding a style past 65536 is
                    // refused.
                    if (book.styles.size() > 0xFFFF)
                        return EXCELRPT_ERR_OUT_OF_MEMORY;
                    book.styles.push_back(style);
                    found = book.styles.end() - 1;
                }
                known = restyled.emplace(cell.style, static_cast<uint16_t>(found - book.styles.begin())).first;
            }
            cell.style = known->second;
        }
    return 0;
}

// Formats are made lazily, one per style index, and only for styles that cells use. The formats
// vector lives for a single write, because each format belongs to that write's workbook.
lxw_format *FormatFor(lxw_workbook *wb, const Book &book, uint16_t index, std::vector<lxw_format *> &formats)
{
    if (index == 0)
        return nullptr;
    // The style index is used directly as a position in the formats vector.
    if (formats.size() <= index)
        formats.resize(index + 1, nullptr);
    if (!formats[index]) {
        const Style &style = book.styles[index];
        lxw_format *format = workbook_add_format(wb);
        if (!format)
            return nullptr;
        static const uint8_t kAlign[] = {LXW_ALIGN_NONE, LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT};
        if (style.align != ALIGN_GENERAL)
            format_set_align(format, kAlign[style.align]);
        if (style.bold)
            format_set_bold(format);
        if (style.wrap)
            format_set_text_wrap(format);
        if (style.fontSize)
            format_set_font_size(format, style.fontSize);
        formats[index] = format;
    }
    return formats[index];
}

// What WriteXlsx works from: the book, and the caller's stop, if any.
struct XlsxJob {
    // Book and stop are read through a void pointer by WriteXlsx, which
    // PLATFORM_ReplaceFileThrough passes on.
    const Book *book;
    const PlatformWriteStop *stop;
};

// Drops a workbook without writing it. The library leaves the temporary
// files of constant-memory sheets open when it frees them unwritten.
void DiscardXlsx(lxw_workbook *wb, const std::vector<lxw_worksheet *> &sheets)
{
    // Closing the library's temporary file and clearing its pointers prevents lxw_workbook_free
    // from touching a closed stream.
    for (lxw_worksheet *ws : sheets)
        if (ws->optimize_tmpfile) {
            fclose(ws->optimize_tmpfile);
            ws->optimize_tmpfile = nullptr;
            ws->file = nullptr;
        }
    lxw_workbook_free(wb);
}

// Writes the whole book as an .xlsx file at path: 0 when complete,
// SAFEFILE_STOPPED when the caller stopped it. The stop is asked at every
// row; the library's closing call, which compresses and writes the whole
// file, cannot be stopped, so the commit is asked before it.
int WriteXlsx(const char *path, void *context)
{
    // Constant-memory mode writes each row as it goes, which the row-by-row cell store matches.
    // Column widths are set before the first row of each sheet.
    const XlsxJob &job = *static_cast<const XlsxJob *>(context);
    const Book &book = *job.book;
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(path, &options);
    if (!wb)
        return -1;
    std::vector<lxw_format *> formats;
    std::vector<lxw_worksheet *> written;
    std::string text;
    bool ok = true;
    bool stopped = false;
    for (const auto &sheet : book.sheets) {
        ToXlsxText(sheet->name.data(), sheet->name.size(), text);
        lxw_worksheet *ws = workbook_add_worksheet(wb, text.c_str());
        if (!ws) {
            ok = false;
            break;
        }
        written.push_back(ws);
        for (size_t c = 0; ok && c < sheet->widths.size(); ++c)
            if (sheet->widths[c] >= 0)
                ok = worksheet_set_column(ws, c, c, sheet->widths[c], nullptr) == LXW_NO_ERROR;
        for (size_t r = 0; ok && !stopped && r < sheet->rows.size(); ++r) {
            // Checked once per row rather than per cell, so stopping takes effect at the next row.
            stopped = job.stop && job.stop->Stopped();
            const std::vector<Cell> &cells = sheet->rows[r];
            for (size_t c = 0; ok && !stopped && c < cells.size(); ++c) {
                const Cell &cell = cells[c];
                // Cells that exist only because a range grew a row past them have no text and
                // style 0; they are skipped.
                if (cell.length == 0 && cell.style == 0)
                    continue;
                lxw_format *format = FormatFor(wb, book, cell.style, formats);
                lxw_error error;
                if (cell.length > 0) {
                    ToXlsxText(sheet->texts.data() + cell.offset, cell.length, text);
                    error = worksheet_write_string(ws, r, c, text.c_str(), format);
                } else {
                    error = worksheet_write_blank(ws, r, c, format);
                }
                ok = error == LXW_NO_ERROR;
            }
        }
        if (stopped)
            break;
    }
    // A stop that is not committed by now discards the file as well, because the closing call
    // below cannot be interrupted.
    if (ok && !stopped && job.stop)
        stopped = (job.stop->Stopped() || !job.stop->Committed());
    if (stopped) {
        DiscardXlsx(wb, written);
        return SAFEFILE_STOPPED;
    }
    // Closing writes the file; it also frees the library's workbook.
    lxw_error closed = workbook_close(wb);
    // Both write errors and closing errors give -1, which WorkbookSave reports as a write error.
    return ok && closed == LXW_NO_ERROR ? 0 : -1;
}

}  // namespace

int ExcelRpt_ApplicationNew(int visible, CAObjHandle *application)
{
    if (!application)
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    Object object;
    object.kind = Kind::Application;
    // Any non-zero visible is stored as 1.
    object.visible = visible ? 1 : 0;
    *application = AddObject(object);
    return 0;
}

int ExcelRpt_SetApplicationAttribute(CAObjHandle application, int attribute, int value)
{
    // Only the window state attribute is accepted, and only its three values.
    if (attribute != EXCELRPT_APP_ATTR_WINDOW_STATE ||
        (value != EXCEL_WINDOW_STATE_MAXIMIZED && value != EXCEL_WINDOW_STATE_MINIMIZED &&
         value != EXCEL_WINDOW_STATE_NORMAL))
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    ExcelReportState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.objects.find(application);
    if (it == s.objects.end() || it->second.kind != Kind::Application)
        return EXCELRPT_ERR_INVALID_HANDLE;
    it->second.windowState = value;
    return 0;
}

int ExcelRpt_WorkbookNew(CAObjHandle application, CAObjHandle *workbook)
{
    Object app;
    if (!FindObject(application, Kind::Application, &app))
        return EXCELRPT_ERR_INVALID_HANDLE;
    if (!workbook)
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    try {
        Object object;
        object.kind = Kind::Workbook;
        // A new workbook starts with one sheet, "Sheet1", and the default style.
        object.book = std::make_shared<Book>();
        object.book->sheets.push_back(std::make_unique<Sheet>());
        object.book->sheets.back()->name = "Sheet1";
        *workbook = AddObject(std::move(object));
    } catch (const std::bad_alloc &) {
        return EXCELRPT_ERR_OUT_OF_MEMORY;
    }
    return 0;
}

int ExcelRpt_GetWorksheetFromIndex(CAObjHandle workbook, int index, CAObjHandle *worksheet)
{
    Object object;
    if (int status = SheetObjectOf(workbook, worksheet, &object))
        return status;
    {
        // Index is 1-based. Each call makes a new handle, so asking twice for the same sheet gives
        // two handles that must each be discarded.
        std::lock_guard<std::mutex> guard(object.book->lock);
        if (index < 1 || static_cast<size_t>(index) > object.book->sheets.size())
            return EXCELRPT_ERR_NO_SUCH_SHEET;
        object.sheet = object.book->sheets[index - 1].get();
    }
    *worksheet = AddObject(std::move(object));
    return 0;
}

int ExcelRpt_WorksheetNew(CAObjHandle workbook, int position, CAObjHandle *worksheet)
{
    Object object;
    if (int status = SheetObjectOf(workbook, worksheet, &object))
        return status;
    try {
        std::lock_guard<std::mutex> guard(object.book->lock);
        auto &sheets = object.book->sheets;
        // A position of -1 appends the new sheet; 1 to the sheet count inserts it before the sheet
        // now at that position.
        if (position != -1 && (position < 1 || static_cast<size_t>(position) > sheets.size()))
            return EXCELRPT_ERR_INVALID_ARGUMENT;
        auto sheet = std::make_unique<Sheet>();
        // The lowest free "SheetN" is taken, compared without case: with "Sheet1" and "sheet2"
        // present, the new sheet is "Sheet3".
        for (int n = 1;; ++n) {
            sheet->name = "Sheet" + std::to_string(n);
            if (!NameInUse(*object.book, sheet->name.c_str(), nullptr))
                break;
        }
        object.sheet = sheet.get();
        sheets.insert(position == -1 ? sheets.end() : sheets.begin() + (position - 1), std::move(sheet));
    } catch (const std::bad_alloc &) {
        return EXCELRPT_ERR_OUT_OF_MEMORY;
    }
    *worksheet = AddObject(std::move(object));
    return 0;
}

int ExcelRpt_SetWorksheetAttribute(CAObjHandle worksheet, int attribute, const char *value)
{
    Object sheet;
    if (!FindObject(worksheet, Kind::Worksheet, &sheet))
        return EXCELRPT_ERR_INVALID_HANDLE;
    if (attribute != EXCELRPT_SHEET_ATTR_NAME || !value)
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> guard(sheet.book->lock);
    // A rename that only changes the case of the sheet's own name is allowed, because the sheet
    // itself is excluded from the check.
    if (!ValidSheetName(value) || NameInUse(*sheet.book, value, sheet.sheet))
        return EXCELRPT_ERR_BAD_SHEET_NAME;
    sheet.sheet->name = value;
    return 0;
}

int ExcelRpt_SetCellValue(CAObjHandle worksheet, const char *cellRange, int dataType, const char *value)
{
    Object sheet;
    if (!FindObject(worksheet, Kind::Worksheet, &sheet))
        return EXCELRPT_ERR_INVALID_HANDLE;
    // Only text values are stored.
    if (dataType != EXCELRPT_VALUE_TEXT || !value)
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    size_t length = std::strlen(value);
    if (length > EXCEL_MAX_CELL_TEXT_LEN)
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    Area area;
    if (!ParseRange(cellRange, &area))
        return EXCELRPT_ERR_BAD_REFERENCE;
    if (area.Cells() > MAX_CELLS_PER_CALL)
        return EXCELRPT_ERR_OUT_OF_MEMORY;
    std::lock_guard<std::mutex> guard(sheet.book->lock);
    Sheet &s = *sheet.sheet;
    try {
        // Offsets must fit Cell::offset, so a sheet's text store is limited to UINT32_MAX bytes.
        if (s.texts.size() + length > UINT32_MAX)
            return EXCELRPT_ERR_OUT_OF_MEMORY;
        uint32_t offset = static_cast<uint32_t>(s.texts.size());
        // The text is stored once for the whole range; every cell in it gets the same offset and
        // length.
        s.texts.append(value, length);
        for (int r = area.row1; r <= area.row2; ++r)
            for (int c = area.col1; c <= area.col2; ++c) {
                Cell &cell = CellAt(s, r, c);
                cell.offset = offset;
                cell.length = static_cast<uint16_t>(length);
            }
    } catch (const std::bad_alloc &) {
        return EXCELRPT_ERR_OUT_OF_MEMORY;
    }
    return 0;
}

int ExcelRpt_SetCellRangeAttribute(CAObjHandle worksheet, const char *cellRange, int attribute, double value)
{
    // Non-width attributes move to the int overload, and the int overload sends width here, so
    // each call forwards at most once.
    if (attribute != EXCELRPT_RANGE_ATTR_COLUMN_WIDTH)
        return ExcelRpt_SetCellRangeAttribute(worksheet, cellRange, attribute, static_cast<int>(value));
    Object sheet;
    if (!FindObject(worksheet, Kind::Worksheet, &sheet))
        return EXCELRPT_ERR_INVALID_HANDLE;
    if (!(value >= 0 && value <= 255))
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    Area area;
    if (!ParseRange(cellRange, &area))
        return EXCELRPT_ERR_BAD_REFERENCE;
    std::lock_guard<std::mutex> guard(sheet.book->lock);
    std::vector<double> &widths = sheet.sheet->widths;
    try {
        // Columns never set before get -1 and are left at the default when written. For example,
        // "B1:D9" sets widths[1] to widths[3], and rows are ignored.
        if (widths.size() < static_cast<size_t>(area.col2))
            widths.resize(area.col2, -1.0);
    } catch (const std::bad_alloc &) {
        return EXCELRPT_ERR_OUT_OF_MEMORY;
    }
    std::fill(widths.begin() + (area.col1 - 1), widths.begin() + area.col2, value);
    return 0;
}

int ExcelRpt_SetCellRangeAttribute(CAObjHandle worksheet, const char *cellRange, int attribute, int value)
{
    if (attribute == EXCELRPT_RANGE_ATTR_COLUMN_WIDTH)
        return ExcelRpt_SetCellRangeAttribute(worksheet, cellRange, attribute, static_cast<double>(value));
    Object sheet;
    if (!FindObject(worksheet, Kind::Worksheet, &sheet))
        return EXCELRPT_ERR_INVALID_HANDLE;
    Area area;
    if (!ParseRange(cellRange, &area))
        return EXCELRPT_ERR_BAD_REFERENCE;
    std::lock_guard<std::mutex> guard(sheet.book->lock);
    try {
        // The book lock is held while ApplyStyle both reads and extends the shared style list.
        return ApplyStyle(*sheet.book, *sheet.sheet, area, attribute, value);
    } catch (const std::bad_alloc &) {
        return EXCELRPT_ERR_OUT_OF_MEMORY;
    }
}

int ExcelRpt_WorkbookSave(CAObjHandle workbook, const char *path, const PlatformWriteStop *stop)
{
    Object book;
    if (!FindObject(workbook, Kind::Workbook, &book))
        return EXCELRPT_ERR_INVALID_HANDLE;
    if (!path || !*path)
        return EXCELRPT_ERR_INVALID_ARGUMENT;
    // A workbook save killed part-way may have left its temporary file in
    // the folder, under another report's name; those no live save holds are
    // removed before this one.
    PLATFORM_RemoveLeftoverTemporariesAlike(path);
    // The book lock is held for the whole write, so edits through any of this book's handles wait
    // until the file is finished or stopped.
    std::lock_guard<std::mutex> guard(book.book->lock);
    XlsxJob job = {book.book.get(), stop};
    const int rc = PLATFORM_ReplaceFileThrough(path, WriteXlsx, &job);
    // A stop is reported separately from every other failure of the replacement.
    return rc == SAFEFILE_OK ? 0 : rc == SAFEFILE_STOPPED ? EXCELRPT_ERR_STOPPED : EXCELRPT_ERR_WRITE;
}

int CA_DiscardObjHandle(CAObjHandle handle)
{
    std::shared_ptr<Book> last;  // freed outside the table's lock
    ExcelReportState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.objects.find(handle);
    if (it == s.objects.end())
        return EXCELRPT_ERR_INVALID_HANDLE;
    // Worksheet handles of the same book keep it alive; only the last reference frees it.
    last = std::move(it->second.book);
    s.objects.erase(it);
    return 0;
}

int EXCELRPT_LiveHandleCount(void)
{
    ExcelReportState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The count covers every kind: applications, workbooks and worksheets.
    return static_cast<int>(s.objects.size());
}
