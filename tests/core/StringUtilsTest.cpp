// Path splitting, spreadsheet cell references and the character filters.
#include "core/MyFileUtils.h"
#include "core/MyStringUtils.h"
#include "core/ResultCode.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// ---- Path splitting

TEST(MyFileUtils, SplitsPathIntoFolderAndFileName)
{
    // Tests the path splitter, the column-letter and cell-reference converters, and the byte
    // filters, mostly as tables of inputs and expected results run through a loop. The splitter
    // must give an empty part, never a cut one, when a part is too long for its result. The
    // cell-reference functions report a refusal as ERROR__DATA and leave their outputs alone, so
    // buffers and out-values are filled beforehand with marker values ("keep", "old", -7) that
    // must survive. The filters work in place on exactly n bytes: they move the bytes they keep to
    // the front, zero the rest and return a count.
    struct Case
    {
        const char *path;
        const char *folder;
        const char *file;
    } cases[] = {
        {"/home/op/Data/survey.csf", "/home/op/Data", "survey.csf"},
        {"/home/op/Data/", "/home/op/Data", ""},
        {"ab/c", "ab", "c"},
        {"a/b/c/d.txt", "a/b/c", "d.txt"},
        {"survey.csf", "", ""},   // bare name: no split point
        {"abc", "", ""},          // shorter than four characters
        {"a/b", "", ""},
        {"/abc", "", ""},         // a separator at index 0 is not a split point
        {"", "", ""},
    };
    for (const Case &c : cases) {
        // A failed split gives an empty string for both parts, and a null path is treated the same
        // way.
        EXPECT_STREQ(MYFILEUTILS_ExtractPath(c.path), c.folder) << c.path;
        EXPECT_STREQ(MYFILEUTILS_ExtractFilename(c.path), c.file) << c.path;
    }
    EXPECT_STREQ(MYFILEUTILS_ExtractPath(nullptr), "");
    EXPECT_STREQ(MYFILEUTILS_ExtractFilename(nullptr), "");
}

TEST(MyFileUtils, PartTooLongForTheBufferGivesEmptyNotCut)
{
    // A 301-character folder empties only the folder; the file name still splits out beside it.
    const std::string longFolder = "/" + std::string(300, 'd');
    const std::string path = longFolder + "/name.csf";
    EXPECT_STREQ(MYFILEUTILS_ExtractPath(path.c_str()), "");
    EXPECT_STREQ(MYFILEUTILS_ExtractFilename(path.c_str()), "name.csf");

    const std::string longName = "/data/" + std::string(260, 'n');
    EXPECT_STREQ(MYFILEUTILS_ExtractPath(longName.c_str()), "/data");
    EXPECT_STREQ(MYFILEUTILS_ExtractFilename(longName.c_str()), "");

    // 259 characters fit and 260 give "", so the file-name result holds at most 259 characters
    // plus its terminator.
    const std::string fits = "/data/" + std::string(259, 'n');
    EXPECT_EQ(std::string(MYFILEUTILS_ExtractFilename(fits.c_str())), std::string(259, 'n'));
}

// ---- Cell references

TEST(CellRefs, ColumnLetters)
{
    struct Case
    {
        int col;
        const char *letters;
    } cases[] = {
        {1, "A"},     {26, "Z"},     {27, "AA"},     {52, "AZ"},    {53, "BA"},
        {702, "ZZ"},  {703, "AAA"},  {1378, "AZZ"},  {1379, "BAA"}, {16384, "XFD"},
    };
    // Letters count in base 26 with no zero digit: 27 = 1·26 + 1 gives "AA", 703 = 26·26 + 26 + 1
    // gives "AAA", and 16384 = 24·676 + 6·26 + 4 gives "XFD", the highest column accepted.
    for (const Case &c : cases) {
        char out[8] = "";
        EXPECT_EQ(STRING_ColumnNumberToLetter(out, sizeof out, c.col), ERROR__SUCCESS) << c.col;
        EXPECT_STREQ(out, c.letters) << c.col;
    }
}

TEST(CellRefs, ColumnLettersRefusedLeaveOutputUntouched)
{
    struct Case
    {
        int col;
        size_t outSize;
    } cases[] = {{0, 8}, {16385, 8}, {-3, 8}, {703, 3}, {27, 2}, {1, 0}};
    // Refusals come from a column out of range (0, negative, above 16384) or from a buffer too
    // small: 703 needs three letters plus a terminator, so 3 bytes fail, and "AA" with its
    // terminator needs 3, so 2 bytes fail.
    for (const Case &c : cases) {
        char out[8] = "keep";
        EXPECT_EQ(STRING_ColumnNumberToLetter(out, c.outSize, c.col), ERROR__DATA) << c.col << "/" << c.outSize;
        EXPECT_STREQ(out, "keep");
    }
    // Four bytes hold "XFD" and its terminator exactly, so this is the tightest buffer that
    // succeeds.
    char exact[4] = "";
    EXPECT_EQ(STRING_ColumnNumberToLetter(exact, sizeof exact, 16384), ERROR__SUCCESS);
    EXPECT_STREQ(exact, "XFD");
}

