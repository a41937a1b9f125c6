// Start-up, main loop and shut-down of the process, and the globals shared by
// every subsystem. Everything here runs on the main thread.
#include "core/AppMain.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/FMDTest.h"
#include "core/Orvandel.h"
#include "core/SystemTest.h"
#include "core/TextStrings.h"
#include "link/Connection.h"
#include "link/RxMessageQueue.h"
#include "platform/ThreadsQueues.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "report/ResultsOutput.h"
#include "survey/RecentSurveyList.h"
#include "survey/SurveyCommands.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "ui/MainMenu.h"
#include "ui/MainPanelSetup.h"
#include "ui/MainWindow.h"
#include "ui/OverrideTestResultPanel.h"

int ghMainPanel = 0;
int ghStatusPanel = 0;
int16_t giExitApp = 0;
int16_t giStatusPanelVisible = 0;
int16_t giDemoModeSystem = 0;
int16_t giFullModeSystem = 0;

const char *const APPMAIN_VERSION_TEXT = "v1.1.15";
const char *const APPMAIN_BUILD_DATE_TEXT = "02-Apr-2019";

static const char *const kPanelFile = "MainWindowUI.uir";
enum {
    MAIN_PANEL_NUMBER = 5,
    STATUS_PANEL_NUMBER = 12,
};
// The main loop sleeps until the next event instead of polling: every
// callback, timer tick and task for this thread wakes it.
static const double kMainLoopMaxWait = 0.5;
// How long the shut-down waits for report and survey workers to notice that
// the program is ending.
static const int kWorkersEndWaitMs = 1500;

void APPMAIN_ReadCommandLineMode(int argc, char *argv[])
{
    DebugPrintf("Start Args : %d ", argc);
    if (argc >= 1)
        DebugPrintf("[0]=%s, ", argv[0]);
    if (argc >= 2)
        DebugPrintf("[1]=%s, ", argv[1]);
    DebugPrintf("\r\n");

    if (argc < 2 || argv[1] == nullptr)
        return;
    const char *mode = argv[1];
    if (strncmp(mode, "demo", 4) == 0)
        giDemoModeSystem = 1;
    if (strncmp(mode, "full", 4) == 0 || strncmp(mode, "expert", 4) == 0)
        giFullModeSystem = 1;
}

void APPMAIN_GetAppTitle(char *title, size_t size)
{
    if (title == nullptr || size == 0)
        return;
    snprintf(title, size, "%s | %s | %s%s%s", TEXT_GetAppName(), APPMAIN_VERSION_TEXT, APPMAIN_BUILD_DATE_TEXT,
             giDemoModeSystem ? " | Demo Mode" : "", giFullModeSystem ? " | Expert Mode" : "");
}

// Loads one of the panels that live for the whole run; says on stderr which
// file failed, since no window can show it.
static int LoadLifetimePanel(int panelNumber)
{
    int handle = LoadPanel(0, kPanelFile, panelNumber);
    if (handle < 0)
        fprintf(stderr, "tvxfmd: cannot load panel %d from panel file \"%s\" (error %d)\n", panelNumber,
                kPanelFile, handle);
    return handle;
}

// Steps after the panels are loaded; false when start-up must stop.
static bool StartSubsystems(void)
{
    char title[256];

    ORVANDEL_Init();
    APPSETTINGS_Init();
    APPLOG_CheckFileSize();
    APPMAIN_GetAppTitle(title, sizeof title);
    LogPrintf("AppStart %s", title);
    APPLOGIC_Initialise();
    FMDTEST_SetOverrideReasonDialog(OverrideTestResultPanel_AskReason);
    APPSETTINGS_LoadSettings();
    RECENTSURVEYLIST_Initialise();
    SYSTEMTEST_LoadTestResults();

    SetPanelAttribute(ghMainPanel, ATTR_TITLE, title);
    MAINPANELSETUP_ResizeMainPanel(gAppSettings.windowLeft, gAppSettings.windowTop, gAppSettings.windowWidth,
                                   gAppSettings.windowHeight);
    // The window was last on a screen that is not there now.
    PLATFORM_PlacePanelOnScreen(ghMainPanel);
    if (DisplayPanel(ghMainPanel) < 0) {
        fprintf(stderr, "tvxfmd: cannot show the main window\n");
        return false;
    }
    APPSETTINGS_NoteWindowPlacement();

    SURVEYS_Init();
    SURVEYGRID_CreateSurveyTreeView();
    CONNECTION_Initialise();
    RESULTSOUTPUT_Initialise(&gAppSettings.resultsOutput);
    MAINPANELSETUP_SetControlColours();
    MAINPANEL_UpdateFromStatus();
    MAINMENU_Connect_UpdateVisibility(&gAppSettings);
    MAINMENU_ShowHideMenuItems();
    MAINMENU_UpdateRecentFileList();
    MAINPANEL_UpdateFMDTestSettings();
    ProcessDrawEvents();
    RXMSGQUEUES_Create();
    return true;
}

