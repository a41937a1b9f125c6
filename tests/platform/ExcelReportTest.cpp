// Report workbooks: built through handles, written as .xlsx and read back
// with a spreadsheet reader; saves that fail, are stopped or are killed.
#include "platform/ExcelReport.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/KilledChild.h"
#include "tests/support/ReportOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryKinds.h"
#include "tests/support/XlsxReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// An application, a workbook and its first sheet, all released at the end.
class ExcelReport : public ::testing::Test {
protected:
    // Records the live handle count before creating the application, the workbook and sheet 1, so
    // TearDown can tell whether every handle the test made was released.
    void SetUp() override
    {
        baseline = EXCELRPT_LiveHandleCount();
        ASSERT_EQ(ExcelRpt_ApplicationNew(1, &app), 0);
        ASSERT_EQ(ExcelRpt_WorkbookNew(app, &book), 0);
        ASSERT_EQ(ExcelRpt_GetWorksheetFromIndex(book, 1, &sheet), 0);
    }
    void TearDown() override
    {
        // A test that has already discarded one of these handles sets it to 0 before this loop
        // runs.
        for (CAObjHandle handle : {sheet, book, app})
            CA_DiscardObjHandle(handle);
        // Any handle still alive, such as an extra sheet a test did not discard, makes the count
        // differ from the baseline.
        EXPECT_EQ(EXCELRPT_LiveHandleCount(), baseline);
    }
    // Writes text into the first sheet and returns the library's status, 0 on success.
    int Text(const char *ref, const char *text) { return ExcelRpt_SetCellValue(sheet, ref, EXCELRPT_VALUE_TEXT, text); }

    int baseline = 0;
    CAObjHandle app = 0, book = 0, sheet = 0;
    // Folder for saved files; FolderEntries(dir.path) checks what each save leaves in it.
    TempDir dir;
};

