// Places the main window's controls from its size and gives them the dark
// theme. Keeps no state: every layout reads the panel's size afresh.
#include "ui/MainPanelSetup.h"

#include <algorithm>
#include <initializer_list>

#include "core/AppMain.h"
#include "platform/UserInterface.h"
#include "MainWindowUI.h"

// Colours and layout sizes, in the panel's coordinates. Derived values: UPPER_INNER_HEIGHT = 350 -
// 20 = 330, LOWER_TOP = 40 + 350 + 10 = 400, STATUS_LINE_HEIGHT = 31, and LED_WIDTH = (280 - 50) /
// 4 = 57, because integer division drops the half.
enum {
    COLOUR_PANEL = 0x303030,
    COLOUR_BOX = 0x404040,
    COLOUR_TEXT = 0xFFFFFF,
    COLOUR_FRAME = 0x000000,

    MARGIN = 20,
    GAP = 10,
    UPPER_TOP = 40,
    UPPER_HEIGHT = 350,
    UPPER_INNER_HEIGHT = UPPER_HEIGHT - 2 * GAP,
    LOWER_TOP = UPPER_TOP + UPPER_HEIGHT + GAP,
    STATUS_LINE_HEIGHT = GAP + 21,
    RESULT_COLUMN_WIDTH = 150,
    BUTTON_WIDTH = 75,
    BUTTON_HEIGHT = 38,
    CHECK_BOX_SIZE = 13,
    CHECK_BOX_PITCH = 16,
    TEST_FRAME_WIDTH = 280,
    LED_COUNT = 4,
    LED_WIDTH = (TEST_FRAME_WIDTH - 5 * GAP) / LED_COUNT,
    LED_LABEL_HEIGHT = 30,
    LED_MAX_HEIGHT = 50,
};

// The LEDs from left to right: index i here is the i-th LED slot in LayOutLowerBand.
static const int kLeds[LED_COUNT] = {MAINPANEL_CommsLed, MAINPANEL_ProbeLed, MAINPANEL_ContactLed,
                                     MAINPANEL_SystemTestLed};

// Controls whose labels take the theme colours, including all eleven channel check boxes.
static const int kLabelledControls[] = {
    MAINPANEL_MemberSizeLabel, MAINPANEL_AScanGraphCtrl, MAINPANEL_ResultLamp,    MAINPANEL_ResultBox,
    MAINPANEL_CycleResultsBox, MAINPANEL_CommsLed,       MAINPANEL_ProbeLed,      MAINPANEL_ContactLed,
    MAINPANEL_SystemTestLed,   MAINPANEL_ChannelCheckBox0, MAINPANEL_ChannelCheckBox1, MAINPANEL_ChannelCheckBox2,
    MAINPANEL_ChannelCheckBox3, MAINPANEL_ChannelCheckBox4, MAINPANEL_ChannelCheckBox5, MAINPANEL_ChannelCheckBox6,
    MAINPANEL_ChannelCheckBox7, MAINPANEL_ChannelCheckBox8, MAINPANEL_ChannelCheckBox9, MAINPANEL_ChannelCheckBox10,
};

static void Place(int control, int left, int top, int width, int height)
{
    SetCtrlAttribute(ghMainPanel, control, ATTR_LEFT, left);
    SetCtrlAttribute(ghMainPanel, control, ATTR_TOP, top);
    SetCtrlAttribute(ghMainPanel, control, ATTR_WIDTH, width);
    SetCtrlAttribute(ghMainPanel, control, ATTR_HEIGHT, height);
}

// Sets the label's own rectangle, which is independent of the control's rectangle set by Place.
static void PlaceLabel(int control, int left, int top, int width, int height)
{
    SetCtrlAttribute(ghMainPanel, control, ATTR_LABEL_LEFT, left);
    SetCtrlAttribute(ghMainPanel, control, ATTR_LABEL_TOP, top);
    SetCtrlAttribute(ghMainPanel, control, ATTR_LABEL_WIDTH, width);
    SetCtrlAttribute(ghMainPanel, control, ATTR_LABEL_HEIGHT, height);
}

static void SetTextColours(int control, int text, int background)
{
    SetCtrlAttribute(ghMainPanel, control, ATTR_TEXT_COLOR, text);
    SetCtrlAttribute(ghMainPanel, control, ATTR_TEXT_BGCOLOR, background);
}

