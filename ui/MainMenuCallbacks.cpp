// The menu commands: each checks its preconditions, refuses with a message
// box, or hands over to the module that does the work.
#include "ui/MainMenuCallbacks.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/FMDTest.h"
#include "core/SystemTest.h"
#include "core/SystemTestPanel.h"
#include "core/TextStrings.h"
#include "link/AutoDetectGauge.h"
#include "link/ComSetupPanelCallbacks.h"
#include "link/RxMessageHandler.h"
#include "platform/Files.h"
#include "platform/FreeMemory.h"
#include "platform/ThreadsQueues.h"
#include "platform/UserInterface.h"
#include "report/ReportEXCEL.h"
#include "report/ReportPDF.h"
#include "report/ReportSetupPanel.h"
#include "report/ResultsOutputSetupPanel.h"
#include "report/SystemTestReportDocument.h"
#include "survey/SurveyCommands.h"
#include "survey/SurveyGrid.h"
#include "survey/SurveyGridColumnSelectPanel.h"
#include "survey/Surveys.h"
#include "survey/WorkPackageImportPanel.h"
#include "ui/GainSettingsPanel.h"
#include "ui/MainWindow.h"
#include "ui/ParamsFMDPanel.h"
#include "ui/ProbePositionSensorCalPanel.h"
#include "ui/SettingsPanelCallbacks.h"
#include "ui/StatusPanelCallbacks.h"
#include "ui/TestSetupPanel.h"
#include "MainWindowUI.h"


static const char *const kAboutNotice =
    "TvxFMD - Flooded Member Detection\r"
    "Surface control program for the K7-FMD subsea instrument.\r"
    "Copyright Tarvex Ltd. All rights reserved.";
static const char *const kAboutMode = "Extended 4.5m";
// Connect uses the instrument that Auto Detect stored; there is none yet.
static const char *const kNoInstrumentStored =
    "No Subsea Instrument has been found yet.\r\rUse Connect > Auto Detect to find it on a COM Port.";
// Buffer sizes for the About text and for the copied recent path. MIN_RECENT_PATH is the shortest
// path length that is opened.
enum { ABOUT_TEXT_LEN = 512, RECENT_PATH_LEN = 260, MIN_RECENT_PATH = 5 };

static void Refuse(const char *text) { MessagePopup(TEXT_GetAppName(), text); }

static bool Connected(void) { return (gAppStatus.flags & APPSTATUS_FLAG__CONNECTED) != 0; }
static bool StatusBit(uint32_t bit) { return (gAppStatus.status.statusBits & bit) != 0; }

// Report workers run on the default pool and are not waited for. What a
// report freed (its copy of the survey, the layout of its pages) goes back
// to the system once the worker has ended.
struct ReportWorker {
    ThreadFunctionPtr function;
    void *data;
};

// Takes ownership of the heap worker: it is copied and freed before the report runs, so it is
// released whatever the report does.
static int RunReport(void *worker)
{
    const ReportWorker report = *static_cast<ReportWorker *>(worker);
    delete static_cast<ReportWorker *>(worker);
    const int result = report.function(report.data);
    PLATFORM_ReturnFreeMemory();
    return result;
}

// A report that cannot start says so: the menu command would otherwise do
// nothing at all.
static void StartReport(ThreadFunctionPtr function, void *data)
{
    // With nothrow, a failed allocation becomes the out-of-memory status and is reported like a
    // failed schedule.
    ReportWorker *worker = new (std::nothrow) ReportWorker{function, data};
    const int status = worker ? CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, RunReport, worker, nullptr)
                              : CMT_ERR_OUT_OF_MEMORY;
    // 0 means scheduled, and from then on RunReport owns the worker.
    if (status == 0)
        return;
    // Not scheduled, so the worker is still owned here. Deleting null does nothing.
    delete worker;
    char reason[256] = "";
    // The reason is shown on screen and also written to the log.
    CmtGetErrorMessage(status, reason);
    char text[300];
    snprintf(text, sizeof text, "Failed to Start Report\r\r[%s]", reason);
    Refuse(text);
    LogPrintf("StartReport :: CmtScheduleThreadPoolFunction Failed (%s)", reason);
}

static void *CurrentSurvey(void) { return SURVEY_Get(); }

