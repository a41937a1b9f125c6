// Owns the live FMD test record: created when a test starts, fed one cycle
// at a time by the state machine, and overridden by the operator. Main
// thread only.
#include "core/FMDTest.h"

#include <cstring>
#include <ctime>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/AppSettings.h"
#include "core/ResultCode.h"
#include "core/SystemTest.h"
#include "platform/Timing.h"
#include "ui/AScanGraphs.h"
#include "ui/MainWindow.h"

namespace {

// Keeps the one live FMD test record and works out its verdict as cycles arrive. CreateNewTest and
// ClearResults reset the record and advance serial. AddResults stores each cycle in the slot of
// its index and restarts the test when cycle 0 comes again. It then runs UpdateVerdict, the
// maximum-flooded-position update and the partial-flood check, in that order. OverrideAsFlooded
// lets the operator turn a final, unlogged test into an overridden flood through the installed
// dialog, and compares serial to be sure the test did not change while the dialog ran.
struct FmdTestModule {
    FmdTestRecord live;
    FmdOverrideReasonDialog overrideDialog;
    uint32_t serial;  // counts the fresh starts of the live record
};
FmdTestModule s_module;

}  // namespace

void FMDTEST_StoreLocalTime(time_t t, int32_t (&fields)[9])
{
    struct tm local = {};
    localtime_r(&t, &local);
    const int values[9] = {local.tm_sec, local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon,
                           local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst};
    for (int k = 0; k < 9; ++k)
        fields[k] = values[k];
}

namespace {

bool IsFloodedResult(int32_t result)
{
    return result == FMD_RESULT__FLOODED || result == FMD_RESULT__PARTIALLY_FLOODED;
}

void FMDTEST_UpdateMaxFloodedPosition(const FmdCycleResult *slot)
{
    FmdTestRecord &r = s_module.live;
    // Runs after UpdateVerdict, so the cycle that first made the result flooded counts, and each
    // later cycle keeps the largest position seen.
    if (IsFloodedResult(r.result) && uint32_t(slot->floodedPosition) > r.maxFloodedPosition)
        r.maxFloodedPosition = uint32_t(slot->floodedPosition);
}

// Flooded below 80 % of a horizontal member's diameter is only partly flooded.
void FMDTEST_CheckPartiallyFlooded(const FmdCycleResult *slot)
{
    FmdTestRecord &r = s_module.live;
    if (r.result != FMD_RESULT__FLOODED || r.memberType != MEMBER_TYPE__HORIZONTAL)
        return;
    // Multiplies before dividing: a 1000 mm member gives a limit of 800, so a flood at 650 mm
    // becomes partially flooded; a 1001 mm member also gives 800.
    uint32_t limit = (r.memberDiameter * 4u) / 5u;
    if (uint32_t(slot->floodedPosition) < limit)
        r.result = FMD_RESULT__PARTIALLY_FLOODED;
}

void UpdateVerdict(FmdCycleResult &slot)
{
    FmdTestRecord &r = s_module.live;
    switch (r.result) {
    case FMD_RESULT__NOT_RUN:
    case FMD_RESULT__TESTING:
    case FMD_RESULT__DRY:
        // A dry verdict is re-decided by every later cycle.
        if (slot.statusBits & CYCLE_BIT__VALID)
            r.result = (slot.statusBits & CYCLE_BIT__FLOODED) ? FMD_RESULT__FLOODED : FMD_RESULT__DRY;
        else
            r.result = FMD_RESULT__ABORTED;
        // The cycle that decided the verdict is marked as selected.
        slot.statusBits |= CYCLE_BIT__SELECTED;
        break;
    case FMD_RESULT__FLOODED:
    case FMD_RESULT__PARTIALLY_FLOODED:
        // Once flooded, later cycles leave the result as it is and are shown as not selected.
        slot.statusBits &= ~uint32_t(CYCLE_BIT__SELECTED);
        break;
    default:
        // Aborted and overridden results also stay as they are.
        slot.statusBits |= CYCLE_BIT__SELECTED;
        break;
    }
}

}  // namespace

int FMDTEST_CreateNewTest(void)
{
    FmdTestRecord &r = s_module.live;
    // Zeroed first, so no field of the previous test survives into the new one.
    r = FmdTestRecord{};
    s_module.serial++;
    time_t now = time(nullptr);
    r.testTime = int32_t(now);
    FMDTEST_StoreLocalTime(now, r.testTimeLocal);
    r.size = FMDTEST_RECORD_SIZE;
    if (APPSETTINGS_GetUnitsInch() == 1)
        r.flags |= FMDTEST_FLAG__UNITS_INCH;
    r.result = FMD_RESULT__NOT_RUN;
    r.memberType = gAppSettings.memberType;
    time_t systemTestTime = 0;
    SYSTEMTEST_GetSystemTestTime(&systemTestTime);
    r.systemTestTime = int32_t(systemTestTime);
    r.version = FMDTEST_RECORD_VERSION;
    return 0;
}

void FMDTEST_ClearResults(void)
{
    s_module.live = FmdTestRecord{};
    s_module.serial++;
}

uint32_t FMDTEST_GetSerial(void) { return s_module.serial; }

