// The log details dialog over a finished test, and the progress popup of a
// survey save.
#include "tools/screenshots/Shots.h"

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include <functional>
#include "platform/EventLoop.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "survey/Surveys.h"
#include "ui/ReportProgressPanel.h"
#include "MainWindowUI.h"

namespace {

bool LogDetailsDialog(ShotsContext &context)
{
    // The auto-log bit is cleared only for the test run, and the old flags are put back right
    // after, whether or not the test finished.
    const uint32_t flags = gAppSettings.settingsFlags;
    gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
    bool saved = SHOTS_RunTest(context, sim::CycleKind::Valid, 0);
    gAppSettings.settingsFlags = flags;
    if (!saved)
        return false;
    // The operator fills the dialog in once it is up (it becomes active
    // after a pass of events or two).
    std::function<void()> operate = [&context, &saved, &operate] {
        const int panel = GetActivePanel();
        if (panel <= 0 || panel == ghMainPanel) {
            PLATFORM_PostToThread(PLATFORM_MainThreadId(), operate);
            return;
        }
        PLATFORM_OperatorSetValue(panel, LOGPANEL_Location, "Node 12 / Brace B4");
        PLATFORM_OperatorSetValue(panel, LOGPANEL_Position, "0.5 m from node");
        ResetTextBox(panel, LOGPANEL_Notes, "Marine growth removed before the test.");
        PLATFORM_OperatorSetValue(panel, LOGPANEL_ConditionHeavy, 1);
        PLATFORM_OperatorCommit(panel, LOGPANEL_ConditionHeavy);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_PrepHammering, 1);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_PrepGrinding, 1);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_WallThickness, 12.5);
        // Handles pending events so the values set above are processed before the panel is
        // grabbed.
        ProcessSystemEvents();
        saved = SHOTS_SavePanel(context, panel, "log-details");
        PLATFORM_OperatorCommit(panel, LOGPANEL_CancelButton);
    };
    PLATFORM_PostToThread(PLATFORM_MainThreadId(), operate);
    // Opens the log dialog. operate was posted before this call and sets saved from inside it, so
    // saved is read only after this call returns.
    SURVEYS_LogCurrentTestIntoSurvey(1);
    return saved;
}

bool ProgressPopup(ShotsContext &context)
{
    // A handle of zero or less means no popup, and the scene fails. The values are made up: 57 of
    // 120 records, and the text's 48% is 57/120 = 47.5% rounded.
    const int popup = PROGRESSPANEL_DisplayPanel();
    if (popup <= 0)
        return false;
    PROGRESSPANEL_SetTitle(popup, "Save Survey");
    PROGRESSPANEL_SetMaximum(popup, 120);
    PROGRESSPANEL_UpdateProgress(popup, 57, "Saving Record 57/120 ( 48%)");
    // Pumps events for 0.2 s so the popup is drawn before the grab. The popup is removed whatever
    // the grab's result.
    SHOTS_Pump(0.2);
    const bool saved = SHOTS_SavePanel(context, popup, "progress-popup");
    PROGRESSPANEL_RemovePanel(popup);
    return saved;
}

}  // namespace

TVXSHOTS_SCENE("30-log-details", LogDetailsDialog);
TVXSHOTS_SCENE("31-progress-popup", ProgressPopup);
