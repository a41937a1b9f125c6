// The A-scan graph: slots and their check boxes, what is drawn where, axis
// scaling and the two marker lines. What is visible is read from a picture
// of the window, one distinct colour per trace.
#include "tests/support/MainPanelFixture.h"
#include "ui/AScanGraphs.h"
#include "ui/MainWindowCallbacks.h"

namespace {

constexpr int kRed = 0xC00000;
constexpr int kYellow = 0xC0C000;
constexpr int kMagenta = 0xC000C0;

class AScanGraphsTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        for (int i = 0; i < ASCANGRAPH_SAMPLES; ++i)
            samples[i] = (uint8_t)(60 + (i * 7) % 120);
        gAppSettings.memberDiameter = 500;
        gAppSettings.unitsInch = 0;
        ASCANGRAPH_UpdateXAxisRange();
    }
    int Box(int slot) { return MAINPANEL_ChannelCheckBox0 - slot; }
    uint8_t samples[ASCANGRAPH_SAMPLES];
};

TEST_F(AScanGraphsTest, PlotIntoAnOccupiedSlotReplacesItsTrace)
{
    ASCANGRAPH_PlotAScan(samples, 1, 0, 1, 1, kRed);
    ASSERT_GT(CountPixels(kRed), 0);

    // The cycle arrives again: the new trace is added hidden, the old one must go.
    ASCANGRAPH_PlotAScan(samples, 1, 0, 1, 0, kYellow);
    EXPECT_EQ(0, CountPixels(kRed));
    EXPECT_EQ(0, CountPixels(kYellow));
    EXPECT_EQ(0, MainValue(Box(1)));

    ASCANGRAPH_HidePlot(1, 0);
    EXPECT_GT(CountPixels(kYellow), 0);
    EXPECT_EQ(0, CountPixels(kRed));
    EXPECT_EQ(1, MainValue(Box(1)));
}

TEST_F(AScanGraphsTest, HideAllReachesSlotsBeyondAnEmptyOne)
{
    ASCANGRAPH_PlotAScan(samples, 0, 0, 1, 0, kRed);
    ASCANGRAPH_PlotAScan(samples, 2, 0, 1, 0, kYellow);
    ASCANGRAPH_HidePlot(0, 0);
    ASCANGRAPH_HidePlot(2, 0);
    ASSERT_GT(CountPixels(kYellow), 0);

    ASCANGRAPH_HideAllPlots(1);
    EXPECT_EQ(0, CountPixels(kRed));
    EXPECT_EQ(0, CountPixels(kYellow));
    EXPECT_EQ(0, MainValue(Box(0)));
    EXPECT_EQ(0, MainValue(Box(2)));

    // showAlone hides the others the same way.
    ASCANGRAPH_HidePlot(2, 0);
    ASCANGRAPH_PlotAScan(samples, 0, 0, 1, 1, kMagenta);
    EXPECT_EQ(0, CountPixels(kYellow));
    EXPECT_GT(CountPixels(kMagenta), 0);
    EXPECT_EQ(1, MainValue(Box(0)));
}

TEST_F(AScanGraphsTest, CheckBoxesFollowTheirSlots)
{
    ASCANGRAPH_PlotAScan(samples, 2, 0, 1, 0, kRed);
    char label[32] = "";
    GetCtrlAttribute(ghMainPanel, Box(2), ATTR_LABEL_TEXT, label);
    EXPECT_STREQ("Cyc.3", label);
    EXPECT_EQ(0, MainValue(Box(2)));
    EXPECT_EQ(0, MainAttribute(Box(2), ATTR_DIMMED));
    EXPECT_EQ(1, MainAttribute(Box(2), ATTR_VISIBLE));
    EXPECT_EQ(0, CountPixels(kRed));

    // The operator ticks and clears the box.
    ASSERT_GE(PLATFORM_OperatorSetValue(ghMainPanel, Box(2), 1), 0);
    ProcessSystemEvents();
    EXPECT_GT(CountPixels(kRed), 0);
    ASSERT_GE(PLATFORM_OperatorSetValue(ghMainPanel, Box(2), 0), 0);
    ProcessSystemEvents();
    EXPECT_EQ(0, CountPixels(kRed));

    // Slots outside 0..10 draw nothing.
    EXPECT_EQ(0, ASCANGRAPH_PlotAScan(samples, 11, 0, 1, 1, kYellow));
    EXPECT_EQ(0, ASCANGRAPH_PlotAScan(samples, -1, 0, 1, 1, kYellow));
    EXPECT_EQ(0, CountPixels(kYellow));

    ASCANGRAPH_DeleteAllAScanPlots(1);
    for (int slot = 0; slot < ASCANGRAPH_SLOTS; ++slot) {
        EXPECT_EQ(0, MainValue(Box(slot)));
        EXPECT_EQ(0, MainAttribute(Box(slot), ATTR_VISIBLE));
        EXPECT_EQ(1, MainAttribute(Box(slot), ATTR_DIMMED));
    }
    // A deleted trace stays gone when its box would be ticked.
    ASCANGRAPH_HidePlot(2, 0);
    EXPECT_EQ(0, CountPixels(kRed));
}

