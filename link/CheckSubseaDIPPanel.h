// The interface-switch check popup: tells the operator that the subsea unit
// answered in the other interface mode, so its RS-232/RS-485 switch must be
// checked. Main thread only.
#pragma once

// Shows the popup modally until the operator confirms or closes it. 0.
int CheckSubseaDIPPanel_LoadPanel(void);

int cbCheckDipPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbCheckDipPanelControls(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2);