void MAINPANELSETUP_SetControlColours(void)
{
    // The panel and text-box display options that go with these colours have
    // no counterpart here: the toolkit's defaults already behave that way.
    SetPanelAttribute(ghMainPanel, ATTR_BACKCOLOR, (int)COLOUR_PANEL);

    // White label text on the panel colour, so that labels show no box of their own.
    for (int control : kLabelledControls) {
        SetCtrlAttribute(ghMainPanel, control, ATTR_LABEL_COLOR, (int)COLOUR_TEXT);
        SetCtrlAttribute(ghMainPanel, control, ATTR_LABEL_BGCOLOR, (int)COLOUR_PANEL);
    }
    for (int control : {MAINPANEL_SurveyInfoLine, MAINPANEL_CommsStatusLine, MAINPANEL_SystemStatusLine})
        SetTextColours(control, COLOUR_TEXT, COLOUR_PANEL);
    for (int control : {MAINPANEL_ResultsFrame, MAINPANEL_TestFrame, MAINPANEL_SurveyFrame})
        SetCtrlAttribute(ghMainPanel, control, ATTR_FRAME_COLOR, (int)COLOUR_FRAME);
    // Text boxes get the lighter box colour with a white frame, which sets them apart from the
    // panel.
    for (int control : {MAINPANEL_ResultBox, MAINPANEL_CycleResultsBox, MAINPANEL_MemberInfoBox}) {
        SetTextColours(control, COLOUR_TEXT, COLOUR_BOX);
        SetCtrlAttribute(ghMainPanel, control, ATTR_FRAME_COLOR, (int)COLOUR_TEXT);
    }
    SetTextColours(MAINPANEL_MemberSizeLabel, COLOUR_TEXT, COLOUR_BOX);

    // The graph's caption and axis names are drawn on its own background.
    SetCtrlAttribute(ghMainPanel, MAINPANEL_AScanGraphCtrl, ATTR_BACKCOLOR, (int)COLOUR_PANEL);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_AScanGraphCtrl, ATTR_PLOT_BGCOLOR, (int)COLOUR_PANEL);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_AScanGraphCtrl, ATTR_XYNAME_COLOR, (int)COLOUR_TEXT);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_AScanGraphCtrl, ATTR_XYLABEL_COLOR, (int)COLOUR_TEXT);
}

void MAINPANELSETUP_ResizeMainPanel(int left, int top, int width, int height)
{
    SetPanelAttribute(ghMainPanel, ATTR_LEFT, left);
    SetPanelAttribute(ghMainPanel, ATTR_TOP, top);
    SetPanelAttribute(ghMainPanel, ATTR_WIDTH, width);
    SetPanelAttribute(ghMainPanel, ATTR_HEIGHT, height);
    // Runs after the four sets and reads the size back from the panel, so the layout follows the
    // size the panel actually holds.
    MAINPANELSETUP_AdjustMainPanelControlsToPanelSize();
}

// Graph, channel check boxes and the result column.
static void LayOutUpperBand(int w)
{
    Place(MAINPANEL_ResultsFrame, MARGIN, UPPER_TOP, w - 2 * MARGIN, UPPER_HEIGHT);

    const int innerTop = UPPER_TOP + GAP;
    // Reaches all eleven boxes only if the boxes' identifiers count down by one from
    // ChannelCheckBox0. The rows are 16 apart, so box 10 sits at 50 + 160 = 210.
    for (int i = 0; i < 11; ++i) {
        const int top = innerTop + CHECK_BOX_PITCH * i;
        Place(MAINPANEL_ChannelCheckBox0 - i, 30, top, CHECK_BOX_SIZE, CHECK_BOX_SIZE);
        PlaceLabel(MAINPANEL_ChannelCheckBox0 - i, 46, top, 40, 15);
    }

    // The inner height less one gap is split 70/30: (330 - 10) * 70 / 100 = 224 for the graph and
    // 96 for the info box. With the gap between them, 224 + 10 + 96 fills the 330 exactly.
    const int graphHeight = (UPPER_INNER_HEIGHT - GAP) * 70 / 100;
    const int infoHeight = (UPPER_INNER_HEIGHT - GAP) * 30 / 100;
    // The graph ends at w - 200, the same right edge as the buttons (w - 275 + 75). The info box
    // ends at w - 285, ten short of the buttons.
    Place(MAINPANEL_AScanGraphCtrl, 96, innerTop, w - 296, graphHeight);
    Place(MAINPANEL_MemberInfoBox, 96, innerTop + graphHeight + GAP, w - 381, infoHeight);
    Place(MAINPANEL_CornerSquare, 30, 324, 56, 56);

    Place(MAINPANEL_OverrideButton, w - 275, 299, BUTTON_WIDTH, BUTTON_HEIGHT);
    Place(MAINPANEL_LogResultButton, w - 275, 342, BUTTON_WIDTH, BUTTON_HEIGHT);

    const int column = w - 180;
    // The column runs from w - 180 to w - 30, inside the frame's right edge at w - 20. From top to
    // bottom it stacks the lamp (50 to 177), the result box (179 to 231) and the cycle box (233 to
    // 384), all above the frame's bottom at 390.
    Place(MAINPANEL_ResultLamp, column, innerTop, RESULT_COLUMN_WIDTH, 127);
    Place(MAINPANEL_ResultBox, column, 179, RESULT_COLUMN_WIDTH, 52);
    Place(MAINPANEL_CycleResultsBox, column, 233, RESULT_COLUMN_WIDTH, 151);
}

