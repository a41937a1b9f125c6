// The probe position sensor calibration dialog. Owns its panel, which exists
// only while the dialog runs, and its done and start flags. The calibration
// itself is the state machine's: Start only raises its event.
#include "ui/ProbePositionSensorCalPanel.h"

#include "MainWindowUI.h"
#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "ui/MainWindow.h"

#include <cstdio>

const char gacTEXT_Instructions[] =
    "Probe Position Sensor Calibration calibrates the probe position sensor and must be carried out when a new "
    "ultrasonic probe assembly has been fitted or if the probe holder assembly has been dismantled or "
    "adjusted.\r\rInstructions;\r\r1. Check the probe is free to move when pushed in against the spring.\r\r2. "
    "Click Start Calibration\r\r3. Push the probe fully in against the spring and hold for about 1 second\r\r4. "
    "Release the probe so it returns to the out position.\r\r5. Check the calibration was successful.\r";

namespace {

const char kPanelFile[] = "MainWindowUI.uir";

struct PPSCalibrateModule {
    int panel = 0;
    volatile int done = 0;
    int start = 0;
};
PPSCalibrateModule s;

// The calibration has not been started, and why.
void TellNotStarted(const char *reason)
{
    LogPrintf("ProbePositionSensorCalibratePanel_LoadPanel :: Calibration Not Started : %s", reason);
    char text[256];
    snprintf(text, sizeof text, "%s\r\rThe Probe Position Sensor Calibration has not been started.", reason);
    MessagePopup(TEXT_GetAppName(), text);
}

} // namespace

int ProbePositionSensorCalibratePanel_LoadPanel(void)
{
    // No test of an expert series starts while the operator decides, nor
    // takes the place of the calibration's start.
    const TestSeriesHold hold;
    s.panel = LoadPanel(0, kPanelFile, PPSCALPANEL);
    if (s.panel <= 0) {
        s.panel = 0;
        return 1;
    }
    ResetTextBox(s.panel, PPSCALPANEL_PPSCalInstructions, gacTEXT_Instructions);
    InstallPopup(s.panel);
    s.done = 0;
    s.start = 0;
    PLATFORM_RunEventsUntil(&s.done);
    int result = 1;
    if (s.start) {
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__START_PPS_CALIBRATION, nullptr);
        MAINPANEL_UpdateFromStatus();
        // Taken when Start was pressed; the link or the sensor may have
        // changed that since.
        if (APPLOGIC_GetSystemState() == FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING)
            result = 0;
        else
            TellNotStarted(APPLOGIC_WhyStartNotTaken(APPLOGIC_EVENT__START_PPS_CALIBRATION));
    }
    DiscardPanel(s.panel);
    s.panel = 0;
    return result;
}

int cbPPSCalibratePanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        s.done = 1;
    return 0;
}

int cbPPSCalibratePanelControls(int panel, int control, int event, void *callbackData, int eventData1,
                                int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == PPSCALPANEL_PPSCalStartButton) {
        // A start the state machine would not take (a test still runs) is
        // refused here, and the dialog stays for the operator to try again.
        if (const char *why = APPLOGIC_StartRefusal(APPLOGIC_EVENT__START_PPS_CALIBRATION)) {
            TellNotStarted(why);
            return 0;
        }
        s.start = 1;
        s.done = 1;
    } else if (control == PPSCALPANEL_PPSCalCancelButton) {
        s.done = 1;
    }
    return 0;
}
