// The modal dialog that chooses which survey-table columns are shown.
// Main thread only.
#pragma once

// Runs the dialog: 0 when confirmed (gAppSettings changed and saved), 1 when
// cancelled, closed, already open or the panel could not be loaded.
int SURVEYGRIDCOLUMNSELECT_LoadPanel(void);
// Shows the working copy in the check boxes.
void SURVEYGRIDCOLUMNSELECT_UpdateControls(void);
// Callbacks bound by name from "ResultsOutputUI.uir".
int cbSurveyColumnSelectPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbSurveyColumnSelectControlls(int panel, int control, int event, void *callbackData, int eventData1,
                                  int eventData2);
