// The gain-table editor: both gain curves against member diameter, each
// point dragged up or down with the mouse. Modeless, main thread.
#pragma once

#include "core/AppSettings.h"

// Opens the editor on a copy of the 160-byte gain-table block that starts
// at block (the nine points, then the reserved bytes); nothing when open.
void GainSettingsPanel_LoadPanel(FmdGainPoint *block);
// Redraws curve A (bit 0 of curves) and B (bit 1); the value label of the
// selected point is drawn again on a redrawn curve whose bit of labels is set.
void GainSettingsPanel_DrawCurves(int curves, int labels);
// Hides and discards the editor.
void GainSettingsPanel_Close(void);
// Handle of the open editor; 0 while it is closed.
int GainSettingsPanel_GetPanel(void);
// Panel callback: the close box cancels.
int cbGainSettingsPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
// OK, Cancel and Defaults.
int cbGainSettingsPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                        int eventData2);
// The graph: press on a point, drag, release.
int cbGainSettingsGraphControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                        int eventData2);
