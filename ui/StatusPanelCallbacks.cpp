// The instrument status panel (ghStatusPanel, loaded once at start-up and
// only shown and hidden here) and giStatusPanelVisible, which tells the
// state machine whether to forward STATUS records.
#include "ui/StatusPanelCallbacks.h"

#include <cstdio>

#include "core/AppMain.h"
#include "platform/UserInterface.h"
#include "MainWindowUI.h"

// Seconds the activity lamp stays lit after a record. It is set again on display and on every
// update.
static const double kBlinkInterval = 0.25;

// Range in mm of each range index the instrument reports.
static const int kRangeOfIndex[] = {100, 200, 300, 400, 500};

// An index outside the table gives 0 rather than reading past the table: 2 gives 300, while 5 or
// -1 gives 0.
static int RangeOfIndex(int index)
{
    // The count comes from the table itself, so adding an entry widens the accepted indexes.
    const int count = (int)(sizeof kRangeOfIndex / sizeof kRangeOfIndex[0]);
    return index >= 0 && index < count ? kRangeOfIndex[index] : 0;
}

static void StopBlinkTimer(void)
{
    SetCtrlAttribute(ghStatusPanel, STATUSPANEL_BlinkTimer, ATTR_ENABLED, 0);
}

// Clearing giStatusPanelVisible stops the state machine forwarding STATUS records. Stopping the
// timer keeps a tick from arriving for the hidden panel.
static void ClosePanel(void)
{
    HidePanel(ghStatusPanel);
    giStatusPanelVisible = 0;
    StopBlinkTimer();
}

int StatusPanel_DisplayStatusPanel(void)
{
    // The timer is stopped and the lamp turned off before showing, so the panel never opens lit
    // from a record of an earlier showing.
    StopBlinkTimer();
    SetCtrlAttribute(ghStatusPanel, STATUSPANEL_BlinkTimer, ATTR_INTERVAL, kBlinkInterval);
    SetCtrlVal(ghStatusPanel, STATUSPANEL_ActivityLed, 0);
    const int status = DisplayPanel(ghStatusPanel);
    // The visible flag is set only when DisplayPanel gives a non-negative result.
    giStatusPanelVisible = status >= 0 ? 1 : 0;
    return status;
}

static void SetText(int control, const char *format, long value)
{
    char text[32];
    // snprintf cuts any longer text to fit the 32-byte buffer.
    snprintf(text, sizeof text, format, value);
    SetCtrlVal(ghStatusPanel, control, text);
}

static void SetBitLamp(int control, uint32_t bits, uint32_t mask)
{
    // The lamp lights when any bit of the mask is set.
    SetCtrlVal(ghStatusPanel, control, (bits & mask) != 0 ? 1 : 0);
}

void StatusPanel_UpdateStatusPanelControls(const StatusRecord *record)
{
    if (record == nullptr)
        return;
    const StatusRecord &r = *record;
    const int p = ghStatusPanel;

    // Zero-padded to six digits: 42 shows as "000042".
    SetText(STATUSPANEL_SerialNumber, "%06ld", (long)r.serialNumber);
    SetText(STATUSPANEL_VersionFV, "%ld", (long)r.versionFV);
    SetText(STATUSPANEL_VersionMV, "%ld", (long)r.versionMV);
    SetCtrlVal(p, STATUSPANEL_ProbeArm, (r.statusBits & STATUS_BIT__EXTENDED) ? "Extended 4.5m" : "Standard 2.5m");
    SetCtrlVal(p, STATUSPANEL_StatusValue1, (int)r.statusValue1);
    SetCtrlVal(p, STATUSPANEL_StatusValue2, (int)r.statusValue2);
    // Shows the range in mm, not the index the instrument sent.
    SetCtrlVal(p, STATUSPANEL_Range, RangeOfIndex(r.rangeIndex));
    SetCtrlVal(p, STATUSPANEL_StatusValue4, (int)r.statusValue4);
    // Only 1 means burst; any other value shows Single.
    SetCtrlVal(p, STATUSPANEL_BurstMode, r.burstMode == 1 ? "Burst" : "Single");
    SetCtrlVal(p, STATUSPANEL_StatusValue5, (int)r.statusValue5);
    SetCtrlVal(p, STATUSPANEL_StatusValue6, (int)r.statusValue6);
    // These three come in thousandths.
    SetCtrlVal(p, STATUSPANEL_StatusValue7, r.statusValue7 / 1000.0);
    // For example, 1500 shows 1.5.
    SetCtrlVal(p, STATUSPANEL_StatusValue8, r.statusValue8 / 1000.0);
    SetCtrlVal(p, STATUSPANEL_StatusValue9, r.statusValue9 / 1000.0);
    SetCtrlVal(p, STATUSPANEL_StatusValue10, (double)r.statusValue10);
    SetCtrlVal(p, STATUSPANEL_StatusValue12, (double)r.statusValue12);
    SetCtrlVal(p, STATUSPANEL_StatusValue13, (double)r.statusValue13);
    SetCtrlVal(p, STATUSPANEL_StatusValue14, (int)r.statusValue14);
    SetCtrlVal(p, STATUSPANEL_StatusValue15, (int)r.statusValue15);
    SetCtrlVal(p, STATUSPANEL_StatusValue16, (int)r.statusValue16);
    SetCtrlVal(p, STATUSPANEL_StatusValue17, (int)r.statusValue17);
    SetCtrlVal(p, STATUSPANEL_StatusValue18, (int)r.statusValue18);
    // Bits 0 and 6 are tested with literal masks.
    SetBitLamp(STATUSPANEL_StatusBit0Led, r.statusBits, 1u << 0);
    SetBitLamp(STATUSPANEL_ProbeConnectedLed, r.statusBits, STATUS_BIT__PROBE_CONNECTED);
    SetBitLamp(STATUSPANEL_ProbeContactLed, r.statusBits, STATUS_BIT__PROBE_IN_CONTACT);
    SetBitLamp(STATUSPANEL_StatusBit6Led, r.statusBits, 1u << 6);

    // Lit and re-armed on every record; the next tick of cbStatusPanelTimer turns the lamp off.
    SetCtrlVal(p, STATUSPANEL_ActivityLed, 1);
    SetCtrlAttribute(p, STATUSPANEL_BlinkTimer, ATTR_ENABLED, 1);
    SetCtrlAttribute(p, STATUSPANEL_BlinkTimer, ATTR_INTERVAL, kBlinkInterval);
}

int cbStatusPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    // The panel is hidden, not discarded, so ghStatusPanel stays loaded for the next display.
    if (event == EVENT_CLOSE)
        ClosePanel();
    return 0;
}

int cbStatusPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                  int eventData2)
{
    // Any control bound to this callback that commits closes the panel.
    if (event == EVENT_COMMIT)
        ClosePanel();
    return 0;
}

int cbStatusPanelTimer(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    // One tick ends the blink: the lamp goes off and the timer stops, so the timer fires once per
    // record.
    if (event == EVENT_TIMER_TICK) {
        SetCtrlVal(ghStatusPanel, STATUSPANEL_ActivityLed, 0);
        StopBlinkTimer();
    }
    return 0;
}
