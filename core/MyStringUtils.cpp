// Text helpers. Owns the result buffer of RowColToExcelCell, used by the
// spreadsheet report's thread only.
#include "core/MyStringUtils.h"

#include "core/ResultCode.h"
#include "platform/Timing.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Highest column STRING_ColumnNumberToLetter accepts; STRING_ExcelCellRefToCoords checks only the
// letter count, so "ZZZ1" gives column 18278 there.
constexpr int kMaxColumn = 16384;
// Shared by the converter and the validity check, so both reject a fourth letter.
constexpr int kMaxRefLetters = 3;
constexpr int kMaxRefDigits = 4;      // when converting a reference to numbers
constexpr int kMaxValidDigits = 3;    // when only checking one
// Letters of any positive int (at most 7) and any int row fit with room over.
constexpr std::size_t kCellRefSize = 32;

// Holds only the result of RowColToExcelCell, so each call overwrites the text the previous one
// returned.
struct MyStringUtilsState
{
    char cellRef[kCellRefSize];
};
MyStringUtilsState s;

bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(unsigned char c) { return IsUpper(c) || IsLower(c); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsPrintable(unsigned char c) { return c >= 32 && c <= 126; }
// Printable bytes other than letters, digits and space; the file-name filter adds back only '.',
// '_' and '-' of these.
bool IsPunctuation(unsigned char c) { return IsPrintable(c) && !IsLetter(c) && !IsDigit(c) && c != ' '; }
unsigned char ToUpper(unsigned char c) { return IsLower(c) ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

// Column letters by the spreadsheet rule; empty for a column of 0 or less.
std::string ColumnLetters(int col)
{
    std::string letters;
    // Bijective base 26: the remainder of col-1 picks the last letter, then that digit is removed;
    // for 28, r = 1 gives 'B', col becomes 1, r = 0 gives 'A', col becomes 0, giving "AB".
    while (col > 0) {
        int r = (col - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + r));
        col = (col - r) / 26;
    }
    return letters;
}

bool CopyIfFits(char *out, std::size_t outSize, const std::string &text)
{
    // Needs room for the text and its terminator, so three letters need an outSize of 4; on false
    // out is left as it was.
    if (!out || text.size() >= outSize)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Keeps the bytes `keep` accepts; others become `replacement` unless it is 0.
template <typename Keep>
std::size_t Filter(char *buf, std::size_t n, Keep keep, unsigned char replacement = 0)
{
    if (!buf)
        return 0;
    std::size_t kept = 0;
    // kept never passes i, so the write position stays at or behind the byte being read and no
    // unread byte is overwritten.
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        // Zero bytes are always kept, so a terminator inside the n bytes survives and the bytes
        // after it are filtered as well.
        if (c == 0 || keep(c))
            buf[kept++] = static_cast<char>(c);
        else if (replacement != 0)
            buf[kept++] = static_cast<char>(replacement);
    }
    // Zeroing the freed tail keeps the result terminated whenever anything was dropped.
    std::memset(buf + kept, 0, n - kept);
    return kept;
}

} // namespace

const char *STRING_RepIfNull(const char *text, const char *replacement)
{
    return (text && text[0] != '\0') ? text : replacement;
}

const char *RowColToExcelCell(int row, int col)
{
    STRING_CoordsToExcelCellRef(s.cellRef, sizeof s.cellRef, row, col);
    return s.cellRef;
}

int STRING_CoordsToExcelCellRef(char *out, std::size_t outSize, int row, int col)
{
    // A negative row keeps its minus sign: row 12, column 3 gives "C12" and row -2 gives "C-2".
    std::string ref = ColumnLetters(col) + std::to_string(row);
    return CopyIfFits(out, outSize, ref) ? ERROR__SUCCESS : ERROR__DATA;
}

int STRING_ColumnNumberToLetter(char *out, std::size_t outSize, int col)
{
    if (col < 1 || col > kMaxColumn) {
        DebugPrintf("STRING_ColumnNumberToLetter : col must be >= 1 and <= 16384\r\n");
        return ERROR__DATA;
    }
    return CopyIfFits(out, outSize, ColumnLetters(col)) ? ERROR__SUCCESS : ERROR__DATA;
}

