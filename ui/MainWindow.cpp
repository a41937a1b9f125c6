// The status side of the main window: instrument and link LEDs, the two
// status lines, which controls are enabled, the member label and the checks
// before an FMD test starts. Reads gAppStatus, gAppSettings, the live FMD
// test record, the system-test validity and the application state; writes
// only the window's controls.
#include "ui/MainWindow.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>

#include "core/AppLogic.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "survey/Surveys.h"
#include "ui/AScanGraphs.h"
#include "ui/TestSetupPanel.h"
#include "MainWindowUI.h"

// LED colours used for ATTR_ON_COLOR and ATTR_OFF_COLOR.
enum {
    LED_GREEN = 0x00FF00,
    LED_DARK_GREEN = 0x008000,
    LED_GREY = 0x808080,
    LED_RED = 0xFF0000,
    LED_BLACK = 0x000000,
};

// Controls dimmed and undimmed together by UpdateEnabling.
static const int kResultsArea[] = {MAINPANEL_AScanGraphCtrl, MAINPANEL_ResultBox, MAINPANEL_CycleResultsBox,
                                   MAINPANEL_ResultLamp};

static bool IsConnected(void) { return (gAppStatus.flags & APPSTATUS_FLAG__CONNECTED) != 0; }

// True if any bit of mask is set in the instrument's last reported status bits.
static bool StatusBit(uint32_t mask) { return (gAppStatus.status.statusBits & mask) != 0; }

// The on colour is set before the value, so the LED lights in its new colour.
static void SetLed(int control, int on, int onColour)
{
    SetCtrlAttribute(ghMainPanel, control, ATTR_ON_COLOR, onColour);
    SetCtrlVal(ghMainPanel, control, on);
}

static void UpdateInstrumentLeds(void)
{
    const bool connected = IsConnected();

    SetCtrlAttribute(ghMainPanel, MAINPANEL_ProbeLed, ATTR_OFF_COLOR, (int)LED_BLACK);
    // The probe LED lights only when linked and a probe is reported. It shows red while the probe
    // position is uncalibrated, and green otherwise.
    if (connected && StatusBit(STATUS_BIT__PROBE_CONNECTED))
        SetLed(MAINPANEL_ProbeLed, 1, StatusBit(STATUS_BIT__PPS_NOT_CALIBRATED) ? LED_RED : LED_GREEN);
    else
        SetCtrlVal(ghMainPanel, MAINPANEL_ProbeLed, 0);

    SetCtrlAttribute(ghMainPanel, MAINPANEL_ContactLed, ATTR_OFF_COLOR, (int)LED_BLACK);
    if (connected)
        SetLed(MAINPANEL_ContactLed, StatusBit(STATUS_BIT__PROBE_IN_CONTACT) ? 1 : 0, LED_GREEN);
    else
        SetCtrlVal(ghMainPanel, MAINPANEL_ContactLed, 0);

    // The system-test LED shows validity only while connected; once disconnected it goes dark even
    // if a valid test was recorded.
    const bool valid = connected && SYSTEMTEST_GetSystemTestStatus() == SYSTEMTEST_VALIDITY__VALID;
    SetCtrlVal(ghMainPanel, MAINPANEL_SystemTestLed, valid ? 1 : 0);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_SystemTestLed, ATTR_ON_COLOR, (int)LED_GREEN);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_SystemTestLed, ATTR_OFF_COLOR, (int)LED_BLACK);
}

// "System Test done on <date>", or that none was done.
static void FormatSystemTestDoneLine(char *line, size_t size)
{
    time_t testTime = 0;
    SYSTEMTEST_GetSystemTestTime(&testTime);
    // A time of 0 stands for no system test done.
    if (testTime == 0) {
        snprintf(line, size, "System Test Not Done");
        return;
    }
    struct tm local = {};
    char date[100] = "";
    // If the time cannot be converted, the date stays empty and the line shows only message 5 and
    // a trailing space.
    if (localtime_r(&testTime, &local) != nullptr)
        strftime(date, sizeof date, "%d-%b-%y %I:%M %p", &local);
    snprintf(line, size, "%s %s", apcTEXT_SystemStatusMessages[5], date);
}

// States not listed keep the line as it is.
static void UpdateSystemStatusLine(int state)
{
    // A null text leaves the line unchanged, while RESET writes an empty string and so blanks it.
    const char *text = nullptr;
    char readyLine[256];
    switch (state) {
    case FMD_SYSTEM_STATE__RESET: text = ""; break;
    case FMD_SYSTEM_STATE__WAITING_CONNECTION: text = apcTEXT_SystemStatusMessages[0]; break;
    case FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING: text = apcTEXT_SystemStatusMessages[1]; break;
    case FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING: text = apcTEXT_SystemStatusMessages[2]; break;
    case FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED: text = apcTEXT_SystemStatusMessages[3]; break;
    case FMD_SYSTEM_STATE__SYSTEMTEST_TESTING: text = apcTEXT_SystemStatusMessages[4]; break;
    case FMD_SYSTEM_STATE__SYSTEMTEST_FAILED: text = apcTEXT_SystemStatusMessages[6]; break;
    case FMD_SYSTEM_STATE__FMDTEST_READY:
        // readyLine lives until the end of the function, so text still points at valid storage
        // when SetCtrlVal reads it.
        FormatSystemTestDoneLine(readyLine, sizeof readyLine);
        text = readyLine;
        break;
    default: break;
    }
    if (text != nullptr)
        SetCtrlVal(ghMainPanel, MAINPANEL_SystemStatusLine, text);
}

