// Owns the stored system-test record, its file "SystemTestResults.dat" in the
// application-data folder, and the current validity (memory only). Written
// on the main thread; the certificate worker reads the record in place.
#include "core/SystemTest.h"
#include "core/LittleEndian.h"
#include "core/RecordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/AppLog.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/TextStrings.h"
#include "platform/Timing.h"

namespace {

// Joined to the application-data folder by FilePath; the name is fixed, so every load and save
// uses the same file.
const char kFileName[] = "SystemTestResults.dat";

// record is filled by loads, changed by the add, fail and clear calls and encoded by saves;
// validity is set by those calls and by the status update; path is written only by
// SYSTEMTEST_GetFilePath.
struct SystemTestModule {
    SystemTestRecord record;
    int validity;
    int saveError;  // errno of the last save, 0 when it worked
    char path[APPSETTINGS_PATH_LEN];
};
// Static storage, so every field reads as zero until a clear, load or update sets it.
SystemTestModule s_module;

void PutI32(uint8_t *b, size_t at, uint32_t v) { LE_PutU32(b, at, v); }
void PutI16(uint8_t *b, size_t at, uint16_t v) { LE_PutU16(b, at, v); }
int32_t GetI32(const uint8_t *b, size_t at) { return LE_GetI32(b, at); }
int16_t GetI16(const uint8_t *b, size_t at) { return LE_GetI16(b, at); }

// Fixed little-endian offsets, independent of struct padding; zeroing first makes any byte no
// field covers 0. reserved starts at 48 and aScanRange sits at 116, so reserved must stay within
// 68 bytes, and b must hold SYSTEMTEST_RECORD_SIZE bytes.
void EncodeRecord(const SystemTestRecord &r, uint8_t *b)
{
    memset(b, 0, SYSTEMTEST_RECORD_SIZE);
    PutI32(b, 0, r.size);
    PutI32(b, 4, r.version);
    PutI32(b, 8, r.verdict);
    PutI32(b, 12, r.failureReason);
    PutI32(b, 16, r.testTime);
    PutI32(b, 20, r.serialNumber);
    PutI32(b, 24, r.potDiameter);
    PutI16(b, 28, r.gainDb);
    PutI16(b, 30, r.systemTestValue2);
    PutI32(b, 32, r.systemTestValue3);
    PutI16(b, 36, r.signalPercent);
    PutI16(b, 38, r.noisePercent);
    PutI32(b, 40, r.ringdownNs);
    PutI32(b, 44, r.instrumentVersion);
    memcpy(b + 48, r.reserved, sizeof r.reserved);
    PutI32(b, 116, r.aScanRange);
    memcpy(b + 120, r.aScan, sizeof r.aScan);
}

void DecodeRecord(const uint8_t *b, SystemTestRecord &r)
{
    r.size = GetI32(b, 0);
    r.version = GetI32(b, 4);
    r.verdict = GetI32(b, 8);
    r.failureReason = GetI32(b, 12);
    r.testTime = GetI32(b, 16);
    r.serialNumber = GetI32(b, 20);
    r.potDiameter = GetI32(b, 24);
    r.gainDb = GetI16(b, 28);
    r.systemTestValue2 = GetI16(b, 30);
    r.systemTestValue3 = GetI32(b, 32);
    r.signalPercent = GetI16(b, 36);
    r.noisePercent = GetI16(b, 38);
    r.ringdownNs = GetI32(b, 40);
    // Read as signed and cast back, which keeps the same 32 bits that EncodeRecord wrote.
    r.instrumentVersion = uint32_t(GetI32(b, 44));
    memcpy(r.reserved, b + 48, sizeof r.reserved);
    r.aScanRange = GetI32(b, 116);
    memcpy(r.aScan, b + 120, sizeof r.aScan);
}

// The file's path; false when the application-data folder is not known or
// the path would not fit.
bool FilePath(char (&path)[APPSETTINGS_PATH_LEN])
{
    // Cleared first so every false return leaves an empty string, which SYSTEMTEST_GetFilePath
    // hands out as is.
    path[0] = '\0';
    const char *folder = APPSETTINGS_GetLocalAppDataPath();
    if (!folder || !*folder)
        return false;
    int n = snprintf(path, sizeof path, "%s/%s", folder, kFileName);
    // snprintf returns the length it wanted; a value at or above the buffer size means the path
    // was cut short, and a cut path is never used.
    if (n < 0 || size_t(n) >= sizeof path) {
        path[0] = '\0';
        return false;
    }
    return true;
}

void LogFailure(const SystemTestRecord &r)
{
    LogPrintf("APPLOGIC_EventUpdate :: System Test Failed! : %s, %s",
              TEXT_Entry(apcTEXT_SystemTestResult, r.verdict),
              TEXT_Entry(apcTEXT_SystemTestFailureReason, r.failureReason));
}

struct CodeMapping {
    int32_t resultCode;
    int32_t verdict;
    int32_t failureReason;
};
const CodeMapping kCodeMappings[] = {
    {SYSTEMTEST_CODE__PASSED, SYSTEMTEST_RESULT__PASSED, SYSTEMTEST_FAILURE__NONE},
    {SYSTEMTEST_CODE__NO_SIGNAL, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NO_SIGNAL},
    {SYSTEMTEST_CODE__LOST_CONTACT, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__LOST_CONTACT},
    {SYSTEMTEST_CODE__TOO_NOISY, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NOISE},
    {SYSTEMTEST_CODE__RINGDOWN_HIGH, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__RINGDOWN},
    {SYSTEMTEST_CODE__SIGNAL_LOW, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__SIGNAL_LOW},
};

// Any code the table does not list counts as too noisy.
CodeMapping MapResultCode(int32_t code)
{
    // First match wins.
    for (const CodeMapping &m : kCodeMappings)
        if (m.resultCode == code)
            return m;
    return CodeMapping{code, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NOISE};
}

}  // namespace