int STRING_ExcelCellRefToCoords(const char *ref, int *row, int *col)
{
    if (!ref || !row || !col)
        return ERROR__DATA;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(ref);
    if (std::strlen(ref) < 2 || !IsLetter(p[0]))
        return ERROR__DATA;

    // Letters are counted, then the digits straight after them; whatever follows the digits is not
    // read, so "B7 x" reads as B7.
    int letters = 0;
    while (IsLetter(p[letters]))
        ++letters;
    int digits = 0;
    while (IsDigit(p[letters + digits]))
        ++digits;
    // Only the counts are checked, so four digits allow rows 0 to 9999.
    if (letters > kMaxRefLetters || digits < 1 || digits > kMaxRefDigits)
        return ERROR__DATA;

    // Lower case is read as upper case rather than as a far-off column.
    int column = 0;
    for (int i = 0; i < letters; ++i)
        column = column * 26 + (ToUpper(p[i]) - 'A' + 1);
    int rowValue = 0;
    for (int i = 0; i < digits; ++i)
        rowValue = rowValue * 10 + (p[letters + i] - '0');

    *row = rowValue;
    *col = column;
    return ERROR__SUCCESS;
}

int STRING_ParseExcelCellRef(char *buf, std::size_t n)
{
    if (!buf || n == 0)
        return ERROR__DATA;
    STRING_RemoveNonAlphanumericChars(buf, n);
    // Filtering has removed '$' and spaces, so this rejects a buffer that held no letter or digit
    // at all.
    if (buf[0] == '\0')
        return ERROR__DATA;
    // Done in place, so on any later ERROR__DATA the caller's buffer stays filtered and
    // upper-cased rather than restored.
    STRING_ToUppercase(buf, n);

    // The buffer holds no terminator when the reference fills all n bytes.
    std::string text(buf, strnlen(buf, n));
    int row = 0;
    int col = 0;
    // Going through numbers drops leading zeros: "b007" comes back as "B7", while a fifth digit,
    // as in "A00001", fails.
    if (STRING_ExcelCellRefToCoords(text.c_str(), &row, &col) != ERROR__SUCCESS)
        return ERROR__DATA;
    // The canonical text still needs a terminator byte, so an input filling all n bytes, such as
    // "A1" with n = 2, returns ERROR__DATA.
    return STRING_CoordsToExcelCellRef(buf, n, row, col);
}

int STRING_IsValidSpreadsheetCellRef(const char *text)
{
    if (!text || std::strlen(text) < 2)
        return ERROR__DATA;
    int letters = 0;
    int digits = 0;
    // A letter after a digit, a fourth letter, a digit before any letter, a fourth digit or any
    // other byte stops the scan with ERROR__DATA.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (IsLetter(*p)) {
            if (digits > 0 || letters == kMaxRefLetters)
                return ERROR__DATA;
            ++letters;
        } else if (IsDigit(*p)) {
            if (letters == 0 || digits == kMaxValidDigits)
                return ERROR__DATA;
            ++digits;
        } else {
            return ERROR__DATA;
        }
    }
    return ERROR__SUCCESS;
}

std::size_t STRING_ToUppercase(char *buf, std::size_t n)
{
    if (!buf)
        return n;
    // All n bytes are converted, including any after a terminator; a null buffer is left alone but
    // n is still returned.
    for (std::size_t i = 0; i < n; ++i)
        buf[i] = static_cast<char>(ToUpper(static_cast<unsigned char>(buf[i])));
    return n;
}

std::size_t STRING_RemoveNonAlphanumericChars(char *buf, std::size_t n)
{
    return Filter(buf, n, [](unsigned char c) { return IsLetter(c) || IsDigit(c); });
}

std::size_t STRING_RemoveNonFilenameChars(char *buf, std::size_t n)
{
    return Filter(buf, n, [](unsigned char c) {
        return (IsPrintable(c) && !IsPunctuation(c)) || c == '.' || c == '_' || c == '-';
    });
}

std::size_t STRING_RemoveNonDateTimeChars(char *buf, std::size_t n)
{
    return Filter(buf, n, [](unsigned char c) { return IsDigit(c) || c == ':' || c == '.' || c == '-' || c == '/'; });
}

std::size_t STRING_RemoveAndReplaceNonPrintableChars(char *buf, std::size_t n, int replacement)
{
    // Only the low byte counts, so a replacement of 0x100 acts as 0 and drops bytes instead of
    // replacing them.
    return Filter(buf, n, IsPrintable, static_cast<unsigned char>(replacement & 0xFF));
}
