// The status side of the main window: link LED and line per CommsStatusCode,
// instrument LEDs, the system status line and control enabling per state,
// the member label and the start checks.
#include "core/AppLogic.h"
#include "tests/support/MainPanelFixture.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowCallbacks.h"

namespace {

using MainWindowStatusTest = MainWindowFixture;

struct CommsCase {
    int32_t code;
    int ledOn;
    int onColour;
    const char *line;
};

TEST_F(MainWindowStatusTest, CommsLedAndLineFollowTheCode)
{
    // Codes 0 and 5 fall into the same error text and colour as COMMS_STATUS__ERROR. Disconnected
    // is the only row with the LED off.
    const CommsCase cases[] = {
        {COMMS_STATUS__PORT_OPEN, 1, 0x008000, "COM Port Opened - Waiting Data"},
        {COMMS_STATUS__CONNECTED, 1, 0x00FF00, "Connected to Subsea Instrument"},
        {COMMS_STATUS__NO_DATA, 1, 0x808080, "No data from Subsea Instrument!"},
        {COMMS_STATUS__DISCONNECTED, 0, 0x000000, "Disconnected from Subsea Instrument"},
        {COMMS_STATUS__ERROR, 1, 0xFF0000, "Serial Comms Error with Subsea Instrument!"},
        {0, 1, 0xFF0000, "Serial Comms Error with Subsea Instrument!"},
        {5, 1, 0xFF0000, "Serial Comms Error with Subsea Instrument!"},
    };
    for (const CommsCase &c : cases) {
        SCOPED_TRACE(c.code);
        MAINPANEL_SetComsActivityLEDAndStatusMessage(c.code);
        EXPECT_EQ(c.ledOn, MainValue(MAINPANEL_CommsLed));
        EXPECT_EQ(c.onColour, MainAttribute(MAINPANEL_CommsLed, ATTR_ON_COLOR));
        EXPECT_EQ(c.line, MainText(MAINPANEL_CommsStatusLine));
    }
}

struct LedCase {
    const char *name;
    bool connected;
    uint32_t bits;
    bool systemTestValid;
    int probe, probeColour, contact, systemTest;  // probeColour -1: not checked
};

TEST_F(MainWindowStatusTest, InstrumentLedsFollowConnectionAndStatusBits)
{
    const uint32_t probe = STATUS_BIT__PROBE_CONNECTED;
    const uint32_t contact = STATUS_BIT__PROBE_IN_CONTACT;
    const uint32_t uncalibrated = STATUS_BIT__PPS_NOT_CALIBRATED;
    // Without the connection flag, all three LEDs stay off whatever the bits say. The uncalibrated
    // bit changes the probe LED's colour and clears the system-test LED here.
    const LedCase cases[] = {
        {"not connected, bits ignored", false, probe | contact, true, 0, -1, 0, 0},
        {"probe calibrated, in contact", true, probe | contact, true, 1, 0x00FF00, 1, 1},
        {"probe not calibrated", true, probe | contact | uncalibrated, false, 1, 0xFF0000, 1, 0},
        {"no probe", true, contact | uncalibrated, false, 0, -1, 1, 0},
        {"probe out of contact", true, probe, true, 1, 0x00FF00, 0, 1},
    };
    for (const LedCase &c : cases) {
        SCOPED_TRACE(c.name);
        gAppStatus.flags = c.connected ? APPSTATUS_FLAG__CONNECTED : 0u;
        gAppStatus.status.statusBits = c.bits;
        // In the rows with systemTestValid false, the system-test LED is expected off.
        giDemoModeSystem = c.systemTestValid ? 1 : 0;  // demo mode counts the system test as valid
        // Recomputes the system-test status after the demo flag changes, before the LEDs are
        // drawn.
        SYSTEMTEST_UpdateSystemTestStatus(0);
        MAINPANEL_ShowStatusForState(FMD_SYSTEM_STATE__FMDTEST_READY);
        EXPECT_EQ(c.probe, MainValue(MAINPANEL_ProbeLed));
        if (c.probeColour >= 0) {
            EXPECT_EQ(c.probeColour, MainAttribute(MAINPANEL_ProbeLed, ATTR_ON_COLOR));
        }
        EXPECT_EQ(c.contact, MainValue(MAINPANEL_ContactLed));
        EXPECT_EQ(c.systemTest, MainValue(MAINPANEL_SystemTestLed));
        // Every LED's off colour is 0x000000 in every row.
        for (int led : {MAINPANEL_ProbeLed, MAINPANEL_ContactLed, MAINPANEL_SystemTestLed})
            EXPECT_EQ(0x000000, MainAttribute(led, ATTR_OFF_COLOR));
    }
}

struct StateCase {
    int state;
    const char *line;  // nullptr: the line keeps its text
    bool resultsEnabled;
};

TEST_F(MainWindowStatusTest, StatusLineAndEnablingFollowTheState)
{
    // Marks the rows where the state leaves the status line as it was.
    const char *kept = nullptr;
    const StateCase cases[] = {
        {FMD_SYSTEM_STATE__RESET, "", false},
        {FMD_SYSTEM_STATE__WAITING_CONNECTION, "Not Connected to Subsea Instrument", false},
        {FMD_SYSTEM_STATE__CONNECTING, kept, false},
        {FMD_SYSTEM_STATE__CHECKING_CONNECTION, kept, false},
        {FMD_SYSTEM_STATE__CHECK_SYSTEM_STATUS, kept, true},
        {FMD_SYSTEM_STATE__PROBE_POS_REQUIRES_CALIBRATING, "Probe Position Sensor Calibration Required", false},
        {FMD_SYSTEM_STATE__PROBE_POS_CALIBRATING, "Calibrating Probe Position Sensor..", false},
        {FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED, "System Test Required", false},
        {FMD_SYSTEM_STATE__SYSTEMTEST_MONITORING, kept, false},
        {FMD_SYSTEM_STATE__SYSTEMTEST_TESTING, "System Test in Progress", true},
        {FMD_SYSTEM_STATE__SYSTEMTEST_FAILED, "System Test Failed!", false},
        {FMD_SYSTEM_STATE__FMDTEST_READY, "System Test done on 02-Apr-19 09:05 AM", true},
        {FMD_SYSTEM_STATE__FMDTEST_TESTING, kept, true},
        {99, kept, false},
    };
    // Gives the ready state a time to format; the expected line shows it as "02-Apr-19 09:05 AM".
    SYSTEMTEST_GetResults()->testTime = kTestTime;
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.state);
        // Seeds "previous" so the rows marked kept can show the line untouched.
        SetCtrlVal(ghMainPanel, MAINPANEL_SystemStatusLine, "previous");
        MAINPANEL_ShowStatusForState(c.state);
        EXPECT_EQ(c.line ? c.line : "previous", MainText(MAINPANEL_SystemStatusLine));
        for (int control : {MAINPANEL_AScanGraphCtrl, MAINPANEL_ResultBox, MAINPANEL_CycleResultsBox,
                            MAINPANEL_ResultLamp})
            EXPECT_EQ(c.resultsEnabled ? 0 : 1, MainAttribute(control, ATTR_DIMMED)) << "control " << control;
        // The start button is enabled only in FMDTEST_READY, and the probe and system-test LEDs
        // are dimmed only while waiting for a connection.
        EXPECT_EQ(c.state == FMD_SYSTEM_STATE__FMDTEST_READY ? 0 : 1,
                  MainAttribute(MAINPANEL_StartTestButton, ATTR_DIMMED));
        EXPECT_EQ(c.state == FMD_SYSTEM_STATE__WAITING_CONNECTION ? 1 : 0,
                  MainAttribute(MAINPANEL_ProbeLed, ATTR_DIMMED));
        EXPECT_EQ(c.state == FMD_SYSTEM_STATE__WAITING_CONNECTION ? 1 : 0,
                  MainAttribute(MAINPANEL_SystemTestLed, ATTR_DIMMED));
    }

    // With no system-test time, the ready state reads "System Test Not Done".
    SYSTEMTEST_GetResults()->testTime = 0;
    MAINPANEL_ShowStatusForState(FMD_SYSTEM_STATE__FMDTEST_READY);
    EXPECT_EQ("System Test Not Done", MainText(MAINPANEL_SystemStatusLine));
}