ResultCode SYSTEMTEST_LoadTestResults(void)
{
    // Clearing first means a failed load leaves an empty record with validity NOT_DONE instead of
    // whatever was held before.
    SYSTEMTEST_ClearSystemTestResults();
    return LoadSystemTestResults();
}

int SYSTEMTEST_ClearSystemTestResults(void)
{
    s_module.record = SystemTestRecord{};
    s_module.record.size = SYSTEMTEST_RECORD_SIZE;
    s_module.record.version = SYSTEMTEST_RECORD_VERSION;
    // Size and version are set so a cleared record still saves with a header that the load check
    // accepts.
    s_module.validity = SYSTEMTEST_VALIDITY__NOT_DONE;
    return 0;
}

// The pointer stays valid for the program's life; the contents change with each load, add, fail or
// clear.
SystemTestRecord *SYSTEMTEST_GetResults(void) { return &s_module.record; }

ResultCode LoadSystemTestResults(void)
{
    char path[APPSETTINGS_PATH_LEN];
    int breakState = SetBreakOnLibraryErrors(0);
    // An unknown folder takes the same path as a failed open: the same log line and
    // ERROR__FILE_OPEN.
    FILE *f = FilePath(path) ? fopen(path, "rb") : nullptr;
    if (!f) {
        LogPrintf("LoadSystemTestResults :: fopen");
        SetBreakOnLibraryErrors(breakState);
        return ERROR__FILE_OPEN;
    }
    uint8_t bytes[SYSTEMTEST_RECORD_SIZE];
    ResultCode result = ERROR__SUCCESS;
    // Exactly one record is read, so a shorter file fails here and any bytes after the record are
    // ignored.
    if (fread(bytes, 1, sizeof bytes, f) != sizeof bytes) {
        LogPrintf("LoadSystemTestResults :: fread");
        result = ERROR__FILE_READ;
    } else {
        int32_t size = GetI32(bytes, 0);
        int32_t version = GetI32(bytes, 4);
        // The header is checked before decoding, so on a mismatch the record in memory is left
        // untouched.
        if (size == SYSTEMTEST_RECORD_SIZE && version == SYSTEMTEST_RECORD_VERSION) {
            DecodeRecord(bytes, s_module.record);
        } else {
            LogPrintf("LoadSystemTestResults :: Data Error : Ver=%d(%d0, Size=%d(%d)", version,
                      SYSTEMTEST_RECORD_VERSION, size, SYSTEMTEST_RECORD_SIZE);
            result = ERROR__DATA;
        }
    }
    fclose(f);
    SetBreakOnLibraryErrors(breakState);
    return result;
}

ResultCode SYSTEMTEST_SaveToFile(void)
{
    char path[APPSETTINGS_PATH_LEN];
    // No application-data folder: write nothing anywhere.
    if (!FilePath(path)) {
        // Passing a null path lets RECORDFILE_WriteWhole log and fail as for an open failure,
        // which leaves ENOENT to be kept as saveError.
        const ResultCode result = RECORDFILE_WriteWhole(nullptr, nullptr, 0, "SaveSystemTestResults  ::");
        s_module.saveError = errno;
        return result;
    }
    SystemTestRecord &r = s_module.record;
    // Forcing the header before encoding means every saved file passes the size and version check
    // on load.
    r.size = SYSTEMTEST_RECORD_SIZE;
    r.version = SYSTEMTEST_RECORD_VERSION;
    uint8_t bytes[SYSTEMTEST_RECORD_SIZE];
    EncodeRecord(r, bytes);
    const ResultCode result = RECORDFILE_WriteWhole(path, bytes, sizeof bytes, "SaveSystemTestResults  ::");
    // errno as RECORDFILE_WriteWhole left it: 0 after a good save, otherwise the cause of the
    // failure.
    s_module.saveError = errno;
    return result;
}

int SYSTEMTEST_GetSaveError(void) { return s_module.saveError; }

const char *SYSTEMTEST_GetFilePath(void)
{
    // Recomputed on each call; empty when the folder is unknown or the path does not fit.
    FilePath(s_module.path);
    return s_module.path;
}

