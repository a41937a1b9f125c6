// Handlers of the main window: closing, timers and the channel check boxes.
#include "tests/support/MainPanelFixture.h"
#include "ui/MainWindowCallbacks.h"

namespace {

using MainWindowCallbacksTest = MainWindowFixture;

TEST_F(MainWindowCallbacksTest, ClosingTheWindowEndsTheProgram)
{
    // The close goes through the platform's operator path and must report success;
    // ProcessSystemEvents then lets the close callback run before giExitApp is read.
    ASSERT_GE(PLATFORM_OperatorClosePanel(ghMainPanel), 0);
    ProcessSystemEvents();
    EXPECT_EQ(1, giExitApp);
}

TEST_F(MainWindowCallbacksTest, TimeOutTickRefreshesTheWindow)
{
    // The tick handler reads both the connection flag and the status bits from gAppStatus, so both
    // are set to expect both LEDs lit.
    gAppStatus.flags = APPSTATUS_FLAG__CONNECTED;
    gAppStatus.status.statusBits = STATUS_BIT__PROBE_CONNECTED | STATUS_BIT__PROBE_IN_CONTACT;
    EXPECT_EQ(0, cbFMDTestTimer(ghMainPanel, MAINPANEL_FmdTestTimer, EVENT_TIMER_TICK, nullptr, 0, 0));
    EXPECT_EQ(1, MainValue(MAINPANEL_ProbeLed));
    EXPECT_EQ(1, MainValue(MAINPANEL_ContactLed));
}

TEST_F(MainWindowCallbacksTest, ChannelBoxesOnlyActOnTheirOwnControls)
{
    uint8_t samples[ASCANGRAPH_SAMPLES] = {};
    for (int i = 0; i < ASCANGRAPH_SAMPLES; ++i)
        samples[i] = (uint8_t)(100 + i % 50);
    gAppSettings.memberDiameter = 500;
    ASCANGRAPH_UpdateXAxisRange();
    // A trace in colour 0xC000C0 is plotted for slot 10 while its check box is still clear, and
    // the assertion requires that none of it is on the graph yet.
    ASCANGRAPH_PlotAScan(samples, 10, 0, 1, 0, 0xC000C0);
    ASSERT_EQ(0, CountPixels(0xC000C0));

    // Control 22 is slot 10.
    SetCtrlVal(ghMainPanel, MAINPANEL_ChannelCheckBox10, 1);
    // A value change alone leaves the graph untouched; only the EVENT_COMMIT below brings the slot
    // 10 trace up.
    EXPECT_EQ(0, cbSelectGraphChannels(ghMainPanel, MAINPANEL_ChannelCheckBox10, EVENT_VAL_CHANGED, nullptr, 0, 0));
    EXPECT_EQ(0, CountPixels(0xC000C0));
    EXPECT_EQ(0, cbSelectGraphChannels(ghMainPanel, MAINPANEL_ChannelCheckBox10, EVENT_COMMIT, nullptr, 0, 0));
    EXPECT_GT(CountPixels(0xC000C0), 0);

    // Controls outside 22..32 are no channel boxes.
    for (int control : {MAINPANEL_ChannelCheckBox10 - 1, MAINPANEL_ChannelCheckBox0 + 1})
        EXPECT_EQ(0, cbSelectGraphChannels(ghMainPanel, control, EVENT_COMMIT, nullptr, 0, 0));
    // The two neighbouring controls are still accepted with 0, and committing them does not remove
    // the slot 10 trace.
    EXPECT_GT(CountPixels(0xC000C0), 0);
}

}  // namespace
