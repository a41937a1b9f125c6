// The COM-port setup panel: the operator types the instrument's COM port
// number. Modeless, one at a time. Main thread only.
#pragma once

struct AppSettings;

// Opens the panel over the main window showing the settings' COM port; does
// nothing while it is open, nor when the panel cannot be loaded.
void ComSetupPanel_LoadPanel(AppSettings *settings);
// Hides and discards the panel.
void ComSetupPanel_Close(void);

int cbComSetupPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbComSetupPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                    int eventData2);
