// Work-plan import: the dialog that turns a CSV file, one planned test point
// per line, into a new work-plan survey, and the CSV reader behind it.
// Main thread only; the reader itself touches no window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    CSV_MAX_FIELDS = 100,          // fields taken from one line
    CSV_FIELD_WIDTH = 64,          // characters kept of one field
    WORKPACKAGE_PATH_LEN = 260,
    WORKPACKAGE_SHORT_TEXT_LEN = 16,  // size and orientation texts
    WORKPACKAGE_TEXT_LEN = 64,        // Location and ID texts
};

// What the dialog remembers for the whole run of the program; never saved.
struct WorkPackageImportSettings {
    char csvPath[WORKPACKAGE_PATH_LEN];
    int32_t useLocation;
    int32_t locationColumn;  // 1-based CSV column
    int32_t useId;
    int32_t idColumn;
    int32_t useSize;
    int32_t sizeColumn;      // member size in mm
    int32_t useOrientation;
    int32_t orientationColumn;
    int32_t fixedWorkPlan;   // nonzero: fixed work plan, else open
    int32_t skipFirstLine;   // nonzero: the first line is a heading
    int32_t separatorMode;   // 0: ',' ("UK/USA"), nonzero: ';' ("EUR")
};

// One line's fields, each zero-padded in its slot; a full slot has no zero.
struct CsvFieldTable {
    char field[CSV_MAX_FIELDS][CSV_FIELD_WIDTH];
};

// A CSV file's bytes, read front to back. endOfFile is set by a read past
// the last byte, as the C library sets it.
struct CsvSource {
    const char *bytes;
    size_t size;
    size_t next;
    int endOfFile;
};

enum {
    WORKPLAN_LINES_SHOWN = 5,    // lines of one kind the operator is told about by name
    WORKPLAN_LINE_REASON_LEN = 64,
};

// Lines of a work plan the operator is told about (those that gave no
// point, or those whose orientation was not known): how many, and the
// first few with their line in the file (1-based, a heading included) and
// why.
struct WorkPlanLines {
    int count;
    struct {
        int line;
        char reason[WORKPLAN_LINE_REASON_LEN];  // "size out of range (150 mm)"
    } first[WORKPLAN_LINES_SHOWN];
};

// One planned point of a work plan.
struct WorkPlanPoint {
    char location[WORKPACKAGE_TEXT_LEN];  // zero-padded, no zero when full
    char testId[WORKPACKAGE_TEXT_LEN];
    int32_t memberDiameter;               // mm, 200..4500
    int32_t memberType;                   // MemberType
};

// The dialog's settings (the path, the switches, the columns).
WorkPackageImportSettings *WORKPACKAGEIMPORT_GetSettings(void);
// Runs the modal import dialog: 0 when an import completed and closed it,
// 1 otherwise (cancelled, closed, already open, panel not loaded).
int WORKPACKAGEIMPORT_LoadPanel(void);
// Shows the settings in the open dialog.
void WORKPACKAGEIMPORT_UpdateControls(void);
// Replaces the current survey by a work plan read from the chosen file,
// after the unsaved-survey question, and tells the operator which lines gave
// no point and which were taken as Vertical for an orientation word not
// known: 0 when the file was read (whatever number of points it gave),
// ERROR__FILE_OPEN when it cannot be opened, ERROR__DATA when a column in use
// is outside 1..100, ERROR__CANCELLED when the unsaved survey was kept (the
// survey and the current path are kept in all three cases).
int WORKPACKAGEIMPORT_Import(void);

// Reads one field into dst as Latin-1 text (at most width characters, up to
// CSV_FIELD_WIDTH; the rest of a longer field is dropped). A separator or
// any other control character ends it; a line end (CR LF, LF or CR) also
// sets *endOfLine. A field that is well-formed UTF-8 is decoded, with '?'
// for a character Latin-1 lacks; any other field is kept byte for byte. A
// UTF-8 byte-order mark at the start of the file is skipped. Returns the
// number of characters stored; dst is not terminated.
int WORKPACKAGEIMPORT_ReadCsvField(char *dst, char separator, int width, int *endOfLine, CsvSource *file);
// Reads one line into the table (up to maxFields fields of width
// characters; fields beyond maxFields are dropped with the rest of the
// line). Returns the number of fields not ended by the line end: the last
// field of a line is in the table but not counted.
int WORKPACKAGEIMPORT_ReadCsvLine(CsvSource *file, CsvFieldTable *table, int maxFields, int width,
                                  int separatorMode);
// The MemberType of an orientation text (the whole text, any letter case):
// a work-plan word ("VM", "HDM", ...) or one of the program's own names of
// the types ("Horiz-Diagonal", ...). Vertical for the empty text and for a
// word not known; *known (when given) is false only for the latter.
int32_t WORKPACKAGEIMPORT_MemberTypeOf(const char *text, size_t length, bool *known = nullptr);
// The points of a whole work plan in file order, read with the settings'
// columns, separator and heading switch; a size outside 200..4500 mm skips
// its line with a log line. Every line with text that gives no point is
// counted in skipped (when given); blank lines are not. Every point whose
// orientation word is not known is taken as Vertical and counted in
// takenAsVertical (when given). ERROR__DATA, and no points, when a column
// in use is outside 1..100; else 0.
int WORKPACKAGEIMPORT_ReadWorkPlan(const char *bytes, size_t size, const WorkPackageImportSettings *settings,
                                   std::vector<WorkPlanPoint> *points, WorkPlanLines *skipped = nullptr,
                                   WorkPlanLines *takenAsVertical = nullptr);

// Callbacks bound by name from "WorkPackageUI.uir".
int cbWorkPackageImportPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbWorkPackageImportControls(int panel, int control, int event, void *callbackData, int eventData1,
                                int eventData2);
