// Owns the report setup dialog and its working copy of the report settings,
// and the custom logo files in the application-data folder. Main thread only.
#include "report/ReportSetupPanel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/MyFileUtils.h"
#include "core/Orvandel.h"
#include "platform/Files.h"
#include "platform/PdfDocument.h"
#include "platform/UserInterface.h"
#include "MainWindowUI.h"

namespace {

const char kAppDataSubFolder[] = "Tarvex K7-FMD";
const char kChooseTitle[] = "Custom Logo File";

struct ReportSetupState {
    int panel;               // 0 while closed
    ReportSettings working;  // edited while the dialog is open
};
ReportSetupState s_setup;

// The application-data folder joined with a file name: 0, or negative when
// the folder is not known or the path does not fit.
int AppDataFile(const char *name, char path[MAX_PATHNAME_LEN])
{
    char folder[MAX_PATHNAME_LEN] = "";
    if (ORVANDEL_GetLocalAppDataPath(folder, sizeof folder, kAppDataSubFolder) != 0)
        return -1;
    return MakePathname(folder, name, path);
}

// The working copy's file name, terminated (the field may fill its width).
void WorkingName(char name[REPORT_LOGO_NAME_LEN + 1])
{
    memcpy(name, s_setup.working.logoFilename, REPORT_LOGO_NAME_LEN);
    name[REPORT_LOGO_NAME_LEN] = '\0';
}

// Tells the operator why the chosen file did not become the logo.
void RefuseLogo(const char *name, const char *what, const char *reason)
{
    std::string text = "\"" + PLATFORM_PathDisplayText(name) + "\" " + what + ":\r" + reason +
                       "\r\rThe logo is unchanged.";
    MessagePopup(kChooseTitle, text.c_str());
}

}  // namespace

void ReportSetup_LoadPanel(void)
{
    if (s_setup.panel != 0)
        return;
    s_setup.panel = LoadPanel(ghMainPanel, "MainWindowUI.uir", REPORTSETUP);
    if (s_setup.panel > 0) {
        DisplayPanel(s_setup.panel);
        s_setup.working = gAppSettings.reportSettings;
        ReportSetup_UpdateControls();
    } else {
        s_setup.panel = 0;  // a later command may try again
    }
}

void ReportSetup_UpdateControls(void)
{
    SetCtrlVal(s_setup.panel, REPORTSETUP_CustomLogoSwitch, s_setup.working.useCustomLogo);
    char name[REPORT_LOGO_NAME_LEN + 1];
    WorkingName(name);
    char path[MAX_PATHNAME_LEN] = "";
    if (s_setup.working.useCustomLogo != 0 && name[0] != '\0' && AppDataFile(name, path) >= 0)
        DisplayImageFile(s_setup.panel, REPORTSETUP_LogoPicture, path);
    else
        DeleteImage(s_setup.panel, REPORTSETUP_LogoPicture);
}

int cbReportSetupPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                       int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case REPORTSETUP_OkButton:
        ReportSetup_DeleteUnusedLogos();
        gAppSettings.reportSettings = s_setup.working;
        APPSETTINGS_SaveApplicationSettings();
        ReportSetup_ClosePanel();
        break;
    case REPORTSETUP_CancelButton:
        ReportSetup_ClosePanel();
        break;
    case REPORTSETUP_CustomLogoSwitch: {
        int value = 0;
        if (GetCtrlVal(panel, control, &value) < 0)
            break;
        s_setup.working.useCustomLogo = value & 1;
        ReportSetup_UpdateControls();
        break;
    }
    case REPORTSETUP_ChooseLogoButton:
        ReportSetup_SelectCustomLogo();
        ReportSetup_UpdateControls();
        break;
    default:
        break;
    }
    return 0;
}

int cbReportSetupPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        ReportSetup_ClosePanel();
    return 0;
}

void ReportSetup_ClosePanel(void)
{
    if (s_setup.panel > 0) {
        HidePanel(s_setup.panel);
        DiscardPanel(s_setup.panel);
    }
    s_setup.panel = 0;
}

int ReportSetup_SelectCustomLogo(void)
{
    char folder[MAX_PATHNAME_LEN] = "";
    ORVANDEL_GetMyDocumentsPath(folder, sizeof folder);
    char chosen[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopupEx(folder, "*.jpg", "*.jpg", kChooseTitle, VAL_LOAD_BUTTON, 0, 1, chosen) ==
        VAL_NO_FILE_SELECTED)
        return 1;
    char name[REPORT_LOGO_NAME_LEN + 1];
    snprintf(name, sizeof name, "%s", MYFILEUTILS_ExtractFilename(chosen));
    char target[MAX_PATHNAME_LEN];
    if (name[0] == '\0' || AppDataFile(name, target) < 0)
        return 1;
    std::string reason;
    if (PLATFORM_CheckImageFile(chosen, &reason) != 0) {
        RefuseLogo(name, "is not a readable JPEG image", reason.c_str());
        return 1;
    }
    // Choosing the copy already in the folder keeps it as it is.
    if (strcmp(chosen, target) != 0) {
        if (const int copied = CopyFile(chosen, target); copied < 0) {
            const std::string why = std::string(PLATFORM_FilesErrorText(copied)) + ".";
            RefuseLogo(name, "could not be copied into the program's data folder", why.c_str());
            return 1;
        }
    }
    memset(s_setup.working.logoFilename, 0, sizeof s_setup.working.logoFilename);
    memcpy(s_setup.working.logoFilename, name, strnlen(name, REPORT_LOGO_NAME_LEN));
    s_setup.working.useCustomLogo = 1;
    return 0;
}

int ReportSetup_DeleteUnusedLogos(void)
{
    char pattern[MAX_PATHNAME_LEN];
    if (AppDataFile("*.jpg", pattern) < 0)
        return 0;
    char keep[REPORT_LOGO_NAME_LEN + 1];
    WorkingName(keep);
    // Gather first: deleting while the search runs could skip files.
    char found[MAX_FILENAME_LEN] = "";
    std::vector<std::string> names;
    for (int rc = GetFirstFile(pattern, 1, 0, 0, 0, 0, 0, found); rc == 0; rc = GetNextFile(found))
        names.emplace_back(found);
    for (const std::string &name : names) {
        char path[MAX_PATHNAME_LEN];
        if (name != keep && AppDataFile(name.c_str(), path) >= 0)
            DeleteFile(path);
    }
    return 0;
}
