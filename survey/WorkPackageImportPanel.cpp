// Work-plan import. Owns the import dialog's settings for the run of the
// program and the CSV reader; the survey it builds belongs to Surveys.
#include "survey/WorkPackageImportPanel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/ResultCode.h"

enum {
    CR = 0x0D,
    LF = 0x0A,
    DEL = 0x7F,
};

static struct {
    WorkPackageImportSettings settings;
} s;

WorkPackageImportSettings *WORKPACKAGEIMPORT_GetSettings(void) { return &s.settings; }

// ---- CSV reader ----------------------------------------------------------------

// The next byte (0..255), or -1 with endOfFile set when none is left.
static int NextByte(CsvSource *file)
{
    if (file->next >= file->size) {
        file->endOfFile = 1;
        return -1;
    }
    return (unsigned char)file->bytes[file->next++];
}

// CR LF, LF and a lone CR each end a line; a lone CR does not swallow the
// byte after it.
static void EndLine(int c, CsvSource *file, int *endOfLine)
{
    if (c == CR && file->next < file->size && file->bytes[file->next] == LF)
        file->next++;
    if (endOfLine)
        *endOfLine = 1;
}

int WORKPACKAGEIMPORT_ReadCsvField(char *dst, char separator, int width, int *endOfLine, CsvSource *file)
{
    int stored = 0;
    if (!file)
        return 0;
    while (!file->endOfFile) {
        const int c = NextByte(file);
        if (c < 0)
            break;
        if (c == CR || c == LF) {
            EndLine(c, file, endOfLine);
            break;
        }
        if (c < 0x20 || c == DEL || c == (unsigned char)separator)
            break;
        if (c > DEL)
            continue;
        // Past the width the rest of the field is dropped, so the later
        // columns stay where they are.
        if (stored < width && dst)
            dst[stored++] = char(c);
    }
    return stored;
}

// Drops what is left of a line whose fields are all taken.
static void SkipRestOfLine(CsvSource *file)
{
    while (!file->endOfFile) {
        const int c = NextByte(file);
        if (c == CR || c == LF) {
            EndLine(c, file, nullptr);
            return;
        }
    }
}

int WORKPACKAGEIMPORT_ReadCsvLine(CsvSource *file, CsvFieldTable *table, int maxFields, int width,
                                  int separatorMode)
{
    const char separator = separatorMode ? ';' : ',';
    if (!file || !table)
        return 0;
    maxFields = std::clamp(maxFields, 1, (int)CSV_MAX_FIELDS);
    width = std::clamp(width, 1, (int)CSV_FIELD_WIDTH);
    int count = 0;
    int endOfLine = 0;
    for (int slot = 0;; ++slot) {
        WORKPACKAGEIMPORT_ReadCsvField(table->field[slot], separator, width, &endOfLine, file);
        if (endOfLine)
            break;
        count++;
        if (count == maxFields) {
            SkipRestOfLine(file);
            break;
        }
        if (file->endOfFile)
            break;
    }
    return count;
}

// ---- Work plan -------------------------------------------------------------------

struct OrientationWord {
    const char *word;
    int32_t type;
};
// Both spellings of the diagonal word are in use in existing work plans.
static const OrientationWord kOrientationWords[] = {
    {"VERTICAL", MEMBER_TYPE__VERTICAL},   {"VM", MEMBER_TYPE__VERTICAL},
    {"HORIZONTAL", MEMBER_TYPE__HORIZONTAL}, {"HM", MEMBER_TYPE__HORIZONTAL},
    {"DIAGONOL", MEMBER_TYPE__DIAGONAL},   {"DIAGONAL", MEMBER_TYPE__DIAGONAL},
    {"DM", MEMBER_TYPE__DIAGONAL},         {"HDM", MEMBER_TYPE__HORIZ_DIAGONAL},
    {"VDM", MEMBER_TYPE__VERT_DIAGONAL},
};

