// Owns the subsea parameters dialog. The fields stay dimmed until the
// instrument's PARAMS_FMD answer has been shown; parameter 9 is shown and
// edited as a percentage of the 640 A-scan samples.
#include "ui/ParamsFMDPanel.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "core/AppLog.h"
#include "core/AppMain.h"
#include "core/ResultCode.h"
#include "core/TextStrings.h"
#include "link/SendToGauge.h"
#include "platform/UserInterface.h"
#include "MainWindowUI.h"

namespace {

const char kPanelFile[] = "MainWindowUI.uir";
const char kTitle[] = "Subsea FMD Test Parameters";
const int kPercentParam = 8;         // shown in percent of the A-scan
const double kAScanSamples = 640.0;
const double kPercentMax = 100.0;    // the whole A-scan; the sent value then fits

const FmdParams kDefaultParams = {{13, 20, 10, 6, 3, 3, 3, 2, 80, 5920, 6, 50}, {0, 0, 0, 0, 0, 0}};

// Control of each parameter; the percentage control stands for param[8].
const int kParamControls[FMD_PARAMS_COUNT] = {
    PARAMSFMDPANEL_Param0, PARAMSFMDPANEL_Param1,        PARAMSFMDPANEL_Param2, PARAMSFMDPANEL_Param3,
    PARAMSFMDPANEL_Param4, PARAMSFMDPANEL_Param5,        PARAMSFMDPANEL_Param6, PARAMSFMDPANEL_Param7,
    PARAMSFMDPANEL_Param8Percent, PARAMSFMDPANEL_Param9, PARAMSFMDPANEL_Param10, PARAMSFMDPANEL_Param11,
};

struct ParamsFMDModule {
    int panel;
};
ParamsFMDModule s;

// Controls 2 to 11 with Update and Defaults: usable once parameters are shown.
void DimFields(int dimmed)
{
    for (int i = 0; i <= kPercentParam + 1; ++i)
        SetCtrlAttribute(s.panel, kParamControls[i], ATTR_DIMMED, dimmed);
    for (int control : {PARAMSFMDPANEL_UpdateButton, PARAMSFMDPANEL_DefaultsButton})
        SetCtrlAttribute(s.panel, control, ATTR_DIMMED, dimmed);
}

// A command the transmit queue refused: the operator is told why.
void TellNotSent(const char *what, const char *logLine, int result)
{
    char text[256];
    snprintf(text, sizeof text, "%s\r\r[%s]", what, TEXT_ErrorMessage(result));
    LogPrintf("%s (%s)", logLine, TEXT_ErrorMessage(result));
    MessagePopup(TEXT_GetAppName(), text);
}

}  // namespace

void ParamsFMDPanel_LoadPanel(void)
{
    if (s.panel != 0)
        return;
    int panel = LoadPanel(ghMainPanel, kPanelFile, PARAMSFMDPANEL);
    if (panel < 1)
        return;
    s.panel = panel;
    DisplayPanel(panel);
    DimFields(1);
    const int result = SENDTOGAUGE_GetParamsFMD();
    if (result != ERROR__SUCCESS) {
        // No answer can come: the fields would stay dimmed for good.
        TellNotSent("The parameters could not be read from the Subsea System.",
                    "ParamsFMDPanel :: Parameters Not Requested", result);
        ParamsFMDPanel_Close();
    }
}

void ParamsFMDPanel_UpdatePanel(const FmdParams *params)
{
    if (s.panel < 1 || params == nullptr)
        return;
    for (int i = 0; i < FMD_PARAMS_COUNT; ++i) {
        const unsigned value = uint16_t(params->param[i]);
        if (i == kPercentParam)
            SetCtrlVal(s.panel, kParamControls[i], value * 100.0 / kAScanSamples);
        else
            SetCtrlVal(s.panel, kParamControls[i], value);
    }
    for (int i = 0; i < FMD_PARAMS_COUNT; ++i)
        SetCtrlAttribute(s.panel, kParamControls[i], ATTR_DIMMED, 0);
    for (int control : {PARAMSFMDPANEL_UpdateButton, PARAMSFMDPANEL_DefaultsButton})
        SetCtrlAttribute(s.panel, control, ATTR_DIMMED, 0);
}

int ParamsFMDPanel_SendToSubsea(void)
{
    if (s.panel < 1)
        return ERROR__NULL_POINTER;
    FmdParams params = {};
    for (int i = 0; i < FMD_PARAMS_COUNT; ++i) {
        if (i == kPercentParam) {
            double percent = 0;
            GetCtrlVal(s.panel, kParamControls[i], &percent);
            // Never a wrapped value: the whole A-scan at most.
            percent = percent < 0 ? 0 : percent > kPercentMax ? kPercentMax : percent;
            params.param[i] = int16_t(std::trunc(percent * kAScanSamples / 100.0));
        } else {
            unsigned value = 0;
            GetCtrlVal(s.panel, kParamControls[i], &value);
            params.param[i] = int16_t(uint16_t(value));
        }
    }
    return SENDTOGAUGE_SetParamsFMD(&params);
}

void ParamsFMDPanel_Close(void)
{
    if (s.panel <= 0)
        return;
    HidePanel(s.panel);
    DiscardPanel(s.panel);
    s.panel = 0;
}

int ParamsFMDPanel_GetPanel(void) { return s.panel; }

int cbParamsFMDPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        ParamsFMDPanel_Close();
    return 0;
}

int cbParamsFMDCallbacks(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case PARAMSFMDPANEL_UpdateButton:
        if (ConfirmPopup(kTitle, "Proceed and Update the Subsea System with these paramaters?") == 1) {
            const int result = ParamsFMDPanel_SendToSubsea();
            if (result != ERROR__SUCCESS) {
                // Open with what the operator typed, for another try.
                TellNotSent("The parameters were not sent to the Subsea System.", "ParamsFMDPanel :: Update Not Sent",
                            result);
                break;
            }
        }
        ParamsFMDPanel_Close();
        break;
    case PARAMSFMDPANEL_CloseButton:
        ParamsFMDPanel_Close();
        break;
    case PARAMSFMDPANEL_DefaultsButton:
        if (ConfirmPopup(kTitle, "Set default values?") == 1)
            ParamsFMDPanel_UpdatePanel(&kDefaultParams);
        break;
    default:
        break;
    }
    return 0;
}
