// The application state machine: its states, its events and its one entry
// point. Runs on the main thread only.
#pragma once

// The application state.
typedef enum {
    FMD_SYSTEM_STATE__RESET = 0,
    FMD_SYSTEM_STATE__WAITING_CONNECTION = 1,
    FMD_SYSTEM_STATE__CONNECTING = 2,
    FMD_SYSTEM_STATE__CHECKING_CONNECTION = 3,
    FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS = 4,
    FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING = 5,
    FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING = 6,
    FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED = 7,
    FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING = 8,
    FMD_SYSTEM_STATE__SYSTEMTEST_TESTING = 9,
    FMD_SYSTEM_STATE__SYSTEMTEST_FAILED = 10,
    FMD_SYSTEM_STATE__FMDTEST_READY = 11,
    FMD_SYSTEM_STATE__FMDTEST_TESTING = 12,
} FMD_SYSTEM_STATE;

// Events; the records named travel as the second argument.
typedef enum {
    APPLOGIC_EVENT__IDLE_UPDATE = 1,
    APPLOGIC_EVENT__DISCONNECTED = 2,
    APPLOGIC_EVENT__CONNECT = 3,
    APPLOGIC_EVENT__DISCONNECT = 4,
    APPLOGIC_EVENT__COMMS_PORT_OPEN = 5,
    APPLOGIC_EVENT__COMMS_LINK_ERROR = 6,
    APPLOGIC_EVENT__COMMS_NO_RX = 7,
    APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1 = 8,
    APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_2 = 9,
    APPLOGIC_EVENT__ABORT_SYSTEMTEST = 10,
    APPLOGIC_EVENT__START_PPS_CALIBRATION = 11,
    APPLOGIC_EVENT__START_FMDTEST = 12,
    APPLOGIC_EVENT__FMDTEST_TIMEOUT = 13,
    APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS = 14,  // SystemTestStatus
    APPLOGIC_EVENT__RX_STATUS = 15,             // StatusRecord
    APPLOGIC_EVENT__RX_SYSTEMTEST_RESULTS = 16, // SystemTestResult
    APPLOGIC_EVENT__RX_FMDTEST_RESULTS = 17,    // FmdCycleResult
} APPLOGIC_EVENT;

// At start-up, once: the reset state (its entry actions not pending, since
// the program start has cleared gAppStatus) and the idle-update timer running.
void APPLOGIC_Initialise(void);
// Handles one event; record is the event's record or null. Main thread only.
// An event raised while another is being handled (from a timer tick or a
// queue callback inside a modal popup) is copied and handled right after it,
// in order; only the disconnected event of a disconnect that the machine
// itself starts is handled at once, inside the call that disconnected.
// Events raised while the link stops are held back the same way.
void APPLOGIC_EventUpdate(int event, void *record);
// Handles the events held back while the link was stopping; the link calls
// it once the stop is over. Nothing while an event or a stop is under way.
void APPLOGIC_HandleHeldBackEvents(void);
// The current FMD_SYSTEM_STATE.
int APPLOGIC_GetSystemState(void);
// Whether the operator's start of a calibration or a system test (its
// event) would be taken now: null when it would, else why not, the first
// line of what the operator is told.
const char *APPLOGIC_StartRefusal(int event);
// Why that start, raised just now, has not been taken: the refusal, or, for
// one held back while the link stops (the link's end ends it), that the
// instrument is not ready.
const char *APPLOGIC_WhyStartNotTaken(int event);

// ---- The expert series ----
// In expert mode one Start of the operator's runs fmdTestsPerStart tests:
// each next one starts at the first event after the one before ended, in
// the ready state, once nothing holds it: a finished test waiting to be
// logged (for a save or a survey command to end, or for the operator's Log
// Result), or a dialog of the operator's (APPLOGIC_HoldTestSeries). Leaving
// the ready state any other way than by the series' own next test (a
// system test, a calibration, a disconnection) ends the series; after that
// only the operator's Start begins a test.

// The Start button, before its checks: the series before is over, and the
// new one counts its tests from 0.
void APPLOGIC_BeginTestSeries(void);
// Ends the series under way: its next test does not start.
void APPLOGIC_EndTestSeries(void);
// A dialog of the operator's holds the series' next test while it is open:
// one about the finished test (its log details, the override's reason), or
// one that starts a calibration or a system test. Holds nest.
void APPLOGIC_HoldTestSeries(void);
void APPLOGIC_ReleaseTestSeries(void);
struct TestSeriesHold {
    TestSeriesHold() { APPLOGIC_HoldTestSeries(); }
    ~TestSeriesHold() { APPLOGIC_ReleaseTestSeries(); }
    TestSeriesHold(const TestSeriesHold &) = delete;
    TestSeriesHold &operator=(const TestSeriesHold &) = delete;
};
