// Event handlers of the main window, bound by name from its panel file.
// Each decides only which operation to call. Every handler returns 0.
#pragma once

int cbMainPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbMainPanelControls(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int cbFMDTestTimer(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int cbFMDAppLogicIdleUpdateTimer(int panel, int control, int event, void *callbackData, int eventData1,
                                 int eventData2);
int cbSelectGraphChannels(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
