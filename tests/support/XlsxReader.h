// Reads an .xlsx workbook back for tests, through the spreadsheet reader of
// Debian's python3-openpyxl: sheet names in order, column widths as the
// spreadsheet shows them, and every existing cell with its text (Latin-1,
// escapes such as "_x000D_" undone as the spreadsheet does) and formatting.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct XlsxCell {
    std::string text;  // empty for a cell that holds only formatting
    bool bold = false;
    double fontSize = 0;
    std::string align;  // "left", "center", "right" or empty (general)
    bool wrap = false;
};

struct XlsxSheet {
    std::string name;
    std::map<std::pair<int, int>, XlsxCell> cells;  // (row, column), 1-based
    std::map<int, double> widths;                   // column -> width; not read with a row limit
    int maxRow = 0;     // the sheet's extent as its file gives it
    int maxColumn = 0;

    // The cell at "B7", or null when it does not exist.
    const XlsxCell *At(const std::string &ref) const;
    const XlsxCell *At(int row, int column) const;
    // Its text, or "" when it does not exist.
    std::string Text(const std::string &ref) const;
    std::string Text(int row, int column) const;
};

struct XlsxBook {
    bool ok = false;
    std::string error;  // the reader's complaint when !ok
    std::vector<XlsxSheet> sheets;

    const XlsxSheet *Sheet(const std::string &name) const;
    std::vector<std::string> SheetNames() const;
};

// maxRows > 0 reads only the first rows of each sheet, streaming, so a large
// workbook reads quickly; widths are not read then.
XlsxBook XLSX_Read(const std::string &path, int maxRows = 0);