TEST_F(ExcelReport, WritesSheetsTextsAndFormattingThatAReaderSeesAsBuilt)
{
    CAObjHandle second = 0;
    ASSERT_EQ(ExcelRpt_SetApplicationAttribute(app, EXCELRPT_APP_ATTR_WINDOW_STATE, EXCEL_WINDOW_STATE_MINIMIZED), 0);
    ASSERT_EQ(ExcelRpt_SetWorksheetAttribute(sheet, EXCELRPT_SHEET_ATTR_NAME, "Jacket \xC5 Survey"), 0);
    // A position of -1 puts the new sheet after the first, and the sheet names read back below
    // come in that order.
    ASSERT_EQ(ExcelRpt_WorksheetNew(book, -1, &second), 0);
    ASSERT_EQ(ExcelRpt_SetWorksheetAttribute(second, EXCELRPT_SHEET_ATTR_NAME, "A-Scan Data"), 0);

    // Texts: Latin-1, a trailing carriage return, a line break, spreadsheet
    // escape look-alikes, numbers as text, and a text replaced by nothing.
    EXPECT_EQ(Text("A1", "UFMD Survey Details"), 0);
    // A lower-case reference is accepted; the reader finds the text under B2.
    EXPECT_EQ(Text("b2", "M\xF8ller"), 0);
    EXPECT_EQ(Text("A20", "10:25:00 02/04/19\r"), 0);
    EXPECT_EQ(Text("J20", "line one\nline two"), 0);
    // Text shaped like the format's _x...._ escapes must come back literally, not decoded.
    EXPECT_EQ(Text("C3", "_x0041_ and _x00"), 0);
    EXPECT_EQ(Text("D4", "0042"), 0);
    EXPECT_EQ(Text("E5", "gone"), 0);
    // Setting empty text removes the cell, so E5 is absent when the file is read back.
    EXPECT_EQ(Text("E5", ""), 0);
    // One value written to a range reaches its cells; the reader finds it at both corners, B7 and
    // C8.
    EXPECT_EQ(ExcelRpt_SetCellValue(second, "B7:C8", EXCELRPT_VALUE_TEXT, "255"), 0);
    // XFD1048576 is the last column and row a reference may name; XFE1 and A1048577 are refused in
    // a later test.
    EXPECT_EQ(ExcelRpt_SetCellValue(second, "XFD1048576", EXCELRPT_VALUE_TEXT, "last"), 0);

    // Formatting reaches empty cells of the range too; attributes add up.
    EXPECT_EQ(ExcelRpt_SetCellRangeAttribute(sheet, "A1", EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT, EXCEL_HALIGN_LEFT), 0);
    EXPECT_EQ(ExcelRpt_SetCellRangeAttribute(sheet, "A1", EXCELRPT_RANGE_ATTR_FONT_SIZE, 12), 0);
    EXPECT_EQ(ExcelRpt_SetCellRangeAttribute(sheet, "A1", EXCELRPT_RANGE_ATTR_FONT_BOLD, 1), 0);
    // The range's corners are given in reverse order and still cover A20 to K20. The empty K20
    // gets wrap here and left alignment from the next line.
    EXPECT_EQ(ExcelRpt_SetCellRangeAttribute(sheet, "K20:A20", EXCELRPT_RANGE_ATTR_WRAP_TEXT, 1), 0);
    EXPECT_EQ(ExcelRpt_SetCellRangeAttribute(sheet, "A20:K20", EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT, EXCEL_HALIGN_LEFT), 0);
    // Width applies per column of the range. A1:A2 sets only column 1 to 30, C1:D2 sets columns 3
    // and 4 to 15, and A1:A647 below sets only column 1, as the width maps read back expect.
    EXPECT_EQ(ExcelRpt_SetCellRangeAttribute(sheet, "A1:A2", EXCELRPT_RANGE_ATTR_COLUMN_WIDTH, 30.0), 0);
    EXPECT_EQ(ExcelRpt_SetCellRangeAttribute(sheet, "C1:D2", EXCELRPT_RANGE_ATTR_COLUMN_WIDTH, 15), 0);
    EXPECT_EQ(ExcelRpt_SetCellRangeAttribute(second, "A1:A647", EXCELRPT_RANGE_ATTR_COLUMN_WIDTH, 20.0), 0);

    std::string path = dir.File("survey.xlsx");
    ASSERT_EQ(ExcelRpt_WorkbookSave(book, path.c_str()), 0);
    // After a successful save only the finished workbook is in the folder; no temporary file
    // stays.
    EXPECT_EQ(FolderEntries(dir.path), std::vector<std::string>{"survey.xlsx"});
    std::ofstream(dir.File("plain.txt")) << "x";
    // The plain file just written shows the mode this process gives new files, and the saved
    // report must carry the same permission bits.
    struct stat st{}, plain{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_EQ(stat(dir.File("plain.txt").c_str(), &plain), 0);
    EXPECT_EQ(st.st_mode & 0777, plain.st_mode & 0777) << "the permissions of any new file, not a private temporary's";

    XlsxBook read = XLSX_Read(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.SheetNames(), (std::vector<std::string>{"Jacket \xC5 Survey", "A-Scan Data"}));
    const XlsxSheet &first = read.sheets[0];
    EXPECT_EQ(first.Text("A1"), "UFMD Survey Details");
    EXPECT_EQ(first.Text("B2"), "M\xF8ller");
    EXPECT_EQ(first.Text("A20"), "10:25:00 02/04/19\r");
    EXPECT_EQ(first.Text("J20"), "line one\nline two");
    EXPECT_EQ(first.Text("C3"), "_x0041_ and _x00");
    EXPECT_EQ(first.Text("D4"), "0042");
    // E5 was written and then emptied, so no cell exists there.
    EXPECT_EQ(first.At("E5"), nullptr);

    const XlsxCell *title = first.At("A1");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->bold);
    EXPECT_EQ(title->fontSize, 12);
    EXPECT_EQ(title->align, "left");
    // Wrap was set only on row 20, so A1 keeps it off.
    EXPECT_FALSE(title->wrap);
    const XlsxCell *empty = first.At("K20");
    ASSERT_NE(empty, nullptr) << "a formatted empty cell exists";
    EXPECT_EQ(empty->text, "");
    EXPECT_TRUE(empty->wrap);
    EXPECT_EQ(empty->align, "left");
    EXPECT_FALSE(empty->bold);
    // B2 got no formatting: it is not bold and has no alignment.
    EXPECT_FALSE(first.At("B2")->bold);
    EXPECT_EQ(first.At("B2")->align, "");

    EXPECT_EQ(first.widths, (std::map<int, double>{{1, 30}, {3, 15}, {4, 15}}));
    const XlsxSheet &data = read.sheets[1];
    EXPECT_EQ(data.widths, (std::map<int, double>{{1, 20}}));
    EXPECT_EQ(data.Text("B7"), "255");
    EXPECT_EQ(data.Text("C8"), "255");
    EXPECT_EQ(data.Text("XFD1048576"), "last");
    CA_DiscardObjHandle(second);
}