void cbMenuFile(int menuBar, int menuItem, void *callbackData, int panel)
{
    switch (menuItem) {
    case MENU_FILE_NEW:
        SURVEYS_FromMenu_New();
        break;
    case MENU_FILE_OPEN:
        SURVEYS_FromMenu_Open();
        break;
    case MENU_FILE_SAVE:
        SURVEYS_FromMenu_Save();
        break;
    case MENU_FILE_SAVE_AS:
        SURVEYS_FromMenu_SaveAs();
        break;
    case MENU_FILE_SURVEY_DETAILS:
        SURVEYS_FromMenu_EditDetails();
        break;
    case MENU_FILE_REPORT_PDF:
        StartReport(REPORTPDF_GenerateReportThread, CurrentSurvey());
        break;
    case MENU_FILE_REPORT_EXCEL:
        StartReport(REPORTEXCEL_GenerateReportThread, CurrentSurvey());
        break;
    case MENU_FILE_IMPORT_WORK_PACKAGE:
        // Goes ahead only when SURVEYS_RefuseWhileBusy returns 0.
        if (SURVEYS_RefuseWhileBusy())
            break;
        WORKPACKAGEIMPORT_LoadPanel();
        break;
    case MENU_FILE_EXIT:
        if (SURVEYS_RefuseWhileBusy())
            break;
        // Exit only sets giExitApp. Any answer to the unsaved check other than cancel lets it go
        // ahead.
        if (SURVEYS_CheckIfUnsaved() != UNSAVED_SURVEY__CANCEL)
            giExitApp = 1;
        break;
    default:
        break;
    }
}

// Auto-detection stores what it found; it connects only when it saw normal
// instrument traffic.
static void AutoDetect(void)
{
    AutoDetectGauge();
    // Nothing is stored for another gauge type.
    if (AutoDetectGauge_GetGaugeType() != FMD_GAUGE_TYPE)
        return;
    APPSETTINGS_SetSubseaConnectionSettings(AutoDetectGauge_GetComPort(), AutoDetectGauge_GetBaudRate(),
                                            FMD_GAUGE_TYPE);
    // The port, baud rate and type are stored even when a connection error was seen, but a
    // connection is attempted only without one.
    if (AutoDetectGauge_GetConnectionError() == 0)
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__CONNECT, nullptr);
}

void cbMenuConnect(int menuBar, int menuItem, void *callbackData, int panel)
{
    switch (menuItem) {
    case MENU_CONNECT_CONNECT:
        // Needs the gauge type that an earlier auto-detect stored.
        if (APPSETTINGS_GetCommsGaugeType() == FMD_GAUGE_TYPE)
            APPLOGIC_EventUpdate(APPLOGIC_EVENT__CONNECT, nullptr);
        else
            Refuse(kNoInstrumentStored);
        break;
    case MENU_CONNECT_AUTO_DETECT:
        AutoDetect();
        break;
    case MENU_CONNECT_DISCONNECT: {
        const int state = APPLOGIC_GetSystemState();
        // Ignored without a message during an FMD test, a system test or probe-position
        // calibration.
        if (state != FMD_SYSTEM_STATE__FMDTEST_TESTING && state != FMD_SYSTEM_STATE__SYSTEMTEST_TESTING &&
            state != FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING)
            APPLOGIC_EventUpdate(APPLOGIC_EVENT__DISCONNECT, nullptr);
        break;
    }
    default:
        break;
    }
}

void cbMenuTestSetup(int menuBar, int menuItem, void *callbackData, int panel)
{
    if (menuItem != MENU_TEST_SETUP)
        return;
    // The connection is checked before the survey type, so an unconnected work plan gets the first
    // message.
    if (!Connected()) {
        Refuse(apcTEXT_MenuTestMessages[0]);
        return;
    }
    const int type = SURVEYS_GetSurveyType();
    if (type == SURVEY_TYPE__WORKPLAN_FIXED || type == SURVEY_TYPE__WORKPLAN_OPEN) {
        Refuse(apcTEXT_MenuTestMessages[1]);
        return;
    }
    // A result of 0 means the setup was accepted. The results are then cleared, the new settings
    // shown and a finished test shown again.
    if (TestSetupPanel_LoadPanel() == 0) {
        MAINPANEL_ClearAllTestResultsAndAScanControls();
        MAINPANEL_UpdateFMDTestSettings();
        MAINPANEL_ShowFinishedTestAgain();
    }
}

// The refusal of a configuration command, or null when it may go ahead.
static const char *ConfigRefusal(int menuItem)
{
    // The first failing check decides the text. A system test needs a connection, a calibrated
    // probe position sensor and a connected probe, checked in that order.
    switch (menuItem) {
    case MENU_CONFIG_SYSTEM_TEST:
        if (!Connected())
            return apcTEXT_MenuConfigMessages[2];
        if (StatusBit(STATUS_BIT__PPS_NOT_CALIBRATED))
            return apcTEXT_MenuConfigMessages[3];
        if (!StatusBit(STATUS_BIT__PROBE_CONNECTED))
            return apcTEXT_MenuConfigMessages[4];
        return nullptr;
    case MENU_CONFIG_PPS_CALIBRATION:
        if (!Connected())
            return apcTEXT_MenuConfigMessages[5];
        if (!StatusBit(STATUS_BIT__PROBE_CONNECTED))
            return apcTEXT_MenuConfigMessages[6];
        return nullptr;
    case MENU_CONFIG_STATUS:
        return Connected() ? nullptr : apcTEXT_MenuConfigMessages[10];
    case MENU_CONFIG_SUBSEA_PARAMETERS:
        // No text of its own: the first line of the system-test text fits.
        return Connected() ? nullptr : apcTEXT_MenuConfigMessages[2];
    case MENU_CONFIG_COM_SETUP:
        // The reverse of the others: COM setup is refused while connected.
        return Connected() ? apcTEXT_MenuConfigMessages[8] : nullptr;
    default:
        return nullptr;
    }
}

