// The log details dialog: the operator enters or corrects the descriptive
// details of one FMD test (location, ID, position, notes, surface condition
// and preparation, clock position, wall thickness) before it is logged, or
// of a test already in the survey. Main thread only.
#pragma once

#include "core/FMDTest.h"

enum {
    LOGDETAILS_MODE__LOG = 0,   // logging the live test: offers the remembered values
    LOGDETAILS_MODE__EDIT = 1,  // any other mode edits a survey test
};

// Modal. 0 when the operator confirmed and the record was updated; 1 when
// cancelled, for a null record or when the panel cannot be loaded. In a work
// plan Location and ID are shown read-only and not written back.
int LOGDETAILSPANEL_LoadPanel(int surveyType, FmdTestRecord *record, int mode);
// Clock position and wall thickness of the last confirmed dialog (6 and 0.0 at start).
int LOGDETAILSPANEL_GetSurveyClockPosition(void);
double LOGDETAILSPANEL_GetSurveyWallThickness(void);
// The surface condition selected in the dialog.
int LOGDETAILSPANEL_GetSurveySurfaceConfition(void);
// Selects one condition toggle (0 or out of range: none); preparation is
// allowed only for moderate and heavy corrosion.
void LOGDETAILSPANEL_SetSurfaceCondition(int condition);
// The clock position applies to horizontal members only.
void LOGDETAILSPANEL_SetMemberType(int memberType);
void LOGDETAILSPANEL_EnableClockPosition(int enable);
// 1 when the ID is not empty; else says so and gives 0.
int LOGDETAILSPANEL_CheckIDNotBlank(void);

int cbLogPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbLogPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
