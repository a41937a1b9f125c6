// The application state machine. Owns the current state with its
// entry-pending flag, the events held back while one is being handled, and
// the two timers of the main panel that drive it (idle update, time-out).
#include "core/AppLogic.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <type_traits>
#include <variant>

#include "MainWindowUI.h"
#include "core/AppLog.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/FMDTest.h"
#include "core/ResultCode.h"
#include "core/SystemTest.h"
#include "core/SystemTestMontorPanel.h"
#include "core/TextStrings.h"
#include "link/CheckSubseaDIPPanel.h"
#include "link/Connection.h"
#include "link/RxMessageHandler.h"
#include "link/RxMessageQueue.h"
#include "link/SendToGauge.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "report/ResultsOutput.h"
#include "survey/Surveys.h"
#include "ui/AScanGraphs.h"
#include "ui/MainMenu.h"
#include "ui/MainWindow.h"
#include "ui/StatusPanelCallbacks.h"

namespace {

constexpr double kIdleIntervalSeconds = 1.0;
constexpr double kConnectTimeoutSeconds = 5.0;  // CONNECTING and CHECKING_CONNECTION
constexpr double kTestTimeoutSeconds = 10.0;    // calibration, system test, FMD cycle
constexpr double kExpertRepeatDelaySeconds = 0.5;
constexpr int kPpsStatusToIgnore = 3;
// A monitor stream is taken as stopped after this many STATUS frames in a
// row without monitor status: as many as the link waits for an answer
// before it sends a command again.
constexpr uint32_t kMonitorQuietStatus = 4;
constexpr size_t kMessageSize = 480;
// Events held back beyond this many are dropped (a popup left open for hours).
constexpr size_t kMaxPendingEvents = 1000;

constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlack = 0x000000;

const char kWarning24hFormat[] =
    "The last System Test was last performed over 24 hours ago!\r\r> Last System Test date %d-%b-%y time "
    "%H:%M:%S\r\rIt is reccomended to perform a System Test before each deployment\rto ensure the system is "
    "operating to specification.\r\rThe Probability of Detection relies on this test being carried "
    "out\rsucessfully.";

// An event waiting to be handled, with its own copy of the record.
struct PendingEvent {
    int event;
    std::variant<std::monostate, StatusRecord, SystemTestStatus, SystemTestResult, FmdCycleResult> record;
};

// The two-way check of one connection attempt. Monitor status counts as its
// answer only when it came after the check's own command had left; while a
// monitor stream from before is still coming (the instrument kept it from an
// earlier link), that stream is stopped first and the command is sent only
// once it has stopped, so an instrument that hears nothing never passes.
struct LinkCheck {
    bool streamFromBefore = false;  // monitor status came before the check's command had left
    bool quieted = false;           // that stream was seen stopped, then the command sent
    uint32_t ticket = 0;            // the check's monitor command; 0 while not queued
};

struct AppLogicModule {
    int state = FMD_SYSTEM_STATE__RESET;
    bool entryPending = false;
    char message[kMessageSize] = "";
    bool handling = false;     // an event is being handled
    bool disconnecting = false;  // inside this machine's own disconnect
    std::deque<PendingEvent> pending;
    LinkCheck check;
    uint32_t monitorOffTicket = 0;    // the last system-test OFF queued on this connection
    uint32_t calibrationTicket = 0;  // the running calibration's command
    int seriesHolds = 0;             // the operator's dialogs about the finished test
};
AppLogicModule s;

// ---- Helpers ------------------------------------------------------------------

// The expert series lives on the finished flag: a test of the series sets
// it when it ends, and the series' next test starts while it is set.
void EndSeries(void) { gAppStatus.flags &= ~APPSTATUS_FLAG__TEST_FINISHED; }

void SetState(int state)
{
    if (state != s.state)
        s.entryPending = true;
    s.state = state;
    // A series runs from the ready state into its tests and back; leaving
    // them any other way ends it.
    if (state != FMD_SYSTEM_STATE__FMDTEST_READY && state != FMD_SYSTEM_STATE__FMDTEST_TESTING)
        EndSeries();
}

// Runs the entry actions when they are pending; false when they moved the
// state on, so the event is not handed to this state any more.
template <typename Entry>
bool RunEntry(Entry entry)
{
    if (!s.entryPending)
        return true;
    s.entryPending = false;
    const int state = s.state;
    entry();
    return s.state == state;
}

bool SensorNotCalibrated(void) { return (gAppStatus.status.statusBits & STATUS_BIT__PPS_NOT_CALIBRATED) != 0; }

void Popup(const char *text) { MessagePopup(TEXT_GetAppName(), text); }

void CommsStatus(int code) { MAINPANEL_SetComsActivityLEDAndStatusMessage(code); }

void MenuState(int connected) { MAINMENU_Connect_UpdateConnectionState(connected); }

// The link stops, then hands its disconnected event back before returning.
void Disconnect(void)
{
    s.disconnecting = true;
    CONNECTION_DisconnectFromGauge();
    s.disconnecting = false;
}

void RestartIdleTimer(void) { ResetTimer(ghMainPanel, MAINPANEL_IdleUpdateTimer); }

void StartIdleTimer(void)
{
    RestartIdleTimer();
    SetCtrlAttribute(ghMainPanel, MAINPANEL_IdleUpdateTimer, ATTR_ENABLED, 1);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_IdleUpdateTimer, ATTR_INTERVAL, kIdleIntervalSeconds);
}

