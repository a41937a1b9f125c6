// The live FMD test: one FmdTestRecord that collects the cycles of a test
// and works out its verdict. The same record type is what surveys keep.
//
// In memory a plain struct; where it is stored (survey files) it is written
// field by field at the offsets given beside each field (2839 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "core/AppSettings.h"  // MemberType
#include "link/RxMessageHandler.h"

enum {
    FMDTEST_RECORD_SIZE = 2839,
    FMDTEST_RECORD_VERSION = 11,
    FMDTEST_MAX_CYCLES = 3,
    FMDTEST_NOTES_LEN = 255,
    FMDTEST_TEST_ID_LEN = 64,
    FMDTEST_POSITION_LEN = 64,
    FMDTEST_OVERRIDE_REASON_LEN = 255,
    FMDTEST_LOCATION_LEN = 64,
    FMDTEST_REASON_BUFFER_LEN = 512,  // what the override dialog may fill
};

// FmdTestResult.
enum {
    FMD_RESULT__NOT_RUN = 0,
    FMD_RESULT__TESTING = 1,
    FMD_RESULT__DRY = 2,
    FMD_RESULT__FLOODED = 3,
    FMD_RESULT__PARTIALLY_FLOODED = 4,  // below 80 % of a horizontal member's diameter
    FMD_RESULT__FLOODED_OVERRIDDEN = 5,
    FMD_RESULT__ABORTED = 6,
};

// FmdTestFlags, as masks.
enum : uint32_t {
    FMDTEST_FLAG__UNITS_INCH = 1u << 0,
    FMDTEST_FLAG__CYCLE_BIT3 = 1u << 1,
    FMDTEST_FLAG__LOST_CONTACT = 1u << 2,
    FMDTEST_FLAG__FINAL = 1u << 3,         // complete: may be logged and overridden
    FMDTEST_FLAG__LOGGED = 1u << 4,
    FMDTEST_FLAG__VIEW_COPY = 1u << 5,     // a logged test shown for viewing
    FMDTEST_FLAG__CYCLE_REPEATED = 1u << 6,
};

// SurfaceCondition.
enum {
    SURFACE_CONDITION__NONE = 0,
    SURFACE_CONDITION__GOOD = 1,
    SURFACE_CONDITION__LIGHT = 2,
    SURFACE_CONDITION__MODERATE = 3,
    SURFACE_CONDITION__HEAVY = 4,
};

// SurfacePreparationBits, as masks; 0 = no preparation.
enum : uint16_t {
    SURFACE_PREP__HAMMERING = 1u << 0,
    SURFACE_PREP__FILING = 1u << 1,
    SURFACE_PREP__GRINDING = 1u << 2,
};

// Texts are zero-padded; a text that fills its field has no terminator.
struct FmdTestRecord {
    int32_t size;                // 0: 2839
    int32_t version;             // 4: 11
    int32_t testTime;            // 8: seconds since 1970 when created
    int32_t testTimeLocal[9];    // 12: local time in struct tm order
    int32_t result;              // 48: FMD_RESULT__...
    uint32_t maxFloodedPosition; // 52: mm
    uint32_t memberDiameter;     // 56: mm, from the last cycle stored
    char notes[FMDTEST_NOTES_LEN];                       // 60
    char testId[FMDTEST_TEST_ID_LEN];                    // 315
    char positionAlongMember[FMDTEST_POSITION_LEN];      // 379
    char overrideReason[FMDTEST_OVERRIDE_REASON_LEN];    // 443
    char location[FMDTEST_LOCATION_LEN];                 // 698
    int32_t surfaceCondition;     // 762
    uint16_t surfacePreparation;  // 766: SURFACE_PREP__...
    int32_t clockPosition;        // 768
    int32_t memberType;           // 772: MEMBER_TYPE__...
    FmdCycleResult cycles[FMDTEST_MAX_CYCLES];  // 776: slot i holds cycleIndex i
    int32_t cyclesReceived;       // 2819: 1 + cycleIndex of the last cycle stored
    int32_t systemTestTime;       // 2823: the stored system test's time, 0 = none
    double wallThickness;         // 2827: as entered
    uint32_t flags;               // 2835: FMDTEST_FLAG__...
};

// Asks the operator for an override reason (at most size - 1 characters into
// reason): 0 when confirmed, non-zero when cancelled.
typedef int (*FmdOverrideReasonDialog)(char *reason, size_t size);

// The local broken-down time of t, in struct tm order.
void FMDTEST_StoreLocalTime(time_t t, int32_t (&fields)[9]);
// Starts a fresh live record; always 0.
int FMDTEST_CreateNewTest(void);
// Sets the whole live record to zero.
void FMDTEST_ClearResults(void);
FmdTestRecord *FMDTEST_Get(void);
// Changes whenever the live record starts afresh (a new or restarted test, a
// clear), so that whoever kept a copy can tell whether the live record is
// still that test.
uint32_t FMDTEST_GetSerial(void);
// cyclesReceived - 1, or 0 when no cycle has arrived.
int FMDTEST_GetLastTestCycleIndex(void);
// The start command was sent.
void FMDTEST_TestStarted(void);
// Stores one cycle and updates the verdict: 0, or ERROR__DATA for a
// cycleIndex of 3 or more (nothing changes then).
int FMDTEST_AddResults(const FmdCycleResult *cycle);
// The live test is finished and not logged yet: Log Result may still log
// it, so nothing but a new test may discard it.
bool FMDTEST_FinishedNotLogged(void);
// Marks the test as logged into a survey; returns the new flags.
uint32_t FMDTEST_SetLoggedInSurvey(void);
// Operator override of a final, unlogged test as flooded with a reason:
// 0 overridden; 1 not allowed, or the test is no longer the one the dialog
// was opened for (logged or replaced meanwhile); else the dialog's non-zero
// result.
int FMDTEST_OverrideAsFlooded(void);
// Installs the reason dialog the override asks; none installed counts as cancelled.
void FMDTEST_SetOverrideReasonDialog(FmdOverrideReasonDialog dialog);
