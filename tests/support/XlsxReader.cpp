/*
 * Reads an .xlsx file by running an embedded openpyxl script under /usr/bin/python3 and parsing
 * its line-based output into an XlsxBook. RunReader spawns the interpreter with its standard
 * output on a pipe, collects all of it, and fails when the interpreter cannot start or exits
 * non-zero. XLSX_Read then turns each "S" line into a new sheet and attaches each later "W" and
 * "C" line to the last sheet. Texts travel as hex so that spaces and line breaks survive the
 * whitespace-split parsing, and FromHex restores them. Cell lookups accept either numbers or
 * "B7"-style references.
 */
#include "tests/support/XlsxReader.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

// Passed to posix_spawn so that the interpreter inherits the test's environment.
extern char **environ;

namespace {

// Debian's interpreter, where python3-openpyxl is installed.
const char *const kPython = "/usr/bin/python3";

// Prints one line per sheet, width and cell; texts as hex of their Latin-1
// bytes so that any character survives the trip.
const char *const kScript = R"PY(
import re, sys, openpyxl
from openpyxl.utils import column_index_from_string
path, max_rows = sys.argv[1], int(sys.argv[2])
def hx(s, escaped=True):
    if escaped:
        s = re.sub(r'_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), s)
    return s.encode('latin-1', 'replace').hex() or '-'
wb = openpyxl.load_workbook(path, read_only=max_rows > 0)
for ws in wb.worksheets:
    print('S', hx(ws.title, False), ws.max_row or 0, ws.max_column or 0)
    if max_rows == 0:
        for key, dim in ws.column_dimensions.items():
            if dim.width:
                first = dim.min or column_index_from_string(key)
                for c in range(first, (dim.max or first) + 1):
                    print('W', c, round((dim.width * 7 - 5) / 7, 2))
    if max_rows > 0:
        cells = (cell for row in ws.iter_rows(max_row=max_rows) for cell in row)
    else:
        cells = (cell for _, cell in sorted(ws._cells.items()))
    for cell in cells:
        if getattr(cell, 'row', None) is None or (cell.value is None and not cell.has_style):
            continue
        value = '-' if cell.value is None else hx(str(cell.value))
        print('C', cell.row, cell.column, int(bool(cell.font.b)), cell.font.sz or 0,
              cell.alignment.horizontal or '-', int(bool(cell.alignment.wrap_text)), value)
)PY";

// "-" is the script's mark for an empty text. Digits are taken in pairs, so "4142" gives "AB", and
// an odd trailing digit is dropped.
std::string FromHex(const std::string &hex)
{
    if (hex == "-")
        return "";
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// Runs the script; its output, or false with the error output.
bool RunReader(const std::string &path, int maxRows, std::string *out)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end; the parent closes its own copy at
    // once so the read loop sees end of file when the child exits.
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    std::string rows = std::to_string(maxRows);
    // The script runs with -c and reads path and row limit as sys.argv[1] and sys.argv[2].
    const char *argv[] = {kPython, "-c", kScript, path.c_str(), rows.c_str(), nullptr};
    pid_t pid = 0;
    int error = posix_spawn(&pid, kPython, &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    if (error != 0) {
        close(pipeFd[0]);
        *out = "cannot start " + std::string(kPython);
        return false;
    }
    char buffer[65536];
    ssize_t n;
    // All output is drained before waitpid, so the child cannot stall on a full pipe while the
    // parent waits.
    while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0)
        out->append(buffer, static_cast<size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // On failure the collected output is replaced by a message naming the file.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *out = "the reader failed on " + path;
        return false;
    }
    return true;
}

}  // namespace

const XlsxCell *XlsxSheet::At(int row, int column) const
{
    auto it = cells.find({row, column});
    return it == cells.end() ? nullptr : &it->second;
}

// Only capital letters count as column letters: "AB12" gives column 1*26+2 = 28 and row 12. A
// lower-case reference gives column 0, which finds no cell.
const XlsxCell *XlsxSheet::At(const std::string &ref) const
{
    int column = 0;
    size_t i = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z')
        column = column * 26 + (ref[i++] - 'A' + 1);
    return At(std::atoi(ref.c_str() + i), column);
}

std::string XlsxSheet::Text(const std::string &ref) const
{
    const XlsxCell *cell = At(ref);
    return cell ? cell->text : "";
}

std::string XlsxSheet::Text(int row, int column) const
{
    const XlsxCell *cell = At(row, column);
    return cell ? cell->text : "";
}

// The first sheet with that exact name, or null when there is none.
const XlsxSheet *XlsxBook::Sheet(const std::string &name) const
{
    for (const XlsxSheet &sheet : sheets)
        if (sheet.name == name)
            return &sheet;
    return nullptr;
}

std::vector<std::string> XlsxBook::SheetNames() const
{
    std::vector<std::string> names;
    for (const XlsxSheet &sheet : sheets)
        names.push_back(sheet.name);
    return names;
}

XlsxBook XLSX_Read(const std::string &path, int maxRows)
{
    XlsxBook book;
    std::string output;
    if (!RunReader(path, maxRows, &output)) {
        book.error = output;
        return book;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        // Sheet line: hex name, then the sheet's extent. The title is sent without undoing
        // escapes.
        if (kind == "S") {
            XlsxSheet sheet;
            std::string name;
            fields >> name >> sheet.maxRow >> sheet.maxColumn;
            sheet.name = FromHex(name);
            book.sheets.push_back(sheet);
        } else if (kind == "W" && !book.sheets.empty()) {
            int column = 0;
            double width = 0;
            fields >> column >> width;
            book.sheets.back().widths[column] = width;
        } else if (kind == "C" && !book.sheets.empty()) {
            int row = 0, column = 0, bold = 0, wrap = 0;
            XlsxCell cell;
            std::string align, value;
            // Fields are read in the order the script prints them: row, column, bold, size,
            // alignment, wrap, text.
            fields >> row >> column >> bold >> cell.fontSize >> align >> wrap >> value;
            cell.bold = bold != 0;
            cell.wrap = wrap != 0;
            cell.align = align == "-" ? "" : align;
            cell.text = FromHex(value);
            // A repeated (row, column) overwrites the earlier cell.
            book.sheets.back().cells[{row, column}] = cell;
        }
    }
    // ok means the reader ran successfully, even when its output held no sheets.
    book.ok = true;
    return book;
}