void RestartTimeout(void) { ResetTimer(ghMainPanel, MAINPANEL_FmdTestTimer); }

void EnableTimeout(double seconds)
{
    SetCtrlAttribute(ghMainPanel, MAINPANEL_FmdTestTimer, ATTR_ENABLED, 1);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_FmdTestTimer, ATTR_INTERVAL, seconds);
}

void StartTimeout(double seconds)
{
    RestartTimeout();
    EnableTimeout(seconds);
}

void StopTimeout(void) { SetCtrlAttribute(ghMainPanel, MAINPANEL_FmdTestTimer, ATTR_ENABLED, 0); }

// Clears the results shown. A finished test not logged yet stays on view,
// since Log Result still logs it.
void ClearResults(void)
{
    MAINPANEL_ClearAllTestResultsAndAScanControls();
    if (FMDTEST_FinishedNotLogged())
        MAINPANEL_DisplayFMDTestRecord(FMDTEST_Get());
}

void Show24HourWarning(void)
{
    time_t testTime = 0;
    SYSTEMTEST_GetSystemTestTime(&testTime);
    struct tm local {};
    localtime_r(&testTime, &local);
    if (strftime(s.message, sizeof s.message, kWarning24hFormat, &local) == 0)
        s.message[0] = '\0';
    Popup(s.message);
}

int StartPPSCalibration(void) { return SENDTOGAUGE_SetModeFMD(FMD_MODE__PPS_CALIBRATION, 1); }

// The command of this ticket had left the program when the record's frame
// came in.
bool ReceivedAfter(const LinkRxStamp &stamp, uint32_t ticket) { return stamp.commandsSent >= ticket; }

// Switches the instrument's system-test mode off. Given the monitor status
// that asks for it, nothing is queued while the last OFF had not left when
// that status came: the OFF on its way answers it. A refusal is logged, it
// is never silent.
void SwitchMonitorOff(const SystemTestStatus *seen)
{
    if (seen != nullptr && s.monitorOffTicket != 0 && !ReceivedAfter(seen->link, s.monitorOffTicket))
        return;
    const int result = SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__OFF, 1);
    if (result == 0)
        s.monitorOffTicket = CONNECTION_TXQueue_GetLastTicket();
    else
        LogPrintf("APPLOGIC_EventUpdate :: Failed to Send Command (%d)", result);
}

// The two-way check's command. The time-out starts again with it.
void AskForLinkCheckAnswer(void)
{
    const int result = SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__MONITOR, 1);
    if (result == 0) {
        s.check.ticket = CONNECTION_TXQueue_GetLastTicket();
        StartTimeout(kConnectTimeoutSeconds);
    } else {  // the time-out already running ends the check
        LogPrintf("APPLOGIC_EventUpdate :: Failed to Send Command (%d)", result);
    }
}

// ---- Connection states ----------------------------------------------------------

void StateReset(int event)
{
    RunEntry([] {
        memset(&gAppStatus, 0, sizeof gAppStatus);
        StartIdleTimer();
        ClearResults();
        CommsStatus(COMMS_STATUS__DISCONNECTED);
        MenuState(0);
    });
    SetState(FMD_SYSTEM_STATE__WAITING_CONNECTION);
}

void StateWaitingConnection(int event)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__WAITING_CONNECTION\r\n");
            StopTimeout();
            ClearResults();
            CommsStatus(COMMS_STATUS__DISCONNECTED);
            MenuState(0);
        }))
        return;
    if (event == APPLOGIC_EVENT__CONNECT && CONNECTION_ConnectToGauge(&gAppSettings.subseaConnection) == 0)
        SetState(FMD_SYSTEM_STATE__CONNECTING);
}

// Monitor status that is no answer to anything asked on this link: the
// instrument still runs a system-test mode from before. It is switched off.
void StopMonitorFromBefore(const void *record)
{
    s.check.streamFromBefore = true;
    const uint32_t offBefore = s.monitorOffTicket;
    SwitchMonitorOff(static_cast<const SystemTestStatus *>(record));
    if (s.monitorOffTicket != offBefore)
        LogPrintf("APPLOGIC_EventUpdate :: Aborting SystemTest Monitor Mode");
}