TEST_F(MainWindowStatusTest, ResultsAreaIsEnabledForViewedTestsAndDemoMode)
{
    auto resultsDimmed = [] { return MainAttribute(MAINPANEL_ResultBox, ATTR_DIMMED); };

    // Each block replaces the previous setting, so each cause keeps the results area enabled on
    // its own: the viewing flag, a view-copy flag on the current test record, and demo mode.
    gAppStatus.flags = APPSTATUS_FLAG__VIEWING_LOGGED_TEST;
    for (int state : {FMD_SYSTEM_STATE__RESET, FMD_SYSTEM_STATE__CONNECTING, FMD_SYSTEM_STATE__SYSTEMTEST_FAILED}) {
        MAINPANEL_ShowStatusForState(state);
        EXPECT_EQ(0, resultsDimmed()) << "state " << state;
    }

    gAppStatus.flags = 0;
    FMDTEST_Get()->flags = FMDTEST_FLAG__VIEW_COPY;
    MAINPANEL_ShowStatusForState(FMD_SYSTEM_STATE__WAITING_CONNECTION);
    EXPECT_EQ(0, resultsDimmed());

    FMDTEST_Get()->flags = 0;
    giDemoModeSystem = 1;
    MAINPANEL_ShowStatusForState(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED);
    EXPECT_EQ(0, resultsDimmed());
}