TEST(CellRefs, CoordsToReference)
{
    // RowColToExcelCell returns the text itself, with the letters first and the row after them.
    EXPECT_STREQ(RowColToExcelCell(19, 11), "K19");
    EXPECT_STREQ(RowColToExcelCell(1, 16384), "XFD1");
    EXPECT_STREQ(RowColToExcelCell(1048576, 703), "AAA1048576");
    EXPECT_STREQ(RowColToExcelCell(7, 0), "7");  // no column, no letters

    // "K19" fills all four bytes; "K190" would need five, so it is refused and the earlier "K19"
    // stays.
    char out[4] = "old";
    EXPECT_EQ(STRING_CoordsToExcelCellRef(out, sizeof out, 19, 11), ERROR__SUCCESS);
    EXPECT_STREQ(out, "K19");
    EXPECT_EQ(STRING_CoordsToExcelCellRef(out, sizeof out, 190, 11), ERROR__DATA);
    EXPECT_STREQ(out, "K19");
}

TEST(CellRefs, ReferenceToCoords)
{
    struct Case
    {
        const char *ref;
        int result;
        int row;
        int col;
    } cases[] = {
        {"AB12", ERROR__SUCCESS, 12, 28},
        {"A0", ERROR__SUCCESS, 0, 1},
        {"XFD9999", ERROR__SUCCESS, 9999, 16384},
        {"ZZ1", ERROR__SUCCESS, 1, 702},
        {"B7:C9", ERROR__SUCCESS, 7, 2},  // what follows the digits is ignored
        {"XFD1048576", ERROR__DATA, -7, -7},  // seven digits
        {"A12345", ERROR__DATA, -7, -7},
        {"ABCD1", ERROR__DATA, -7, -7},
        {"1A", ERROR__DATA, -7, -7},
        {"A", ERROR__DATA, -7, -7},
        {"AB", ERROR__DATA, -7, -7},
        {"", ERROR__DATA, -7, -7},
        {"$A1", ERROR__DATA, -7, -7},
    };
    // Parsing takes up to three letters and then one to four digits. Row 0 is accepted, anything
    // after the digits is ignored, and a leading '$' is refused. Refusals leave row and col at -7.
    for (const Case &c : cases) {
        int row = -7;
        int col = -7;
        EXPECT_EQ(STRING_ExcelCellRefToCoords(c.ref, &row, &col), c.result) << c.ref;
        EXPECT_EQ(row, c.row) << c.ref;
        EXPECT_EQ(col, c.col) << c.ref;
    }
}

TEST(CellRefs, ValidityCheck)
{
    struct Case
    {
        const char *text;
        int result;
    } cases[] = {
        {"AB", ERROR__SUCCESS},     {"A1", ERROR__SUCCESS},   {"ABC123", ERROR__SUCCESS},
        {"xfd99", ERROR__SUCCESS},  {"A1234", ERROR__DATA},   {"A1B", ERROR__DATA},
        {"ABCD1", ERROR__DATA},     {"1A", ERROR__DATA},      {"A", ERROR__DATA},
        {"A-1", ERROR__DATA},       {"", ERROR__DATA},
    };
    // This check takes uppercase or lowercase letters and at most three digits, with nothing after
    // them. Letters alone pass ("AB"), but "A" by itself does not.
    for (const Case &c : cases)
        EXPECT_EQ(STRING_IsValidSpreadsheetCellRef(c.text), c.result) << c.text;
    EXPECT_EQ(STRING_IsValidSpreadsheetCellRef(nullptr), ERROR__DATA);
}

TEST(CellRefs, ParseNormalisesInPlace)
{
    struct Case
    {
        const char *input;
        int result;
        const char *output;
    } cases[] = {
        {"a$01x", ERROR__SUCCESS, "A1"},
        {" xfd 0012 ", ERROR__SUCCESS, "XFD12"},
        {"b-7", ERROR__SUCCESS, "B7"},
        {"$$", ERROR__DATA, nullptr},
        {"1a", ERROR__DATA, nullptr},
        {"abcd1", ERROR__DATA, nullptr},
    };
    // Parsing rewrites the buffer in place. It uppercases the letters, drops '$', spaces, '-',
    // trailing text and leading zeros of the row; "a$01x" becomes "A1".
    for (const Case &c : cases) {
        char buf[16] = {};
        std::strcpy(buf, c.input);
        EXPECT_EQ(STRING_ParseExcelCellRef(buf, sizeof buf), c.result) << c.input;
        if (c.output) {
            EXPECT_STREQ(buf, c.output) << c.input;
        }
    }
}

