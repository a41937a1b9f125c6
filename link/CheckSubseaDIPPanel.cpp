// The interface-switch check popup. Owns its panel, which exists only while
// CheckSubseaDIPPanel_LoadPanel runs, and the flag that ends it.
#include "link/CheckSubseaDIPPanel.h"

#include "MainWindowUI.h"
#include "platform/UserInterface.h"

namespace {

// The same resource file as the other link panels; CHECKDIPPANEL is loaded from it.
const char kPanelFile[] = "MainWindowUI.uir";

struct CheckDipModule {
    int panel = 0;
    // The flag that the event loop in CheckSubseaDIPPanel_LoadPanel runs until; either callback
    // sets it to 1, by closing the popup or by pressing OK.
    volatile int done = 0;
};
CheckDipModule s;

} // namespace

int CheckSubseaDIPPanel_LoadPanel(void)
{
    s.panel = LoadPanel(0, kPanelFile, CHECKDIPPANEL);
    // When the panel cannot be loaded, no popup is shown and the call still returns 0.
    if (s.panel <= 0) {
        s.panel = 0;
        return 0;
    }
    InstallPopup(s.panel);
    // Cleared before the loop so that a 1 left by an earlier popup cannot end this one at once.
    s.done = 0;
    PLATFORM_RunEventsUntil(&s.done);
    DiscardPanel(s.panel);
    s.panel = 0;
    return 0;
}

int cbCheckDipPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        s.done = 1;
    return 0;
}

int cbCheckDipPanelControls(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2)
{
    if (event == EVENT_COMMIT && control == CHECKDIPPANEL_CheckDipOkButton)
        s.done = 1;
    return 0;
}