void StateConnecting(int event, const void *record)
{
    if (!RunEntry([] {
            gAppStatus.flags &= ~APPSTATUS_FLAG__CONNECTED;
            gAppStatus.statusMessageCount = 0;
            s.check = LinkCheck{};
            s.monitorOffTicket = 0;
            StartTimeout(kConnectTimeoutSeconds);
            DebugPrintf("FMD_SYSTEM_STATE__CONNECTING\r\n");
        }))
        return;
    switch (event) {
    case APPLOGIC_EVENT__COMMS_PORT_OPEN:
        CommsStatus(COMMS_STATUS__PORT_OPEN);
        break;
    case APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS:
        StopMonitorFromBefore(record);
        break;
    case APPLOGIC_EVENT__COMMS_LINK_ERROR:
        // The attempt is over: free the port before the operator sees to the switch.
        CONNECTION_StopLink();
        CommsStatus(COMMS_STATUS__ERROR);
        MenuState(0);
        CheckSubseaDIPPanel_LoadPanel();
        SetState(FMD_SYSTEM_STATE__RESET);
        LogPrintf("APPLOGIC_EventUpdate :: Comms Link Error RS232-485");
        break;
    case APPLOGIC_EVENT__RX_STATUS:
        if (gAppStatus.statusMessageCount == 0) {
            DebugPrintf("First STATUS Msg - Sending SET_MODE_FMD to Abort FactoryTestMode\r\n");
            SENDTOGAUGE_SetModeFMD(FMD_MODE__TEST, 0);
        } else {
            if (SensorNotCalibrated()) {
                SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
                LogPrintf("APPLOGIC_EventUpdate :: PPS Not Calibrated - Aborting TX Check.");
            } else {
                SetState(FMD_SYSTEM_STATE__CHECKING_CONNECTION);
            }
            LogPrintf("APPLOGIC_EventUpdate :: Connected to FMD Unit");
        }
        gAppStatus.statusMessageCount++;
        break;
    case APPLOGIC_EVENT__FMDTEST_TIMEOUT:
        // An abandoned attempt must not keep the port open.
        CONNECTION_StopLink();
        SetState(FMD_SYSTEM_STATE__RESET);
        LogPrintf("APPLOGIC_EventUpdate :: Comms Connect Timeout Error");
        break;
    default:
        break;
    }
}

// The monitor stream from before has stopped: the last STATUS frames, all
// received after the last OFF had left, came without monitor status.
bool MonitorStreamStopped(const StatusRecord *status)
{
    return status != nullptr && ReceivedAfter(status->link, s.monitorOffTicket) &&
           status->link.statusInARow >= kMonitorQuietStatus;
}

void StateCheckingConnection(int event, const void *record)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__CHECKING_CONNECTION\r\n");
            if (s.check.streamFromBefore)
                StartTimeout(kConnectTimeoutSeconds);  // for the stream to stop, then the command
            else
                AskForLinkCheckAnswer();
        }))
        return;
    if (event == APPLOGIC_EVENT__RX_STATUS && SensorNotCalibrated()) {
        SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
        LogPrintf("APPLOGIC_EventUpdate :: PPS Not Calibrated - Aborting TX Check.");
        // The check's command, if still waiting, must not hold up the next.
        if (s.check.ticket != 0)
            SwitchMonitorOff(nullptr);
        return;
    }
    if (event == APPLOGIC_EVENT__RX_STATUS && s.check.ticket == 0 && s.check.streamFromBefore &&
        MonitorStreamStopped(static_cast<const StatusRecord *>(record))) {
        s.check.quieted = true;
        AskForLinkCheckAnswer();
    }
    if (event == APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS && record != nullptr) {
        const auto *status = static_cast<const SystemTestStatus *>(record);
        if (s.check.ticket != 0 && ReceivedAfter(status->link, s.check.ticket)) {
            CommsStatus(COMMS_STATUS__CONNECTED);
            MenuState(1);
            LogPrintf("APPLOGIC_EventUpdate :: Comms Link Ok");
            // The check is answered: its monitor is not left running.
            SwitchMonitorOff(nullptr);
            SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
        } else if (!s.check.quieted) {
            // A stream from before: stopped first, the check's command
            // (superseded by the OFF) asked again once it has stopped.
            const bool asked = s.check.ticket != 0;
            s.check.ticket = 0;
            StopMonitorFromBefore(asked ? nullptr : record);
        }
        // Once the stream was seen stopped, a late frame of it is only ignored.
    }
    if (event == APPLOGIC_EVENT__FMDTEST_TIMEOUT) {
        Disconnect();
        CommsStatus(COMMS_STATUS__ERROR);
        LogPrintf("APPLOGIC_EventUpdate :: Failed TX-RX Check.");
        Popup(pcTEXT_CommsSendToSubseaError);
        SetState(FMD_SYSTEM_STATE__RESET);
    }
}