void cbMenuConfig(int menuBar, int menuItem, void *callbackData, int panel)
{
    // Items not handled in ConfigRefusal always go ahead, including gain settings, which the menu
    // dims outside full mode.
    if (const char *refusal = ConfigRefusal(menuItem)) {
        Refuse(refusal);
        return;
    }
    switch (menuItem) {
    case MENU_CONFIG_SYSTEM_TEST:
        SystemTestStart_LoadPanel();
        break;
    case MENU_CONFIG_SHOW_SYSTEM_TEST:
        MAINPANEL_ClearAllTestResultsAndAScanControls();
        MAINPANEL_DisplaySystemTestResults(SYSTEMTEST_GetResults());
        // A finished FMD test not logged yet stays in Log Result's reach,
        // also while no instrument's status comes to light the button again.
        if (FMDTEST_FinishedNotLogged())
            MAINPANEL_UpdateFromStatus();
        break;
    case MENU_CONFIG_SYSTEM_TEST_REPORT:
        StartReport(SYSTEMTESTREPORTPDF_GenerateReportThread, nullptr);
        break;
    case MENU_CONFIG_PPS_CALIBRATION:
        ProbePositionSensorCalibratePanel_LoadPanel();
        break;
    case MENU_CONFIG_STATUS:
        StatusPanel_DisplayStatusPanel();
        break;
    case MENU_CONFIG_GAIN_SETTINGS:
        // The editor copies 160 bytes from here: the points and the reserved bytes that follow
        // them.
        GainSettingsPanel_LoadPanel(gAppSettings.gainTable);
        break;
    case MENU_CONFIG_SETTINGS:
        SettingsPanel_LoadPanel();
        break;
    case MENU_CONFIG_SUBSEA_PARAMETERS:
        ParamsFMDPanel_LoadPanel();
        break;
    case MENU_CONFIG_COM_SETUP:
        ComSetupPanel_LoadPanel(&gAppSettings);
        break;
    case MENU_CONFIG_RESULTS_OUTPUT:
        ResultsOutputSetup_LoadPanel();
        break;
    case MENU_CONFIG_REPORT_SETUP:
        ReportSetup_LoadPanel();
        break;
    default:
        break;
    }
}

void cbMenuView(int menuBar, int menuItem, void *callbackData, int panel)
{
    if (menuItem != MENU_VIEW_COLUMNS)
        return;
    // A non-zero result from the column panel leaves the grid as it is.
    if (SURVEYGRIDCOLUMNSELECT_LoadPanel() != 0)
        return;
    SURVEYGRID_FollowColumnSetup();
}

void MAINMENU_AboutText(char *text, int size)
{
    // snprintf cuts the text to size and terminates it. Lines are separated by \r.
    snprintf(text, size, "%s\r\r\rVersion : %s\rDate : %s\rMode : %s", kAboutNotice, APPMAIN_VERSION_TEXT,
             APPMAIN_BUILD_DATE_TEXT, kAboutMode);
}

void cbMenuHelp(int menuBar, int menuItem, void *callbackData, int panel)
{
    switch (menuItem) {
    case MENU_HELP_LOG_FILE:
        // The desktop's viewer, given the path as one argument; not awaited.
        PLATFORM_OpenWithDefaultProgram(APPLOG_GetFilenameIncPath());
        break;
    case MENU_HELP_ABOUT: {
        char text[ABOUT_TEXT_LEN];
        MAINMENU_AboutText(text, sizeof text);
        MessagePopup("TvxFMD", text);
        break;
    }
    default:
        break;
    }
}

void cbMenuRecentFileSelect(int menuBar, int menuItem, void *callbackData, int panel)
{
    if (!callbackData)
        return;
    char path[RECENT_PATH_LEN];
    // Copied into 260 bytes and cut if longer. Paths shorter than 5 characters, such as "a.sv",
    // are ignored.
    snprintf(path, sizeof path, "%s", (const char *)callbackData);
    if (strlen(path) >= MIN_RECENT_PATH)
        SURVEYS_Open(path);
}
