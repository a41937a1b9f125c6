// The configuration dialogs: settings in normal and expert mode, the gain
// table editor with a point picked up, the subsea parameters as the
// instrument reports them, and the results-output setup.
#include "tools/screenshots/Shots.h"

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "report/ResultsOutputSetupPanel.h"
#include "ui/GainSettingsPanel.h"
#include "ui/ParamsFMDPanel.h"
#include "ui/SettingsPanelCallbacks.h"
#include "MainWindowUI.h"
#include "ResultsOutputUI.h"

namespace {

bool Settings(ShotsContext &context)
{
    bool ok = true;
    // Normal mode first, then expert, with the mode set before each load so the panel is built in
    // it; the picture names follow the loop value.
    for (int expert : {0, 1}) {
        giFullModeSystem = int16_t(expert);
        SettingsPanel_LoadPanel();
        SHOTS_Pump(0.2);
        // The earlier result comes after the && so a failed first picture still lets the second
        // one be tried.
        ok = SHOTS_SavePanel(context, SettingsPanel_GetPanel(), expert ? "settings-expert" : "settings-normal") && ok;
        SettingsPanel_Close();
    }
    // Always left in normal mode afterwards, whatever it was before the scene, so later scenes see
    // the normal dialogs.
    giFullModeSystem = 0;
    return ok;
}

bool GainTable(ShotsContext &context)
{
    GainSettingsPanel_LoadPanel(gAppSettings.gainTable);
    const int panel = GainSettingsPanel_GetPanel();
    SHOTS_Pump(0.2);
    // Point 3 of curve B picked up, so its value label shows.
    double x1, y1, x2, y2;
    // Two reference pixels, (100,100) and (600,300), are turned into graph values, giving a linear
    // scale of 500 and 200 pixels across the two spans; for example with x1 = 0 and x2 = 1000 a
    // diameter of 300 maps to 100 + 150 = pixel 250, and the +0.5 rounds to the nearest pixel.
    GetGraphCoordsFromPoint(panel, GAINPANEL_GainGraph, MakePoint(100, 100), &x1, &y1);
    GetGraphCoordsFromPoint(panel, GAINPANEL_GainGraph, MakePoint(600, 300), &x2, &y2);
    const FmdGainPoint &p = gAppSettings.gainTable[3];
    const int px = 100 + int((p.memberDiameter - x1) * 500 / (x2 - x1) + 0.5);
    const int py = 100 + int((p.gainB - y1) * 200 / (y2 - y1) + 0.5);
    PLATFORM_OperatorGraphMouse(panel, GAINPANEL_GainGraph, EVENT_LEFT_CLICK, px, py);
    SHOTS_Pump(0.2);
    const bool ok = SHOTS_SavePanel(context, panel, "gain-table");
    // The button is let go only after the picture, so the value label stays showing in it and the
    // graph is not left with a point held.
    PLATFORM_OperatorGraphMouse(panel, GAINPANEL_GainGraph, EVENT_LEFT_CLICK_UP, px, py);
    GainSettingsPanel_Close();
    return ok;
}

bool SubseaParameters(ShotsContext &context)
{
    ParamsFMDPanel_LoadPanel();
    const int panel = ParamsFMDPanel_GetPanel();
    int dimmed = 1;
    // Starts dimmed so that a failed attribute read or the 5-second time-out both leave the scene
    // failing without a picture.
    SHOTS_PumpUntil([&] { return GetCtrlAttribute(panel, PARAMSFMDPANEL_Param0, ATTR_DIMMED, &dimmed) >= 0 && !dimmed; },
                    5.0);
    const bool ok = !dimmed && SHOTS_SavePanel(context, panel, "subsea-parameters");
    ParamsFMDPanel_Close();
    return ok;
}

bool ResultsOutputSetup(ShotsContext &context)
{
    ResultsOutputSetup_LoadPanel();
    const int panel = ResultsOutputSetup_GetPanel();
    // The switch is turned on and the port test run before the picture so that the enabled layout
    // and the test outcome are what gets saved.
    PLATFORM_OperatorSetValue(panel, ROSETUPPANEL_EnableSwitch, 1);
    PLATFORM_OperatorCommit(panel, ROSETUPPANEL_TestPortButton);
    SHOTS_Pump(0.2);
    const bool ok = SHOTS_SavePanel(context, panel, "results-output-setup");
    ResultsOutputSetup_ClosePanel();
    return ok;
}

}  // namespace

TVXSHOTS_SCENE("60-settings", Settings);
TVXSHOTS_SCENE("61-gain-table", GainTable);
TVXSHOTS_SCENE("62-subsea-parameters", SubseaParameters);
TVXSHOTS_SCENE("63-results-output-setup", ResultsOutputSetup);