void StateCheckSystemStatus(int event, const void *record)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS\r\n");
            gAppStatus.flags |= APPSTATUS_FLAG__CONNECTED;
            CommsStatus(COMMS_STATUS__CONNECTED);
            MenuState(1);
            StopTimeout();
        }))
        return;
    if (event == APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS)
        SwitchMonitorOff(static_cast<const SystemTestStatus *>(record));
    if (event != APPLOGIC_EVENT__RX_STATUS)
        return;
    if (SensorNotCalibrated()) {
        SetState(FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING);
        return;
    }
    SYSTEMTEST_UpdateSystemTestStatus(gAppStatus.status.serialNumber);
    switch (SYSTEMTEST_GetSystemTestStatus()) {
    case SYSTEMTEST_VALIDITY__VALID:
        SetState(FMD_SYSTEM_STATE__FMDTEST_READY);
        break;
    case SYSTEMTEST_VALIDITY__EXPIRED:
        SetState(FMD_SYSTEM_STATE__FMDTEST_READY);
        if (!(gAppStatus.flags & APPSTATUS_FLAG__WARNING_24H_SHOWN)) {
            Show24HourWarning();
            gAppStatus.flags |= APPSTATUS_FLAG__WARNING_24H_SHOWN;
        }
        break;
    default:
        SetState(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED);
        break;
    }
}

// ---- Calibration states ----------------------------------------------------------

void StateProbePosRequiresCalibrating(int event)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING\r\n");
            StopTimeout();
            ClearResults();
            Popup("The Probe Position Sensor Requires Calibration\r");
        }))
        return;
    if (event == APPLOGIC_EVENT__START_PPS_CALIBRATION)
        SetState(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING);
}

void StateProbePosCalibrating(int event, const void *record)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING\r\n");
            if (StartPPSCalibration() == 0) {
                s.calibrationTicket = CONNECTION_TXQueue_GetLastTicket();
                ClearResults();
                EnableTimeout(kTestTimeoutSeconds);
            } else {
                SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
            }
            gAppStatus.ppsCountdown = kPpsStatusToIgnore;
            LogPrintf("APPLOGIC_EventUpdate :: Probe Position Sensor Calibration Started");
        }))
        return;
    const auto *status = static_cast<const StatusRecord *>(record);
    if (event == APPLOGIC_EVENT__RX_STATUS && status != nullptr &&
        !ReceivedAfter(status->link, s.calibrationTicket)) {
        // Came before the calibration's command had left: not one of the three.
    } else if (event == APPLOGIC_EVENT__RX_STATUS) {
        // The first STATUS messages after the start still show the old state.
        if (gAppStatus.ppsCountdown > 0) {
            gAppStatus.ppsCountdown--;
        } else if (!SensorNotCalibrated()) {
            SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
            LogPrintf("APPLOGIC_EventUpdate :: Probe Position Sensor Calibration Done");
            Popup(apcTEXT_PPSCMessages[0]);
        }
    }
    if (event == APPLOGIC_EVENT__FMDTEST_TIMEOUT) {
        SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
        LogPrintf("APPLOGIC_EventUpdate :: Probe Position Sensor Calibration Timeout!");
        Popup(apcTEXT_PPSCMessages[1]);
    }
}

// ---- System-test states ------------------------------------------------------------

void StateSystemTestRequired(int event)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED\r\n");
            StopTimeout();
            ClearResults();
            MAINPANEL_UpdateFromStatus();
            switch (SYSTEMTEST_GetSystemTestStatus()) {
            case SYSTEMTEST_VALIDITY__EXPIRED:
            case SYSTEMTEST_VALIDITY__FAILED: Popup(apcTEXT_SystemTestMessages[0]); break;
            case SYSTEMTEST_VALIDITY__VALID: break;
            default: Popup(apcTEXT_SystemTestMessages[1]); break;
            }
        }))
        return;
    if (event == APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1) {
        DebugPrintf("APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1\r\n");
        SetState(FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING);
    }
    if (event == APPLOGIC_EVENT__START_PPS_CALIBRATION)
        SetState(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING);
}