ResultCode SYSTEMTEST_AddSysTestResults(const SystemTestResult *result)
{
    if (!result)
        return ERROR__NULL_POINTER;
    SystemTestRecord &r = s_module.record;
    CodeMapping m = MapResultCode(result->resultCode);
    r.verdict = m.verdict;
    r.failureReason = m.failureReason;
    // Validity is set before the save, so it stands even when the save fails.
    if (r.verdict == SYSTEMTEST_RESULT__PASSED) {
        LogPrintf("APPLOGIC_EventUpdate :: System Test Passed!");
        s_module.validity = SYSTEMTEST_VALIDITY__VALID;
    } else {
        LogFailure(r);
        s_module.validity = SYSTEMTEST_VALIDITY__FAILED;
    }
    r.size = SYSTEMTEST_RECORD_SIZE;
    r.version = SYSTEMTEST_RECORD_VERSION;
    r.serialNumber = result->serialNumber;
    r.potDiameter = result->potDiameter;
    r.gainDb = result->gainDb;
    r.systemTestValue2 = result->systemTestValue2;
    r.systemTestValue3 = result->systemTestValue3;
    r.signalPercent = result->signalPercent;
    r.noisePercent = result->noisePercent;
    r.ringdownNs = result->ringdownNs;
    r.aScanRange = result->aScanRange;
    // Firmware version in the high 16 bits, the other in the low: 2 and 5 give 2*65536 + 5 =
    // 131077.
    r.instrumentVersion = uint32_t(gAppStatus.status.versionFV) * 65536u + gAppStatus.status.versionMV;
    memcpy(r.aScan, result->aScan, sizeof r.aScan);
    r.testTime = int32_t(time(nullptr));
    // The updated record stays in memory whatever the save returns; the caller gets the save's
    // result.
    return SYSTEMTEST_SaveToFile();
}

ResultCode SYSTEMTEST_FailTest(int failureReason)
{
    // Only verdict, reason and time change; serial number, readings and scan stay from the
    // previous record.
    SystemTestRecord &r = s_module.record;
    r.verdict = SYSTEMTEST_RESULT__FAILED;
    r.failureReason = failureReason;
    LogFailure(r);
    r.testTime = int32_t(time(nullptr));
    s_module.validity = SYSTEMTEST_VALIDITY__FAILED;
    return SYSTEMTEST_SaveToFile();
}

int CheckSystemTestIsValid(int32_t serialNumber)
{
    // Demo mode returns valid without looking at the record or logging.
    if (giDemoModeSystem)
        return SYSTEMTEST_VALIDITY__VALID;
    const SystemTestRecord &r = s_module.record;
    time_t testTime = r.testTime;
    struct tm local = {};
    localtime_r(&testTime, &local);
    char line[100] = "";
    strftime(line, sizeof line, "CheckSystemTestIsValid :: Last Done %d-%b-%y %H:%M:%S", &local);
    LogPrintf("%s", line);
    // A test time of 0 counts as never done, checked after the log line, so that line shows the
    // epoch date.
    if (r.testTime == 0) {
        LogPrintf("CheckCalibrationIsValid :: Never been done!");
        return SYSTEMTEST_VALIDITY__NOT_DONE;
    }
    // A failed verdict is reported ahead of the serial and age checks; any verdict other than pass
    // or fail counts as not done.
    if (r.verdict == SYSTEMTEST_RESULT__FAILED)
        return SYSTEMTEST_VALIDITY__FAILED;
    if (r.verdict != SYSTEMTEST_RESULT__PASSED)
        return SYSTEMTEST_VALIDITY__NOT_DONE;
    if (r.serialNumber != serialNumber) {
        LogPrintf("CheckSystemTestIsValid :: Never Done for Serial No. %ld", long(serialNumber));
        return SYSTEMTEST_VALIDITY__NOT_DONE;
    }
    // A test time ahead of the clock gives a negative age, which counts as valid.
    double age = difftime(time(nullptr), testTime);
    if (age < double(SYSTEMTEST_VALID_SECONDS)) {
        LogPrintf("CheckSystemTestIsValid :: Valid for Serial No %ld", long(serialNumber));
        return SYSTEMTEST_VALIDITY__VALID;
    }
    LogPrintf("CheckSystemTestIsValid :: Expired > 24 Hrs old.");
    return SYSTEMTEST_VALIDITY__EXPIRED;
}

int SYSTEMTEST_UpdateSystemTestStatus(int32_t serialNumber)
{
    // The stored validity changes only here and in the add, fail and clear calls, so an expiry is
    // seen only when this runs.
    s_module.validity = CheckSystemTestIsValid(serialNumber);
    return s_module.validity;
}

int SYSTEMTEST_GetSystemTestStatus(void) { return s_module.validity; }

void SYSTEMTEST_GetSystemTestTime(time_t *testTime)
{
    if (testTime)
        *testTime = s_module.record.testTime;
}
