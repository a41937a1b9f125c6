// The COM-port setup panel. Owns its panel handle (0 while closed); OK
// stores the port number in gAppSettings and saves the settings file.
#include "link/ComSetupPanelCallbacks.h"

#include "MainWindowUI.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "platform/UserInterface.h"

namespace {

const char kPanelFile[] = "MainWindowUI.uir";

struct ComSetupModule {
    // The handle of the open panel, or 0 while it is closed; a value above 0 is what keeps a
    // second panel from opening.
    int panel = 0;
};
ComSetupModule s;

void StorePortNumber(int panel)
{
    short port = 0;
    // If the value cannot be read, nothing is stored or saved and the panel stays open for another
    // try.
    if (GetCtrlVal(panel, COMSETUPPANEL_ComPortNumber, &port) < 0)
        return;  // the panel stays open
    // The order is store, save, then close, so the settings file always holds the port that was
    // just accepted.
    gAppSettings.subseaConnection.comPort = port;
    APPSETTINGS_SaveApplicationSettings();
    ComSetupPanel_Close();
}

} // namespace

void ComSetupPanel_LoadPanel(AppSettings *settings)
{
    // While the panel is open, a second call does nothing and the number the operator is typing is
    // kept.
    if (s.panel > 0)
        return;
    const int panel = LoadPanel(ghMainPanel, kPanelFile, COMSETUPPANEL);
    if (panel <= 0)
        return;
    // The handle is stored only after a good load, so a failed load leaves 0 and a later call can
    // try again.
    s.panel = panel;
    DisplayPanel(s.panel);
    // A null argument shows the port from gAppSettings.
    const AppSettings &shown = settings ? *settings : gAppSettings;
    SetCtrlVal(s.panel, COMSETUPPANEL_ComPortNumber, (int)shown.subseaConnection.comPort);
}

void ComSetupPanel_Close(void)
{
    // Cancel, the window's close and a good OK can all reach this; when it is already closed, it
    // returns at once.
    if (s.panel <= 0)
        return;
    HidePanel(s.panel);
    DiscardPanel(s.panel);
    s.panel = 0;
}

int cbComSetupPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        ComSetupPanel_Close();
    return 0;
}

int cbComSetupPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                    int eventData2)
{
    // Only commits act; any other control event is ignored.
    if (event != EVENT_COMMIT)
        return 0;
    if (control == COMSETUPPANEL_ComSetupCancelButton)
        ComSetupPanel_Close();
    else if (control == COMSETUPPANEL_ComSetupOkButton)
        StorePortNumber(panel);
    return 0;
}