void StateSystemTestMonitoring(int event, const void *record)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING\r\n");
            if (SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__MONITOR, 1) == 0) {
                StartTimeout(kTestTimeoutSeconds);
                gAppStatus.flags &= ~APPSTATUS_FLAG__VIEWING_LOGGED_TEST;
                SystemTestMontorPanel_LoadPanel();
            } else {
                SetState(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED);
            }
        }))
        return;
    switch (event) {
    case APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS: {
        DebugPrintf("APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS\r\n");
        if (record == nullptr)
            break;
        const auto *status = static_cast<const SystemTestStatus *>(record);
        SystemTestMontorPanel_UpdateSignalLevel(status->signalLevel);
        const bool contact = (status->flags & SYSTEMTEST_STATUS_FLAG__CONTACT) != 0;
        gAppStatus.status.statusBits |= STATUS_BIT__PROBE_CONNECTED;
        if (contact)
            gAppStatus.status.statusBits |= STATUS_BIT__PROBE_IN_CONTACT;
        else
            gAppStatus.status.statusBits &= ~STATUS_BIT__PROBE_IN_CONTACT;
        SetCtrlVal(ghMainPanel, MAINPANEL_ContactLed, contact ? 1 : 0);
        SetCtrlAttribute(ghMainPanel, MAINPANEL_ContactLed, ATTR_ON_COLOR, static_cast<int>(kGreen));
        SetCtrlAttribute(ghMainPanel, MAINPANEL_ContactLed, ATTR_OFF_COLOR, static_cast<int>(kBlack));
        RestartTimeout();
        break;
    }
    case APPLOGIC_EVENT__FMDTEST_TIMEOUT:
        // The monitor popup closes itself on its own timer.
        DebugPrintf("APPLOGIC_EVENT__FMDTEST_TIMEOUT\r\n");
        LogPrintf("APPLOGIC_EventUpdate :: System Test Monitor Timeout!");
        SwitchMonitorOff(nullptr);
        SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
        break;
    case APPLOGIC_EVENT__ABORT_SYSTEMTEST:
        DebugPrintf("APPLOGIC_EVENT__ABORT_SYSTEMTEST\r\n");
        SwitchMonitorOff(nullptr);  // also when the monitor command is still unanswered
        SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
        break;
    case APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_2:
        DebugPrintf("APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_2\r\n");
        SetState(FMD_SYSTEM_STATE__SYSTEMTEST_TESTING);
        break;
    default:
        break;
    }
}

// The window shows the result; a result that did not reach its file is
// also told, with the system's reason, since it lasts only until the
// program ends.
void ShowSystemTestOutcome(ResultCode saved)
{
    MAINPANEL_DisplaySystemTestResults(SYSTEMTEST_GetResults());
    MAINPANEL_UpdateFromStatus();
    if (saved == ERROR__SUCCESS)
        return;
    snprintf(s.message, sizeof s.message,
             "The System Test result could not be stored!\r\r%s\r%s\r\rIt is kept only until the program ends.",
             SYSTEMTEST_GetFilePath(), strerror(SYSTEMTEST_GetSaveError()));
    Popup(s.message);
}

void StateSystemTestTesting(int event, const void *record)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__SYSTEMTEST_TESTING\r\n");
            LogPrintf("APPLOGIC_EventUpdate :: System Test Started");
            if (SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__RUN, 1) == 0) {
                // A finished FMD test not logged yet outlives the system test.
                if (!FMDTEST_FinishedNotLogged())
                    FMDTEST_CreateNewTest();
                SYSTEMTEST_ClearSystemTestResults();
                MAINPANEL_ClearAllTestResultsAndAScanControls();
                MAINPANEL_UpdateFromStatus();
                MAINPANEL_UpdateSystemTestStarted();
                gAppStatus.flags &= ~APPSTATUS_FLAG__VIEWING_LOGGED_TEST;
                StartTimeout(kTestTimeoutSeconds);
            } else {
                SetState(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED);
            }
        }))
        return;
    if (event == APPLOGIC_EVENT__FMDTEST_TIMEOUT) {
        DebugPrintf("APPLOGIC_EVENT__FMDTEST_TIMEOUT\r\n");
        LogPrintf("APPLOGIC_EventUpdate :: System Test Timeout!");
        const ResultCode saved = SYSTEMTEST_FailTest(SYSTEMTEST_FAILURE__TIMEOUT);
        SetState(FMD_SYSTEM_STATE__SYSTEMTEST_FAILED);
        ShowSystemTestOutcome(saved);
    }
    if (event == APPLOGIC_EVENT__RX_SYSTEMTEST_RESULTS && record != nullptr) {
        DebugPrintf("APPLOGIC_EVENT__RX_SYSTEMTEST_RESULTS\r\n");
        const ResultCode saved = SYSTEMTEST_AddSysTestResults(static_cast<const SystemTestResult *>(record));
        if (SYSTEMTEST_GetResults()->verdict == SYSTEMTEST_RESULT__PASSED)
            SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);  // re-validated at the next STATUS
        else
            SetState(FMD_SYSTEM_STATE__SYSTEMTEST_FAILED);
        ShowSystemTestOutcome(saved);
    }
}

void StateSystemTestFailed(int event)
{
    RunEntry([] {
        DebugPrintf("FMD_SYSTEM_STATE__SYSTEMTEST_FAILED\r\n");
        StopTimeout();
        const char *reason = TEXT_Entry(apcTEXT_SystemTestFailureReason, SYSTEMTEST_GetResults()->failureReason);
        snprintf(s.message, sizeof s.message, "System Test FAILED!\r\r%s", reason);
        Popup(s.message);
        LogPrintf("APPLOGIC_EventUpdate :: System Test Failed : %s", reason);
        SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
    });
}

// ---- FMD-test states ---------------------------------------------------------------

// The series' next test may start now: a test of the series has ended, and
// nothing holds the next one. Nothing but the operator's Start discards a
// finished test that waits for a survey command or for the operator.
bool SeriesNextMayStart(void)
{
    return giFullModeSystem && (gAppStatus.flags & APPSTATUS_FLAG__TEST_FINISHED) &&
           s.state == FMD_SYSTEM_STATE__FMDTEST_READY && s.seriesHolds == 0 && !SURVEYS_FinishedTestWaits();
}