int32_t WORKPACKAGEIMPORT_MemberTypeOf(const char *text, size_t length)
{
    char upper[WORKPACKAGE_SHORT_TEXT_LEN + 1] = "";
    const size_t n = text ? strnlen(text, std::min(length, sizeof upper - 1)) : 0;
    for (size_t k = 0; k < n; ++k)
        upper[k] = (char)toupper((unsigned char)text[k]);
    for (const OrientationWord &w : kOrientationWords)
        if (strcmp(upper, w.word) == 0)
            return w.type;
    return MEMBER_TYPE__VERTICAL;
}

// The text of a field, bounded by its slot and by limit characters.
static size_t FieldLength(const CsvFieldTable &table, int32_t column, size_t limit)
{
    return strnlen(table.field[column - 1], std::min(limit, (size_t)CSV_FIELD_WIDTH));
}

// A member size as "%d" reads it: blanks, a sign, digits. False when no
// digit comes first.
static bool ParseSize(const char *text, size_t length, long long *size)
{
    char bounded[WORKPACKAGE_SHORT_TEXT_LEN + 1] = "";
    memcpy(bounded, text, std::min(length, sizeof bounded - 1));
    char *end = nullptr;
    const long long value = strtoll(bounded, &end, 10);
    if (end == bounded)
        return false;
    *size = value;
    return true;
}

static bool ColumnInUseIsValid(int32_t use, int32_t column)
{
    return !use || (column >= 1 && column <= CSV_MAX_FIELDS);
}

int WORKPACKAGEIMPORT_ReadWorkPlan(const char *bytes, size_t size, const WorkPackageImportSettings *settings,
                                   std::vector<WorkPlanPoint> *points)
{
    const WorkPackageImportSettings &o = *settings;
    if (!ColumnInUseIsValid(o.useLocation, o.locationColumn) || !ColumnInUseIsValid(o.useId, o.idColumn) ||
        !ColumnInUseIsValid(o.useSize, o.sizeColumn) ||
        !ColumnInUseIsValid(o.useOrientation, o.orientationColumn))
        return ERROR__DATA;

    CsvSource file{bytes, size, 0, 0};
    static CsvFieldTable table;  // 6400 bytes, off the stack
    if (o.skipFirstLine)
        WORKPACKAGEIMPORT_ReadCsvLine(&file, &table, CSV_MAX_FIELDS, CSV_FIELD_WIDTH, o.separatorMode);

    do {
        memset(&table, 0, sizeof table);
        if (WORKPACKAGEIMPORT_ReadCsvLine(&file, &table, CSV_MAX_FIELDS, CSV_FIELD_WIDTH, o.separatorMode) <= 0)
            continue;
        long long diameter = 0;
        if (!o.useSize ||
            !ParseSize(table.field[o.sizeColumn - 1], FieldLength(table, o.sizeColumn, WORKPACKAGE_SHORT_TEXT_LEN),
                       &diameter))
            continue;
        if (diameter < MEMBER_DIAMETER_MIN_MM || diameter > MEMBER_DIAMETER_MAX_MM) {
            LogPrintf("WORKPACKAGEIMPORT :: Error Size out of Range, %dmm at Row %d.",
                      (int)std::clamp<long long>(diameter, INT_MIN, INT_MAX), (int)points->size() + 1);
            continue;
        }
        WorkPlanPoint point{};
        if (o.useLocation)
            memcpy(point.location, table.field[o.locationColumn - 1], sizeof point.location);
        if (o.useId)
            memcpy(point.testId, table.field[o.idColumn - 1], sizeof point.testId);
        point.memberDiameter = (int32_t)diameter;
        point.memberType =
            o.useOrientation ? WORKPACKAGEIMPORT_MemberTypeOf(table.field[o.orientationColumn - 1],
                                                              WORKPACKAGE_SHORT_TEXT_LEN)
                             : MEMBER_TYPE__VERTICAL;
        points->push_back(point);
    } while (!file.endOfFile);
    return ERROR__SUCCESS;
}
