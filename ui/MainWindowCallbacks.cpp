// Event handlers of the main window. They only decide which operation to
// call; the main loop notices giExitApp and shuts the program down.
#include "ui/MainWindowCallbacks.h"

#include "core/AppMain.h"
#include "platform/UserInterface.h"

enum {
    MAIN_PANEL_MIN_WIDTH = 700,
    MAIN_PANEL_MIN_HEIGHT = 600,
};

// Keeps the window at least at its minimum size, width first.
static void EnforceMinimumSize(int panel)
{
    int width = 0;
    int height = 0;
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    if (width < MAIN_PANEL_MIN_WIDTH)
        SetPanelAttribute(panel, ATTR_WIDTH, (int)MAIN_PANEL_MIN_WIDTH);
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    if (height < MAIN_PANEL_MIN_HEIGHT)
        SetPanelAttribute(panel, ATTR_HEIGHT, (int)MAIN_PANEL_MIN_HEIGHT);
}

int cbMainPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    switch (event) {
    case EVENT_CLOSE:
        giExitApp = 1;
        break;
    case EVENT_PANEL_SIZE:
        EnforceMinimumSize(panel);
        break;
    default:
        break;
    }
    return 0;
}