// An event the operator raised to start something: it is handled as itself.
bool OperatorStart(int event)
{
    return event == APPLOGIC_EVENT__START_FMDTEST || event == APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1 ||
           event == APPLOGIC_EVENT__START_PPS_CALIBRATION;
}

void StartFmdTest(void)
{
    RXMSGQUEUES_EmptyFMDResultsMessageQueue();
    MAINPANEL_ClearAllTestResultsAndAScanControls();
    MAINPANEL_UpdateFromStatus();
    ASCANGRAPH_UpdateXAxisRange();
    ASCANGRAPH_MarkMemberDiameterOnXAxis();
    ProcessDrawEvents();
    if (SENDTOGAUGE_SetModeFMD(FMD_MODE__TEST, 1) == 0) {
        SetState(FMD_SYSTEM_STATE__FMDTEST_TESTING);
        FMDTEST_CreateNewTest();
        FMDTEST_TestStarted();
        EnableTimeout(kTestTimeoutSeconds);
    } else {
        SetState(FMD_SYSTEM_STATE__FMDTEST_READY);
        SetCtrlVal(ghMainPanel, MAINPANEL_CommsStatusLine, "Could not Start FMD Test!");
        // No test began: a finished one not logged yet is still the one to log.
        MAINPANEL_ShowFinishedTestAgain();
    }
}

void StateFmdTestReady(int event)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__FMDTEST_READY\r\n");
            StopTimeout();
        }))
        return;
    if (event == APPLOGIC_EVENT__RX_STATUS && SensorNotCalibrated()) {
        // Nothing more: no test may start on an uncalibrated sensor, and the
        // series ends with the ready state.
        SetState(FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS);
        return;
    }
    // The operator's start of a system test or a calibration is never taken
    // for the series' next test: it leaves the ready state, which ends the
    // series.
    if (event == APPLOGIC_EVENT__START_FMDTEST) {
        // The operator's Start: no test of the series before follows it.
        if (giFullModeSystem)
            EndSeries();
    } else if (!OperatorStart(event) && SeriesNextMayStart()) {
        EndSeries();
        if (gAppStatus.fmdTestsSinceStart < static_cast<uint32_t>(gAppSettings.fmdTestsPerStart)) {
            event = APPLOGIC_EVENT__START_FMDTEST;
            Delay(kExpertRepeatDelaySeconds);
        }
    }
    if (event == APPLOGIC_EVENT__START_FMDTEST)
        StartFmdTest();
    else if (event == APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1)
        SetState(FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING);
    else if (event == APPLOGIC_EVENT__START_PPS_CALIBRATION)
        SetState(FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING);
}

void FmdCycleArrived(const FmdCycleResult *cycle)
{
    FMDTEST_AddResults(cycle);
    RestartTimeout();  // every cycle has its own time-out
    LogPrintf("APPLOGIC_EventUpdate :: FMD Test Cycle : Cycle=%1d Gain=%02d SB=%04X",
              static_cast<uint16_t>(cycle->cycleIndex), static_cast<uint16_t>(cycle->gainDb),
              static_cast<unsigned>(cycle->statusBits));
    if (cycle->statusBits & CYCLE_BIT__FINAL) {
        gAppStatus.flags |= APPSTATUS_FLAG__TEST_FINISHED;
        gAppStatus.fmdTestsSinceStart++;
        SetState(FMD_SYSTEM_STATE__FMDTEST_READY);
        if (gAppSettings.settingsFlags & SETTINGS_FLAG__AUTO_LOG)
            SURVEYS_AutoLogTest();
        if (gAppSettings.resultsOutput.enabled)
            RESULTSOUTPUT_SendFMDTestResults(FMDTEST_Get());
    }
    if (cycle->cycleIndex >= 0 && cycle->cycleIndex < FMDTEST_MAX_CYCLES)
        MAINPANEL_DisplayFMDTestCycleResults(FMDTEST_Get(), cycle->cycleIndex);
    MAINPANEL_UpdateFromStatus();
}

void StateFmdTestTesting(int event, const void *record)
{
    if (!RunEntry([] {
            DebugPrintf("FMD_SYSTEM_STATE__FMDTEST_TESTING\r\n");
            gAppStatus.flags &= ~APPSTATUS_FLAG__VIEWING_LOGGED_TEST;
            LogPrintf("APPLOGIC_EventUpdate :: FMD Test Started");
        }))
        return;
    if (event == APPLOGIC_EVENT__RX_FMDTEST_RESULTS && record != nullptr)
        FmdCycleArrived(static_cast<const FmdCycleResult *>(record));
    if (event == APPLOGIC_EVENT__FMDTEST_TIMEOUT) {
        SetCtrlVal(ghMainPanel, MAINPANEL_ResultLamp, 0);
        // Replaced, not appended: the box still shows the aborted test's text.
        ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, "Un-tested");
        ResetTextBox(ghMainPanel, MAINPANEL_CycleResultsBox, "Test Aborted:\rNo Reply from instrument.\r");
        SetState(FMD_SYSTEM_STATE__FMDTEST_READY);
        LogPrintf("APPLOGIC_EventUpdate :: FMD Test Timeout!");
        gAppStatus.flags |= APPSTATUS_FLAG__TEST_FINISHED;
    }
}