TEST(CellRefs, ParseNeverWritesPastTheBuffer)
{
    // The two bytes hold the reference without room for its terminator.
    char buf[3] = {'A', '1', '#'};
    // The size includes the terminator, so 2 bytes cannot hold "A1"; the refusal must leave buf[2]
    // as '#'. A size of 0 is refused as well.
    EXPECT_EQ(STRING_ParseExcelCellRef(buf, 2), ERROR__DATA);
    EXPECT_EQ(buf[2], '#');
    EXPECT_EQ(STRING_ParseExcelCellRef(buf, 0), ERROR__DATA);
}

// ---- Filters and case

using FilterFn = size_t (*)(char *, size_t);

// The replacement argument is wider than a char. These three wrappers fit it to the FilterFn
// signature so the table can hold them.
size_t ReplaceWithQuestionMark(char *buf, size_t n) { return STRING_RemoveAndReplaceNonPrintableChars(buf, n, '?'); }
// With 0x100 the low byte is zero, and the rejected bytes are dropped, as the "printable drop" row
// expects.
size_t ReplaceWithHighBitsOnly(char *buf, size_t n) { return STRING_RemoveAndReplaceNonPrintableChars(buf, n, 0x100); }
// The low byte of 0x13F is 0x3F, the '?' character, which is what the "printable low byte" row
// expects.
size_t ReplaceByLowByte(char *buf, size_t n) { return STRING_RemoveAndReplaceNonPrintableChars(buf, n, 0x13F); }

TEST(StringFilters, KeepChosenBytesAndZeroTheRest)
{
    struct Case
    {
        const char *name;
        FilterFn filter;
        std::string input;     // the n bytes
        std::string expected;  // the n bytes afterwards
        size_t kept;
    } cases[] = {
        {"alnum", STRING_RemoveNonAlphanumericChars, std::string("a-b 1\x80Z", 7), std::string("ab1Z\0\0\0", 7), 4},
        {"alnum zeros", STRING_RemoveNonAlphanumericChars, std::string("a\0$b\0", 5), std::string("a\0b\0\0", 5), 4},
        {"filename", STRING_RemoveNonFilenameChars, "my:fi/le n?.c_s-v*", std::string("myfile n.c_s-v\0\0\0\0", 18),
         14},
        {"filename high", STRING_RemoveNonFilenameChars, std::string("a\xe9" "b", 3), std::string("ab\0", 3), 2},
        {"date time", STRING_RemoveNonDateTimeChars, "12/04/19 14:30:05.5-x",
         std::string("12/04/1914:30:05.5-\0\0", 21), 19},
        {"printable ?", ReplaceWithQuestionMark, std::string("a\tb\x01\xff\0", 6), std::string("a?b??\0", 6), 6},
        {"printable drop", ReplaceWithHighBitsOnly, std::string("a\tb\x01\xff", 5), std::string("ab\0\0\0", 5), 2},
        {"printable low byte", ReplaceByLowByte, std::string("a\r\n", 3), "a??", 3},
    };
    // The inputs are std::string built with explicit lengths so that embedded zeros and bytes
    // above 0x7F survive. Zero bytes in the input count as kept in the returned total.
    for (Case &c : cases) {
        std::string buf = c.input;
        EXPECT_EQ(c.filter(buf.data(), buf.size()), c.kept) << c.name;
        EXPECT_EQ(buf, c.expected) << c.name;
    }
}

TEST(StringFilters, TouchOnlyTheFirstNBytes)
{
    char buf[] = "a-b-c";
    // Only the first 3 bytes are filtered: "a-b" becomes "ab\0", and the "-c" after them stays.
    EXPECT_EQ(STRING_RemoveNonAlphanumericChars(buf, 3), 2u);
    EXPECT_EQ(std::string(buf, 5), std::string("ab\0-c", 5));

    char upper[] = "ab\xe9z{c";
    // Uppercasing covers 5 bytes but changes only a–z; 0xE9 and '{' stay, and the 'c' beyond n is
    // untouched.
    EXPECT_EQ(STRING_ToUppercase(upper, 5), 5u);
    EXPECT_EQ(std::string(upper), "AB\xe9Z{c");
}

TEST(StringUtils, RepIfNull)
{
    // An empty string is replaced as well as a null one.
    EXPECT_STREQ(STRING_RepIfNull(nullptr, "-"), "-");
    EXPECT_STREQ(STRING_RepIfNull("", "-"), "-");
    EXPECT_STREQ(STRING_RepIfNull("x", "-"), "x");
}

} // namespace
