// The override reason dialog. It exists only while it runs; the reason is
// read from its text control when the operator confirms.
#include "ui/OverrideTestResultPanel.h"

#include <cstring>

#include "platform/UserInterface.h"
#include "MainWindowUI.h"

static const char *const kPanelFile = "MainWindowUI.uir";

// Shared between AskReason and the callbacks. done is volatile because callbacks set it while
// PLATFORM_RunEventsUntil waits on it.
static struct {
    int panel;
    volatile int done;
    int ok;
} s;

int OverrideTestResultPanel_AskReason(char *reason, size_t size)
{
    s.panel = LoadPanel(0, kPanelFile, OVERRIDE);
    // A panel that cannot be loaded returns 1, the same as a cancel.
    if (s.panel <= 0) {
        s.panel = 0;
        return 1;
    }
    InstallPopup(s.panel);
    s.done = 0;
    s.ok = 0;

    PLATFORM_RunEventsUntil(&s.done);

    int result = 1;
    if (s.ok) {
        if (reason && size > 0) {
            char text[OVERRIDE_REASON_BUFFER_LEN] = "";
            // The reason is read before DiscardPanel, while the control still exists.
            GetCtrlVal(s.panel, OVERRIDE_OverrideReason, text);
            // At most size - 1 characters are copied: with size 10 and 20 typed, 9 are copied plus
            // the zero.
            const size_t n = strnlen(text, size - 1);
            memcpy(reason, text, n);
            reason[n] = '\0';
        }
        result = 0;
    }
    DiscardPanel(s.panel);
    s.panel = 0;
    return result;
}

int OverrideTestResultPanel_LoadPanel(char *reason)
{
    return OverrideTestResultPanel_AskReason(reason, OVERRIDE_REASON_BUFFER_LEN);
}

int cbOverridePanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        s.done = 1;
    return 0;
}

int cbOverridePanelControls(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_VAL_CHANGED) {
        // OK is dimmed first and re-enabled only from the minimum length on: "abc" keeps it
        // dimmed, "abcd" enables it.
        SetCtrlAttribute(panel, OVERRIDE_OverrideOkButton, ATTR_DIMMED, 1);
        char text[OVERRIDE_REASON_BUFFER_LEN] = "";
        GetCtrlVal(panel, OVERRIDE_OverrideReason, text);
        if (strlen(text) >= OVERRIDE_REASON_MIN_LEN)
            SetCtrlAttribute(panel, OVERRIDE_OverrideOkButton, ATTR_DIMMED, 0);
        return 0;
    }
    if (event != EVENT_COMMIT)
        return 0;
    if (control == OVERRIDE_OverrideOkButton) {
        s.ok = 1;
        s.done = 1;
    } else if (control == OVERRIDE_OverrideCancelButton) {
        s.done = 1;
    }
    return 0;
}