TEST_F(ExcelReport, SheetNamesFollowTheSpreadsheetsRules)
{
    CAObjHandle second = 0;
    ASSERT_EQ(ExcelRpt_WorksheetNew(book, -1, &second), 0);
    // 31 characters is the longest accepted name; the case with one more character is refused.
    const std::string longest(31, 'x');
    struct Case {
        std::string name;
        int status;
    } cases[] = {
        {longest, 0},
        {"Jacket A / Leg B2", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"", EXCELRPT_ERR_BAD_SHEET_NAME},
        {longest + "y", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"a[b", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"a]b", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"10:25", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"a*b", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"why?", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"a\\b", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"'quoted", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"quoted'", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"it's fine", 0},
        {"HISTORY", EXCELRPT_ERR_BAD_SHEET_NAME},
        {"sheet2", EXCELRPT_ERR_BAD_SHEET_NAME},  // the other sheet's name
        {"\xC9tude", 0},
        {"\xE9TUDE", 0},  // the sheet's own name in other letters
    };
    // Each case renames the same first sheet in turn. "sheet2" is refused because the second sheet
    // is named Sheet2 and case is ignored. The last case changes only the letter case of the
    // current name and is accepted.
    for (const Case &c : cases)
        EXPECT_EQ(ExcelRpt_SetWorksheetAttribute(sheet, EXCELRPT_SHEET_ATTR_NAME, c.name.c_str()), c.status)
            << "'" << c.name << "'";
    // The second sheet may not take the name the first sheet now holds, even in different letter
    // case.
    EXPECT_EQ(ExcelRpt_SetWorksheetAttribute(second, EXCELRPT_SHEET_ATTR_NAME, "\xC9tude"), EXCELRPT_ERR_BAD_SHEET_NAME);

    std::string path = dir.File("names.xlsx");
    ASSERT_EQ(ExcelRpt_WorkbookSave(book, path.c_str()), 0);
    XlsxBook read = XLSX_Read(path);
    ASSERT_TRUE(read.ok) << read.error;
    // The first sheet keeps its last accepted name. The second keeps Sheet2 because its rename was
    // refused.
    EXPECT_EQ(read.SheetNames(), (std::vector<std::string>{"\xE9TUDE", "Sheet2"}));
    CA_DiscardObjHandle(second);
}