void ShutdownApp(void)
{
    if (gAppStatus.flags & APPSTATUS_FLAG__CONNECTED) {
        CONNECTION_DisconnectFromGauge();
        // The state machine takes the disconnected event that the stop held
        // back (a test under way is logged as abandoned).
        APPLOGIC_HandleHeldBackEvents();
        gAppStatus.flags &= ~APPSTATUS_FLAG__CONNECTED;
    } else {
        // A connection still being made has no connected flag, but its
        // threads run and hold the port.
        CONNECTION_StopLink();
    }
    CONNECTION_DeInitialise();
    RXMSGQUEUES_Discard();
    RESULTSOUTPUT_Shutdown();
    // Skipped by the save itself while the application-data folder is unknown
    // (start-up stopped before it was found).
    APPSETTINGS_SaveApplicationSettings();
    // A worker still writing a report uses the toolkit until it returns: its
    // progress now counts as cancelled, and the toolkit closes after it.
    PLATFORM_RequestQuit();
    if (PLATFORM_WaitForThreadPoolIdle(kWorkersEndWaitMs) != 0)
        LogPrintf("ShutdownApp :: Workers Still Running");
    if (ghMainPanel > 0)
        DiscardPanel(ghMainPanel);
    ghMainPanel = 0;
    CloseCVIRTE();
}

// A logout or Ctrl+C ends the program through the normal shut-down. The
// handler records the signal and has whatever dialog is open end as
// cancelled, so the main loop notices it within one wait. A second signal
// ends the process at once.
static volatile sig_atomic_t gStopSignal = 0;

static void OnStopSignal(int signalNumber)
{
    gStopSignal = signalNumber;
    PLATFORM_RequestQuit();
}

static void InstallStopSignals(void)
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int APPMAIN_StartUp(int argc, char *argv[])
{
    APPMAIN_ReadCommandLineMode(argc, argv);
    memset(&gAppStatus, 0, sizeof gAppStatus);
    giStatusPanelVisible = 0;
    giExitApp = 0;

    if (!InitCVIRTEEx(argc, argv, nullptr))
        return -1;
    InstallStopSignals();

    ghMainPanel = LoadLifetimePanel(MAIN_PANEL_NUMBER);
    if (ghMainPanel > 0)
        ghStatusPanel = LoadLifetimePanel(STATUS_PANEL_NUMBER);
    if (ghMainPanel <= 0 || ghStatusPanel <= 0 || !StartSubsystems()) {
        if (ghMainPanel < 0)
            ghMainPanel = 0;
        ShutdownApp();
        return 0;
    }
    return 1;
}

int APPMAIN_MainLoop(void)
{
    while (giExitApp == 0 && gStopSignal == 0) {
        ProcessSystemEvents();
        PLATFORM_WaitForEvents(kMainLoopMaxWait);
    }
    if (gStopSignal != 0) {
        // Nobody is there to answer the unsaved-survey question.
        LogPrintf("ShutdownApp :: signal %d", (int)gStopSignal);
        SURVEYS_LogUnsavedDiscarded();
        gStopSignal = 0;
    }
    LogPrintf("ShutdownApp");
    ShutdownApp();
    return 0;
}

int APPMAIN_Run(int argc, char *argv[])
{
    const int started = APPMAIN_StartUp(argc, argv);
    if (started <= 0)
        return started;
    return APPMAIN_MainLoop();
}
