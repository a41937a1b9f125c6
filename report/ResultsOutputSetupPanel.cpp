// Owns the results-output setup dialog and its working copy of the
// ResultsOutputSettings block. Only OK stores the copy and saves the
// settings; the test line restarts the output with the copy at once.
#include "report/ResultsOutputSetupPanel.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/FMDTest.h"
#include "core/TextStrings.h"
#include "link/SerialComsThread.h"
#include "platform/SerialPorts.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "report/ResultsOutput.h"
#include "ResultsOutputUI.h"

namespace {

// Loaded over the main panel each time the dialog opens; ROSETUPPANEL names the panel inside it
// whose controls the tables below refer to.
const char kPanelFile[] = "ResultsOutputUI.uir";

// panel is 0 while the dialog is closed. working is the block the dialog edits: it is copied from
// gAppSettings.resultsOutput on load and written back only by Ok.
struct ResultsOutputSetupModule {
    int panel;
    ResultsOutputSettings working;
};
ResultsOutputSetupModule s;

// The field switches with their controls.
struct Switch {
    int control;
    // A pointer to the field lets ReadControls and ResultsOutputSetup_UpdateControls treat every
    // switch in one loop. A new switch needs one entry here, and one in kDimmedWhenOff if it
    // should dim.
    int32_t ResultsOutputSettings::*field;
};
const Switch kSwitches[] = {
    {ROSETUPPANEL_SendLocation, &ResultsOutputSettings::sendLocation},
    {ROSETUPPANEL_SendId, &ResultsOutputSettings::sendId},
    {ROSETUPPANEL_SendDiameter, &ResultsOutputSettings::sendDiameter},
    {ROSETUPPANEL_SendMemberType, &ResultsOutputSettings::sendMemberType},
    {ROSETUPPANEL_SendPosition, &ResultsOutputSettings::sendPosition},
    {ROSETUPPANEL_SendResult, &ResultsOutputSettings::sendResult},
    {ROSETUPPANEL_SendFloodedDistance, &ResultsOutputSettings::sendFloodedDistance},
    {ROSETUPPANEL_SendDateTime, &ResultsOutputSettings::sendDateTime},
    {ROSETUPPANEL_SendSurfaceCondition, &ResultsOutputSettings::sendSurfaceCondition},
    {ROSETUPPANEL_SendPreparation, &ResultsOutputSettings::sendPreparation},
    {ROSETUPPANEL_SendSerialNumber, &ResultsOutputSettings::sendSerialNumber},
};

// The character codes with their controls.
struct Character {
    int control;
    // Each code is stored as one byte: ReadControls keeps the low 8 bits of the control value, so
    // 266 is read back as 10.
    char ResultsOutputSettings::*field;
};
const Character kCharacters[] = {
    {ROSETUPPANEL_StartChar, &ResultsOutputSettings::startChar},
    {ROSETUPPANEL_TerminatorChar, &ResultsOutputSettings::terminatorChar},
    {ROSETUPPANEL_SeparatorChar, &ResultsOutputSettings::separatorChar},
};

// Dimmed while the output is off, in this order.
const int kDimmedWhenOff[] = {
    ROSETUPPANEL_ComPort,        ROSETUPPANEL_BaudRate,           ROSETUPPANEL_CtsHandshake,
    ROSETUPPANEL_StartChar,      ROSETUPPANEL_TerminatorChar,     ROSETUPPANEL_SeparatorChar,
    ROSETUPPANEL_SendLocation,   ROSETUPPANEL_SendId,             ROSETUPPANEL_SendDateTime,
    ROSETUPPANEL_SendDiameter,   ROSETUPPANEL_SendMemberType,     ROSETUPPANEL_SendPosition,
    ROSETUPPANEL_SendResult,     ROSETUPPANEL_SendFloodedDistance, ROSETUPPANEL_SendSurfaceCondition,
    ROSETUPPANEL_SendPreparation, ROSETUPPANEL_SendSerialNumber,  ROSETUPPANEL_PortTestResult,
    ROSETUPPANEL_TestPortButton, ROSETUPPANEL_SendTestLineButton, ROSETUPPANEL_PortFrame,
    ROSETUPPANEL_FieldsFrame,
};

// strncpy fills the rest of the width with zeros but leaves no terminator when the text fills the
// whole width. Readers of these fields are bounded by the width.
void CopyText(char *field, size_t width, const char *text) { strncpy(field, text, width); }

// A fixed sample test for the test line. flags 0 selects millimetres, so the diameter 450 goes out
// as "450".
FmdTestRecord TestRecord(void)
{
    FmdTestRecord r;
    memset(&r, 0, sizeof r);
    CopyText(r.location, sizeof r.location, "LOC001");
    CopyText(r.testId, sizeof r.testId, "ID1234");
    CopyText(r.positionAlongMember, sizeof r.positionAlongMember, "200mm");
    r.memberType = MEMBER_TYPE__HORIZONTAL;
    r.result = FMD_RESULT__FLOODED;
    r.surfaceCondition = SURFACE_CONDITION__GOOD;
    r.surfacePreparation = SURFACE_PREP__HAMMERING;
    r.memberDiameter = 450;
    r.maxFloodedPosition = 455;
    // Stamped with the current time, so the test line carries today's date and time.
    const time_t now = time(nullptr);
    r.testTime = int32_t(now);
    FMDTEST_StoreLocalTime(now, r.testTimeLocal);
    r.flags = 0;
    return r;
}

// A control is taken only when GetCtrlVal succeeds; otherwise the field keeps its working value.
void ReadControls(void)
{
    ResultsOutputSettings &w = s.working;
    int value = 0;
    if (GetCtrlVal(s.panel, ROSETUPPANEL_EnableSwitch, &value) >= 0)
        w.enabled = value;
    if (GetCtrlVal(s.panel, ROSETUPPANEL_ComPort, &value) >= 0)
        w.comPort = value;
    if (GetCtrlVal(s.panel, ROSETUPPANEL_BaudRate, &value) >= 0)
        w.baudRate = value;
    if (GetCtrlVal(s.panel, ROSETUPPANEL_CtsHandshake, &value) >= 0)
        w.ctsHandshake = value & 1;
    for (const Character &c : kCharacters)
        if (GetCtrlVal(s.panel, c.control, &value) >= 0)
            w.*c.field = char(value & 0xFF);
    for (const Switch &sw : kSwitches)
        if (GetCtrlVal(s.panel, sw.control, &value) >= 0)
            w.*sw.field = value;
}

// The block is stored and saved before the output restarts. The explicit shutdown is needed
// because RESULTSOUTPUT_Initialise returns at once for a disabled block and would leave an old
// thread running. Closing comes last.
void Ok(void)
{
    ReadControls();
    gAppSettings.resultsOutput = s.working;
    APPSETTINGS_SaveApplicationSettingsShowingErrors();
    RESULTSOUTPUT_Shutdown();
    if (s.working.enabled)
        RESULTSOUTPUT_Initialise(&s.working);
    ResultsOutputSetup_ClosePanel();
}

// Runs the output on the working copy as it stands. Only the enable switch reaches that copy
// before OK, so port, baud rate and fields are those loaded with the dialog or set by Defaults.
// Results are ignored: if the thread does not start, the send returns ERROR__SERIAL_THREAD and
// nothing goes out.
void SendTestLine(void)
{
    if (!s.working.enabled)
        return;
    RESULTSOUTPUT_Shutdown();
    RESULTSOUTPUT_Initialise(&s.working);
    const FmdTestRecord record = TestRecord();
    RESULTSOUTPUT_SendFMDTestResults(&record);
}

// True when this program holds the port already: the output or the link.
bool HeldHere(int port)
{
    // Both checks are needed, because the active port reads 0 while no output runs.
    if (RESULTSOUTPUT_GetThreadCount() > 0 && RESULTSOUTPUT_GetActivePort() == port)
        return true;
    return SERIALCOMSTHREAD_IsRunning() && gAppSettings.subseaConnection.comPort == port;
}

}  // namespace