TEST_F(ExcelReport, RefusesBadReferencesArgumentsAndHandles)
{
    // Refused forms include a missing row or column, row 0, a column past XFD, a row past 1048576,
    // a four-letter column, an unfinished range, $ markers, a trailing space and three-part
    // ranges.
    for (const char *ref : {"", "A", "1", "A0", "XFE1", "A1048577", "AAAA1", "A1:", "A1:B", "$A$1", "A1 ", "A1:B2:C3"})
        EXPECT_EQ(Text(ref, "x"), EXCELRPT_ERR_BAD_REFERENCE) << "'" << ref << "'";
    EXPECT_EQ(Text(nullptr, "x"), EXCELRPT_ERR_BAD_REFERENCE);

    struct Case {
        int attribute;
        double value;
    } refused[] = {
        {EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT, 7},  {EXCELRPT_RANGE_ATTR_FONT_BOLD, 2},
        {EXCELRPT_RANGE_ATTR_FONT_SIZE, 0},             {EXCELRPT_RANGE_ATTR_FONT_SIZE, 410},
        {EXCELRPT_RANGE_ATTR_WRAP_TEXT, -1},            {EXCELRPT_RANGE_ATTR_COLUMN_WIDTH, -1},
        {EXCELRPT_RANGE_ATTR_COLUMN_WIDTH, 256},        {99, 1},
    };
    // Each value lies outside what its attribute takes: alignment 7, bold 2, size 0 or 410, wrap
    // -1, width -1 or 256. Attribute 99 is no attribute at all.
    for (const Case &c : refused)
        EXPECT_EQ(ExcelRpt_SetCellRangeAttribute(sheet, "A1", c.attribute, c.value), EXCELRPT_ERR_INVALID_ARGUMENT)
            << c.attribute << " = " << c.value;

    EXPECT_EQ(ExcelRpt_SetCellValue(sheet, "A1", 3, "x"), EXCELRPT_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Text("A1", nullptr), EXCELRPT_ERR_INVALID_ARGUMENT);
    // A cell takes at most 32767 characters, so the text one longer is refused.
    EXPECT_EQ(Text("A1", std::string(32768, 'x').c_str()), EXCELRPT_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Text("A1", std::string(32767, 'x').c_str()), 0);
    EXPECT_EQ(ExcelRpt_SetApplicationAttribute(app, EXCELRPT_APP_ATTR_WINDOW_STATE, 5), EXCELRPT_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ExcelRpt_SetWorksheetAttribute(sheet, 3, "x"), EXCELRPT_ERR_INVALID_ARGUMENT);

    CAObjHandle other = 0;
    // Sheet indexes start at 1 and the book has one sheet, so both 0 and 2 fail.
    EXPECT_EQ(ExcelRpt_GetWorksheetFromIndex(book, 0, &other), EXCELRPT_ERR_NO_SUCH_SHEET);
    EXPECT_EQ(ExcelRpt_GetWorksheetFromIndex(book, 2, &other), EXCELRPT_ERR_NO_SUCH_SHEET);
    EXPECT_EQ(ExcelRpt_WorksheetNew(book, 3, &other), EXCELRPT_ERR_INVALID_ARGUMENT);

    // A handle of another kind, or one that was released, is refused.
    EXPECT_EQ(ExcelRpt_SetCellValue(book, "A1", EXCELRPT_VALUE_TEXT, "x"), EXCELRPT_ERR_INVALID_HANDLE);
    EXPECT_EQ(ExcelRpt_WorkbookNew(sheet, &other), EXCELRPT_ERR_INVALID_HANDLE);
    EXPECT_EQ(ExcelRpt_WorkbookSave(app, dir.File("x.xlsx").c_str()), EXCELRPT_ERR_INVALID_HANDLE);
    CAObjHandle gone = 0;
    ASSERT_EQ(ExcelRpt_GetWorksheetFromIndex(book, 1, &gone), 0);
    EXPECT_EQ(CA_DiscardObjHandle(gone), 0);
    // Discarding the same handle a second time fails, and later calls through it are refused.
    EXPECT_EQ(CA_DiscardObjHandle(gone), EXCELRPT_ERR_INVALID_HANDLE);
    EXPECT_EQ(ExcelRpt_SetCellValue(gone, "A1", EXCELRPT_VALUE_TEXT, "x"), EXCELRPT_ERR_INVALID_HANDLE);
    // None of the refused calls, including the save through an application handle, left a file
    // behind.
    EXPECT_EQ(FolderEntries(dir.path), std::vector<std::string>{});
}

TEST_F(ExcelReport, ASheetOutlivesItsWorkbookHandleAndTheLastHandleFreesTheBook)
{
    // The sheet handle keeps the workbook alive after the book handle is discarded. Writing still
    // works, and the count stays one above baseline until TearDown discards the sheet.
    ASSERT_EQ(CA_DiscardObjHandle(book), 0);
    // Zeroed so that TearDown does not discard the handle a second time.
    book = 0;
    EXPECT_EQ(Text("A1", "still here"), 0);
    EXPECT_EQ(CA_DiscardObjHandle(app), 0);
    app = 0;
    EXPECT_EQ(EXCELRPT_LiveHandleCount(), baseline + 1);
}

// A write that fails part-way (here the file-size limit, as a full disk
// would) leaves neither a partial file nor a temporary one, and the older
// file of that name as it was.
TEST_F(ExcelReport, AFailedWriteLeavesTheOlderFileUntouched)
{
    std::string path = dir.File("survey.xlsx");
    std::ofstream(path) << "older report";
    // Two thousand rows of text make the file larger than the 2048-byte limit set below, so the
    // write fails part-way.
    for (int row = 1; row <= 2000; ++row)
        ASSERT_EQ(Text(("A" + std::to_string(row)).c_str(), "some text that does not compress to nothing"), 0);

    int status = 0;
    {
        // The limit lasts only for this block, so it is lifted before the checks and the later
        // saves.
        FileSizeLimit full(2048);
        ASSERT_TRUE(full.Active());
        status = ExcelRpt_WorkbookSave(book, path.c_str());
    }

    EXPECT_EQ(status, EXCELRPT_ERR_WRITE);
    EXPECT_EQ(ReadFileText(path), "older report");
    EXPECT_EQ(FolderEntries(dir.path), std::vector<std::string>{"survey.xlsx"});

    // A folder that does not exist, and a folder in the file's place.
    EXPECT_EQ(ExcelRpt_WorkbookSave(book, dir.File("missing/survey.xlsx").c_str()), EXCELRPT_ERR_WRITE);
    ASSERT_EQ(mkdir(dir.File("taken.xlsx").c_str(), 0700), 0);
    EXPECT_EQ(ExcelRpt_WorkbookSave(book, dir.File("taken.xlsx").c_str()), EXCELRPT_ERR_WRITE);
    // The folder holds only survey.xlsx and the taken.xlsx folder; neither failed save left a
    // file.
    EXPECT_EQ(FolderEntries(dir.path).size(), 2u);

    // The same workbook saves once nothing stands in the way.
    ASSERT_EQ(ExcelRpt_WorkbookSave(book, path.c_str()), 0);
    XlsxBook read = XLSX_Read(path, 3);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.sheets.at(0).Text("A2"), "some text that does not compress to nothing");
}

