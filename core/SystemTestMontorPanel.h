// The popup shown while the instrument reports the test pot's signal level.
// It closes itself and answers the state machine with the second stage of the
// system test or with its abort. Main thread only.
#pragma once

// Opens the modal popup and returns at once; a second call while it is open
// changes nothing. Returns 1.
int SystemTestMontorPanel_LoadPanel(void);
// Shows one level from the instrument and restarts the popup's time-out;
// nothing while the popup is closed.
void SystemTestMontorPanel_UpdateSignalLevel(int signalLevel);
// Discards the popup, if open.
void SystemTestMontorPanel_ClosePanel(void);

// Callbacks bound by name from "SystemTestUI.uir".
int cbSystemTestMonitorPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbSystemTestMonitorControls(int panel, int control, int event, void *callbackData, int eventData1,
                                int eventData2);
int cbSystemTestMonitorTimer(int panel, int control, int event, void *callbackData, int eventData1,
                             int eventData2);
