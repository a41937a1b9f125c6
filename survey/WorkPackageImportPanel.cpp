// Work-plan import. Owns the import dialog's settings for the run of the
// program and the CSV reader; the survey it builds belongs to Surveys.
#include "survey/WorkPackageImportPanel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/AppLog.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/FMDTest.h"
#include "core/Orvandel.h"
#include "core/ResultCode.h"
#include "core/TextStrings.h"
#include "platform/Files.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "survey/SurveyCommands.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "ui/MainWindow.h"
#include "WorkPackageUI.h"

enum {
    CR = 0x0D,
    LF = 0x0A,
    DEL = 0x7F,
};

static const char *const kPanelFile = "WorkPackageUI.uir";
static const char *const kBrowseTitle = "Work Package Import File";
static const char *const kFileSpec = "*.csv";

static struct {
    WorkPackageImportSettings settings;
    int panel;
    volatile int done;
    int ok;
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

// A UTF-8 byte-order mark says how the file is written; it is not text.
static void SkipByteOrderMark(CsvSource *file)
{
    static const unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    if (file->size >= sizeof kMark && memcmp(file->bytes, kMark, sizeof kMark) == 0)
        file->next = sizeof kMark;
}

// Stores a field as the survey's Latin-1 text, at most width characters. A
// field of well-formed UTF-8 is decoded, with '?' for a character Latin-1
// lacks; any other field already is Latin-1 (or nothing better can be made
// of it) and is kept byte for byte.
static int StoreAsLatin1(const char *raw, size_t size, char *dst, int width)
{
    bool ascii = true;
    for (size_t k = 0; k < size && ascii; ++k)
        ascii = (unsigned char)raw[k] < 0x80;
    bool utf8 = false;
    const std::u32string characters = ascii ? std::u32string() : PLATFORM_Utf8Characters(raw, size, &utf8);
    if (!utf8) {
        const int stored = (int)std::min(size, (size_t)width);
        memcpy(dst, raw, (size_t)stored);
        return stored;
    }
    int stored = 0;
    for (char32_t c : characters) {
        if (stored == width)
            break;
        dst[stored++] = c <= 0xFF ? char(c) : '?';
    }
    return stored;
}

int WORKPACKAGEIMPORT_ReadCsvField(char *dst, char separator, int width, int *endOfLine, CsvSource *file)
{
    if (!file)
        return 0;
    if (file->next == 0)
        SkipByteOrderMark(file);
    width = std::clamp(width, 0, (int)CSV_FIELD_WIDTH);
    // The whole field decides whether it is UTF-8; only its first width
    // characters are kept, so the later columns stay where they are.
    const size_t start = file->next;
    size_t end = start;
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
        end = file->next;
    }
    // An empty field stores nothing; the bytes of an empty file are no buffer.
    if (!dst || end == start)
        return 0;
    return StoreAsLatin1(file->bytes + start, end - start, dst, width);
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

static bool SameUpperCase(const char *upper, const char *name)
{
    for (; *upper != '\0' && *name != '\0'; ++upper, ++name)
        if (*upper != (char)toupper((unsigned char)*name))
            return false;
    return *upper == *name;
}

int32_t WORKPACKAGEIMPORT_MemberTypeOf(const char *text, size_t length, bool *known)
{
    char upper[WORKPACKAGE_SHORT_TEXT_LEN + 1] = "";
    const size_t n = text ? strnlen(text, std::min(length, sizeof upper - 1)) : 0;
    for (size_t k = 0; k < n; ++k)
        upper[k] = (char)toupper((unsigned char)text[k]);
    if (known)
        *known = true;
    for (const OrientationWord &w : kOrientationWords)
        if (strcmp(upper, w.word) == 0)
            return w.type;
    // The names this program shows for the types (in Test Setup, the survey
    // table and the reports), such as "Horiz-Diagonal", are words too.
    for (int32_t type = 0; type < (int32_t)std::size(apcTEXT_MemberType); ++type)
        if (SameUpperCase(upper, apcTEXT_MemberType[type]))
            return type;
    if (known)
        *known = n == 0;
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

static bool ColumnsAreValid(const WorkPackageImportSettings &o)
{
    return ColumnInUseIsValid(o.useLocation, o.locationColumn) && ColumnInUseIsValid(o.useId, o.idColumn) &&
           ColumnInUseIsValid(o.useSize, o.sizeColumn) && ColumnInUseIsValid(o.useOrientation, o.orientationColumn);
}

static bool LineIsBlank(const CsvFieldTable &table)
{
    for (const char *field : table.field)
        if (field[0] != '\0')
            return false;
    return true;
}

static void Note(WorkPlanLines *lines, int line, const char *format, ...) __attribute__((format(printf, 3, 4)));
static void Note(WorkPlanLines *lines, int line, const char *format, ...)
{
    if (!lines)
        return;
    if (lines->count < WORKPLAN_LINES_SHOWN) {
        auto &named = lines->first[lines->count];
        named.line = line;
        va_list args;
        va_start(args, format);
        vsnprintf(named.reason, sizeof named.reason, format, args);
        va_end(args);
    }
    lines->count++;
}

int WORKPACKAGEIMPORT_ReadWorkPlan(const char *bytes, size_t size, const WorkPackageImportSettings *settings,
                                   std::vector<WorkPlanPoint> *points, WorkPlanLines *skipped,
                                   WorkPlanLines *takenAsVertical)
{
    const WorkPackageImportSettings &o = *settings;
    if (skipped)
        *skipped = WorkPlanLines{};
    if (takenAsVertical)
        *takenAsVertical = WorkPlanLines{};
    if (!ColumnsAreValid(o))
        return ERROR__DATA;

    CsvSource file{bytes, size, 0, 0};
    CsvFieldTable table;
    int line = 0;  // of the file, counting the heading
    if (o.skipFirstLine) {
        WORKPACKAGEIMPORT_ReadCsvLine(&file, &table, CSV_MAX_FIELDS, CSV_FIELD_WIDTH, o.separatorMode);
        line++;
    }

    do {
        memset(&table, 0, sizeof table);
        const int fields =
            WORKPACKAGEIMPORT_ReadCsvLine(&file, &table, CSV_MAX_FIELDS, CSV_FIELD_WIDTH, o.separatorMode);
        line++;
        if (LineIsBlank(table))
            continue;
        if (fields <= 0) {
            Note(skipped, line, "only one field (check the separator)");
            continue;
        }
        if (!o.useSize) {
            Note(skipped, line, "no size column chosen");
            continue;
        }
        const char *sizeText = table.field[o.sizeColumn - 1];
        const size_t sizeLength = FieldLength(table, o.sizeColumn, WORKPACKAGE_SHORT_TEXT_LEN);
        long long diameter = 0;
        if (sizeLength == 0) {
            Note(skipped, line, "no size");
            continue;
        }
        if (!ParseSize(sizeText, sizeLength, &diameter)) {
            Note(skipped, line, "size not a number (\"%.*s\")", (int)sizeLength, sizeText);
            continue;
        }
        if (diameter < MEMBER_DIAMETER_MIN_MM || diameter > MEMBER_DIAMETER_MAX_MM) {
            LogPrintf("WORKPACKAGEIMPORT :: Error Size out of Range, %dmm at Row %d.",
                      (int)std::clamp<long long>(diameter, INT_MIN, INT_MAX), (int)points->size() + 1);
            Note(skipped, line, "size out of range (%lld mm)", diameter);
            continue;
        }
        WorkPlanPoint point{};
        if (o.useLocation)
            memcpy(point.location, table.field[o.locationColumn - 1], sizeof point.location);
        if (o.useId)
            memcpy(point.testId, table.field[o.idColumn - 1], sizeof point.testId);
        point.memberDiameter = (int32_t)diameter;
        point.memberType = MEMBER_TYPE__VERTICAL;
        if (o.useOrientation) {
            // The verdict rules differ by member type: a word taken as
            // Vertical is named, so the operator can check that point.
            const char *word = table.field[o.orientationColumn - 1];
            const size_t wordLength = FieldLength(table, o.orientationColumn, WORKPACKAGE_SHORT_TEXT_LEN);
            bool known = true;
            point.memberType = WORKPACKAGEIMPORT_MemberTypeOf(word, wordLength, &known);
            if (!known)
                Note(takenAsVertical, line, "\"%.*s\" taken as Vertical", (int)wordLength, word);
        }
        points->push_back(point);
    } while (!file.endOfFile);
    return ERROR__SUCCESS;
}

// ---- Import ----------------------------------------------------------------------

// The whole file, or false when it cannot be opened or read.
static bool ReadWholeFile(const char *path, std::vector<char> *bytes)
{
    const int breakState = SetBreakOnLibraryErrors(0);
    // Opened without waiting: a named pipe would stop the window.
    FILE *f = PLATFORM_OpenRegularFile(path, nullptr);
    bool ok = f != nullptr;
    if (f) {
        char block[65536];
        size_t n;
        while ((n = fread(block, 1, sizeof block, f)) > 0)
            bytes->insert(bytes->end(), block, block + n);
        ok = !ferror(f);
        fclose(f);
    }
    SetBreakOnLibraryErrors(breakState);
    return ok;
}

// Zero-padded, as the survey's text fields are.
static void CopyText(char *field, size_t size, const char *text)
{
    memset(field, 0, size);
    memcpy(field, text, strnlen(text, size));
}

// "\r2 lines were skipped:\rLine 3: ...\rLine 5: ...\r", the first few named.
static std::string LinesText(const WorkPlanLines &lines, const char *one, const char *many)
{
    char text[128];
    snprintf(text, sizeof text, "\r%d %s:\r", lines.count, lines.count == 1 ? one : many);
    std::string message = text;
    const int named = std::min(lines.count, (int)WORKPLAN_LINES_SHOWN);
    for (int k = 0; k < named; ++k) {
        snprintf(text, sizeof text, "Line %d: %s\r", lines.first[k].line, lines.first[k].reason);
        message += text;
    }
    if (lines.count > named) {
        snprintf(text, sizeof text, "and %d more.\r", lines.count - named);
        message += text;
    }
    return message;
}

// "Work plan imported with 4 points.\r\r2 lines were skipped:\r..." and the
// lines taken as Vertical.
static std::string ImportedText(int imported, const WorkPlanLines &skipped, const WorkPlanLines &takenAsVertical)
{
    char text[64];
    snprintf(text, sizeof text, "Work plan imported with %d point%s.\r", imported, imported == 1 ? "" : "s");
    std::string message = text;
    if (skipped.count > 0)
        message += LinesText(skipped, "line was skipped", "lines were skipped");
    if (takenAsVertical.count > 0)
        message += LinesText(takenAsVertical, "line had an orientation not known",
                             "lines had an orientation not known");
    return message;
}

int WORKPACKAGEIMPORT_Import(void)
{
    const WorkPackageImportSettings &o = s.settings;
    if (!ColumnsAreValid(o))
        return ERROR__DATA;
    std::vector<char> bytes;
    if (!ReadWholeFile(o.csvPath, &bytes)) {
        LogPrintf("WORKPACKAGEIMPORT :: Completed %d Rows Imported", 0);
        return ERROR__FILE_OPEN;
    }
    // The plan replaces the survey: its tests are saved or given up first,
    // as for New and Open.
    if (SURVEYS_CheckIfUnsaved() == UNSAVED_SURVEY__CANCEL)
        return ERROR__CANCELLED;
    LogPrintf("WORKPACKAGEIMPORT :: Started %s, Mode %s", o.csvPath, o.separatorMode ? "EUR" : "UK/USA");
    MAINPANEL_ClearAllTestResultsAndAScanControls();

    const int32_t type = o.fixedWorkPlan ? SURVEY_TYPE__WORKPLAN_FIXED : SURVEY_TYPE__WORKPLAN_OPEN;
    SurveyHeader plan{};
    CopyText(plan.title, sizeof plan.title, "New Survey");
    CopyText(plan.notes, sizeof plan.notes, "Imported Work Plan");
    plan.surveyType = type;
    SURVEYS_Create(&plan);
    // A later Save asks for a file name instead of writing over the survey
    // that was open.
    SURVEYS_SetCurrentPath(nullptr);

    std::vector<WorkPlanPoint> points;
    WorkPlanLines skipped, takenAsVertical;
    WORKPACKAGEIMPORT_ReadWorkPlan(bytes.data(), bytes.size(), &o, &points, &skipped, &takenAsVertical);
    bytes = std::vector<char>();
    // One allocation for the whole plan, not one regrowth after another.
    ListPreAllocate(SURVEYS_GetTestList(), points.size());
    FmdTestRecord record{};
    int imported = 0;
    for (const WorkPlanPoint &p : points) {
        memcpy(record.location, p.location, sizeof record.location);
        memcpy(record.testId, p.testId, sizeof record.testId);
        record.memberDiameter = (uint32_t)p.memberDiameter;
        record.memberType = p.memberType;
        record.result = FMD_RESULT__NOT_RUN;
        if (SURVEYS_InsertTest(&record) != 0)
            break;
        imported++;
    }

    SURVEYS_InsertCursor_Update();
    SURVEYGRID_PopulateTable(SURVEYS_GetTestList());
    SURVEYGRID_UpdateInfoMessage(SURVEY_Get());
    MAINPANEL_UpdateFMDTestSettings();
    APPSETTINGS_UpdateAutoLog(type);
    LogPrintf("WORKPACKAGEIMPORT :: Completed %d Rows Imported", imported);
    if (skipped.count > 0 || takenAsVertical.count > 0)
        MessagePopup(TEXT_GetAppName(), ImportedText(imported, skipped, takenAsVertical).c_str());
    return ERROR__SUCCESS;
}

// ---- Dialog ----------------------------------------------------------------------

void WORKPACKAGEIMPORT_UpdateControls(void)
{
    const WorkPackageImportSettings &o = s.settings;
    SetCtrlAttribute(s.panel, WORKPACKAGE_CsvFileName, ATTR_MAX_ENTRY_LENGTH, WORKPACKAGE_PATH_LEN);
    PLATFORM_SetCtrlValPath(s.panel, WORKPACKAGE_CsvFileName, o.csvPath);
    SetCtrlVal(s.panel, WORKPACKAGE_UseLocation, o.useLocation != 0);
    SetCtrlVal(s.panel, WORKPACKAGE_UseId, o.useId != 0);
    SetCtrlVal(s.panel, WORKPACKAGE_UseSize, o.useSize != 0);
    SetCtrlVal(s.panel, WORKPACKAGE_UseOrientation, o.useOrientation != 0);
    SetCtrlVal(s.panel, WORKPACKAGE_FixedWorkPlan, o.fixedWorkPlan != 0);
    SetCtrlVal(s.panel, WORKPACKAGE_SeparatorMode, o.separatorMode != 0);
}

int WORKPACKAGEIMPORT_LoadPanel(void)
{
    if (s.panel != 0)
        return 1;
    // From here on the survey may be replaced: a test that finishes meanwhile
    // is logged into neither survey, and the operator is told at the end.
    const SurveyReplacement replacing;
    s.panel = LoadPanel(ghMainPanel, kPanelFile, WORKPACKAGE);
    if (s.panel <= 0) {
        s.panel = 0;
        return 1;
    }
    WorkPackageImportSettings &o = s.settings;
    if (o.csvPath[0] == '\0')
        o.useLocation = o.useId = o.useSize = o.useOrientation = o.fixedWorkPlan = 1;
    InstallPopup(s.panel);
    WORKPACKAGEIMPORT_UpdateControls();
    s.done = 0;
    s.ok = 0;

    PLATFORM_RunEventsUntil(&s.done);

    DiscardPanel(s.panel);
    s.panel = 0;
    return s.ok ? 0 : 1;
}

static void ReadColumns(int panel)
{
    WorkPackageImportSettings &o = s.settings;
    GetCtrlVal(panel, WORKPACKAGE_LocationColumn, &o.locationColumn);
    GetCtrlVal(panel, WORKPACKAGE_IdColumn, &o.idColumn);
    GetCtrlVal(panel, WORKPACKAGE_SizeColumn, &o.sizeColumn);
    GetCtrlVal(panel, WORKPACKAGE_OrientationColumn, &o.orientationColumn);
}

static void Browse(int panel)
{
    char folder[MAX_PATHNAME_LEN] = "";
    ORVANDEL_GetMyDocumentsPath(folder, sizeof folder);
    char path[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopupEx(folder, kFileSpec, kFileSpec, kBrowseTitle, VAL_LOAD_BUTTON, 0, 1, path) !=
        VAL_NO_FILE_SELECTED)  // a path that would not fit is never chosen
        CopyText(s.settings.csvPath, sizeof s.settings.csvPath, path);
    PLATFORM_SetCtrlValPath(panel, WORKPACKAGE_CsvFileName, s.settings.csvPath);
}

static void Import(int panel)
{
    WorkPackageImportSettings &o = s.settings;
    GetCtrlVal(panel, WORKPACKAGE_UseLocation, &o.useLocation);
    GetCtrlVal(panel, WORKPACKAGE_UseId, &o.useId);
    GetCtrlVal(panel, WORKPACKAGE_UseSize, &o.useSize);
    GetCtrlVal(panel, WORKPACKAGE_UseOrientation, &o.useOrientation);
    GetCtrlVal(panel, WORKPACKAGE_FixedWorkPlan, &o.fixedWorkPlan);
    GetCtrlVal(panel, WORKPACKAGE_SkipFirstLine, &o.skipFirstLine);
    ReadColumns(panel);
    if (!o.useLocation && !o.useId && !o.useSize && !o.useOrientation)
        return;
    if (SURVEYS_IsOperationInProgress()) {
        MessagePopup(TEXT_GetAppName(), "A survey is being opened or saved.\r\rImport the Work Package when it has finished.");
        return;
    }
    char message[WORKPACKAGE_PATH_LEN + 128];
    switch (WORKPACKAGEIMPORT_Import()) {
    case ERROR__SUCCESS:
        s.ok = 1;
        s.done = 1;
        break;
    case ERROR__CANCELLED:  // the unsaved survey was kept; the operator may import again or close
        break;
    case ERROR__FILE_OPEN:
        snprintf(message, sizeof message, "Can not open the Work Package file\r\r[%s]",
                 PLATFORM_PathDisplayText(o.csvPath).c_str());
        MessagePopup(TEXT_GetAppName(), message);
        break;
    default:
        MessagePopup(TEXT_GetAppName(), "CSV column numbers must be from 1 to 100.");
        break;
    }
}

int cbWorkPackageImportPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE) {
        s.ok = 0;
        s.done = 1;
    }
    return 0;
}

int cbWorkPackageImportControls(int panel, int control, int event, void *callbackData, int eventData1,
                                int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case WORKPACKAGE_BrowseButton:
        Browse(panel);
        break;
    case WORKPACKAGE_LocationColumn:
    case WORKPACKAGE_IdColumn:
    case WORKPACKAGE_SizeColumn:
    case WORKPACKAGE_OrientationColumn:
        ReadColumns(panel);
        break;
    case WORKPACKAGE_ImportButton:
        Import(panel);
        break;
    case WORKPACKAGE_CancelButton:
        s.ok = 0;
        s.done = 1;
        break;
    case WORKPACKAGE_SeparatorMode:
        GetCtrlVal(panel, WORKPACKAGE_SeparatorMode, &s.settings.separatorMode);
        break;
    default:
        break;
    }
    return 0;
}