void ResultsOutputSetup_LoadPanel(void)
{
    // A second open request leaves the dialog and its working copy as they are.
    if (s.panel != 0)
        return;
    int panel = LoadPanel(ghMainPanel, kPanelFile, ROSETUPPANEL);
    // When loading fails, s.panel stays 0, so a later call can try again.
    if (panel <= 0)
        return;
    s.panel = panel;
    DisplayPanel(panel);
    s.working = gAppSettings.resultsOutput;
    ResultsOutputSetup_UpdateControls();
}

void ResultsOutputSetup_UpdateControls(void)
{
    // Nothing happens while the dialog is closed, so the callbacks may call it at any time.
    if (s.panel <= 0)
        return;
    const ResultsOutputSettings &w = s.working;
    SetCtrlVal(s.panel, ROSETUPPANEL_EnableSwitch, w.enabled ? 1 : 0);
    SetCtrlVal(s.panel, ROSETUPPANEL_ComPort, int(w.comPort));
    SetCtrlVal(s.panel, ROSETUPPANEL_BaudRate, int(w.baudRate));
    SetCtrlVal(s.panel, ROSETUPPANEL_CtsHandshake, w.ctsHandshake ? 1 : 0);
    // Codes as stored bytes, 0..255, so they read back unchanged.
    for (const Character &c : kCharacters)
        SetCtrlVal(s.panel, c.control, int(uint8_t(w.*c.field)));
    for (const Switch &sw : kSwitches)
        SetCtrlVal(s.panel, sw.control, w.*sw.field ? 1 : 0);
    // Dimming follows the working copy's enable flag, so Defaults, which clears it, dims these
    // controls too.
    for (int control : kDimmedWhenOff)
        SetCtrlAttribute(s.panel, control, ATTR_DIMMED, w.enabled ? 0 : 1);
}

