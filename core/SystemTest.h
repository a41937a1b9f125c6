// The stored result of the last system test ("SystemTestResults.dat") and
// its validity for the connected instrument.
//
// In memory a plain struct; the file holds it field by field, little-endian,
// at the offsets given beside each field (760 bytes).
#pragma once

#include <cstdint>
#include <ctime>

#include "core/ResultCode.h"
#include "link/RxMessageHandler.h"

enum {
    SYSTEMTEST_RECORD_SIZE = 760,
    SYSTEMTEST_RECORD_VERSION = 2,
    SYSTEMTEST_RESERVED_LEN = 68,
    SYSTEMTEST_VALID_SECONDS = 86400,  // a passed test counts for 24 hours
};

// SystemTestVerdict.
enum {
    SYSTEMTEST_RESULT__NOT_RUN = 0,
    SYSTEMTEST_RESULT__PASSED = 1,
    SYSTEMTEST_RESULT__FAILED = 2,
};

// SystemTestFailureReason.
enum {
    SYSTEMTEST_FAILURE__NONE = 0,
    SYSTEMTEST_FAILURE__TIMEOUT = 1,
    SYSTEMTEST_FAILURE__NOISE = 2,
    SYSTEMTEST_FAILURE__NO_SIGNAL = 3,
    SYSTEMTEST_FAILURE__LOST_CONTACT = 4,
    SYSTEMTEST_FAILURE__MISSING_RESULTS = 5,
    SYSTEMTEST_FAILURE__GAIN_LOW = 6,
    SYSTEMTEST_FAILURE__GAIN_HIGH = 7,
    SYSTEMTEST_FAILURE__RINGDOWN = 8,
    SYSTEMTEST_FAILURE__SIGNAL_LOW = 9,
    SYSTEMTEST_FAILURE__UNKNOWN_FAULT = 10,
};

// SystemTestValidity.
enum {
    SYSTEMTEST_VALIDITY__NOT_DONE = 0,  // nothing usable, or another instrument
    SYSTEMTEST_VALIDITY__EXPIRED = 1,   // passed here 24 hours or more ago
    SYSTEMTEST_VALIDITY__FAILED = 2,
    SYSTEMTEST_VALIDITY__VALID = 3,
};

struct SystemTestRecord {
    int32_t size;              // 0: 760
    int32_t version;           // 4: 2
    int32_t verdict;           // 8: SYSTEMTEST_RESULT__...
    int32_t failureReason;     // 12: SYSTEMTEST_FAILURE__...
    int32_t testTime;          // 16: seconds since 1970; 0 = none recorded
    int32_t serialNumber;      // 20
    int32_t potDiameter;       // 24: mm
    int16_t gainDb;            // 28
    int16_t systemTestValue2;  // 30
    int32_t systemTestValue3;  // 32
    int16_t signalPercent;     // 36
    int16_t noisePercent;      // 38
    int32_t ringdownNs;        // 40
    uint32_t instrumentVersion;  // 44: versionFV * 65536 + versionMV
    uint8_t reserved[SYSTEMTEST_RESERVED_LEN];  // 48
    int32_t aScanRange;        // 116
    uint8_t aScan[ASCAN_SAMPLES];  // 120
};

// Empties the record and loads the file: 0, ERROR__DATA, ERROR__FILE_READ or
// ERROR__FILE_OPEN. The record changes only when the whole file matched.
ResultCode SYSTEMTEST_LoadTestResults(void);
// Record all zero except size and version; validity NOT_DONE. Always 0.
int SYSTEMTEST_ClearSystemTestResults(void);
SystemTestRecord *SYSTEMTEST_GetResults(void);
// Records a failure without instrument data and saves it.
ResultCode SYSTEMTEST_FailTest(int failureReason);
// Records the instrument's result and saves it.
ResultCode SYSTEMTEST_AddSysTestResults(const SystemTestResult *result);
// Writes the file whole: 0, ERROR__FILE_WRITE or ERROR__FILE_OPEN. A failed
// save leaves the old file.
ResultCode SYSTEMTEST_SaveToFile(void);
// Why the last save failed (an errno value), 0 after one that worked.
int SYSTEMTEST_GetSaveError(void);
// The file's path, empty while the application-data folder is not known.
const char *SYSTEMTEST_GetFilePath(void);
// Works out and keeps the validity for the instrument with this serial number.
int SYSTEMTEST_UpdateSystemTestStatus(int32_t serialNumber);
// The validity of the stored test for this serial number (demo mode: valid).
int CheckSystemTestIsValid(int32_t serialNumber);
int SYSTEMTEST_GetSystemTestStatus(void);
void SYSTEMTEST_GetSystemTestTime(time_t *testTime);
// Reads the file into the record: 0, ERROR__DATA, ERROR__FILE_READ or ERROR__FILE_OPEN.
ResultCode LoadSystemTestResults(void);
