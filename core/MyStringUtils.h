// Text helpers: spreadsheet cell references and column letters, character
// filters, upper-casing, and a replacement for empty texts.
//
// Cell references are A1-style: one to three column letters (1..26 A..Z,
// 27..702 AA..ZZ, 703..16384 AAA..XFD) then the row in decimal. Character
// classes are ASCII; bytes 128..255 count as non-printable.
#pragma once

#include <cstddef>

// `text` when it is neither null nor empty, else `replacement`.
const char *STRING_RepIfNull(const char *text, const char *replacement);

// The cell reference of row and column in a module buffer that the next call
// overwrites (one thread only).
const char *RowColToExcelCell(int row, int col);
// Writes the cell reference into out. A column of 0 or less gives no letters.
// ERROR__SUCCESS, or ERROR__DATA (out untouched) when it does not fit outSize.
int STRING_CoordsToExcelCellRef(char *out, std::size_t outSize, int row, int col);
// Writes the letters of column 1..16384 into out. ERROR__DATA, out untouched,
// for another column or when the letters do not fit outSize.
int STRING_ColumnNumberToLetter(char *out, std::size_t outSize, int col);
// Reads one to three upper-case letters then one to four digits (what follows
// is ignored). ERROR__SUCCESS, or ERROR__DATA with row and col untouched.
int STRING_ExcelCellRefToCoords(const char *ref, int *row, int *col);
// Normalises the reference held in the n-byte buffer (drops everything but
// letters and digits, upper-cases) and writes it back in canonical form, so
// "a$01x" becomes "A1". ERROR__SUCCESS or ERROR__DATA.
int STRING_ParseExcelCellRef(char *buf, std::size_t n);
// ERROR__SUCCESS for one to three letters followed by at most three digits
// (letters alone included); ERROR__DATA otherwise.
int STRING_IsValidSpreadsheetCellRef(const char *text);

// Upper-cases the first n bytes; returns n.
std::size_t STRING_ToUppercase(char *buf, std::size_t n);

// The filters work on the first n bytes: they keep the chosen bytes in order
// from the start, zero the rest of the n bytes, and return the number kept
// (zero bytes among the n included).
//
// Keeps letters, digits and zero bytes.
std::size_t STRING_RemoveNonAlphanumericChars(char *buf, std::size_t n);
// Keeps letters, digits, space, '.', '_', '-' and zero bytes.
std::size_t STRING_RemoveNonFilenameChars(char *buf, std::size_t n);
// Keeps digits, ':', '.', '-', '/' and zero bytes.
std::size_t STRING_RemoveNonDateTimeChars(char *buf, std::size_t n);
// Keeps printable characters (32..126) and zero bytes; every other byte
// becomes the low byte of replacement, or is dropped when that byte is 0.
std::size_t STRING_RemoveAndReplaceNonPrintableChars(char *buf, std::size_t n, int replacement);
