// The system-test start popup. It exists only while
// SystemTestStart_LoadPanel runs; the operator's edits live in working
// copies and reach gAppSettings only when the test is started.
#include "core/SystemTestPanel.h"

#include <cmath>
#include <cstdio>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "SystemTestUI.h"

static const char *const kPanelFile = "SystemTestUI.uir";
static const char *const kTitle = "Start System Test";
static const double kIdleCloseSeconds = 20.0;
static const double kMmPerInch = 25.4;
static const double kPotMinMm = 200.0;
static const double kPotMaxMm = 500.0;

static struct {
    int panel;
    SystemTestSettings working;
    int unitsInch;
    volatile int done;
    int started;
} s;

// Whole millimetres from the value shown. The inch value on show is the
// stored millimetres divided by 25.4, and multiplying back can land a hair
// below the whole number; without the allowance an unchanged commit would
// lose a millimetre.
static int32_t MillimetresOf(double shown, int unitsInch)
{
    const double mm = unitsInch ? shown * kMmPerInch : shown;
    return (int32_t)std::trunc(mm + 1e-6);
}

static void Finish(int started)
{
    s.started = started;
    s.done = 1;
}

// The instrument must be free, with the probe connected and on the pot.
static const char *StartRefusal(void)
{
    const uint32_t bits = gAppStatus.status.statusBits;
    if (bits & STATUS_BIT__BUSY)
        return "FMD System is Busy - try again later.";
    if (!(bits & STATUS_BIT__PROBE_CONNECTED))
        return "Probe is not Connected!\rCan not start System Test.";
    if (!(bits & STATUS_BIT__PROBE_IN_CONTACT))
        return "Probe is not in contact with test member!\rCan not start System Test.";
    return nullptr;
}

void SystemTestStart_UpdateControls(void)
{
    const int panel = s.panel;
    const int pot = SYSTESTSTART_TestPotDiameter;
    if (s.unitsInch) {
        SetCtrlAttribute(panel, pot, ATTR_MIN_VALUE, kPotMinMm / kMmPerInch);
        SetCtrlAttribute(panel, pot, ATTR_MAX_VALUE, kPotMaxMm / kMmPerInch);
        SetCtrlAttribute(panel, pot, ATTR_INCR_VALUE, 0.1);
        SetCtrlAttribute(panel, pot, ATTR_PRECISION, 1);
        SetCtrlVal(panel, SYSTESTSTART_PotInchButton, 1);
        SetCtrlVal(panel, SYSTESTSTART_PotMmButton, 0);
        SetCtrlVal(panel, pot, s.working.potDiameter / kMmPerInch);
    } else {
        // Limits in this order, so the minimum never passes the maximum.
        SetCtrlAttribute(panel, pot, ATTR_MAX_VALUE, kPotMaxMm);
        SetCtrlAttribute(panel, pot, ATTR_MIN_VALUE, kPotMinMm);
        SetCtrlAttribute(panel, pot, ATTR_INCR_VALUE, 1.0);
        SetCtrlAttribute(panel, pot, ATTR_PRECISION, 0);
        SetCtrlVal(panel, SYSTESTSTART_PotInchButton, 0);
        SetCtrlVal(panel, SYSTESTSTART_PotMmButton, 1);
        SetCtrlVal(panel, pot, (double)s.working.potDiameter);
    }
    ResetTextBox(panel, SYSTESTSTART_SystemTestInfoText, apcTEXT_SystemTestStartInfo[0]);
}

// The system test has not been started, and why.
static void TellNotStarted(const char *reason)
{
    LogPrintf("SystemTestStart_LoadPanel :: System Test Not Started : %s", reason);
    char text[256];
    snprintf(text, sizeof text, "%s\r\rThe System Test has not been started.", reason);
    MessagePopup(kTitle, text);
}

int SystemTestStart_LoadPanel(void)
{
    // No test of an expert series starts while the operator decides, nor
    // takes the place of the system test's start.
    const TestSeriesHold hold;
    s.panel = LoadPanel(0, kPanelFile, SYSTESTSTART);
    if (s.panel <= 0) {
        s.panel = 0;
        return 1;
    }
    s.working = gAppSettings.systemTest;
    s.unitsInch = gAppSettings.unitsInch;
    SystemTestStart_UpdateControls();

    SetCtrlAttribute(s.panel, SYSTESTSTART_SystemTestStartTimer, ATTR_INTERVAL, kIdleCloseSeconds);
    SetCtrlAttribute(s.panel, SYSTESTSTART_SystemTestStartTimer, ATTR_ENABLED, 1);
    InstallPopup(s.panel);
    s.done = 0;
    s.started = 0;

    PLATFORM_RunEventsUntil(&s.done);

    int result = 1;
    if (s.started) {
        gAppSettings.unitsInch = s.unitsInch;
        gAppSettings.systemTest = s.working;
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1, nullptr);
        // Taken when Start was pressed; the link may have gone since.
        if (APPLOGIC_GetSystemState() == FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING)
            result = 0;
        else
            TellNotStarted(APPLOGIC_WhyStartNotTaken(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1));
    }
    DiscardPanel(s.panel);
    s.panel = 0;
    return result;
}

int cbSystemTestStartControls(int panel, int control, int event, void *callbackData, int eventData1,
                              int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case SYSTESTSTART_SystemTestStartButton:
        if (const char *refusal = StartRefusal())
            MessagePopup(kTitle, refusal);
        else if (const char *why = APPLOGIC_StartRefusal(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_1))
            TellNotStarted(why);  // a test still runs: the popup stays for another try
        else
            Finish(1);
        break;
    case SYSTESTSTART_SystemTestCancelButton:
        Finish(0);
        break;
    case SYSTESTSTART_TestPotDiameter: {
        double shown = 0;
        if (GetCtrlVal(panel, control, &shown) >= 0)
            s.working.potDiameter = MillimetresOf(shown, s.unitsInch);
        break;
    }
    case SYSTESTSTART_PotInchButton:
        s.unitsInch = 1;
        SystemTestStart_UpdateControls();
        break;
    case SYSTESTSTART_PotMmButton:
        s.unitsInch = 0;
        SystemTestStart_UpdateControls();
        break;
    default:
        break;
    }
    // Any commit keeps the popup open for another full interval.
    ResetTimer(panel, SYSTESTSTART_SystemTestStartTimer);
    return 0;
}

int cbSystemTestStartPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        Finish(0);
    return 0;
}

int cbSystemTestPanelTimer(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_TIMER_TICK)
        Finish(0);
    return 0;
}