static bool ResultsAreaEnabled(int state)
{
    // A finished test not logged yet is readable in every state: Log Result
    // logs it, also while disconnected.
    if ((gAppStatus.flags & APPSTATUS_FLAG__VIEWING_LOGGED_TEST) || FMDTEST_FinishedNotLogged())
        return true;
    switch (state) {
    // While waiting for a link, the area is readable only for a record held as a view copy.
    case FMD_SYSTEM_STATE__WAITING_CONNECTION: return (FMDTEST_Get()->flags & FMDTEST_FLAG__VIEW_COPY) != 0;
    case FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS:
    case FMD_SYSTEM_STATE__SYSTEMTEST_TESTING:
    case FMD_SYSTEM_STATE__FMDTEST_READY:
    case FMD_SYSTEM_STATE__FMDTEST_TESTING: return true;
    // A required system test blocks results except in demo mode.
    case FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED: return giDemoModeSystem != 0;
    default: return false;
    }
}

static void UpdateEnabling(int state)
{
    const int areaDimmed = ResultsAreaEnabled(state) ? 0 : 1;
    for (int control : kResultsArea)
        SetCtrlAttribute(ghMainPanel, control, ATTR_DIMMED, areaDimmed);

    // Instrument LEDs are dimmed only while waiting for a link, not in any other state.
    const int ledsDimmed = state == FMD_SYSTEM_STATE__WAITING_CONNECTION ? 1 : 0;
    for (int control : {MAINPANEL_ProbeLed, MAINPANEL_ContactLed, MAINPANEL_SystemTestLed})
        SetCtrlAttribute(ghMainPanel, control, ATTR_DIMMED, ledsDimmed);

    SetCtrlAttribute(ghMainPanel, MAINPANEL_StartTestButton, ATTR_DIMMED,
                     state == FMD_SYSTEM_STATE__FMDTEST_READY ? 0 : 1);

    const FmdTestRecord *test = FMDTEST_Get();
    const bool final = (test->flags & FMDTEST_FLAG__FINAL) != 0;
    const bool logged = (test->flags & FMDTEST_FLAG__LOGGED) != 0;
    const bool viewCopy = (test->flags & FMDTEST_FLAG__VIEW_COPY) != 0;
    const SurveyHeader *survey = SURVEY_Get();
    const bool planComplete =
        survey && survey->surveyType == SURVEY_TYPE__WORKPLAN_FIXED && survey->workPlanComplete == 1;
    // Logging needs a final, unlogged test, and is refused when a fixed work plan is already
    // complete.
    const bool canLog = final && !logged && !planComplete;
    SetCtrlAttribute(ghMainPanel, MAINPANEL_LogResultButton, ATTR_DIMMED, canLog ? 0 : 1);
    // Override applies only to a final, unlogged result of DRY that is not a view copy.
    const bool canOverride = final && !logged && !viewCopy && test->result == FMD_RESULT__DRY;
    SetCtrlAttribute(ghMainPanel, MAINPANEL_OverrideButton, ATTR_DIMMED, canOverride ? 0 : 1);
}

void MAINPANEL_ShowStatusForState(int state)
{
    UpdateInstrumentLeds();
    UpdateSystemStatusLine(state);
    UpdateEnabling(state);
}

void MAINPANEL_UpdateFromStatus(void) { MAINPANEL_ShowStatusForState(APPLOGIC_GetSystemState()); }

// Any code not listed, COMMS_STATUS__ERROR among them, leaves the defaults: a red LED on and
// message 4.
void MAINPANEL_SetComsActivityLEDAndStatusMessage(int32_t code)
{
    int on = 1;
    int colour = LED_RED;
    int message = 4;
    switch (code) {
    case COMMS_STATUS__PORT_OPEN: colour = LED_DARK_GREEN; message = 0; break;
    case COMMS_STATUS__CONNECTED: colour = LED_GREEN; message = 1; break;
    case COMMS_STATUS__NO_DATA: colour = LED_GREY; message = 2; break;
    case COMMS_STATUS__DISCONNECTED: on = 0; colour = LED_BLACK; message = 3; break;
    default: break;
    }
    SetCtrlAttribute(ghMainPanel, MAINPANEL_CommsLed, ATTR_ON_COLOR, colour);
    SetCtrlVal(ghMainPanel, MAINPANEL_CommsLed, on);
    SetCtrlVal(ghMainPanel, MAINPANEL_CommsStatusLine, apcTEXT_CommsStatusMessages[message]);
    // A link change also changes what the instrument LEDs and enabling should show, so the status
    // is refreshed at once.
    MAINPANEL_UpdateFromStatus();
}

