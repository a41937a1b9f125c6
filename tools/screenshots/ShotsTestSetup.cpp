// The test dialogs: test setup in mm and in inch, the override reason after
// a dry test, and the work-plan import.
#include "tools/screenshots/Shots.h"

#include <cstdio>
#include <functional>
#include <memory>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "platform/EventLoop.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "survey/WorkPackageImportPanel.h"
#include "ui/TestSetupPanel.h"
#include "MainWindowUI.h"
#include "WorkPackageUI.h"

namespace {

// Runs a modal dialog with open(); act() gets its handle from inside its loop
// and must end it.
// Acts once the dialog is the active panel, asking again until it is or
// until the dialog call has returned without one.
void ActOnDialog(std::shared_ptr<bool> returned, bool *ok, const std::function<bool(int panel)> &act)
{
    PLATFORM_PostToThread(PLATFORM_MainThreadId(), [returned, ok, act] {
        if (*returned)
            return;
        const int panel = GetActivePanel();
        if (panel <= 0 || panel == ghMainPanel)
            ActOnDialog(returned, ok, act);
        else
            *ok = act(panel);
    });
}

bool WithDialog(const std::function<int()> &open, const std::function<bool(int panel)> &act)
{
    bool ok = false;
    auto returned = std::make_shared<bool>(false);
    ActOnDialog(returned, &ok, act);
    open();
    *returned = true;
    return ok;
}

bool TestSetup(ShotsContext &context)
{
    gAppSettings.memberDiameter = 1250;
    gAppSettings.unitsInch = 0;
    gAppSettings.memberType = MEMBER_TYPE__HORIZ_DIAGONAL;
    return WithDialog(TestSetupPanel_LoadPanel, [&context](int panel) {
        bool ok = SHOTS_SavePanel(context, panel, "test-setup-mm");
        PLATFORM_OperatorCommit(panel, TESTSETUP_InchButton);
        ok = SHOTS_SavePanel(context, panel, "test-setup-inch") && ok;
        PLATFORM_OperatorCommit(panel, TESTSETUP_TestSetupCancelButton);
        return ok;
    });
}

bool OverrideReason(ShotsContext &context)
{
    // A test logged automatically can no longer be overridden.
    const uint32_t flags = gAppSettings.settingsFlags;
    gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
    const bool tested = SHOTS_RunTest(context, sim::CycleKind::Valid, 0);
    gAppSettings.settingsFlags = flags;
    if (!tested)
        return false;
    return WithDialog([] { return PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_OverrideButton); },
                      [&context](int panel) {
                          PLATFORM_OperatorSetValue(panel, OVERRIDE_OverrideReason, "Water seen by the diver");
                          const bool ok = SHOTS_SavePanel(context, panel, "override-reason");
                          PLATFORM_OperatorCommit(panel, OVERRIDE_OverrideCancelButton);
                          return ok;
                      });
}

bool WorkPackageImport(ShotsContext &context)
{
    WorkPackageImportSettings &o = *WORKPACKAGEIMPORT_GetSettings();
    snprintf(o.csvPath, sizeof o.csvPath, "%s", "/home/inspector/Documents/Platform Alpha/Jacket FMD plan.csv");
    o.useLocation = o.useId = o.useSize = o.useOrientation = o.fixedWorkPlan = 1;
    return WithDialog(WORKPACKAGEIMPORT_LoadPanel, [&context](int panel) {
        const bool ok = SHOTS_SavePanel(context, panel, "work-package-import");
        PLATFORM_OperatorCommit(panel, WORKPACKAGE_CancelButton);
        return ok;
    });
}

}  // namespace

TVXSHOTS_SCENE("30-test-setup", TestSetup);
TVXSHOTS_SCENE("31-override-reason", OverrideReason);
TVXSHOTS_SCENE("32-work-package-import", WorkPackageImport);