struct ButtonCase {
    const char *name;
    uint32_t flags;
    int result;
    bool logEnabled, overrideEnabled;
};

TEST_F(MainWindowStatusTest, LogAndOverrideButtonsFollowTheTestRecord)
{
    // Log is enabled only for a final record that is not logged yet. Override also needs a Dry
    // result and no view-copy flag. The inner loop shows that neither depends on the state.
    const ButtonCase cases[] = {
        {"running", 0, FMD_RESULT__DRY, false, false},
        {"final dry", FMDTEST_FLAG__FINAL, FMD_RESULT__DRY, true, true},
        {"final flooded", FMDTEST_FLAG__FINAL, FMD_RESULT__FLOODED, true, false},
        {"final dry, logged", FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED, FMD_RESULT__DRY, false, false},
        {"final dry, view copy", FMDTEST_FLAG__FINAL | FMDTEST_FLAG__VIEW_COPY, FMD_RESULT__DRY, true, false},
    };
    for (const ButtonCase &c : cases) {
        SCOPED_TRACE(c.name);
        FMDTEST_Get()->flags = c.flags;
        FMDTEST_Get()->result = c.result;
        for (int state : {FMD_SYSTEM_STATE__RESET, FMD_SYSTEM_STATE__FMDTEST_READY}) {
            MAINPANEL_ShowStatusForState(state);
            EXPECT_EQ(c.logEnabled ? 0 : 1, MainAttribute(MAINPANEL_LogResultButton, ATTR_DIMMED));
            EXPECT_EQ(c.overrideEnabled ? 0 : 1, MainAttribute(MAINPANEL_OverrideButton, ATTR_DIMMED));
        }
    }
}

struct LabelCase {
    int32_t diameter;
    int32_t units;
    int32_t type;
    bool confirmed;
    const char *label;
};