FmdTestRecord *FMDTEST_Get(void) { return &s_module.live; }

int FMDTEST_GetLastTestCycleIndex(void)
{
    // One cycle received and none received both give 0.
    return s_module.live.cyclesReceived > 0 ? s_module.live.cyclesReceived - 1 : 0;
}

void FMDTEST_TestStarted(void) { s_module.live.result = FMD_RESULT__TESTING; }

int FMDTEST_AddResults(const FmdCycleResult *cycle)
{
    if (!cycle)
        return ERROR__NULL_POINTER;
    // Only the low 16 bits count: a cycleIndex of -1 becomes 65535 and is rejected.
    unsigned index = uint16_t(cycle->cycleIndex);
    if (index >= FMDTEST_MAX_CYCLES)
        return ERROR__DATA;
    FmdTestRecord &r = s_module.live;
    // Cycle 0 arriving after others were stored means the test restarted. r still refers to the
    // live record, so the repeated flag, set after the reset, stays on the fresh test.
    if (index == 0 && r.cyclesReceived > 0) {
        FMDTEST_CreateNewTest();
        ASCANGRAPH_DeleteAllAScanPlots(0);
        r.flags |= FMDTEST_FLAG__CYCLE_REPEATED;
        LogPrintf("FMD Test Cycle Repeated from Cycle %u", index + 1);
    }
    FmdCycleResult &slot = r.cycles[index];
    slot = *cycle;
    r.cyclesReceived = int32_t(index + 1);
    // The diameter follows the most recent cycle, not the first one.
    r.memberDiameter = uint32_t(slot.memberDiameter);
    if (slot.statusBits & CYCLE_BIT__BIT3)
        r.flags |= FMDTEST_FLAG__CYCLE_BIT3;
    if (slot.statusBits & CYCLE_BIT__LOST_CONTACT)
        r.flags |= FMDTEST_FLAG__LOST_CONTACT;
    // The third cycle ends the test even without the final bit.
    if ((slot.statusBits & CYCLE_BIT__FINAL) || r.cyclesReceived >= FMDTEST_MAX_CYCLES)
        r.flags |= FMDTEST_FLAG__FINAL;
    DebugPrintf("FMDTEST_AddResults CycIdx %d, Succ %d, Final %d, Gm %d\r\n", int(index),
                (slot.statusBits & CYCLE_BIT__VALID) ? 1 : 0, (slot.statusBits & CYCLE_BIT__FINAL) ? 1 : 0,
                int(slot.cycleIndex));
    // Verdict first: the two checks after it read the result it sets.
    UpdateVerdict(slot);
    FMDTEST_UpdateMaxFloodedPosition(&slot);
    FMDTEST_CheckPartiallyFlooded(&slot);
    return 0;
}

bool FMDTEST_FinishedNotLogged(void)
{
    return (s_module.live.flags & FMDTEST_FLAG__FINAL) != 0 && (s_module.live.flags & FMDTEST_FLAG__LOGGED) == 0;
}

uint32_t FMDTEST_SetLoggedInSurvey(void)
{
    s_module.live.flags |= FMDTEST_FLAG__LOGGED;
    return s_module.live.flags;
}

int FMDTEST_OverrideAsFlooded(void)
{
    char reason[FMDTEST_REASON_BUFFER_LEN] = "";
    FmdTestRecord &r = s_module.live;
    if (!(r.flags & FMDTEST_FLAG__FINAL) || (r.flags & (FMDTEST_FLAG__LOGGED | FMDTEST_FLAG__VIEW_COPY)))
        return 1;
    // Taken before the dialog, which runs events that may start, restart or clear the test.
    const uint32_t serial = s_module.serial;
    int dialog = 1;
    if (s_module.overrideDialog) {
        // No test of an expert series starts while the operator gives the reason.
        const TestSeriesHold hold;
        dialog = s_module.overrideDialog(reason, sizeof reason);
    }
    if (dialog != 0)
        return dialog;
    // The dialog runs events: the reason is for the test it was opened for,
    // never for one logged or started meanwhile.
    if (serial != s_module.serial || !FMDTEST_FinishedNotLogged()) {
        LogPrintf("FMDTEST_OverrideAsFlooded :: Test Changed, Result Not Overridden");
        return 1;
    }
    // Terminates a reason that filled the whole buffer.
    reason[sizeof reason - 1] = '\0';
    r.result = FMD_RESULT__FLOODED_OVERRIDDEN;
    memset(r.overrideReason, 0, sizeof r.overrideReason);
    // At most 255 characters are kept: a 300-character reason is cut to 255 and then has no
    // terminator.
    memcpy(r.overrideReason, reason, strnlen(reason, sizeof r.overrideReason));
    MAINPANEL_ChangeTestResultToFloodedOverridden();
    MAINPANEL_UpdateFromStatus();
    // The precision limits printing to the field, because the reason may have no terminator.
    LogPrintf("Result Overridden Flooded : %.*s", int(sizeof r.overrideReason), r.overrideReason);
    return 0;
}

void FMDTEST_SetOverrideReasonDialog(FmdOverrideReasonDialog dialog) { s_module.overrideDialog = dialog; }