// ---- The frame of one call -----------------------------------------------------------

// A test under way ends with the link; the log says which and why.
void LogTestAbandoned(void)
{
    const char *test = s.state == FMD_SYSTEM_STATE__FMDTEST_TESTING      ? "FMD Test"
                       : s.state == FMD_SYSTEM_STATE__SYSTEMTEST_TESTING ? "System Test"
                                                                          : nullptr;
    if (test != nullptr)
        LogPrintf("APPLOGIC_EventUpdate :: %s Abandoned : %s", test, CONNECTION_GetStopReason());
}

// The connect attempt ended because its port did not open: the operator is
// told which port, its device and the system's reason, once per Connect.
void DisconnectAfterLinkEvent(void)
{
    char reason[kMessageSize - 64] = "";
    const bool portFailed = s.state == FMD_SYSTEM_STATE__CONNECTING &&
                            CONNECTION_GetPortOpenFailure(reason, sizeof reason) != 0;
    Disconnect();
    if (!portFailed)
        return;
    LogPrintf("APPLOGIC_EventUpdate :: Port Open Failed : %s", reason);
    snprintf(s.message, sizeof s.message, "Could not open the COM Port of the Subsea Instrument.\r\r%s", reason);
    Popup(s.message);
}

void PreProcess(int event, const void *record)
{
    if (event == APPLOGIC_EVENT__DISCONNECTED) {
        LogTestAbandoned();
        memset(&gAppStatus.status, 0, sizeof gAppStatus.status);
        gAppStatus.flags &= ~APPSTATUS_FLAG__CONNECTED;
        // A finished test not logged yet outlives the link: Log Result logs
        // it until it is logged or a new test starts.
        if (!FMDTEST_FinishedNotLogged())
            FMDTEST_ClearResults();
        CommsStatus(COMMS_STATUS__ERROR);
        MenuState(0);
        SetState(FMD_SYSTEM_STATE__WAITING_CONNECTION);
        DebugPrintf("APPLOGIC_EventUpdate::APPLOGIC_EVENT__DISCONNECTED\r\n");
    }
    if (event == APPLOGIC_EVENT__COMMS_NO_RX)
        CommsStatus(COMMS_STATUS__NO_DATA);
    if (event == APPLOGIC_EVENT__RX_STATUS && record != nullptr) {
        gAppStatus.status = *static_cast<const StatusRecord *>(record);
        if (s.state > FMD_SYSTEM_STATE__CHECKING_CONNECTION)
            CommsStatus(COMMS_STATUS__CONNECTED);
    }
    if (event == APPLOGIC_EVENT__DISCONNECT)
        DisconnectAfterLinkEvent();
    if (event != APPLOGIC_EVENT__IDLE_UPDATE)
        RestartIdleTimer();
}

void Dispatch(int event, const void *record)
{
    switch (s.state) {
    case FMD_SYSTEM_STATE__RESET: StateReset(event); break;
    case FMD_SYSTEM_STATE__WAITING_CONNECTION: StateWaitingConnection(event); break;
    case FMD_SYSTEM_STATE__CONNECTING: StateConnecting(event, record); break;
    case FMD_SYSTEM_STATE__CHECKING_CONNECTION: StateCheckingConnection(event, record); break;
    case FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS: StateCheckSystemStatus(event, record); break;
    case FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING: StateProbePosRequiresCalibrating(event); break;
    case FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING: StateProbePosCalibrating(event, record); break;
    case FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED: StateSystemTestRequired(event); break;
    case FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING: StateSystemTestMonitoring(event, record); break;
    case FMD_SYSTEM_STATE__SYSTEMTEST_TESTING: StateSystemTestTesting(event, record); break;
    case FMD_SYSTEM_STATE__SYSTEMTEST_FAILED: StateSystemTestFailed(event); break;
    case FMD_SYSTEM_STATE__FMDTEST_READY: StateFmdTestReady(event); break;
    case FMD_SYSTEM_STATE__FMDTEST_TESTING: StateFmdTestTesting(event, record); break;
    default:
        if (s.entryPending) {
            s.entryPending = false;
            LogPrintf("APPLOGIC_EventUpdate :: Error State!");
        }
        SetState(FMD_SYSTEM_STATE__RESET);
        break;
    }
}

