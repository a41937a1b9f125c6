// A4 portrait report documents written as PDF.
//
// The caller describes the document as a list of blocks; PLATFORM_WritePdfDocument
// lays them out page by page and writes the file. Every page carries a
// heading (logo, title, report number, identification text) and a footer
// "Page n of m". Tables break across pages and repeat their heading row;
// A-scan groups are kept whole on a page. Text is real text with the fonts
// embedded; graphs are vector paths. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SafeFile.h"

enum {
    PDFDOC_OK = 0,
    PDFDOC_ERR_LAYOUT = -1,  // the painter or the PDF engine failed
    PDFDOC_ERR_WRITE = -2,   // the file could not be written (nothing left behind)
    PDFDOC_STOPPED = -3,     // the caller's stop ended it (nothing left behind)
};

// One A-scan: samples 0..255 over 0..xRange; a marker line at `marker`
// when it lies above 0 and within the range.
struct PdfAScan {
    std::string title;
    double xRange = 0.0;
    double marker = 0.0;
    int inch = 0;  // axis in inches rather than millimetres
    std::vector<int32_t> samples;
};

enum PdfBlockKind {
    PDF_BLOCK_SECTION,      // a section heading (text)
    PDF_BLOCK_FIELDS,       // label/value pairs in two columns (rows: {label, value})
    PDF_BLOCK_TABLE,        // a table with a repeated heading row
    PDF_BLOCK_ASCAN_GROUP,  // a caption and up to three A-scans side by side
    PDF_BLOCK_ASCAN_LARGE,  // one A-scan across the page width
    PDF_BLOCK_SIGNATURES,   // signature lines, one per text
    PDF_BLOCK_PAGE_BREAK,
};

// Cell emphasis, per row of a table or per field.
enum PdfEmphasis {
    PDF_EMPHASIS_NONE = 0,
    PDF_EMPHASIS_ALERT = 1,  // red, bold
    PDF_EMPHASIS_GOOD = 2,   // green, bold
};

struct PdfBlock {
    PdfBlockKind kind = PDF_BLOCK_SECTION;
    std::string text;                             // section heading, group caption
    std::vector<std::string> headings;            // table heading row
    std::vector<double> widths;                   // table: relative column widths
    std::vector<std::vector<std::string>> rows;   // table rows, fields {label, value}, signature texts
    std::vector<int> emphasis;                    // per row: PdfEmphasis of the emphasised column
    int emphasisColumn = -1;                      // table column the emphasis applies to
    std::vector<PdfAScan> graphs;                 // A-scan blocks
    std::string emptyText;                        // A-scan group without graphs
};

struct PdfDocumentSpec {
    std::string title;
    std::string reportNumber;
    std::string identification;
    std::string logoPath;  // JPEG (any image Qt reads); empty: no logo
    std::vector<PdfBlock> blocks;
};

// Lays the document out and writes it to path. The file is written through a
// temporary file beside it and renamed only when complete, so a failure
// never leaves a partial file or harms an older one. The temporary files
// that earlier PDF reports written into the same folder left when killed
// are removed first. A logo that cannot be read is left out. Returns
// PDFDOC_OK or a PDFDOC_ERR_ code, with the reason in *reason when given;
// *pages receives the page count when given.
// With a stop given, its stop is asked at every block and table row of
// both layout passes and at every megabyte written, and its commit once the
// whole file is on disk, before the sync and the rename: PDFDOC_STOPPED
// when either ends the write.
int PLATFORM_WritePdfDocument(const PdfDocumentSpec &doc, const char *path, std::string *reason, int *pages,
                              const PlatformWriteStop *stop = nullptr);
// 0 when the file is an image that can be read; otherwise -1 and the reason.
int PLATFORM_CheckImageFile(const char *path, std::string *reason);