// A save stopped by its caller, at a row or when asked to commit, leaves no
// new file, no temporary one, the older file as it was, and nothing open
// behind it; once committed, the save is no longer asked and goes to its end.
TEST_F(ExcelReport, AStoppedSaveLeavesTheOlderFileAndNothingOpen)
{
    CAObjHandle second = 0;
    ASSERT_EQ(ExcelRpt_WorksheetNew(book, -1, &second), 0);
    for (int row = 1; row <= 50; ++row) {
        ASSERT_EQ(Text(("A" + std::to_string(row)).c_str(), "first sheet"), 0);
        ASSERT_EQ(ExcelRpt_SetCellValue(second, ("B" + std::to_string(row)).c_str(), EXCELRPT_VALUE_TEXT, "second"), 0);
    }
    const std::string path = dir.File("survey.xlsx");
    // Counts this process's open descriptors, so a save that leaves a file open shows up as a
    // higher count.
    auto openFiles = [] { return FolderEntries("/proc/self/fd").size(); };

    const struct {
        const char *name;
        int stopAt;   // the question of stop that answers true; 0: none
        bool commit;  // what commit answers
        int status;
    } cases[] = {
        {"stopped at the first row", 1, true, EXCELRPT_ERR_STOPPED},
        {"stopped in the second sheet", 70, true, EXCELRPT_ERR_STOPPED},
        {"commit refused", 0, false, EXCELRPT_ERR_STOPPED},
        {"committed", 0, true, 0},
    };
    // The stop callback is asked once per row. Question 70 falls in the second sheet because the
    // first has 50 rows: it is the second sheet's row 20.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path) << "older report";
        int asked = 0;
        int commits = 0;
        int askedAfterCommit = 0;
        PlatformWriteStop stop;
        // askedAfterCommit grows by the number of commits on every question, so any question asked
        // after the commit makes it nonzero.
        stop.stop = [&] {
            askedAfterCommit += commits;
            return ++asked == c.stopAt;
        };
        stop.commit = [&] {
            ++commits;
            return c.commit;
        };
        const size_t open = openFiles();
        EXPECT_EQ(ExcelRpt_WorkbookSave(book, path.c_str(), &stop), c.status);
        EXPECT_EQ(openFiles(), open);
        EXPECT_EQ(FolderEntries(dir.path), std::vector<std::string>{"survey.xlsx"});
        EXPECT_EQ(askedAfterCommit, 0);
        if (c.status == 0) {
            EXPECT_EQ(commits, 1);
            // Two sheets of 50 rows each give at least 100 questions.
            EXPECT_GE(asked, 100) << "asked at every row";
            XlsxBook read = XLSX_Read(path, 3);
            ASSERT_TRUE(read.ok) << read.error;
            EXPECT_EQ(read.sheets.at(0).Text("A1"), "first sheet");
        } else {
            EXPECT_EQ(ReadFileText(path), "older report");
            // A stop at a row ends the save before commit is asked. With no row stop, commit is
            // asked once and its false answer stops the save.
            EXPECT_EQ(commits, c.stopAt ? 0 : 1);
        }
    }
    CA_DiscardObjHandle(second);
}

// Where a save is killed.
enum class KillPoint { AtARow, AtTheCommit, BeforeTheRename };

