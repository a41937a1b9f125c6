// The system-test monitor popup: open from the state machine's monitoring
// state until one of its own callbacks closes it. Owns the popup's handle
// (0 while closed) and the count of levels shown since it opened.
#include "core/SystemTestMontorPanel.h"

#include <cstdio>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/AppSettings.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "SystemTestUI.h"

static const char *const kPanelFile = "SystemTestUI.uir";
// Interval of the popup's timer. Each level restarts it, so the timer ticks only after ten seconds
// with no level, and that tick aborts the test.
static const double kSilenceSeconds = 10.0;
static const int kColourTooLow = 0xFF0000;
static const int kColourGood = 0x00FF00;

static struct {
    int panel;
    int32_t messageCount;
} s;

// Returns 1 on every path, a failed load included. The early return keeps a second call from
// zeroing the count or loading a second popup. The timer is set and enabled before InstallPopup,
// so the countdown starts as the popup appears.
int SystemTestMontorPanel_LoadPanel(void)
{
    if (s.panel > 0)
        return 1;
    s.messageCount = 0;
    const int panel = LoadPanel(0, kPanelFile, SYSTESTMONITOR);
    // A failed load leaves s.panel at 0, so later levels and closes do nothing.
    if (panel <= 0)
        return 1;
    s.panel = panel;
    SetCtrlAttribute(panel, SYSTESTMONITOR_MonitorTimer, ATTR_INTERVAL, kSilenceSeconds);
    SetCtrlAttribute(panel, SYSTESTMONITOR_MonitorTimer, ATTR_ENABLED, 1);
    InstallPopup(panel);
    return 1;
}

void SystemTestMontorPanel_UpdateSignalLevel(int signalLevel)
{
    const int panel = s.panel;
    if (panel <= 0)
        return;
    SetCtrlVal(panel, SYSTESTMONITOR_MonitorSignalLevel, signalLevel);
    // Counts levels since this popup opened; the third level shows "3".
    s.messageCount++;
    char count[16];
    snprintf(count, sizeof count, "%d", (int)s.messageCount);
    SetCtrlVal(panel, SYSTESTMONITOR_MonitorMessageCount, count);
    ResetTimer(panel, SYSTESTMONITOR_MonitorTimer);

    // A level equal to the minimum is good enough to start on.
    const int tooLow = signalLevel < gAppSettings.systemTest.minSignalLevel;
    // With a minimum of 50, a level of 49 dims Start and turns the level red, and 50 enables Start
    // and turns it green.
    SetCtrlAttribute(panel, SYSTESTMONITOR_MonitorStartButton, ATTR_DIMMED, tooLow);
    SetCtrlAttribute(panel, SYSTESTMONITOR_MonitorSignalLevel, ATTR_TEXT_BGCOLOR,
                     tooLow ? kColourTooLow : kColourGood);
}

void SystemTestMontorPanel_ClosePanel(void)
{
    if (s.panel > 0)
        DiscardPanel(s.panel);
    // Zeroed on every call, so a second close does nothing.
    s.panel = 0;
}

int cbSystemTestMonitorPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    // Closing the window counts as an abort. The popup is discarded before the state machine hears
    // the abort.
    if (event == EVENT_CLOSE) {
        DebugPrintf("cbSystemTestMonitorPanel\r\n");
        SystemTestMontorPanel_ClosePanel();
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__ABORT_SYSTEMTEST, nullptr);
    }
    return 0;
}

int cbSystemTestMonitorControls(int panel, int control, int event, void *callbackData, int eventData1,
                                int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == SYSTESTMONITOR_MonitorStartButton) {
        SystemTestMontorPanel_ClosePanel();
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__START_SYSTEMTEST_STAGE_2, nullptr);
    } else if (control == SYSTESTMONITOR_MonitorAbortButton) {
        DebugPrintf("cbSystemTestMonitorControls\r\n");
        SystemTestMontorPanel_ClosePanel();
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__ABORT_SYSTEMTEST, nullptr);
    }
    return 0;
}

int cbSystemTestMonitorTimer(int panel, int control, int event, void *callbackData, int eventData1,
                             int eventData2)
{
    if (event != EVENT_TIMER_TICK)
        return 0;
    LogPrintf("SystemTestMonitor : Panel Timeout (%d Status Messages)", (int)s.messageCount);
    // Disabling the timer stops a second tick while the abort is handled. Here the popup is
    // discarded only after the abort has been raised.
    SetCtrlAttribute(panel, control, ATTR_ENABLED, 0);
    APPLOGIC_EventUpdate(APPLOGIC_EVENT__ABORT_SYSTEMTEST, nullptr);
    SystemTestMontorPanel_ClosePanel();
    return 0;
}
