// Layout and colour theme of the main window, and the resize handler that
// keeps it at least 700 x 600.
#include "tests/support/MainPanelFixture.h"
#include "ui/MainPanelSetup.h"
#include "ui/MainWindowCallbacks.h"

namespace {

struct Box {
    int left, top, width, height;
};

// A control's expected box at the minimum window size and at a 1280 x 900 window.
struct Placement {
    int control;
    Box at700x600;
    Box at1280x900;
};

// -1: the height is not set by the layout.
const Placement kPlacements[] = {
    {MAINPANEL_ResultsFrame, {20, 40, 660, 350}, {20, 40, 1240, 350}},
    {MAINPANEL_AScanGraphCtrl, {96, 50, 404, 224}, {96, 50, 984, 224}},
    {MAINPANEL_MemberInfoBox, {96, 284, 319, 96}, {96, 284, 899, 96}},
    {MAINPANEL_CornerSquare, {30, 324, 56, 56}, {30, 324, 56, 56}},
    {MAINPANEL_OverrideButton, {425, 299, 75, 38}, {1005, 299, 75, 38}},
    {MAINPANEL_LogResultButton, {425, 342, 75, 38}, {1005, 342, 75, 38}},
    {MAINPANEL_ResultLamp, {520, 50, 150, 127}, {1100, 50, 150, 127}},
    {MAINPANEL_ResultBox, {520, 179, 150, 52}, {1100, 179, 150, 52}},
    {MAINPANEL_CycleResultsBox, {520, 233, 150, 151}, {1100, 233, 150, 151}},
    {MAINPANEL_TestFrame, {20, 400, 280, 159}, {20, 400, 280, 459}},
    {MAINPANEL_MemberSizeLabel, {40, 410, 240, -1}, {40, 410, 240, -1}},
    {MAINPANEL_StartTestButton, {40, 450, 240, 50}, {40, 450, 240, 50}},
    {MAINPANEL_CommsLed, {30, 530, 57, 19}, {30, 799, 57, 50}},
    {MAINPANEL_ProbeLed, {97, 530, 57, 19}, {97, 799, 57, 50}},
    {MAINPANEL_ContactLed, {164, 530, 57, 19}, {164, 799, 57, 50}},
    {MAINPANEL_SystemTestLed, {231, 530, 57, 19}, {231, 799, 57, 50}},
    {MAINPANEL_SurveyFrame, {310, 400, 370, 159}, {310, 400, 950, 459}},
    {MAINPANEL_SurveyTable, {320, 410, 350, 117}, {320, 410, 930, 417}},
    {MAINPANEL_SurveyInfoLine, {320, 527, 185, 22}, {320, 827, 475, 22}},
    {MAINPANEL_CommsStatusLine, {20, 569, 330, 31}, {20, 869, 620, 31}},
    {MAINPANEL_SystemStatusLine, {351, 569, 329, 31}, {641, 869, 619, 31}},
};

class MainPanelLayoutTest : public MainWindowFixture
{
protected:
    Box ControlBox(int control)
    {
        return {MainAttribute(control, ATTR_LEFT), MainAttribute(control, ATTR_TOP),
                MainAttribute(control, ATTR_WIDTH), MainAttribute(control, ATTR_HEIGHT)};
    }
    Box LabelBox(int control)
    {
        return {MainAttribute(control, ATTR_LABEL_LEFT), MainAttribute(control, ATTR_LABEL_TOP),
                MainAttribute(control, ATTR_LABEL_WIDTH), MainAttribute(control, ATTR_LABEL_HEIGHT)};
    }
    // A negative expected height means the layout leaves the height alone, so it is not compared.
    void ExpectBox(const Box &expected, const Box &actual, const std::string &what)
    {
        EXPECT_EQ(expected.left, actual.left) << what;
        EXPECT_EQ(expected.top, actual.top) << what;
        EXPECT_EQ(expected.width, actual.width) << what;
        if (expected.height >= 0) {
            EXPECT_EQ(expected.height, actual.height) << what;
        }
    }
    void ExpectPanelSize(int width, int height)
    {
        int w = 0, h = 0;
        GetPanelAttribute(ghMainPanel, ATTR_WIDTH, &w);
        GetPanelAttribute(ghMainPanel, ATTR_HEIGHT, &h);
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
    }
    // Every control of the table, the check boxes and the labels of LEDs and check boxes.
    void ExpectLayout(bool minimum)
    {
        // minimum picks the 700 x 600 column of the table.
        for (const Placement &p : kPlacements)
            ExpectBox(minimum ? p.at700x600 : p.at1280x900, ControlBox(p.control),
                      "control " + std::to_string(p.control));
        // The eleven channel check boxes have ids counting down from MAINPANEL_ChannelCheckBox0
        // and sit 16 pixels apart, so box 10 is at top 210; each label starts 3 pixels right of
        // its 13-pixel box, at 30 + 13 + 3 = 46.
        for (int i = 0; i < 11; ++i) {
            const int box = MAINPANEL_ChannelCheckBox0 - i;
            ExpectBox({30, 50 + 16 * i, 13, 13}, ControlBox(box), "check box " + std::to_string(i));
            ExpectBox({46, 50 + 16 * i, 40, 15}, LabelBox(box), "check box label " + std::to_string(i));
        }
        // Each LED label is 30 pixels tall, ends at the LED's top and shares its left edge.
        for (int led : {MAINPANEL_CommsLed, MAINPANEL_ProbeLed, MAINPANEL_ContactLed, MAINPANEL_SystemTestLed}) {
            const Box b = ControlBox(led);
            ExpectBox({b.left, b.top - 30, 57, 30}, LabelBox(led), "LED label " + std::to_string(led));
        }
    }
};

TEST_F(MainPanelLayoutTest, ControlsArePlacedForTheMinimumAndALargeWindow)
{
    // The arguments are left, top, width and height.
    MAINPANELSETUP_ResizeMainPanel(150, 120, 1280, 900);
    int left = 0, top = 0;
    GetPanelAttribute(ghMainPanel, ATTR_LEFT, &left);
    GetPanelAttribute(ghMainPanel, ATTR_TOP, &top);
    EXPECT_EQ(150, left);
    EXPECT_EQ(120, top);
    ExpectPanelSize(1280, 900);
    ExpectLayout(false);

    MAINPANELSETUP_ResizeMainPanel(100, 100, 700, 600);
    ExpectPanelSize(700, 600);
    ExpectLayout(true);
    // At the minimum the LED labels sit right below the Start button.
    EXPECT_EQ(450 + 50, MainAttribute(MAINPANEL_CommsLed, ATTR_LABEL_TOP));
}

// This call does not clamp a stored size; it lays out 640 x 560 with the same formulas, so the
// graph is 640 - 296 = 344 wide and the status line sits 31 pixels above the bottom.
TEST_F(MainPanelLayoutTest, StoredSizeBelowTheMinimumIsLaidOutAsGiven)
{
    MAINPANELSETUP_ResizeMainPanel(100, 100, 640, 560);
    ExpectPanelSize(640, 560);
    EXPECT_EQ(640 - 296, MainAttribute(MAINPANEL_AScanGraphCtrl, ATTR_WIDTH));
    EXPECT_EQ(560 - 31, MainAttribute(MAINPANEL_CommsStatusLine, ATTR_TOP));
}

struct ResizeCase {
    int width, height;
    int expectedWidth, expectedHeight;
};

TEST_F(MainPanelLayoutTest, OperatorResizeKeepsTheMinimumSizeAndLaysOut)
{
    // Each dimension is clamped on its own: 650 x 800 becomes 700 x 800, and 900 x 550 becomes 900
    // x 600.
    const ResizeCase cases[] = {
        {650, 500, 700, 600},
        {650, 800, 700, 800},
        {900, 550, 900, 600},
        {1280, 900, 1280, 900},
        {700, 600, 700, 600},
    };
    // The panel is displayed so the operator resize goes through the window and its resize
    // handler.
    DisplayPanel(ghMainPanel);
    for (const ResizeCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_GE(PLATFORM_OperatorResize(ghMainPanel, c.width, c.height), 0);
        // The resize handler runs only when events are processed.
        ProcessSystemEvents();
        ExpectPanelSize(c.expectedWidth, c.expectedHeight);
        EXPECT_EQ(c.expectedWidth - 296, MainAttribute(MAINPANEL_AScanGraphCtrl, ATTR_WIDTH));
        // The survey table height is the panel height minus 483: 117 at 600 and 417 at 900, as in
        // the placement table.
        EXPECT_EQ(c.expectedHeight - 483, MainAttribute(MAINPANEL_SurveyTable, ATTR_HEIGHT));
        EXPECT_EQ(c.expectedHeight - 31, MainAttribute(MAINPANEL_SystemStatusLine, ATTR_TOP));
    }
    // The last case leaves the window at 700 x 600, so the whole layout must match the minimum
    // column.
    ExpectLayout(true);
}

TEST_F(MainPanelLayoutTest, ColourThemeIsDark)
{
    MAINPANELSETUP_SetControlColours();
    int background = 0;
    GetPanelAttribute(ghMainPanel, ATTR_BACKCOLOR, &background);
    // Colours are 0xRRGGBB values: the panel and status lines share 0x303030, while the text boxes
    // sit on the slightly lighter 0x404040 with white text.
    EXPECT_EQ(0x303030, background);
    for (int box : {MAINPANEL_ResultBox, MAINPANEL_CycleResultsBox, MAINPANEL_MemberInfoBox}) {
        EXPECT_EQ(0xFFFFFF, MainAttribute(box, ATTR_TEXT_COLOR));
        EXPECT_EQ(0x404040, MainAttribute(box, ATTR_TEXT_BGCOLOR));
    }
    EXPECT_EQ(0x404040, MainAttribute(MAINPANEL_MemberSizeLabel, ATTR_TEXT_BGCOLOR));
    for (int line : {MAINPANEL_SurveyInfoLine, MAINPANEL_CommsStatusLine, MAINPANEL_SystemStatusLine}) {
        EXPECT_EQ(0xFFFFFF, MainAttribute(line, ATTR_TEXT_COLOR));
        EXPECT_EQ(0x303030, MainAttribute(line, ATTR_TEXT_BGCOLOR));
    }
    // The last channel check box stands for all of them.
    EXPECT_EQ(0xFFFFFF, MainAttribute(MAINPANEL_ChannelCheckBox10, ATTR_LABEL_COLOR));
    EXPECT_EQ(0x303030, MainAttribute(MAINPANEL_AScanGraphCtrl, ATTR_PLOT_BGCOLOR));
    EXPECT_EQ(0xFFFFFF, MainAttribute(MAINPANEL_AScanGraphCtrl, ATTR_XYLABEL_COLOR));
}

}  // namespace
