// Event handlers of the main window. They keep no state; quitting only sets
// giExitApp, which the main loop notices.
#include "ui/MainWindowCallbacks.h"

#include "core/AppLogic.h"
#include "core/AppMain.h"
#include "core/AppStatus.h"
#include "core/FMDTest.h"
#include "platform/UserInterface.h"
#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "ui/AScanGraphs.h"
#include "ui/MainPanelSetup.h"
#include "ui/MainWindow.h"
#include "MainWindowUI.h"

// Keeps the window at least at its minimum size, width first.
static void EnforceMinimumSize(int panel)
{
    int width = 0;
    int height = 0;
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    if (width < MAINPANEL_MIN_WIDTH)
        SetPanelAttribute(panel, ATTR_WIDTH, (int)MAINPANEL_MIN_WIDTH);
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    if (height < MAINPANEL_MIN_HEIGHT)
        SetPanelAttribute(panel, ATTR_HEIGHT, (int)MAINPANEL_MIN_HEIGHT);
}

int cbMainPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    switch (event) {
    case EVENT_CLOSE:
        // An unsaved survey may cancel the exit; an open or save must finish first.
        if (!SURVEYS_RefuseWhileBusy() && SURVEYS_CheckIfUnsaved() != UNSAVED_SURVEY__CANCEL)
            giExitApp = 1;
        break;
    case EVENT_PANEL_SIZE:
        EnforceMinimumSize(panel);
        MAINPANELSETUP_AdjustMainPanelControlsToPanelSize();
        break;
    default:  // the position is read from the panel when the settings are saved
        break;
    }
    return 0;
}

int cbMainPanelControls(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case MAINPANEL_StartTestButton:
        // A finished test waits for a survey command to end: a test started
        // now would run with the member of the point before it.
        if (SURVEYS_FinishedTestWaitsForCommand() && SURVEYS_RefuseWhileBusy())
            break;
        APPLOGIC_BeginTestSeries();
        MAINPANEL_StartFMDTest();
        break;
    case MAINPANEL_OverrideButton:
        if (FMDTEST_OverrideAsFlooded() == 0)
            SURVEYS_LiveTestChanged();
        break;
    case MAINPANEL_LogResultButton:
        // The survey is read or replaced by a worker: the operator is told.
        if (!SURVEYS_RefuseWhileBusy() && SURVEYS_LogCurrentTestIntoSurvey(1) == 0)
            MAINPANEL_UpdateFromStatus();  // no STATUS refreshes the buttons while disconnected
        break;
    default:
        break;
    }
    return 0;
}

int cbFMDTestTimer(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_TIMER_TICK) {
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__FMDTEST_TIMEOUT, nullptr);
        MAINPANEL_UpdateFromStatus();
    }
    return 0;
}

int cbFMDAppLogicIdleUpdateTimer(int panel, int control, int event, void *callbackData, int eventData1,
                                 int eventData2)
{
    if (event == EVENT_TIMER_TICK)
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__IDLE_UPDATE, nullptr);
    return 0;
}

int cbSelectGraphChannels(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control < MAINPANEL_ChannelCheckBox10 || control > MAINPANEL_ChannelCheckBox0)
        return 0;
    int ticked = 0;
    if (GetCtrlVal(ghMainPanel, control, &ticked) < 0)
        return 0;
    ASCANGRAPH_HidePlot(MAINPANEL_ChannelCheckBox0 - control, ticked ? 0 : 1);
    return 0;
}
