// The test dialogs: test setup in mm and in inch, the override reason after
// a dry test, and the work-plan import.
#include "tools/screenshots/Shots.h"

#include <functional>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "platform/EventLoop.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "ui/TestSetupPanel.h"
#include "MainWindowUI.h"

namespace {

// Runs a modal dialog with open(); act() gets its handle from inside its loop
// and must end it.
// Acts once the dialog is the active panel, asking again until it is.
void ActOnDialog(bool *ok, const std::function<bool(int panel)> &act)
{
    PLATFORM_PostToThread(PLATFORM_MainThreadId(), [ok, act] {
        const int panel = GetActivePanel();
        if (panel <= 0 || panel == ghMainPanel)
            ActOnDialog(ok, act);
        else
            *ok = act(panel);
    });
}

bool WithDialog(const std::function<int()> &open, const std::function<bool(int panel)> &act)
{
    bool ok = false;
    ActOnDialog(&ok, act);
    open();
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
    if (!SHOTS_RunTest(context, sim::CycleKind::Valid, 0))
        return false;
    return WithDialog([] { return PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_OverrideButton); },
                      [&context](int panel) {
                          PLATFORM_OperatorSetValue(panel, OVERRIDE_OverrideReason, "Water seen by the diver");
                          const bool ok = SHOTS_SavePanel(context, panel, "override-reason");
                          PLATFORM_OperatorCommit(panel, OVERRIDE_OverrideCancelButton);
                          return ok;
                      });
}

}  // namespace

TVXSHOTS_SCENE("30-test-setup", TestSetup);
TVXSHOTS_SCENE("31-override-reason", OverrideReason);
