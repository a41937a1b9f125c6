// The auto-detect panel after a scan that found the simulator, the COM-port
// setup panel, the interface-switch popup, the calibration dialog and the
// instrument status panel with live values.
#include <functional>
#include <memory>

#include "AutoDetectGaugePanel.h"
#include "MainWindowUI.h"
#include "core/AppLogic.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "link/AutoDetectGauge.h"
#include "link/CheckSubseaDIPPanel.h"
#include "link/ComSetupPanelCallbacks.h"
#include "platform/EventLoop.h"
#include "platform/Timing.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tools/screenshots/Shots.h"
#include "ui/ProbePositionSensorCalPanel.h"
#include "ui/StatusPanelCallbacks.h"

namespace {

constexpr double kGiveUpSeconds = 30.0;

struct Waiter {
    std::function<bool()> ready;
    std::function<void()> action;
    double end;
};

void Poll(std::shared_ptr<Waiter> waiter)
{
    if (waiter->ready())
        waiter->action();
    else if (Timer() < waiter->end)
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [waiter] { Poll(waiter); });
}

// Runs action inside whichever event loop turns (a modal dialog's) once
// ready() holds; gives up after kGiveUpSeconds.
void WhenReady(std::function<bool()> ready, std::function<void()> action)
{
    auto waiter = std::make_shared<Waiter>(Waiter{std::move(ready), std::move(action), Timer() + kGiveUpSeconds});
    PLATFORM_PostToThread(PLATFORM_MainThreadId(), [waiter] { Poll(waiter); });
}

bool ActiveTitleIs(const char *title)
{
    char text[256] = "";
    const int panel = GetActivePanel();
    return panel > 0 && GetPanelAttribute(panel, ATTR_TITLE, text) >= 0 && std::string(text) == title;
}

std::string TextOf(int panel, int control)
{
    char text[4096] = "";
    GetCtrlVal(panel, control, text);
    return text;
}

// Disconnects, scans as the Connect menu does, and connects to what it found.
bool AutoDetect(ShotsContext &context)
{
    APPLOGIC_EventUpdate(APPLOGIC_EVENT__DISCONNECT, nullptr);
    if (!SHOTS_WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION))
        return false;
    bool saved = false;
    WhenReady(
        [] {
            return ActiveTitleIs("Auto Detect FMD System") &&
                   TextOf(GetActivePanel(), AUTODETECT_AutoDetectTextBox).find("K7-FMD System") != std::string::npos;
        },
        [&] { saved = SHOTS_SavePanel(context, GetActivePanel(), "auto-detect-found"); });
    AutoDetectGauge();
    if (AutoDetectGauge_GetGaugeType() != GAUGE_TYPE__FMD_SYSTEM || AutoDetectGauge_GetComPort() != context.comPort)
        return false;
    APPSETTINGS_SetSubseaConnectionSettings(AutoDetectGauge_GetComPort(), AutoDetectGauge_GetBaudRate(),
                                            AutoDetectGauge_GetGaugeType());
    APPLOGIC_EventUpdate(APPLOGIC_EVENT__CONNECT, nullptr);
    return saved && SHOTS_WaitState(FMD_SYSTEM_STATE__FMDTEST_READY);
}

bool ComSetup(ShotsContext &context)
{
    ComSetupPanel_LoadPanel(&gAppSettings);
    SHOTS_Pump(0.2);
    const bool saved = SHOTS_SavePanel(context, GetActivePanel(), "com-setup");
    ComSetupPanel_Close();
    return saved;
}

// Opens a modal dialog with open(), saves it once it shows, and leaves it by
// the button given; true when saved and open() gave the expected result.
bool SaveModal(ShotsContext &context, const char *title, const char *name, int button,
               const std::function<int()> &open, int expected)
{
    bool saved = false;
    WhenReady([title] { return ActiveTitleIs(title); },
              [&context, &saved, name, button] {
                  const int panel = GetActivePanel();
                  saved = SHOTS_SavePanel(context, panel, name);
                  PLATFORM_OperatorCommit(panel, button);
              });
    return open() == expected && saved;
}

bool InterfaceSwitchPopup(ShotsContext &context)
{
    return SaveModal(context, "Check Subsea Interface Switch", "interface-switch-popup",
                     CHECKDIPPANEL_CheckDipOkButton, CheckSubseaDIPPanel_LoadPanel, 0);
}

bool CalibrationDialog(ShotsContext &context)
{
    return SaveModal(context, "Probe Position Sensor Calibration", "calibration-dialog",
                     PPSCALPANEL_PPSCalCancelButton, ProbePositionSensorCalibratePanel_LoadPanel, 1);
}

bool StatusPanel(ShotsContext &context)
{
    sim::Options options = context.simulator->GetOptions();
    options.statusBits |= 1u << 16;  // the extended arm
    options.rangeIndex = 3;
    context.simulator->SetOptions(options);
    if (StatusPanel_DisplayStatusPanel() < 0)
        return false;
    // Records sent before the change are shown first; a fresh one lights the lamp.
    SHOTS_Pump(0.3);
    SHOTS_PumpUntil([] { int on = 0; GetCtrlVal(ghStatusPanel, STATUSPANEL_ActivityLed, &on); return on == 1; }, 2.0);
    const bool saved = SHOTS_SavePanel(context, ghStatusPanel, "status-panel");
    PLATFORM_OperatorClosePanel(ghStatusPanel);
    SHOTS_Pump(0.1);
    return saved;
}

} // namespace

TVXSHOTS_SCENE("40-link-auto-detect", AutoDetect);
TVXSHOTS_SCENE("41-link-com-setup", ComSetup);
TVXSHOTS_SCENE("42-link-interface-switch-popup", InterfaceSwitchPopup);
TVXSHOTS_SCENE("43-link-calibration-dialog", CalibrationDialog);
TVXSHOTS_SCENE("44-link-status-panel", StatusPanel);
