// The probe position sensor calibration dialog: explains the calibration and
// lets the operator start it. Modal; main thread only.
#pragma once

// Instructions shown in the dialog (501 characters), lines broken by carriage
// returns.
extern const char gacTEXT_Instructions[];

// Shows the dialog until the operator starts or cancels. 0 when Start was
// pressed and the calibration event raised; 1 when cancelled or closed.
int ProbePositionSensorCalibratePanel_LoadPanel(void);

int cbPPSCalibratePanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbPPSCalibratePanelControls(int panel, int control, int event, void *callbackData, int eventData1,
                                int eventData2);
