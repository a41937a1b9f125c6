// Owns the settings dialog and its working copy of gAppSettings. OK puts
// back only the fields the dialog edits, so what other dialogs stored while
// it was open (gain table, COM port, report logo) stays; after a confirmed
// Defaults, OK stores the whole default record.
#include "ui/SettingsPanelCallbacks.h"

#include <initializer_list>

#include "core/AppLogic.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "survey/SurveyGrid.h"
#include "ui/MainWindow.h"
#include "MainWindowUI.h"


namespace {

const char kPanelFile[] = "MainWindowUI.uir";
const int kGainLimitDb = 70;

struct SettingsPanelModule {
    int panel;
    AppSettings working;
    int defaultsTaken;  // the working copy is the whole default record
};
SettingsPanelModule s;

// The numeric fields the dialog edits, each with its control.
struct Field {
    int control;
    int32_t &(*of)(AppSettings &);
};
const Field kFields[] = {
    {SETTINGSPANEL_TestParamF, [](AppSettings &a) -> int32_t & { return a.testParamF; }},
    {SETTINGSPANEL_TestParamB, [](AppSettings &a) -> int32_t & { return a.testParamB; }},
    {SETTINGSPANEL_TestParamA, [](AppSettings &a) -> int32_t & { return a.testParamA; }},
    {SETTINGSPANEL_TestParamC, [](AppSettings &a) -> int32_t & { return a.testParamC; }},
    {SETTINGSPANEL_TestParamD, [](AppSettings &a) -> int32_t & { return a.testParamD; }},
    {SETTINGSPANEL_TestParamE, [](AppSettings &a) -> int32_t & { return a.testParamE; }},
    {SETTINGSPANEL_TestParamG, [](AppSettings &a) -> int32_t & { return a.testParamG; }},
    {SETTINGSPANEL_SystemTestGain, [](AppSettings &a) -> int32_t & { return a.systemTest.gainDb; }},
    {SETTINGSPANEL_SystemTestParamA, [](AppSettings &a) -> int32_t & { return a.systemTest.systemTestParamA; }},
    {SETTINGSPANEL_SystemTestParamB, [](AppSettings &a) -> int32_t & { return a.systemTest.systemTestParamB; }},
    {SETTINGSPANEL_SystemTestParamC, [](AppSettings &a) -> int32_t & { return a.systemTest.systemTestParamC; }},
};

// Controls only an expert may change; the rest stay usable in both modes.
const int kExpertControls[] = {
    SETTINGSPANEL_TestParamB,        SETTINGSPANEL_TestParamA,        SETTINGSPANEL_TestParamC,
    SETTINGSPANEL_TestParamD,        SETTINGSPANEL_TestParamE,        SETTINGSPANEL_TestParamG,
    SETTINGSPANEL_SystemTestGain,    SETTINGSPANEL_SystemTestParamA,  SETTINGSPANEL_SystemTestParamB,
    SETTINGSPANEL_SystemTestParamC,  SETTINGSPANEL_DefaultsButton,
};

// The record as a first start without a settings file has it.
AppSettings DefaultRecord(void)
{
    const AppSettings live = gAppSettings;
    APPSETTINGS_SetDefaultValues();
    SURVEYGRID_SetDefaultColumnSetup(gAppSettings.surveyGridColumns);
    AppSettings defaults = gAppSettings;
    gAppSettings = live;
    return defaults;
}

void ReadControls(void)
{
    AppSettings &w = s.working;
    for (const Field &f : kFields) {
        int value = 0;
        if (GetCtrlVal(s.panel, f.control, &value) >= 0)
            f.of(w) = value;
    }
    int autoLog = 0;
    if (GetCtrlVal(s.panel, SETTINGSPANEL_AutoLogCheckBox, &autoLog) >= 0) {
        if (autoLog)
            w.settingsFlags |= SETTINGS_FLAG__AUTO_LOG;
        else
            w.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
    }
    int perStart = 0;
    if (giFullModeSystem && GetCtrlVal(s.panel, SETTINGSPANEL_FmdTestsPerStart, &perStart) >= 0)
        w.fmdTestsPerStart = perStart;
}

void StoreWorkingCopy(void)
{
    if (s.defaultsTaken) {
        gAppSettings = s.working;
        return;
    }
    for (const Field &f : kFields)
        f.of(gAppSettings) = f.of(s.working);
    gAppSettings.settingsFlags = (gAppSettings.settingsFlags & ~SETTINGS_FLAG__AUTO_LOG) |
                                 (s.working.settingsFlags & SETTINGS_FLAG__AUTO_LOG);
    if (giFullModeSystem)
        gAppSettings.fmdTestsPerStart = s.working.fmdTestsPerStart;
}

void Ok(void)
{
    ReadControls();
    if (giFullModeSystem) {
        // A new series of repeated tests starts with the next Start.
        APPLOGIC_EndTestSeries();
        gAppStatus.fmdTestsSinceStart = 0;
    }
    const AppSettings before = gAppSettings;
    StoreWorkingCopy();
    // Defaults replace the member too: the operator confirms the new one
    // before a test, and the main window shows the member the next test uses.
    if (gAppSettings.memberDiameter != before.memberDiameter || gAppSettings.memberType != before.memberType)
        gAppStatus.flags &= ~APPSTATUS_FLAG__MEMBER_CONFIRMED;
    MAINPANEL_UpdateFMDTestSettings();
    // Defaults replace the survey table's columns too.
    SURVEYGRID_FollowColumnSetup();
    APPSETTINGS_SaveApplicationSettingsShowingErrors();
    SettingsPanel_Close();
}

void Defaults(void)
{
    if (ConfirmPopup(TEXT_GetAppName(), "Set Default Values?") != 1)
        return;
    s.working = DefaultRecord();
    s.defaultsTaken = 1;
    SettingsPanel_UpdateControls();
}

}  // namespace

