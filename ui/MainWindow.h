// The main window's status side (LEDs, status lines, control enabling,
// member label, start checks) and its result display (result lamp, result
// and cycle boxes, member details, A-scans). Main thread only; the window
// keeps no state of its own.
#pragma once

#include <cstdint>

#include "core/FMDTest.h"
#include "core/ResultCode.h"
#include "core/SystemTest.h"

// CommsStatusCode: what the link LED and link status line show.
enum {
    COMMS_STATUS__ERROR = -1,
    COMMS_STATUS__PORT_OPEN = 1,
    COMMS_STATUS__CONNECTED = 2,
    COMMS_STATUS__NO_DATA = 3,
    COMMS_STATUS__DISCONNECTED = 4,
};

// Instrument LEDs, system status line and enabling, for the state machine's state.
void MAINPANEL_UpdateFromStatus(void);
// The same for a given application state.
void MAINPANEL_ShowStatusForState(int state);
// Link LED and link status line for a CommsStatusCode, then a status refresh.
void MAINPANEL_SetComsActivityLEDAndStatusMessage(int32_t code);
// Member size and type label and the graph's x axis and member marker.
void MAINPANEL_UpdateFMDTestSettings(void);
// Checks member setup, busy, probe and contact, then starts an FMD test or
// says why not.
void MAINPANEL_StartFMDTest(void);
// Result area and status line while a system test starts.
void MAINPANEL_UpdateSystemTestStarted(void);

// Empties the results area and the graph and dims the Log and Override buttons.
void MAINPANEL_ClearAllTestResultsAndAScanControls(void);
// After a command cleared the results area: a finished test not logged yet
// is shown again, and the controls are enabled for it at once, not at the
// instrument's next status (none comes while disconnected). Log Result
// thus stays in reach and logs the test on view. Nothing without one.
void MAINPANEL_ShowFinishedTestAgain(void);
// Shows one cycle (slot 0..2) of a test: 0, ERROR__NULL_POINTER, or
// ERROR__DATA for a slot outside the record.
ResultCode MAINPANEL_DisplayFMDTestCycleResults(const FmdTestRecord *record, int slot);
// Shows a system-test result: 0 or ERROR__NULL_POINTER.
ResultCode MAINPANEL_DisplaySystemTestResults(const SystemTestRecord *record);
// Shows every cycle a test record holds, on an axis for its own member:
// 0 or ERROR__NULL_POINTER. The settings used for the next test are left as
// they are.
ResultCode MAINPANEL_DisplayFMDTestRecord(const FmdTestRecord *record);
// Shows a whole logged test taken from the survey: 0 or ERROR__NULL_POINTER.
// The settings used for the next test are left as they are.
ResultCode MAINPANEL_DisplayLoggedFMDTestResults(const FmdTestRecord *record);
// Result lamp and box after the operator overrode the result as flooded.
void MAINPANEL_ChangeTestResultToFloodedOverridden(void);