void HandleEvent(int event, const void *record)
{
    s.message[0] = '\0';
    PreProcess(event, record);
    Dispatch(event, record);
    if (event == APPLOGIC_EVENT__RX_STATUS) {
        MAINPANEL_UpdateFromStatus();
        if (giStatusPanelVisible)
            StatusPanel_UpdateStatusPanelControls(static_cast<const StatusRecord *>(record));
    }
    ProcessDrawEvents();
}

// Held-back record events keep their own copy: the sender's record dies.
template <typename Record>
void CopyRecord(PendingEvent &pending, const void *record)
{
    if (record != nullptr)
        pending.record = *static_cast<const Record *>(record);
}

void HoldBack(int event, const void *record)
{
    // A timer tick already waiting covers a later one of the same timer.
    if (event == APPLOGIC_EVENT__IDLE_UPDATE || event == APPLOGIC_EVENT__FMDTEST_TIMEOUT) {
        for (const PendingEvent &p : s.pending)
            if (p.event == event)
                return;
    }
    if (s.pending.size() >= kMaxPendingEvents) {
        DebugPrintf("APPLOGIC_EventUpdate :: event %d dropped\r\n", event);
        return;
    }
    PendingEvent pending{event, {}};
    switch (event) {
    case APPLOGIC_EVENT__RX_STATUS: CopyRecord<StatusRecord>(pending, record); break;
    case APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS: CopyRecord<SystemTestStatus>(pending, record); break;
    case APPLOGIC_EVENT__RX_SYSTEMTEST_RESULTS: CopyRecord<SystemTestResult>(pending, record); break;
    case APPLOGIC_EVENT__RX_FMDTEST_RESULTS: CopyRecord<FmdCycleResult>(pending, record); break;
    default: break;
    }
    s.pending.push_back(pending);
}

const void *RecordOf(const PendingEvent &pending)
{
    return std::visit(
        [](const auto &record) -> const void * {
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, std::monostate>)
                return nullptr;
            else
                return &record;
        },
        pending.record);
}

// Caller has set s.handling.
void HandlePending(void)
{
    while (!s.pending.empty()) {
        const PendingEvent next = s.pending.front();
        s.pending.pop_front();
        HandleEvent(next.event, RecordOf(next));
    }
}

} // namespace

void APPLOGIC_Initialise(void)
{
    s.state = FMD_SYSTEM_STATE__RESET;
    s.entryPending = false;
    s.pending.clear();
    StartIdleTimer();
}

void APPLOGIC_EventUpdate(int event, void *record)
{
    // The link's stop runs this thread's events while it waits (timer ticks,
    // queue callbacks, the operator's clicks): the machine may neither
    // disconnect nor open a popup inside it, so their events wait as well.
    if (s.handling || CONNECTION_IsDisconnecting()) {
        // Our own disconnect's event belongs inside the call that disconnected.
        if (s.handling && event == APPLOGIC_EVENT__DISCONNECTED && s.disconnecting)
            HandleEvent(event, record);
        else
            HoldBack(event, record);
        return;
    }
    s.handling = true;
    HandleEvent(event, record);
    HandlePending();
    s.handling = false;
}

void APPLOGIC_HandleHeldBackEvents(void)
{
    if (s.handling || CONNECTION_IsDisconnecting() || s.pending.empty())
        return;
    s.handling = true;
    HandlePending();
    s.handling = false;
}

int APPLOGIC_GetSystemState(void) { return s.state; }

const char kInstrumentNotReady[] = "The Subsea Instrument is not ready!";

const char *APPLOGIC_StartRefusal(int event)
{
    // The states whose handlers take the start.
    const int state = s.state;
    const bool takesEither =
        state == FMD_SYSTEM_STATE__FMDTEST_READY || state == FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED;
    if (event == APPLOGIC_EVENT__START_PPS_CALIBRATION &&
        (takesEither || state == FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING))
        return nullptr;
    if (event == APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1 && takesEither)
        return nullptr;
    if ((gAppStatus.flags & APPSTATUS_FLAG__CONNECTED) == 0)
        return "Not connected to Subsea Instrument!";
    switch (state) {
    case FMD_SYSTEM_STATE__FMDTEST_TESTING: return "An FMD Test is in progress!";
    case FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING:
    case FMD_SYSTEM_STATE__SYSTEMTEST_TESTING: return "A System Test is in progress!";
    case FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING: return "A Probe Position Sensor Calibration is in progress!";
    default: return kInstrumentNotReady;
    }
}

const char *APPLOGIC_WhyStartNotTaken(int event)
{
    const char *why = APPLOGIC_StartRefusal(event);
    return why ? why : kInstrumentNotReady;
}

void APPLOGIC_BeginTestSeries(void)
{
    EndSeries();
    gAppStatus.fmdTestsSinceStart = 0;
}

void APPLOGIC_EndTestSeries(void) { EndSeries(); }

void APPLOGIC_HoldTestSeries(void) { s.seriesHolds++; }

void APPLOGIC_ReleaseTestSeries(void)
{
    if (s.seriesHolds > 0)
        s.seriesHolds--;
}