// Runs in the child process and parks it at the chosen point through TEST_WaitToBeKilled, passing
// tell on. _exit ends the child at once if the save returns, without the exit handlers and
// buffered output it shares with the test process.
[[noreturn]] void SaveUntilKilled(CAObjHandle book, const std::string &path, KillPoint at, int tell)
{
    int rows = 0;
    PlatformWriteStop stop;
    stop.stop = [&] {
        // Parks at row 150, half of the 300 rows the test writes.
        if (at == KillPoint::AtARow && ++rows == 150)
            TEST_WaitToBeKilled(tell);
        return false;
    };
    stop.commit = [&] {
        if (at == KillPoint::AtTheCommit)
            TEST_WaitToBeKilled(tell);
        return true;
    };
    if (at == KillPoint::BeforeTheRename)
        PLATFORM_SetReplaceHook([&](const char *) { TEST_WaitToBeKilled(tell); });
    ExcelRpt_WorkbookSave(book, path.c_str(), &stop);
    _exit(1);
}

// A save killed part-way (a crash, the power, the task manager) leaves the
// older file byte for byte and nothing in the operator's folder that stays:
// at most its dead temporary file, which the next workbook saved into that
// folder removes, whatever its name. A file of the operator's own with a
// name like a temporary one is never taken.
TEST_F(ExcelReport, ASaveKilledPartWayLeavesNothingBeyondTheNextSave)
{
    // 300 rows of four columns give a save long enough to be killed at row 150.
    for (int row = 1; row <= 300; ++row)
        for (const char *column : {"A", "B", "C", "D"})
            ASSERT_EQ(Text((column + std::to_string(row)).c_str(), ("test " + std::to_string(row)).c_str()), 0);
    const std::string operators = "report.xlsx.5MNKJN";
    const std::string older = OlderReportBytes();

    const struct {
        const char *name;
        KillPoint at;
        bool namedWhenKilled;  // even where the temporary file was made unnamed
    } moments[] = {
        {"at a row", KillPoint::AtARow, false},
        {"before the library writes the whole file", KillPoint::AtTheCommit, false},
        {"complete, before its rename", KillPoint::BeforeTheRename, true},
    };
    // Each temporary kind is tried at each of the three kill points, each time in a fresh folder
    // with the older report and the operator's file.
    for (const TemporaryKind &kind : kTemporaryKinds)
        for (const auto &m : moments) {
            SCOPED_TRACE(std::string(kind.name) + ", killed " + m.name);
            UnnamedTemporariesScope unnamed(kind.unnamed);
            TempDir folder;
            const std::string path = folder.File("report.xlsx");
            std::ofstream(path, std::ios::binary) << older;
            std::ofstream(folder.File(operators.c_str())) << "the operator's own";
            ASSERT_TRUE(TEST_RunChildKilledPartWay([&](int tell) { SaveUntilKilled(book, path, m.at, tell); }));

            EXPECT_TRUE(ReadFileText(path) == older) << "the older file is not as it was";
            std::vector<std::string> left;
            for (const std::string &name : FolderEntries(folder.path))
                if (name != "report.xlsx" && name != operators)
                    left.push_back(name);
            // An unnamed temporary leaves no entry unless the kill comes after it has been given a
            // name before the rename.
            const bool named = !kind.unnamed || m.namedWhenKilled;
            EXPECT_EQ(left.size(), named ? 1u : 0u) << (left.empty() ? "" : left[0]);
            if (named && !left.empty()) {
                // A temporary that is left has the target's name, then ".tmp-" (16 characters in
                // all), then six more characters: 16 + 6 = 22.
                EXPECT_TRUE(left[0].size() == 22 && left[0].compare(0, 16, "report.xlsx.tmp-") == 0) << left[0];
            }

            // Reports are named by the minute: the next one has another name.
            const std::string next = folder.File("report 1706.xlsx");
            ASSERT_EQ(ExcelRpt_WorkbookSave(book, next.c_str()), 0);
            // Saving into the same folder removes the dead temporary, while the older report and
            // the operator's file stay.
            EXPECT_EQ(FolderEntries(folder.path),
                      (std::vector<std::string>{"report 1706.xlsx", "report.xlsx", operators}));
            EXPECT_TRUE(ReadFileText(path) == older);
            EXPECT_EQ(ReadFileText(folder.File(operators.c_str())), "the operator's own");
            XlsxBook read = XLSX_Read(next);
            ASSERT_TRUE(read.ok) << read.error;
            // D300 is the last cell written, so the whole workbook reached the new file.
            EXPECT_EQ(read.sheets.at(0).Text("D300"), "test 300");
        }
}

}  // namespace