void MAINPANEL_UpdateFMDTestSettings(void)
{
    const SurveyHeader *survey = SURVEY_Get();
    if (survey && SURVEYS_IsWorkPlan(survey->surveyType)) {
        // The point at the insert cursor (0: the last test) carries the member.
        // A plan without points leaves the member as it was, and a point read
        // from a file never sets a size outside the gain table.
        FmdTestRecord point = {};
        const int cursor = *SURVEYS_InsertCursor_Get();
        // Only a copy call returning 0 updates the member. With cursor 0 the last test (number =
        // count) is read.
        if (SURVEYS_GetCopyTestResults(cursor != 0 ? cursor : SURVEYS_NumberOfTestResults(), &point) == 0) {
            gAppSettings.memberDiameter = APPSETTINGS_BoundMemberDiameter(
                (int32_t)std::min<uint32_t>(point.memberDiameter, MEMBER_DIAMETER_MAX_MM));
            gAppSettings.memberType = point.memberType;
            gAppStatus.flags |= APPSTATUS_FLAG__MEMBER_CONFIRMED;
        }
    }
    const int inch = gAppSettings.unitsInch != 0;
    double diameter = gAppSettings.memberDiameter;
    // In inch mode the millimetre setting is shown in inches: 254 mm gives " 10 in ".
    if (inch)
        diameter /= 25.4;

    char label[100];
    int n = snprintf(label, sizeof label, "%3.0f %s ", diameter, inch ? "in" : "mm");
    // On a formatting error or truncation, n is reset to 0, so the type text is written from the
    // start of the buffer.
    if (n < 0 || n >= (int)sizeof label)
        n = 0;
    const bool confirmed = (gAppStatus.flags & APPSTATUS_FLAG__MEMBER_CONFIRMED) != 0;
    snprintf(label + n, sizeof label - n, "%s%s", TEXT_Entry(apcTEXT_MemberType, gAppSettings.memberType),
             confirmed ? "" : " ?");
    SetCtrlVal(ghMainPanel, MAINPANEL_MemberSizeLabel, label);

    // The graph's axis and member marker are redrawn after the settings above may have changed.
    ASCANGRAPH_UpdateXAxisRange();
    ASCANGRAPH_MarkMemberDiameterOnXAxis();
}

static void ShowStartMessage(int entry)
{
    // Entry 0 is the popup's title, and entry selects the message.
    MessagePopup(apcTEXT_StartTestMessages[0], apcTEXT_StartTestMessages[entry]);
}

void MAINPANEL_StartFMDTest(void)
{
    // Work-plan surveys skip this step, their points carry the member.
    const SurveyHeader *survey = SURVEY_Get();
    // No survey counts as ordinary, so the member must still be confirmed.
    const bool ordinary = !survey || survey->surveyType == SURVEY_TYPE__ORDINARY;
    if (ordinary && (gAppStatus.flags & APPSTATUS_FLAG__MEMBER_CONFIRMED) == 0) {
        ShowStartMessage(1);
        // Only a load returning 0 clears and refreshes the display. The flag is checked again
        // afterwards, since the operator may leave without confirming.
        if (TestSetupPanel_LoadPanel() == 0) {
            MAINPANEL_ClearAllTestResultsAndAScanControls();
            MAINPANEL_UpdateFMDTestSettings();
            MAINPANEL_ShowFinishedTestAgain();
        }
        if ((gAppStatus.flags & APPSTATUS_FLAG__MEMBER_CONFIRMED) == 0)
            return;
    }
    // Busy, probe, then contact: the first check that fails shows its message and stops the start.
    if (StatusBit(STATUS_BIT__BUSY)) {
        ShowStartMessage(2);
        return;
    }
    if (!StatusBit(STATUS_BIT__PROBE_CONNECTED)) {
        ShowStartMessage(3);
        return;
    }
    if (!StatusBit(STATUS_BIT__PROBE_IN_CONTACT)) {
        ShowStartMessage(4);
        return;
    }
    // The start itself goes to the state machine as an event; this function sets no test state.
    APPLOGIC_EventUpdate(APPLOGIC_EVENT__START_FMDTEST, nullptr);
}

void MAINPANEL_UpdateSystemTestStarted(void)
{
    // Lamp off and both boxes reset, so no earlier result stays in view during the test.
    SetCtrlVal(ghMainPanel, MAINPANEL_ResultLamp, 0);
    ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, "System Test\rIn Progress");
    ResetTextBox(ghMainPanel, MAINPANEL_CycleResultsBox, "Testing");
    SetCtrlVal(ghMainPanel, MAINPANEL_SystemStatusLine, "System Test Started..");
}
