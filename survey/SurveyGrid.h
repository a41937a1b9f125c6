// The survey table on the main window (SurveyTable) with its context menu,
// and the survey information line under it (SurveyInfoLine). The table
// holds no data of its own: it shows the test list, and is refilled after
// every change of the survey. Main thread, except
// SURVEYGRID_UpdateInfoMessage.
#pragma once

#include "core/AppSettings.h"
#include "core/FMDTest.h"
#include "platform/Lists.h"

struct SurveyHeader;

// SurveyColumnId: what each of the ten column entries shows.
enum {
    SURVEY_COLUMN__LOCATION = 0,
    SURVEY_COLUMN__ID = 1,
    SURVEY_COLUMN__SIZE = 2,
    SURVEY_COLUMN__TYPE = 3,
    SURVEY_COLUMN__POSITION = 4,
    SURVEY_COLUMN__SURFACE = 5,
    SURVEY_COLUMN__PREP = 6,
    SURVEY_COLUMN__RESULT = 7,
    SURVEY_COLUMN__DATE_TESTED = 8,
    SURVEY_COLUMN__NOTES = 9,
};

// Default headings and widths, every column shown, positions 1..10.
void SURVEYGRID_SetDefaultColumnSetup(SurveyGridColumn *entries);
// Builds the table's columns and context menu from gAppSettings.
void SURVEYGRID_CreateSurveyTreeView(void);
// Refills the rows from the test list; always 0.
int SURVEYGRID_PopulateTable(ListType testList);
// The tests at positions first..last changed or moved (last 0: to the end of
// the list); the next refill redraws only them and the cursor rows. Without
// a note it redraws every row on show.
void SURVEYGRID_NoteRowsChanged(int first, int last);
// The test list is about to be released or replaced: the table shows no row
// until the next refill. Main thread.
void SURVEYGRID_ForgetRows(void);
// Writes the info line for the survey; nothing for a null header.
void SURVEYGRID_UpdateInfoMessage(SurveyHeader *header);
// Refill and info line for the current survey.
void SURVEYGRID_RefreshCurrentSurvey(void);
// After a change of the stored column set-up: the table's columns, headings
// and widths are rebuilt from it and refilled (every refill does the same).
void SURVEYGRID_FollowColumnSetup(void);
// Dims or enables the context-menu commands for a 1-based row (0 = none).
void SURVEYGRID_UpdateContextMenu(int row);
// Row of the table's active cell; 0 when there is none.
int SURVEYGRID_GetActiveRow(void);
// The row commands on the active row; always 0.
int SURVEYGRID_ViewResult(void);
int SURVEYGRID_EditResult(void);
int SURVEYGRID_DeleteResult(void);
int SURVEYGRID_ClearResult(void);
int SURVEYGRID_LogHereNext(void);

// Callbacks: the context-menu commands, and the table (bound by name).
void SURVEYGRID_cbContextMenu(int panel, int control, int menuItem, void *callbackData);
int cbSurveyGridTable(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
