// The popup that starts a system test: the operator confirms the test-pot
// diameter and the units. Main thread only.
#pragma once

// Runs the modal popup; 0 when the test was started (the pot diameter and
// units are then kept in gAppSettings and the first stage of the system test
// is raised), 1 when it ended without a start.
int SystemTestStart_LoadPanel(void);
// Shows the popup's working copy of the pot diameter in its units.
void SystemTestStart_UpdateControls(void);

// Callbacks bound by name from "SystemTestUI.uir".
int cbSystemTestStartPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbSystemTestStartControls(int panel, int control, int event, void *callbackData, int eventData1,
                              int eventData2);
int cbSystemTestPanelTimer(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
