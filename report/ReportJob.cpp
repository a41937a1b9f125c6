// Worker plumbing shared by the PDF reports. Runs on the report workers'
// threads; holds no state of its own.
#include "report/ReportJob.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/Orvandel.h"
#include "platform/Files.h"
#include "platform/UserInterface.h"
#include "ui/ReportProgressPanel.h"

// The logo file looked for in the project directory when the configured custom logo is missing or
// empty.
static const char kDefaultLogoName[] = "Tarvex Logo.jpg";

// Each worker runs on a thread of its own and shows one popup at a time.
struct ReportJobState {
    int popup;
};
// Each thread has its own popup handle. The progress functions must run on the thread that called
// REPORTJOB_ShowProgress; on any other thread they address handle 0.
static thread_local ReportJobState t_job;

void REPORTJOB_ShowProgress(const char *title)
{
    t_job.popup = PROGRESSPANEL_DisplayPanel();
    PROGRESSPANEL_SetTitle(t_job.popup, title);
}

void REPORTJOB_SetProgressMaximum(int maximum) { PROGRESSPANEL_SetMaximum(t_job.popup, maximum); }

void REPORTJOB_UpdateProgress(int increment, const char *text)
{
    PROGRESSPANEL_UpdateProgress(t_job.popup, increment, text);
}

int REPORTJOB_UserCancelled(void) { return PROGRESSPANEL_GetUserCancelled(t_job.popup); }

PlatformWriteStop REPORTJOB_WriteStop(void) { return PROGRESSPANEL_WriteStop(t_job.popup); }

void REPORTJOB_RemoveProgress(void)
{
    PROGRESSPANEL_RemovePanel(t_job.popup);
    // Reset so that later calls on this thread do not address the discarded panel.
    t_job.popup = 0;
}

int REPORTJOB_ChooseOutputFile(const char *defaultName, const char *title, char path[REPORTJOB_PATH_LEN])
{
    char folder[REPORTJOB_PATH_LEN] = "";
    ORVANDEL_GetMyDocumentsPath(folder, sizeof folder);
    // Cleared first, so a dialog that leaves path untouched still yields 0.
    path[0] = '\0';
    const int chosen = FileSelectPopupEx(folder, defaultName, "*.pdf", title, VAL_SAVE_BUTTON, 0, 1, path);
    return chosen != VAL_NO_FILE_SELECTED && path[0] != '\0';
}

void REPORTJOB_GetLogoPath(char path[REPORTJOB_PATH_LEN])
{
    // Without a custom logo, the settings' file name is used as it stands, even when it is empty.
    snprintf(path, REPORTJOB_PATH_LEN, "%s", APPSETTINGS_GetReportLogoFilename());
    if (APPSETTINGS_Get()->reportSettings.useCustomLogo == 0)
        return;
    long size = 0;
    // A custom logo is kept only when its file exists and has at least one byte.
    if (path[0] != '\0' && FileExists(path, &size) && size > 0)
        return;
    char folder[MAX_PATHNAME_LEN] = "";
    char fallback[MAX_PATHNAME_LEN] = "";
    // When the project directory or the joined path fails, the fallback is empty; the log line is
    // still written, and the caller gets an empty path.
    if (GetProjectDir(folder) < 0 || MakePathname(folder, kDefaultLogoName, fallback) < 0)
        fallback[0] = '\0';
    LogPrintf("Report logo \"%s\" not found; using the default logo \"%s\"", path, fallback);
    snprintf(path, REPORTJOB_PATH_LEN, "%s", fallback);
}

void REPORTJOB_ShowFailure(const char *title, const char *what, CDotNetHandle exception)
{
    char reason[512];
    // The exception handle is only read here; releasing it is left to the caller.
    PAGIMOR_GetExceptionMessage(exception, reason, sizeof reason);
    std::string text = what;
    // The reason follows on a new line only when the exception yields one.
    if (reason[0] != '\0')
        text += std::string("\r") + reason;
    LogPrintf("%s: %s %s", title, what, reason);
    MessagePopup(title, text.c_str());
}
