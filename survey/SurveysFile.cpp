// The survey file (".csf"): one header and one record per test, little-endian
// at fixed offsets. Version 2 is written, versions 1 and 2 are read. Runs on
// the save and open workers: the writer encodes the file a piece at a time as
// it writes it, and replaces the old file only once the new one is complete
// on disk; the reader builds the new survey aside and hands it to the main
// thread whole, reading the file into the new list's own room (the rules
// that make that safe are written above SURVEYS_ReadFromOpenFile).
#include "survey/Surveys.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>

#include "core/AppLog.h"
#include "core/LittleEndian.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/SafeFile.h"
#include "survey/RecordReadAhead.h"
#include "ui/ReportProgressPanel.h"

namespace {

// Header offsets (both versions; the type is version 2 only).
enum {
    HDR_VERSION = 0,
    HDR_SIZE = 4,
    HDR_FILE_NAME = 8,
    HDR_TITLE = 264,
    HDR_CLIENT = 519,
    HDR_LOCATION = 774,
    HDR_ASSET = 1029,
    HDR_COMPANY = 1284,
    HDR_START_DATE = 1539,
    HDR_END_DATE = 1603,
    HDR_REPORT_NUMBER = 1667,
    HDR_SURVEYOR = 1731,
    HDR_NOTES = 1986,
    HDR_COUNT = 2241,
    HDR_TYPE = 2245,
};

// Record offsets shared by both versions up to the override reason.
enum {
    REC_SIZE = 0,
    REC_VERSION = 4,
    REC_TIME = 8,
    REC_TIME_LOCAL = 12,
    REC_RESULT = 48,
    REC_MAX_FLOODED = 52,
    REC_DIAMETER = 56,
    REC_NOTES = 60,
    REC_TEST_ID = 315,
    REC_POSITION = 379,
    REC_OVERRIDE = 443,
};

// Where the rest lies in each version.
struct RecordLayout {
    int size;
    int location;  // -1: none
    int surfaceCondition;
    int surfacePreparation;  // -1: none
    int clockPosition;
    int memberType;
    int cycles;
    int cycleStride;
    int cyclesReceived;
    int systemTestTime;
    int wallThickness;
    int flags;
};
constexpr RecordLayout kLayoutV2 = {SURVEY_RECORD_SIZE, 698, 762, 766, 768, 772, 776, SURVEY_CYCLE_SIZE,
                                    2819, 2823, 2827, 2835};
constexpr RecordLayout kLayoutV1 = {SURVEY_RECORD_V1_SIZE, -1, 698, -1, 704, 708, 712, SURVEY_CYCLE_SIZE_TAG,
                                    2764, 2768, 2772, 2848};

// Cycle block offsets.
enum {
    CYC_SIZE = 0,
    CYC_FLOODED = 4,
    CYC_DIAMETER = 8,
    CYC_VALUE1 = 12,
    CYC_RANGE = 16,
    CYC_STATUS4 = 18,
    CYC_BURST = 22,
    CYC_VALUE2 = 23,
    CYC_INDEX = 25,
    CYC_GAIN = 27,
    CYC_VALUE3 = 29,
    CYC_VALUE4 = 31,
    CYC_VALUE5 = 33,
    CYC_ASCAN = 37,
    CYC_STATUS_BITS = 677,
};

constexpr size_t kRecordsPerRead = 64;  // about 180 kB: few reads, and a block stays in the cache
constexpr std::chrono::milliseconds kTellEvery{25};
constexpr int kMinTypes = SURVEY_TYPE__ORDINARY, kMaxType = SURVEY_TYPE__WORKPLAN_OPEN;

template <size_t N> void PutText(uint8_t *b, size_t at, const char (&field)[N]) { memcpy(b + at, field, N); }
template <size_t N> void GetText(const uint8_t *b, size_t at, char (&field)[N]) { memcpy(field, b + at, N); }

void PutF64(uint8_t *b, size_t at, double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    LE_PutU32(b, at, uint32_t(bits));
    LE_PutU32(b, at + 4, uint32_t(bits >> 32));
}
double GetF64(const uint8_t *b, size_t at)
{
    const uint64_t bits = uint64_t(LE_GetU32(b, at)) | uint64_t(LE_GetU32(b, at + 4)) << 32;
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

void EncodeCycle(const FmdCycleResult &c, uint8_t *b)
{
    LE_PutU32(b, CYC_SIZE, SURVEY_CYCLE_SIZE_TAG);
    LE_PutU32(b, CYC_FLOODED, uint32_t(c.floodedPosition));
    LE_PutU32(b, CYC_DIAMETER, uint32_t(c.memberDiameter));
    LE_PutU32(b, CYC_VALUE1, uint32_t(c.cycleValue1));
    LE_PutU16(b, CYC_RANGE, uint16_t(c.rangeIndex));
    LE_PutU32(b, CYC_STATUS4, uint32_t(c.statusValue4));
    b[CYC_BURST] = c.burstMode;
    LE_PutU16(b, CYC_VALUE2, uint16_t(c.cycleValue2));
    LE_PutU16(b, CYC_INDEX, uint16_t(c.cycleIndex));
    LE_PutU16(b, CYC_GAIN, uint16_t(c.gainDb));
    LE_PutU16(b, CYC_VALUE3, uint16_t(c.cycleValue3));
    LE_PutU16(b, CYC_VALUE4, uint16_t(c.cycleValue4));
    LE_PutU32(b, CYC_VALUE5, uint32_t(c.cycleValue5));
    memcpy(b + CYC_ASCAN, c.aScan, sizeof c.aScan);
    LE_PutU32(b, CYC_STATUS_BITS, c.statusBits);
}

void DecodeCycle(const uint8_t *b, FmdCycleResult &c)
{
    c.size = SURVEY_CYCLE_SIZE;
    c.floodedPosition = LE_GetI32(b, CYC_FLOODED);
    c.memberDiameter = LE_GetI32(b, CYC_DIAMETER);
    c.cycleValue1 = LE_GetI32(b, CYC_VALUE1);
    c.rangeIndex = LE_GetI16(b, CYC_RANGE);
    c.statusValue4 = LE_GetI32(b, CYC_STATUS4);
    c.burstMode = b[CYC_BURST];
    c.cycleValue2 = LE_GetI16(b, CYC_VALUE2);
    c.cycleIndex = LE_GetI16(b, CYC_INDEX);
    c.gainDb = LE_GetI16(b, CYC_GAIN);
    c.cycleValue3 = LE_GetI16(b, CYC_VALUE3);
    c.cycleValue4 = LE_GetI16(b, CYC_VALUE4);
    c.cycleValue5 = LE_GetI32(b, CYC_VALUE5);
    memcpy(c.aScan, b + CYC_ASCAN, sizeof c.aScan);
    c.statusBits = LE_GetU32(b, CYC_STATUS_BITS);
}

void EncodeTest(const FmdTestRecord &t, uint8_t *b)
{
    const RecordLayout &l = kLayoutV2;
    LE_PutU32(b, REC_SIZE, SURVEY_RECORD_SIZE);
    LE_PutU32(b, REC_VERSION, uint32_t(t.version));
    LE_PutU32(b, REC_TIME, uint32_t(t.testTime));
    for (int k = 0; k < 9; ++k)
        LE_PutU32(b, REC_TIME_LOCAL + 4 * k, uint32_t(t.testTimeLocal[k]));
    LE_PutU32(b, REC_RESULT, uint32_t(t.result));
    LE_PutU32(b, REC_MAX_FLOODED, t.maxFloodedPosition);
    LE_PutU32(b, REC_DIAMETER, t.memberDiameter);
    PutText(b, REC_NOTES, t.notes);
    PutText(b, REC_TEST_ID, t.testId);
    PutText(b, REC_POSITION, t.positionAlongMember);
    PutText(b, REC_OVERRIDE, t.overrideReason);
    PutText(b, l.location, t.location);
    LE_PutU32(b, l.surfaceCondition, uint32_t(t.surfaceCondition));
    LE_PutU16(b, l.surfacePreparation, t.surfacePreparation);
    LE_PutU32(b, l.clockPosition, uint32_t(t.clockPosition));
    LE_PutU32(b, l.memberType, uint32_t(t.memberType));
    for (int k = 0; k < FMDTEST_MAX_CYCLES; ++k)
        EncodeCycle(t.cycles[k], b + l.cycles + k * l.cycleStride);
    LE_PutU32(b, l.cyclesReceived, uint32_t(t.cyclesReceived));
    LE_PutU32(b, l.systemTestTime, uint32_t(t.systemTestTime));
    PutF64(b, l.wallThickness, t.wallThickness);
    LE_PutU32(b, l.flags, t.flags);
}

void DecodeTest(const uint8_t *b, const RecordLayout &l, FmdTestRecord &t)
{
    t.size = SURVEY_RECORD_SIZE;
    t.version = LE_GetI32(b, REC_VERSION);
    t.testTime = LE_GetI32(b, REC_TIME);
    for (int k = 0; k < 9; ++k)
        t.testTimeLocal[k] = LE_GetI32(b, REC_TIME_LOCAL + 4 * k);
    t.result = LE_GetI32(b, REC_RESULT);
    t.maxFloodedPosition = LE_GetU32(b, REC_MAX_FLOODED);
    t.memberDiameter = LE_GetU32(b, REC_DIAMETER);
    GetText(b, REC_NOTES, t.notes);
    GetText(b, REC_TEST_ID, t.testId);
    GetText(b, REC_POSITION, t.positionAlongMember);
    GetText(b, REC_OVERRIDE, t.overrideReason);
    if (l.location >= 0)
        GetText(b, l.location, t.location);
    t.surfaceCondition = LE_GetI32(b, l.surfaceCondition);
    if (l.surfacePreparation >= 0)
        t.surfacePreparation = LE_GetU16(b, l.surfacePreparation);
    t.clockPosition = LE_GetI32(b, l.clockPosition);
    t.memberType = LE_GetI32(b, l.memberType);
    for (int k = 0; k < FMDTEST_MAX_CYCLES; ++k)
        DecodeCycle(b + l.cycles + k * l.cycleStride, t.cycles[k]);
    // Whoever shows the test indexes its cycles by this count.
    const int32_t received = LE_GetI32(b, l.cyclesReceived);
    t.cyclesReceived = received < 0 ? 0 : (received > FMDTEST_MAX_CYCLES ? FMDTEST_MAX_CYCLES : received);
    t.systemTestTime = LE_GetI32(b, l.systemTestTime);
    t.wallThickness = GetF64(b, l.wallThickness);
    t.flags = LE_GetU32(b, l.flags);
}

// The survey's header texts at their offsets.
#define SURVEY_HEADER_TEXTS(X)                                                                                    \
    X(HDR_FILE_NAME, fileName) X(HDR_TITLE, title) X(HDR_CLIENT, client) X(HDR_LOCATION, location)                \
    X(HDR_ASSET, assetReference) X(HDR_COMPANY, surveyCompany) X(HDR_START_DATE, startDate)                         \
    X(HDR_END_DATE, endDate) X(HDR_REPORT_NUMBER, reportNumber) X(HDR_SURVEYOR, surveyor) X(HDR_NOTES, notes)

bool AppendZeroed(std::vector<uint8_t> &out, size_t size, uint8_t **at)
{
    try {
        out.resize(out.size() + size);
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    *at = out.data() + out.size() - size;
    return true;
}

// Reads exactly size bytes: false on a short read.
bool ReadBlock(FILE *file, uint8_t *b, size_t size) { return fread(b, 1, size, file) == size; }

double Percent(int i, int n) { return n > 0 ? i * 100.0 / n : 100.0; }

// The progress popup of one transfer; none below the threshold.
struct Progress {
    int popup = 0;
    int untold = 0;  // records done since the popup was last told
    std::chrono::steady_clock::time_point lastTold{};
    std::shared_ptr<std::atomic<int>> building;  // the handle, once the main thread has built it

    Progress(int steps, const char *title, const char *first)
    {
        if (steps < SURVEY_PROGRESS_MIN_TESTS)
            return;
        popup = PROGRESSPANEL_DisplayPanel();
        if (popup <= 0) {
            popup = 0;
            return;
        }
        PROGRESSPANEL_SetTitle(popup, title);
        PROGRESSPANEL_SetMaximum(popup, steps);
        PROGRESSPANEL_UpdateProgress(popup, 0, first);
    }
    // The popup is built by the main thread while the caller gets on with
    // work that needs none; every use of the popup waits until it is up.
    struct Meanwhile {};
    Progress(int steps, const char *title, const char *first, Meanwhile)
    {
        if (steps < SURVEY_PROGRESS_MIN_TESTS)
            return;
        if (PLATFORM_IsMainThread()) {
            popup = std::max(0, PROGRESSPANEL_BuildPanel(title, steps, first));
            return;
        }
        auto handle = std::make_shared<std::atomic<int>>(0);
        const std::string titleText = title, firstText = first;
        if (PLATFORM_PostToThread(PLATFORM_MainThreadId(), [handle, steps, titleText, firstText] {
                handle->store(PROGRESSPANEL_BuildPanel(titleText.c_str(), steps, firstText.c_str()));
            }))
            building = handle;
    }
    // The popup is up, or there is none. The main thread's tasks run in turn:
    // the first trip there follows the building, and the second lets the
    // main thread handle its events once with the popup up, so a Cancel
    // pressed at once stops the transfer before its first record.
    void Built()
    {
        if (!building)
            return;
        PLATFORM_RunOnMainThread([] {});
        PLATFORM_RunOnMainThread([] {});
        popup = std::max(0, building->load());
        building.reset();
    }
    ~Progress() { Remove(); }
    void Remove()
    {
        Built();
        if (popup)
            PROGRESSPANEL_RemovePanel(popup);
        popup = 0;
    }
    void Step(int increment, const char *text)
    {
        Built();
        if (popup)
            PROGRESSPANEL_UpdateProgress(popup, increment, text);
    }
    // Record i of n done. The popup is told at each hundredth of the way, at
    // most every few hundredths of a second: it shows whole percents, and
    // the main thread draws it afresh each time, which costs more than
    // reading the records in between. A save tells it of its last record
    // too, since writing the file follows; an open's popup goes at once.
    enum Last { TellLast, SkipLast };
    void Record(const char *format, int i, int n, Last last)
    {
        Built();
        if (!popup)
            return;
        ++untold;
        const int every = n / 100 > 1 ? n / 100 : 1;
        const bool atLast = i == n && last == TellLast;
        if (i % every != 0 && !atLast)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!atLast && now - lastTold < kTellEvery)
            return;
        lastTold = now;
        char text[80];
        snprintf(text, sizeof text, format, i, n, Percent(i, n));
        PROGRESSPANEL_UpdateProgress(popup, untold, text);
        untold = 0;
    }
    // Only the operator's Cancel stops a survey file: a save under way when
    // the program is asked to quit runs to its end, so the tests reach the
    // disk before the shut-down.
    bool Cancelled()
    {
        Built();
        return popup && PROGRESSPANEL_GetCancelPressed(popup);
    }
};

// A save killed while it wrote left its temporary file beside the survey;
// each open and save of that survey removes those no live save holds.
void RemoveDeadTemporaries(const char *path)
{
    if (const int removed = PLATFORM_RemoveLeftoverTemporariesOf(path); removed > 0)
        LogPrintf("SURVEYS :: %d unfinished save(s) of %s removed", removed, path);
}

const RecordLayout &LayoutOf(int version) { return version == SURVEY_FILE_VERSION_2 ? kLayoutV2 : kLayoutV1; }

void LogReadFailed(int version, int error)
{
    if (version == SURVEY_FILE_VERSION_2)
        LogPrintf("SURVEYS_ReadTestByFileVersion::V002 Read Failed");
    else
        LogPrintf("SURVEYS_ReadTestByFileVersion::V001 Read Failed (%d)", error);
}

// A record whose size field is not its version's is refused whole.
bool SizeFieldFits(const uint8_t *b, int version)
{
    const int32_t size = LE_GetI32(b, REC_SIZE);
    if (size == LayoutOf(version).size)
        return true;
    LogPrintf("SURVEYS_ReadTestByFileVersion::V00%d Data Size Error %d", version, size);
    return false;
}

// The survey file's content for the writer, a piece of some records at a
// time, encoded as the file is written: a survey of any size costs the save
// one piece of memory, not a copy of the whole file. A megabyte a write:
// writes of 64 kB make the save of 10,000 tests a fifth slower.
constexpr size_t kSavePieceBytes = size_t(1) << 20;

struct SavePieces {
    const SurveyHeader *header = nullptr;
    int n = 0;
    int next = 0;  // the record the next piece starts with; 0 before the header
    Progress *progress = nullptr;
    std::vector<uint8_t> piece;
    int result = 0;
    bool cancelled = false;
};

int NextSavePiece(void *context, const void **data, size_t *size)
{
    SavePieces &s = *static_cast<SavePieces *>(context);
    s.piece.clear();
    if (s.next == 0) {
        s.result = SURVEYS_WriteHeader(s.piece, s.header);
        if (s.result != 0)
            return -1;
        s.progress->Step(0, "Header Ok");
        s.next = 1;
    }
    while (s.next <= s.n && s.piece.size() < kSavePieceBytes) {
        const FmdTestRecord *test = static_cast<const FmdTestRecord *>(ListGetPtrToItem(s.header->testList, s.next));
        s.result = SURVEYS_WriteTest(s.piece, test);
        if (s.result != 0)
            return -1;
        s.progress->Record("Saving Record %d/%d (%3.0f%%)", s.next, s.n, Progress::TellLast);
        s.cancelled = s.progress->Cancelled();
        if (s.cancelled)
            return -1;
        ++s.next;
    }
    if (s.piece.empty())
        return 0;
    *data = s.piece.data();
    *size = s.piece.size();
    return 1;
}

}  // namespace

int SURVEYS_WriteHeader(std::vector<uint8_t> &out, const SurveyHeader *header)
{
    uint8_t *b;
    if (!header || !AppendZeroed(out, SURVEY_HEADER_SIZE, &b)) {
        LogPrintf("SURVEYS_WriteHeader :: fwrite failed");
        return ERROR__FILE_WRITE;
    }
    LE_PutU32(b, HDR_VERSION, SURVEY_FILE_VERSION_2);
    LE_PutU32(b, HDR_SIZE, SURVEY_HEADER_SIZE);
#define PUT_TEXT(offset, field) PutText(b, offset, header->field);
    SURVEY_HEADER_TEXTS(PUT_TEXT)
#undef PUT_TEXT
    LE_PutU32(b, HDR_COUNT, uint32_t(header->testCount));
    LE_PutU32(b, HDR_TYPE, uint32_t(header->surveyType));
    return 0;
}

int SURVEYS_WriteTest(std::vector<uint8_t> &out, const FmdTestRecord *test)
{
    uint8_t *b;
    if (!test || !AppendZeroed(out, SURVEY_RECORD_SIZE, &b)) {
        LogPrintf("SURVEYS_WriteTest :: fwrite failed");
        return ERROR__FILE_WRITE;
    }
    EncodeTest(*test, b);
    return 0;
}

ResultCode SURVEYS_SaveToFile(const char *path)
{
    // The survey's header is taken on the main thread; its tests are read
    // here while the busy guard keeps everyone else off the list.
    SurveyHeader header = {};
    // What may be at path: another program's save there is not replaced.
    FileExpectation expected;
    const bool exists = PLATFORM_OnMainThread([&header, &expected, path]() -> bool {
        SurveyHeader *survey = SURVEY_Get();
        if (!survey)
            return false;
        survey->testCount = SURVEYS_NumberOfTestResults();
        header = *survey;
        if (path && strcmp(path, SURVEYS_GetCurrentPath()) == 0)
            expected = SURVEYS_ExpectedFile();
        return true;
    });
    if (!exists)
        return ERROR__LIST_EMPTY;
    const int n = header.testCount;
    LogPrintf("SURVEYS_SaveToFile :: %d FMD Tests, file: %s", n, path ? path : "");
    if (!path || !*path) {
        LogPrintf("SURVEYS_SaveToFile :: fopen failed");
        return ERROR__SURVEY_FILE;
    }

    Progress progress(n, "Save Survey", "Writing Header");
    SavePieces pieces;
    pieces.header = &header;
    pieces.n = n;
    pieces.progress = &progress;
    try {
        pieces.piece.reserve(kSavePieceBytes + SURVEY_RECORD_SIZE);
    } catch (const std::exception &) {
    }
    RemoveDeadTemporaries(path);
    FileIdentity identity;
    bool unlocked = false;
    const int written = PLATFORM_WriteFileReplacingFrom(path, NextSavePiece, &pieces, &identity, &expected, &unlocked);
    // Another process held the folder past the wait: the last look at the
    // file and the rename went on without the lock that keeps other copies'
    // saves from falling between them.
    if (unlocked)
        LogPrintf("SURVEYS_SaveToFile :: Folder Locked By Another Program, Went On Without The Lock (%s)", path);
    if (written == SAFEFILE_STOPPED && pieces.cancelled) {
        LogPrintf("SURVEYS_SaveToFile :: User Cancelled");
        return ERROR__CANCELLED;
    }
    if (written == SAFEFILE_STOPPED) {
        LogPrintf("SURVEYS_SaveToFile :: fwrite failed");
        return pieces.result;
    }
    if (written == SAFEFILE_CHANGED) {
        LogPrintf("SURVEYS_SaveToFile :: File Changed By Another Program, Not Replaced");
        return ERROR__FILE_CHANGED;
    }
    if (written == SAFEFILE_OPEN_FAILED) {
        LogPrintf("SURVEYS_SaveToFile :: fopen failed");
        return ERROR__SURVEY_FILE;
    }
    if (written != SAFEFILE_OK) {
        LogPrintf("SURVEYS_SaveToFile :: fwrite failed");
        return ERROR__FILE_WRITE;
    }
    PLATFORM_OnMainThread([path, &identity] {
        if (SurveyHeader *survey = SURVEY_Get())
            survey->unsaved = 0;
        SURVEYS_RememberFileIdentity(path, identity);
    });
    return ERROR__SUCCESS;
}

int SURVEYS_GetNumberOfRecordsInFile(const char *path)
{
    struct stat info;
    if (!path || stat(path, &info) != 0 || info.st_size < SURVEY_HEADER_SIZE)
        return 0;
    const long long records = (info.st_size - SURVEY_HEADER_SIZE) / SURVEY_RECORD_SIZE;
    return records > INT32_MAX ? INT32_MAX : int(records);
}

int SURVEYS_ReadHeaderByFileVersion(FILE *file, int *version, SurveyHeader *header)
{
    uint8_t b[SURVEY_HEADER_SIZE] = {};
    if (!file || !version || !header || !ReadBlock(file, b, 4)) {
        LogPrintf("SURVEYS_ReadHeaderByFileVersion::Failed to read Version");
        return ERROR__FILE_READ;
    }
    const int32_t fileVersion = LE_GetI32(b, HDR_VERSION);
    if (fileVersion != SURVEY_FILE_VERSION_1 && fileVersion != SURVEY_FILE_VERSION_2) {
        LogPrintf("SURVEYS_ReadHeaderByFileVersion::Unknown Header Version");
        return ERROR__SURVEY_VERSION;
    }
    const bool v2 = fileVersion == SURVEY_FILE_VERSION_2;
    rewind(file);
    if (!ReadBlock(file, b, v2 ? SURVEY_HEADER_SIZE : SURVEY_HEADER_V1_SIZE)) {
        LogPrintf("SURVEYS_ReadHeaderByFileVersion::Read Error");
        return ERROR__FILE_READ;
    }
    const int32_t size = LE_GetI32(b, HDR_SIZE);
    if (size != SURVEY_HEADER_SIZE) {
        LogPrintf("SURVEYS_ReadHeaderByFileVersion::V00%d Header Size Error %d", fileVersion, size);
        return ERROR__SURVEY_SIZE;
    }
    const int32_t count = LE_GetI32(b, HDR_COUNT);
    if (count < 0) {
        LogPrintf("SURVEYS_ReadHeaderByFileVersion::Test Count Error %d", count);
        return ERROR__SURVEY_SIZE;
    }
#define GET_TEXT(offset, field) GetText(b, offset, header->field);
    SURVEY_HEADER_TEXTS(GET_TEXT)
#undef GET_TEXT
    header->testCount = count;
    // Types this program does not know act as ordinary surveys anyway.
    const int32_t type = v2 ? LE_GetI32(b, HDR_TYPE) : SURVEY_TYPE__ORDINARY;
    header->surveyType = type < kMinTypes || type > kMaxType ? SURVEY_TYPE__ORDINARY : type;
    header->workPlanComplete = 0;
    *version = fileVersion;
    return 0;
}

int SURVEYS_ReadTestByFileVersion(FILE *file, int version, FmdTestRecord *out)
{
    uint8_t b[SURVEY_RECORD_V1_SIZE];
    if (!out || (version != SURVEY_FILE_VERSION_1 && version != SURVEY_FILE_VERSION_2))
        return ERROR__SURVEY_VERSION;
    const RecordLayout &layout = LayoutOf(version);
    if (!file || !ReadBlock(file, b, layout.size)) {
        LogReadFailed(version, errno);
        return ERROR__FILE_READ;
    }
    if (!SizeFieldFits(b, version))
        return ERROR__SURVEY_SIZE;
    DecodeTest(b, layout, *out);
    return 0;
}

ResultCode SURVEYS_ReadFromFile(const char *path)
{
    if (!SURVEY_Get())
        return ERROR__LIST_EMPTY;
    RemoveDeadTemporaries(path);
    // Opened without waiting: a named pipe would hold the worker, and every
    // survey command with it, until someone wrote to it.
    int opened = 0;
    FILE *file = PLATFORM_OpenRegularFile(path, &opened);
    if (opened == FILES_ERR_NOT_A_FILE) {
        LogPrintf("SURVEYS_ReadFromFile :: Not a file %s", path);
        return ERROR__FILE_READ;
    }
    if (!file) {
        LogPrintf("SURVEYS_ReadFromFile :: fopen Error %s", path ? path : "");
        return ERROR__SURVEY_FILE;
    }
    // The file as it was opened: whatever another program does to it from
    // now on, a save here asks before writing over it.
    FileIdentity identity;
    const bool identified = PLATFORM_FileIdentityOf(fileno(file), &identity) == 0;
    const ResultCode result = SURVEYS_ReadFromOpenFile(file, path, SURVEYS_GetNumberOfRecordsInFile(path));
    fclose(file);
    if (identified && (result == ERROR__SUCCESS || result == ERROR__SURVEY_EMPTY))
        PLATFORM_OnMainThread([path, &identity] { SURVEYS_RememberFileIdentity(path, identity); });
    return result;
}

// The in-place open. A thread of its own (RecordReadAhead) copies the file's
// records into the top of the room the new list has reserved, while this
// thread decodes them, one by one, into items added from the bottom of that
// same room. Three rules make that safe; a change to the open keeps all three.
//
// 1. An item never reaches a record not yet decoded. The room, R bytes, is
//    taken before the first item is added, so item i (from 0) lies at
//    i * item from its start; `fits` checks that R >= fit * item + record,
//    and record i lies at R - (fit - i) * record. Item i is zeroed and then
//    decoded from record i, so it must end where record i starts: the gap
//    between them is R - fit * record - item - i * (item - record). An item
//    is at least as large as a record of either version (the static_assert
//    below), so the gap only shrinks as i grows, and at the last record,
//    i = fit - 1, it is R - fit * item - record >= 0.
// 2. The list's block does not move while the thread writes into it or a
//    record of the room is decoded. A list moves only when an item is added
//    beyond the room it reserved (ListPreAllocate), and it reserved more than
//    fit items while only the first fit come from the room. Items beyond
//    those (a file that holds more records than its size said when it was
//    measured) are decoded from the reader's own buffer, which it fills only
//    after the thread has written its last record.
// 3. The thread is joined before anything else touches the block: the
//    RecordReadAhead's destructor stops and joins it at the end of its scope,
//    and only then is the list compacted, handed to the main thread and the
//    file closed. A read that stops early (damage, Cancel, no memory) may
//    leave the thread writing above the items; no item is added after that,
//    and the join comes before the rest.
ResultCode SURVEYS_ReadFromOpenFile(FILE *file, const char *path, int estimate)
{
    if (!path)
        path = "";
    Progress progress(estimate, "Open Survey", "Reading Header", Progress::Meanwhile{});
    SurveyHeader header = {};
    int version = 0;
    int result = SURVEYS_ReadHeaderByFileVersion(file, &version, &header);
    if (result != 0) {
        LogPrintf("SURVEYS_ReadFromFile :: Header fread failed %s", path);
        return result;
    }

    // The list is sized by what the file can hold, never by the header's
    // count, and one item more (rules 1 and 2 above).
    const int n = header.testCount;
    const size_t fit = size_t(std::min(n, estimate < 0 ? 0 : estimate));
    ListType tests = ListCreate(sizeof(FmdTestRecord));
    if (!tests || !ListPreAllocate(tests, fit + 1)) {
        ListDispose(tests);
        return ERROR__LIST;
    }
    const RecordLayout &layout = LayoutOf(version);
    const size_t recordSize = size_t(layout.size);
    // The records are read into the top of the list's room: rule 1 above.
    static_assert(sizeof(FmdTestRecord) >= SURVEY_RECORD_SIZE && sizeof(FmdTestRecord) >= SURVEY_RECORD_V1_SIZE,
                  "records are decoded in place into the items below them");
    size_t roomBytes = 0;
    uint8_t *room = static_cast<uint8_t *>(ListRoom(tests, &roomBytes));
    const bool fits = room && roomBytes >= fit * sizeof(FmdTestRecord) + recordSize;
    uint8_t *records = fits ? room + roomBytes - fit * recordSize : nullptr;
    bool cancelled = false;
    {
        // Read from while the popup is still being built on; decoded once it is up.
        RecordReadAhead blocks(file, recordSize, size_t(n), kRecordsPerRead, records, fits ? fit : 0);
        progress.Step(0, "Header Ok");
        if (n == 0) {
            result = ERROR__SURVEY_EMPTY;
            LogPrintf("SURVEYS_ReadFromFile :: Survey Is Empty %s", path);
        }
        if (result == 0 && !blocks.ok())
            result = ERROR__LIST;
        for (int i = 1; i <= n && result == 0 && !cancelled;) {
            const RecordBlock block = blocks.Next();
            for (size_t k = 0; k < block.count && result == 0 && !cancelled; ++k, ++i) {
                const uint8_t *b = block.records + k * size_t(layout.size);
                if (!SizeFieldFits(b, version)) {
                    result = ERROR__SURVEY_SIZE;
                    break;
                }
                FmdTestRecord *test = static_cast<FmdTestRecord *>(ListAppendZeroedItem(tests));
                if (!test) {
                    result = ERROR__LIST;
                    break;
                }
                DecodeTest(b, layout, *test);
                test->flags |= FMDTEST_FLAG__LOGGED;
                progress.Record("Reading Record %d/%d (%3.0f%%)", i, n, Progress::SkipLast);
                cancelled = progress.Cancelled();
            }
            if ((block.shortRead || block.count == 0) && result == 0 && !cancelled) {
                LogReadFailed(version, block.error);
                result = ERROR__FILE_READ;
            }
        }
    }
    // The operator chose not to open the file: nothing of it stays on view,
    // where a part could pass for the whole survey (rule 3: after the join).
    if (cancelled) {
        ListDispose(tests);
        PLATFORM_OnMainThread([&] {
            progress.Remove();
            SURVEYS_CreateEmpty();
        });
        return ERROR__CANCELLED;
    }
    // The room the records were read into goes back (rule 3: after the join):
    // a damaged open holds only the tests it read.
    ListCompact(tests);
    const int read = (int)ListNumItems(tests);
    if (read > 0)
        header.testCount = read;
    // The popup goes and the new survey comes in one trip to the main thread.
    PLATFORM_OnMainThread([&] {
        progress.Remove();
        SURVEYS_CreateWithTests(&header, tests);
    });
    return result;
}