// Member setup, Start button and LEDs on the left; survey table on the right.
static void LayOutLowerBand(int w, int h)
{
    // The frames end at h - 41, leaving a gap of 10 above the status lines at h - 31.
    const int lowerHeight = h - 441;
    Place(MAINPANEL_TestFrame, MARGIN, LOWER_TOP, TEST_FRAME_WIDTH, lowerHeight);
    // Only left, top and width are set, so the label keeps its own height.
    SetCtrlAttribute(ghMainPanel, MAINPANEL_MemberSizeLabel, ATTR_LEFT, 40);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_MemberSizeLabel, ATTR_TOP, LOWER_TOP + GAP);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_MemberSizeLabel, ATTR_WIDTH, 240);
    Place(MAINPANEL_StartTestButton, 40, 450, 240, 50);

    // LEDs grow with the window up to 50 high and end at h - 51, ten above the frame's bottom. At
    // h = 600 they are 19 high at top 530, with labels from 500, which is where the Start button
    // ends.
    const int ledHeight = std::min(h - 581, (int)LED_MAX_HEIGHT);
    const int ledTop = h - 51 - ledHeight;
    for (int i = 0; i < LED_COUNT; ++i) {
        // The lefts are 30, 97, 164 and 231, so the last LED ends at 288, inside the test frame's
        // right edge at 300.
        const int left = 30 + (LED_WIDTH + GAP) * i;
        Place(kLeds[i], left, ledTop, LED_WIDTH, ledHeight);
        PlaceLabel(kLeds[i], left, ledTop - LED_LABEL_HEIGHT, LED_WIDTH, LED_LABEL_HEIGHT);
    }

    // The survey frame starts a gap after the test frame (20 + 280 + 10 = 310) and ends at w - 20.
    Place(MAINPANEL_SurveyFrame, 310, LOWER_TOP, w - 330, lowerHeight);
    // The table ends at h - 73, where the info line begins; the line then ends at h - 51.
    Place(MAINPANEL_SurveyTable, 320, LOWER_TOP + GAP, w - 350, h - 483);
    Place(MAINPANEL_SurveyInfoLine, 320, h - 73, (w - 330) / 2, 22);
}

// Two message lines along the bottom edge, side by side without overlap.
static void LayOutStatusBand(int w, int h)
{
    // For w = 700, half = 330: the first line covers 20 to 350, and the second covers 351 to 680,
    // one narrower so the two cannot overlap.
    const int half = (w - 2 * MARGIN) / 2;
    Place(MAINPANEL_CommsStatusLine, MARGIN, h - STATUS_LINE_HEIGHT, half, STATUS_LINE_HEIGHT);
    Place(MAINPANEL_SystemStatusLine, MARGIN + 1 + half, h - STATUS_LINE_HEIGHT, half - 1, STATUS_LINE_HEIGHT);
}

void MAINPANELSETUP_AdjustMainPanelControlsToPanelSize(void)
{
    int w = 0;
    int h = 0;
    GetPanelAttribute(ghMainPanel, ATTR_WIDTH, &w);
    GetPanelAttribute(ghMainPanel, ATTR_HEIGHT, &h);
    LayOutUpperBand(w);
    LayOutLowerBand(w, h);
    LayOutStatusBand(w, h);
}
