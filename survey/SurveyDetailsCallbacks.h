// The modal dialog that edits the ten texts of a survey header and, for a
// work plan, whether it is fixed or open. Main thread only.
#pragma once

struct SurveyHeader;

// Runs the dialog on header (fill 1: start from the header's texts): 0 when
// confirmed (header updated in place), 1 when cancelled, closed, for a null
// header or when the panel could not be loaded.
int SDC_LoadPanel(SurveyHeader *header, int fill);
// True when the two headers differ in what the dialog edits: the ten texts
// (each up to its terminator or the end of its field) or the survey type.
bool SDC_DetailsDiffer(const SurveyHeader *a, const SurveyHeader *b);
// Callbacks bound by name from "MainWindowUI.uir".
int cbSurveyDetailsControls(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2);
int cbSurveyInfoPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