void SettingsPanel_LoadPanel(void)
{
    if (s.panel != 0)
        return;
    int panel = LoadPanel(ghMainPanel, kPanelFile, SETTINGSPANEL);
    if (panel <= 0)
        return;
    s.panel = panel;
    DisplayPanel(panel);
    s.working = gAppSettings;
    s.defaultsTaken = 0;
    SettingsPanel_UpdateControls();
}

void SettingsPanel_UpdateControls(void)
{
    if (s.panel <= 0)
        return;
    for (int control : {SETTINGSPANEL_TestParamE, SETTINGSPANEL_SystemTestGain}) {
        SetCtrlAttribute(s.panel, control, ATTR_MIN_VALUE, 0);
        SetCtrlAttribute(s.panel, control, ATTR_MAX_VALUE, kGainLimitDb);
    }
    for (const Field &f : kFields)
        SetCtrlVal(s.panel, f.control, int(f.of(s.working)));
    SetCtrlVal(s.panel, SETTINGSPANEL_FmdTestsPerStart, int(s.working.fmdTestsPerStart));
    SetCtrlVal(s.panel, SETTINGSPANEL_AutoLogCheckBox, (s.working.settingsFlags & SETTINGS_FLAG__AUTO_LOG) ? 1 : 0);

    const int expert = giFullModeSystem != 0;
    for (int control : kExpertControls)
        SetCtrlAttribute(s.panel, control, ATTR_DIMMED, expert ? 0 : 1);
    SetCtrlAttribute(s.panel, SETTINGSPANEL_FmdTestsPerStart, ATTR_VISIBLE, expert);
    SetCtrlAttribute(s.panel, SETTINGSPANEL_FmdTestsPerStart, ATTR_DIMMED, 0);
    SetCtrlAttribute(s.panel, SETTINGSPANEL_AutoLogCheckBox, ATTR_DIMMED, 0);
}

void SettingsPanel_Close(void)
{
    if (s.panel <= 0)
        return;
    HidePanel(s.panel);
    DiscardPanel(s.panel);
    s.panel = 0;
}

int SettingsPanel_GetPanel(void) { return s.panel; }

int cbSettingsPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        SettingsPanel_Close();
    return 0;
}

int cbSettingsPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                    int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case SETTINGSPANEL_OkButton:
        Ok();
        break;
    case SETTINGSPANEL_CancelButton:
        SettingsPanel_Close();
        break;
    case SETTINGSPANEL_DefaultsButton:
        Defaults();
        break;
    default:
        break;
    }
    return 0;
}
