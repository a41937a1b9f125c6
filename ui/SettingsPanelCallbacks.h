// The settings dialog: the instrument test parameters kept in the settings,
// the FMD tests per start and automatic logging. Modeless, main thread.
#pragma once

// Opens the dialog on a working copy of the settings; nothing when open.
void SettingsPanel_LoadPanel(void);
// Shows the working copy and dims or hides the expert-only controls.
void SettingsPanel_UpdateControls(void);
// Hides and discards the dialog.
void SettingsPanel_Close(void);
// Handle of the open dialog; 0 while it is closed.
int SettingsPanel_GetPanel(void);
// Panel callback: the close box cancels.
int cbSettingsPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
// OK, Cancel and Defaults.
int cbSettingsPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                    int eventData2);