int cbResultsOutputControlCallback(int panel, int control, int event, void *callbackData, int eventData1,
                                   int eventData2)
{
    // Only commit events act; any other event returns 0 untouched.
    if (event != EVENT_COMMIT)
        return 0;
    int value = 0;
    switch (control) {
    case ROSETUPPANEL_EnableSwitch:
        if (GetCtrlVal(panel, control, &value) >= 0) {
            // Only the low bit is kept. The refresh redims the port and field controls at once.
            s.working.enabled = value & 1;
            ResultsOutputSetup_UpdateControls();
        }
        break;
    case ROSETUPPANEL_TestPortButton:
        // The port comes from the control as typed now. The baud rate comes from the working copy,
        // inside ResultsOutputSetup_TestComPort.
        if (GetCtrlVal(panel, ROSETUPPANEL_ComPort, &value) >= 0) {
            char text[RESULTSOUTPUTSETUP_TEXT_LEN] = "";
            ResultsOutputSetup_TestComPort(value, text);
            SetCtrlVal(panel, ROSETUPPANEL_PortTestResult, text);
        }
        break;
    case ROSETUPPANEL_SendTestLineButton:
        SendTestLine();
        break;
    case ROSETUPPANEL_OkButton:
        Ok();
        break;
    case ROSETUPPANEL_CancelButton:
        ResultsOutputSetup_ClosePanel();
        break;
    case ROSETUPPANEL_DefaultsButton:
        // ConfirmPopup gives 1 for yes. The whole working copy is reset, enable switch included;
        // nothing is stored until OK.
        if (ConfirmPopup(TEXT_GetAppName(), "Set default values?") == 1) {
            RESULTSOUTPUT_SetDefaults(&s.working);
            ResultsOutputSetup_UpdateControls();
        }
        break;
    default:
        break;
    }
    return 0;
}

int ResultsOutputSetup_GetPanel(void) { return s.panel; }

int cbResultsOutputPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    // Any other panel event is ignored.
    if (event == EVENT_CLOSE)
        ResultsOutputSetup_ClosePanel();
    return 0;
}

void ResultsOutputSetup_ClosePanel(void)
{
    // Closing twice is harmless: the second call finds 0.
    if (s.panel <= 0)
        return;
    HidePanel(s.panel);
    DiscardPanel(s.panel);
    // Reset so that ResultsOutputSetup_LoadPanel can open the dialog again.
    s.panel = 0;
}

void ResultsOutputSetup_TestComPort(int portNumber, char *text)
{
    if (text == nullptr)
        return;
    const size_t size = RESULTSOUTPUTSETUP_TEXT_LEN;
    // Zero and negative numbers are refused before any open is tried.
    if (portNumber <= 0) {
        snprintf(text, size, "Invalid Port Number");
        return;
    }
    if (HeldHere(portNumber)) {
        snprintf(text, size, "COM%d In Use", portNumber);
        return;
    }
    // Library errors are kept from breaking into the debugger during the trial open, so a failing
    // port returns a status here. The previous state is restored at the end.
    int breakState = SetBreakOnLibraryErrors(0);
    int status = OpenComConfig(portNumber, nullptr, s.working.baudRate, PARITY_NONE, 8, 1, 0, -1);
    if (status == 0) {
        snprintf(text, size, "COM%d Opened Ok", portNumber);
        CloseCom(portNumber);
    } else if (status == kRS_PortInUse) {
        snprintf(text, size, "COM%d In Use", portNumber);
    } else {
        // Any other failure shows the library's text for its last RS-232 error.
        snprintf(text, size, "%s", GetRS232ErrorString(ReturnRS232Err()));
    }
    SetBreakOnLibraryErrors(breakState);
}
