// The column-selection dialog. It edits a working copy of the ten column
// entries, which reaches gAppSettings (and "appdata.dat") only after OK.
#include "survey/SurveyGridColumnSelectPanel.h"

#include <cstring>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "platform/UserInterface.h"
#include "survey/SurveyGrid.h"
#include "ResultsOutputUI.h"

static const char *const kPanelFile = "ResultsOutputUI.uir";

// Dialog state shared by the load function and both callbacks; the callbacks set done and ok, and
// the event loop polls done.
static struct {
    int panel;  // 0 while closed
    SurveyGridColumn working[SURVEY_GRID_COLUMNS];
    volatile int done;
    int ok;
} s;

// Assumes the ten check-box ids are consecutive, so entry k maps to ColumnVisibleCheckBox0 + k.
static int CheckBox(int k) { return COLUMNSELECT_ColumnVisibleCheckBox0 + k; }

void SURVEYGRIDCOLUMNSELECT_UpdateControls(void)
{
    for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k)
        SetCtrlVal(s.panel, CheckBox(k), s.working[k].visible ? 1 : 0);
}

int SURVEYGRIDCOLUMNSELECT_LoadPanel(void)
{
    // A second call while the dialog is open returns 1 and loads nothing.
    if (s.panel != 0)
        return 1;
    const int panel = LoadPanel(ghMainPanel, kPanelFile, COLUMNSELECT);
    if (panel <= 0)
        return 1;
    s.panel = panel;
    // The callbacks edit this copy, never gAppSettings directly.
    memcpy(s.working, gAppSettings.surveyGridColumns, sizeof s.working);
    InstallPopup(panel);
    SURVEYGRIDCOLUMNSELECT_UpdateControls();
    s.done = 0;
    s.ok = 0;

    // Blocks here, running events, until OK, Cancel or closing the window sets done.
    PLATFORM_RunEventsUntil(&s.done);

    int result = 1;
    if (s.ok) {
        // Ticked columns are renumbered 1, 2, … in entry order, and unticked ones keep their old
        // position. For example, ticks on entries 0, 3 and 4 give positions 1, 2 and 3.
        int position = 0;
        for (int k = 0; k < SURVEY_GRID_COLUMNS; ++k) {
            int ticked = 0;
            GetCtrlVal(panel, CheckBox(k), &ticked);
            s.working[k].visible = ticked ? 1 : 0;
            if (ticked)
                s.working[k].position = ++position;
        }
        memcpy(gAppSettings.surveyGridColumns, s.working, sizeof s.working);
        APPSETTINGS_SaveApplicationSettings();
        result = 0;
    }
    // Runs on every outcome, and clearing s.panel lets the dialog open again.
    DiscardPanel(panel);
    s.panel = 0;
    return result;
}

int cbSurveyColumnSelectPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    // Closing the window counts as Cancel.
    if (event == EVENT_CLOSE) {
        s.ok = 0;
        s.done = 1;
    }
    return 0;
}

int cbSurveyColumnSelectControlls(int panel, int control, int event, void *callbackData, int eventData1,
                                  int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case COLUMNSELECT_ColumnSelectOkButton:
        s.ok = 1;
        s.done = 1;
        break;
    case COLUMNSELECT_ColumnSelectCancelButton:
        s.ok = 0;
        s.done = 1;
        break;
    case COLUMNSELECT_ColumnSelectDefaultButton:
        // Only the working copy and the boxes change; settings follow at OK.
        SURVEYGRID_SetDefaultColumnSetup(s.working);
        SURVEYGRIDCOLUMNSELECT_UpdateControls();
        break;
    default:
        break;
    }
    return 0;
}