struct AxisCase {
    int32_t diameter;
    int32_t inch;
    double xMax;
    int precision;
};

TEST_F(AScanGraphsTest, AxesFollowTheMemberDiameterAndUnits)
{
    const AxisCase cases[] = {
        {200, 1, 260 / 25.4, 1},
        {200, 0, 260, 0},
        {0, 1, 260, 0},  // no diameter: nothing changes
    };
    for (const AxisCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.diameter) + (c.inch ? " in" : " mm"));
        gAppSettings.memberDiameter = c.diameter;
        gAppSettings.unitsInch = c.inch;
        ASCANGRAPH_UpdateXAxisRange();
        int mode = -1;
        double xMin = -1, xMax = 0, yMin = -1, yMax = 0;
        GetAxisScalingMode(ghMainPanel, MAINPANEL_AScanGraphCtrl, VAL_XAXIS, &mode, &xMin, &xMax);
        EXPECT_EQ(VAL_MANUAL, mode);
        EXPECT_EQ(0.0, xMin);
        EXPECT_NEAR(c.xMax, xMax, 1e-3);
        EXPECT_EQ(c.precision, MainAttribute(MAINPANEL_AScanGraphCtrl, ATTR_XPRECISION));
        GetAxisScalingMode(ghMainPanel, MAINPANEL_AScanGraphCtrl, VAL_LEFT_YAXIS, &mode, &yMin, &yMax);
        EXPECT_EQ(0.0, yMin);
        EXPECT_EQ(100.0, yMax);
    }

    gAppSettings.unitsInch = 1;
    ASCANGRAPH_SetXAxisRangeForSystemTest(254);
    double xMax = 0;
    int mode = 0;
    GetAxisScalingMode(ghMainPanel, MAINPANEL_AScanGraphCtrl, VAL_XAXIS, &mode, nullptr, &xMax);
    EXPECT_NEAR(10.0, xMax, 1e-5);
}

TEST_F(AScanGraphsTest, MarkersAreDrawnOnlyWhenTheyApply)
{
    gAppStatus.flags = 0;
    ASCANGRAPH_MarkMemberDiameterOnXAxis();
    EXPECT_EQ(0, CountPixels(0x0000FF));

    gAppStatus.flags = APPSTATUS_FLAG__MEMBER_CONFIRMED;
    ASCANGRAPH_MarkMemberDiameterOnXAxis();
    const int diameterLine = CountPixels(0x0000FF);
    EXPECT_GT(diameterLine, 0);
    // Drawing it again replaces it rather than adding a second line.
    gAppSettings.memberDiameter = 300;
    ASCANGRAPH_MarkMemberDiameterOnXAxis();
    EXPECT_NEAR(diameterLine, CountPixels(0x0000FF), diameterLine / 4);
    // An unconfirmed member leaves the line where it was.
    gAppStatus.flags = 0;
    gAppSettings.memberDiameter = 100;
    ASCANGRAPH_MarkMemberDiameterOnXAxis();
    EXPECT_GT(CountPixels(0x0000FF), 0);

    ASCANGRAPH_MarkFloodedPositionOnXAxis(350, 0);
    EXPECT_GT(CountPixels(0xFF0000), 0);
    // Delete-all takes the flooded line but keeps the member line.
    ASCANGRAPH_DeleteAllAScanPlots(1);
    EXPECT_EQ(0, CountPixels(0xFF0000));
    EXPECT_GT(CountPixels(0x0000FF), 0);
}

}  // namespace