TEST_F(MainWindowStatusTest, MemberLabelShowsSizeTypeAndConfirmation)
{
    // In inches, 200 mm becomes 7.87, shown as "  8 in", padded to three places. 4500 mm becomes
    // 177.17, shown as 177. An unconfirmed member adds " ?", and type 42 prints as Unknown.
    const LabelCase cases[] = {
        {200, 0, MEMBER_TYPE__VERTICAL, true, "200 mm Vertical"},
        {200, 0, MEMBER_TYPE__VERTICAL, false, "200 mm Vertical ?"},
        {200, 1, MEMBER_TYPE__VERTICAL, true, "  8 in Vertical"},
        {4500, 1, MEMBER_TYPE__HORIZONTAL, true, "177 in Horizontal"},
        {1500, 0, MEMBER_TYPE__VERT_DIAGONAL, false, "1500 mm Vert-Diagonal ?"},
        {300, 0, 42, true, "300 mm Unknown"},
    };
    for (const LabelCase &c : cases) {
        SCOPED_TRACE(c.label);
        gAppSettings.memberDiameter = c.diameter;
        gAppSettings.unitsInch = c.units;
        gAppSettings.memberType = c.type;
        gAppStatus.flags = c.confirmed ? APPSTATUS_FLAG__MEMBER_CONFIRMED : 0u;
        MAINPANEL_UpdateFMDTestSettings();
        EXPECT_EQ(c.label, MainText(MAINPANEL_MemberSizeLabel));
    }
    // The x axis follows the member of the last case: 1.3 x 300 mm.
    int mode = 0;
    double xMin = 0, xMax = 0;
    GetAxisScalingMode(ghMainPanel, MAINPANEL_AScanGraphCtrl, VAL_XAXIS, &mode, &xMin, &xMax);
    // 1.3 x 300 = 390 mm for the last row, which is metric.
    EXPECT_NEAR(390.0, xMax, 1e-3);
}

struct StartCase {
    const char *name;
    bool confirmed;
    uint32_t bits;
    const char *message;  // nullptr: the test starts without a message
};

TEST_F(MainWindowStatusTest, StartChecksStopAtTheFirstRefusal)
{
    const uint32_t ready = STATUS_BIT__PROBE_CONNECTED | STATUS_BIT__PROBE_IN_CONTACT;
    // Each row fails one check, and the others pass. The busy row keeps the probe ready, so only
    // the busy bit can refuse.
    const StartCase cases[] = {
        {"member not confirmed", false, ready,
         "The Test Member Diameter has not been set or confirmed.\r\rSet the Member Details next to continue and "
         "begin the FMD Test.\r"},
        {"busy", true, ready | STATUS_BIT__BUSY, "FMD System is Busy\rtry again later."},
        {"no probe", true, STATUS_BIT__PROBE_IN_CONTACT,
         "The FMD Probe is not connected!\r\rCan not start FMD Test until a\rprobe is connected."},
        {"no contact", true, STATUS_BIT__PROBE_CONNECTED,
         "The FMD Probe is not in contact with test member!\r\rCan not start FMD Test until the probe is pushed\r"
         "onto the test member surface and held.\r\rThe Contact indicator will turn green when the probe\ris in "
         "position."},
        {"all good", true, ready, nullptr},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        popups.clear();
        gAppStatus.flags = c.confirmed ? APPSTATUS_FLAG__MEMBER_CONFIRMED : 0u;
        gAppStatus.status.statusBits = c.bits;
        // Preset to 3 so that resetting it to 0 is visible.
        gAppStatus.fmdTestsSinceStart = 3;
        if (!c.confirmed)  // the test-setup dialog opens: the operator closes it
            PLATFORM_PostToThread(PLATFORM_MainThreadId(), [] { PLATFORM_OperatorClosePanel(GetActivePanel()); });
        PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton);
        // Runs the queued close and the handlers the commit triggers.
        ProcessSystemEvents();
        // The button resets the counter even when a check refuses.
        EXPECT_EQ(0u, gAppStatus.fmdTestsSinceStart);
        if (c.message) {
            // A refusal shows exactly one popup with its text.
            ASSERT_EQ(1u, popups.size());
            EXPECT_EQ(c.message, popups[0]);
        } else {
            EXPECT_TRUE(popups.empty());
        }
    }
}

}  // namespace
