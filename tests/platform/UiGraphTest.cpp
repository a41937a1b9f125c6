// Graph and picture controls: plots and their handles, axis scaling, the
// point-to-value conversion, mouse events and what is drawn.
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// Runs graph and picture controls on a panel written to a file in SetUp: graph 2 at (10, 20) sized
// 400 x 300 with callback cbTestGraph, picture 3 and button 4. cbTestGraph appends each mouse
// event with its two data values to gMouse, which SetUp clears. Plot handles, axis ranges and the
// point conversion are checked through return values and read-backs, while drawing is checked with
// CountPixels, which displays the panel, saves an image of it and counts pixels near a colour. The
// constants match the rect lines of that panel text, so the two must change together.
constexpr int kGraph = 2;
constexpr int kPicture = 3;
constexpr int kButton = 4;
constexpr int kGraphLeft = 10;
constexpr int kGraphTop = 20;

struct MouseEvent {
    int event, data1, data2;
};
// Shared by every test in this file and cleared in SetUp.
std::vector<MouseEvent> gMouse;

int cbTestGraph(int, int, int event, void *, int eventData1, int eventData2)
{
    gMouse.push_back({event, eventData1, eventData2});
    return 0;
}

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
        PLATFORM_RegisterCtrlCallback("cbTestGraph", cbTestGraph);
        const std::string path = dir.File("graph.uir");
        std::ofstream(path) << "panel 1 GRAPHPANEL\n"
                               "  rect 0 0 640 480\n"
                               "control 2 Graph graph\n"
                               "  rect 10 20 400 300\n"
                               "  callback cbTestGraph\n"
                               "  plot_bgcolor 0x000000\n"
                               "control 3 Logo picture\n"
                               "  rect 420 20 200 100\n"
                               "control 4 Ok command_button\n"
                               "  rect 420 200 80 24\n";
        // LoadPanel gives a positive handle on success, as the next line checks.
        panel = LoadPanel(0, path.c_str(), 1);
        ASSERT_GT(panel, 0);
        gMouse.clear();
    }
    void TearDown() override
    {
        // The guard skips discarding when SetUp failed before the panel loaded.
        if (panel > 0)
            DiscardPanel(panel);
        ProcessSystemEvents();
    }

    // Pixels of a colour in a picture of the panel, each channel within the
    // tolerance given.
    int CountPixels(QColor colour, int tolerance = 0)
    {
        // Each call takes a new image of the panel, so the count reflects the state at the moment
        // of the call.
        DisplayPanel(panel);
        const std::string png = dir.File("shot.png");
        EXPECT_EQ(0, PLATFORM_GrabPanelImage(panel, png.c_str()));
        QImage image(QString::fromStdString(png));
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
            {
                const QColor c(image.pixel(x, y));
                // A pixel counts when every channel is within tolerance. For example, with
                // tolerance 12 and target (0x12, 0x34, 0xF0), the pixel (0x1A, 0x30, 0xF5) differs
                // by 8, 4 and 5 and counts.
                n += std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                             std::abs(c.blue() - colour.blue()) <= tolerance
                         ? 1
                         : 0;
            }
        return n;
    }

    TempDir dir;
    int panel = 0;
};

TEST_F(GraphTest, PlotHandlesAreDistinctAndUnknownHandlesAreRefused)
{
    const uint8_t samples[4] = {0, 10, 20, 30};
    const int a = PlotWaveform(panel, kGraph, samples, 4, VAL_UNSIGNED_CHAR, 1, 0, 0, 1, VAL_THIN_LINE, VAL_NO_POINT,
                               VAL_SOLID, 1, VAL_GREEN);
    const int b = PlotText(panel, kGraph, 1, 1, "A", 0, VAL_WHITE, VAL_TRANSPARENT);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);

    // a + b + 100 is larger than both handles, so no plot has it.
    EXPECT_EQ(UIE_InvalidPlot, DeleteGraphPlot(panel, kGraph, a + b + 100, VAL_IMMEDIATE_DRAW));
    EXPECT_EQ(UIE_InvalidPlot, SetPlotAttribute(panel, kGraph, a + b + 100, ATTR_TRACE_VISIBLE, 0));
    EXPECT_EQ(0, DeleteGraphPlot(panel, kGraph, a, VAL_IMMEDIATE_DRAW));
    // A deleted handle is refused when it is used again.
    EXPECT_EQ(UIE_InvalidPlot, DeleteGraphPlot(panel, kGraph, a, VAL_IMMEDIATE_DRAW));
    EXPECT_EQ(0, SetPlotAttribute(panel, kGraph, b, ATTR_TRACE_VISIBLE, 0));

    // A new plot never reuses a deleted handle, and all plots go at once.
    const int c = PlotWaveform(panel, kGraph, samples, 4, VAL_UNSIGNED_CHAR, 1, 0, 0, 1, VAL_THIN_LINE, VAL_NO_POINT,
                               VAL_SOLID, 1, VAL_GREEN);
    EXPECT_NE(a, c);
    // VAL_ALL_PLOTS removes b and c together, so both are refused afterwards.
    EXPECT_EQ(0, DeleteGraphPlot(panel, kGraph, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW));
    EXPECT_EQ(UIE_InvalidPlot, DeleteGraphPlot(panel, kGraph, b, VAL_IMMEDIATE_DRAW));
    EXPECT_EQ(UIE_InvalidPlot, DeleteGraphPlot(panel, kGraph, c, VAL_IMMEDIATE_DRAW));
}

TEST_F(GraphTest, BadAddressesAndDataAreRefused)
{
    const uint8_t samples[2] = {1, 2};
    struct Case {
        const char *what;
        int panel, control;
        const void *data;
        size_t n;
        int type;
        int expected;
    } cases[] = {
        {"unknown panel", panel + 1000, kGraph, samples, 2, VAL_UNSIGNED_CHAR, UIE_InvalidPanel},
        {"unknown control", panel, 99, samples, 2, VAL_UNSIGNED_CHAR, UIE_InvalidControl},
        {"not a graph", panel, kButton, samples, 2, VAL_UNSIGNED_CHAR, UIE_InvalidControl},
        {"no data", panel, kGraph, nullptr, 2, VAL_UNSIGNED_CHAR, UIE_InvalidValue},
        {"no points", panel, kGraph, samples, 0, VAL_UNSIGNED_CHAR, UIE_InvalidValue},
        {"unknown type", panel, kGraph, samples, 2, 999, UIE_TypeMismatch},
    };
    // Each case is wrong in exactly one argument, and the expected code names which check must
    // catch it.
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, PlotWaveform(c.panel, c.control, c.data, c.n, c.type, 1, 0, 0, 1, VAL_THIN_LINE,
                                           VAL_NO_POINT, VAL_SOLID, 1, VAL_GREEN))
            << c.what;
    EXPECT_EQ(UIE_InvalidPanel, DeleteGraphPlot(panel + 1000, kGraph, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW));
    EXPECT_EQ(UIE_InvalidControl, RefreshGraph(panel, kButton));
    double x = 0, y = 0;
    EXPECT_EQ(UIE_InvalidControl, GetGraphCoordsFromPoint(panel, 99, MakePoint(0, 0), &x, &y));
}

// Autoscaled axes show exactly the data's extent, so they read back where
// each sample was placed: y = sample * gain + offset, x = first + i * step.
TEST_F(GraphTest, WaveformSamplesArePlacedByGainOffsetAndStep)
{
    const uint8_t u8[3] = {0, 51, 255};
    const int16_t i16[3] = {-300, 0, 700};
    const int32_t i32[3] = {-70000, 5, 100000};
    const double f64[3] = {-1.5, 0.25, 2.5};
    struct Case {
        const char *what;
        const void *data;
        int type;
        double gain, offset, firstX, step;
        double yMin, yMax, xMin, xMax;
    } cases[] = {
        {"A-scan samples to percent", u8, VAL_UNSIGNED_CHAR, 100.0 / 255.0, 0, 0, 0.5, 0, 100, 0, 1},
        {"signed short", i16, VAL_SHORT_INTEGER, 1, 10, 5, 2, -290, 710, 5, 9},
        {"integer", i32, VAL_INTEGER, 0.001, 0, -1, 1, -70, 100, -1, 1},
        {"double", f64, VAL_DOUBLE, 2, -1, 100, -10, -4, 4, 80, 100},
    };
    // Worked values: u8 with gain 100/255 gives 0, 20 and 100 at x 0, 0.5 and 1. i16 with offset
    // 10 gives -290, 10 and 710 at x 5, 7 and 9. i32 with gain 0.001 gives -70, 0.005 and 100. The
    // double case has step -10, so its x values run 100, 90, 80 and the axis spans 80..100.
    for (const Case &c : cases) {
        // VAL_NO_DRAW clears the earlier plots without drawing, so the autoscale reflects only
        // this case's plot.
        ASSERT_EQ(0, DeleteGraphPlot(panel, kGraph, VAL_ALL_PLOTS, VAL_NO_DRAW));
        ASSERT_GT(PlotWaveform(panel, kGraph, c.data, 3, c.type, c.gain, c.offset, c.firstX, c.step, VAL_THIN_LINE,
                               VAL_NO_POINT, VAL_SOLID, 1, VAL_GREEN),
                  0)
            << c.what;
        int mode = -1;
        double lo = 0, hi = 0;
        ASSERT_EQ(0, GetAxisScalingMode(panel, kGraph, VAL_LEFT_YAXIS, &mode, &lo, &hi));
        EXPECT_EQ(VAL_AUTOSCALE, mode);
        EXPECT_NEAR(c.yMin, lo, 1e-9) << c.what;
        EXPECT_NEAR(c.yMax, hi, 1e-9) << c.what;
        ASSERT_EQ(0, GetAxisScalingMode(panel, kGraph, VAL_XAXIS, &mode, &lo, &hi));
        EXPECT_NEAR(c.xMin, lo, 1e-9) << c.what;
        EXPECT_NEAR(c.xMax, hi, 1e-9) << c.what;
    }

    // PlotXY pairs the two arrays point by point, each of its own type.
    const double xs[2] = {7.5, 2.5};
    ASSERT_EQ(0, DeleteGraphPlot(panel, kGraph, VAL_ALL_PLOTS, VAL_NO_DRAW));
    // Only the first two bytes of u8 (0 and 51) are used, paired with x values 7.5 and 2.5.
    ASSERT_GT(PlotXY(panel, kGraph, xs, u8, 2, VAL_DOUBLE, VAL_UNSIGNED_CHAR, VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1,
                     VAL_BLUE),
              0);
    double lo = 0, hi = 0;
    // A null mode pointer is accepted, and only the range is read.
    ASSERT_EQ(0, GetAxisScalingMode(panel, kGraph, VAL_XAXIS, nullptr, &lo, &hi));
    EXPECT_DOUBLE_EQ(2.5, lo);
    EXPECT_DOUBLE_EQ(7.5, hi);
    ASSERT_EQ(0, GetAxisScalingMode(panel, kGraph, VAL_LEFT_YAXIS, nullptr, &lo, &hi));
    EXPECT_DOUBLE_EQ(0, lo);
    EXPECT_DOUBLE_EQ(51, hi);
}

TEST_F(GraphTest, ManualScaleKeepsItsRangeAndRefusesAnEmptyOne)
{
    // The manual range is set before plotting. The samples then land at x = 0 and x = 10000, both
    // outside it.
    ASSERT_EQ(0, SetAxisScalingMode(panel, kGraph, VAL_XAXIS, VAL_MANUAL, 200, 4500));
    const uint8_t samples[2] = {0, 255};
    ASSERT_GT(PlotWaveform(panel, kGraph, samples, 2, VAL_UNSIGNED_CHAR, 1, 0, 0, 10000, VAL_THIN_LINE, VAL_NO_POINT,
                           VAL_SOLID, 1, VAL_GREEN),
              0);
    // An empty range, a reversed range and an unknown axis number are each refused, and the
    // earlier range stays.
    EXPECT_EQ(UIE_InvalidValue, SetAxisScalingMode(panel, kGraph, VAL_XAXIS, VAL_MANUAL, 5, 5));
    EXPECT_EQ(UIE_InvalidValue, SetAxisScalingMode(panel, kGraph, VAL_XAXIS, VAL_MANUAL, 9, 1));
    EXPECT_EQ(UIE_InvalidValue, SetAxisScalingMode(panel, kGraph, 7, VAL_MANUAL, 0, 1));
    int mode = -1;
    double lo = 0, hi = 0;
    ASSERT_EQ(0, GetAxisScalingMode(panel, kGraph, VAL_XAXIS, &mode, &lo, &hi));
    EXPECT_EQ(VAL_MANUAL, mode);
    EXPECT_DOUBLE_EQ(200, lo);  // the data (0..10000) does not widen a manual axis
    EXPECT_DOUBLE_EQ(4500, hi);
}

// First and last panel pixel of the plotting area along a line.
struct Edge {
    // -1 means no pixel inside the plotting area has been found yet.
    int first = -1, last = -1;
};

TEST_F(GraphTest, PanelPointsConvertToAxisValuesAcrossThePlottingArea)
{
    ASSERT_EQ(0, SetAxisScalingMode(panel, kGraph, VAL_XAXIS, VAL_MANUAL, 200, 4500));
    ASSERT_EQ(0, SetAxisScalingMode(panel, kGraph, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 90));
    const int midY = kGraphTop + 150, midX = kGraphLeft + 200;
    Edge across, down;
    double x = 0, y = 0;
    // Scans one panel row through the graph's middle. A return of 1 marks a point inside the
    // plotting area, so the first and last such pixels give its edges.
    for (int px = 0; px < 640; ++px)
        if (GetGraphCoordsFromPoint(panel, kGraph, MakePoint(px, midY), &x, &y) == 1) {
            across.first = across.first < 0 ? px : across.first;
            across.last = px;
        }
    for (int py = 0; py < 480; ++py)
        if (GetGraphCoordsFromPoint(panel, kGraph, MakePoint(midX, py), &x, &y) == 1) {
            down.first = down.first < 0 ? py : down.first;
            down.last = py;
        }
    // The plotting area lies inside the control, with room for the labels.
    ASSERT_GT(across.first, kGraphLeft);
    ASSERT_LT(across.last, kGraphLeft + 400);
    ASSERT_GT(down.first, kGraphTop);
    ASSERT_LT(down.last, kGraphTop + 300);
    ASSERT_GT(across.last - across.first, 200);

    // Tolerance example: if the area spans 300 pixels, one pixel is about 14.3 axis units, so 1.5
    // pixels allows about 21.5.
    const double xPerPixel = 4300.0 / (across.last - across.first);
    const double yPerPixel = 90.0 / (down.last - down.first);
    // Panel y grows downward, so the bottom-left corner (across.first, down.last) maps to the
    // minimum of both axes.
    EXPECT_EQ(1, GetGraphCoordsFromPoint(panel, kGraph, MakePoint(across.first, down.last), &x, &y));
    EXPECT_NEAR(200, x, 1.5 * xPerPixel);
    EXPECT_NEAR(0, y, 1.5 * yPerPixel);
    EXPECT_EQ(1, GetGraphCoordsFromPoint(panel, kGraph, MakePoint(across.last, down.first), &x, &y));
    EXPECT_NEAR(4500, x, 1.5 * xPerPixel);
    EXPECT_NEAR(90, y, 1.5 * yPerPixel);
    // The middle of the area maps to the middle of each range: (200 + 4500) / 2 = 2350 and 90 / 2
    // = 45.
    const int centreX = (across.first + across.last) / 2, centreY = (down.first + down.last) / 2;
    EXPECT_EQ(1, GetGraphCoordsFromPoint(panel, kGraph, MakePoint(centreX, centreY), &x, &y));
    EXPECT_NEAR(2350, x, 1.5 * xPerPixel);
    EXPECT_NEAR(45, y, 1.5 * yPerPixel);

    // Outside the plotting area: 0, with the values still given.
    EXPECT_EQ(0, GetGraphCoordsFromPoint(panel, kGraph, MakePoint(across.first - 3, centreY), &x, &y));
    EXPECT_LT(x, 200);
    EXPECT_EQ(0, GetGraphCoordsFromPoint(panel, kGraph, MakePoint(centreX, down.first - 3), &x, &y));
    EXPECT_GT(y, 90);
}

TEST_F(GraphTest, MouseEventsGivePanelPointAsVerticalThenHorizontal)
{
    // px = 160 and py = 120, so each event reports data1 = py and data2 = px.
    const int px = kGraphLeft + 150, py = kGraphTop + 100;
    ASSERT_EQ(0, PLATFORM_OperatorGraphMouse(panel, kGraph, EVENT_LEFT_CLICK, px, py));
    ASSERT_EQ(0, PLATFORM_OperatorGraphMouse(panel, kGraph, EVENT_MOUSE_POINTER_MOVE, px + 5, py - 7));
    ASSERT_EQ(0, PLATFORM_OperatorGraphMouse(panel, kGraph, EVENT_LEFT_CLICK_UP, px + 5, py - 7));
    // The callbacks are already in gMouse when the calls return, with no event processing in
    // between.
    ASSERT_EQ(3u, gMouse.size());
    EXPECT_EQ(EVENT_LEFT_CLICK, gMouse[0].event);
    EXPECT_EQ(py, gMouse[0].data1);
    EXPECT_EQ(px, gMouse[0].data2);
    EXPECT_EQ(EVENT_MOUSE_POINTER_MOVE, gMouse[1].event);
    EXPECT_EQ(py - 7, gMouse[1].data1);
    EXPECT_EQ(px + 5, gMouse[1].data2);
    EXPECT_EQ(EVENT_LEFT_CLICK_UP, gMouse[2].event);

    // Plotting calls raise nothing.
    gMouse.clear();
    const uint8_t samples[2] = {1, 2};
    PlotWaveform(panel, kGraph, samples, 2, VAL_UNSIGNED_CHAR, 1, 0, 0, 1, VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1,
                 VAL_GREEN);
    SetAxisScalingMode(panel, kGraph, VAL_XAXIS, VAL_MANUAL, 0, 1);
    // Events are processed so that any callback a plotting call might post would be recorded
    // before the check.
    ProcessSystemEvents();
    EXPECT_TRUE(gMouse.empty());
}

TEST_F(GraphTest, HiddenTracesAreNotDrawnAndColourChangesShow)
{
    // Both axes run 0..100, so the fat line at y = 50 from x = 10 to 90 crosses most of the area.
    ASSERT_EQ(0, SetAxisScalingMode(panel, kGraph, VAL_XAXIS, VAL_MANUAL, 0, 100));
    ASSERT_EQ(0, SetAxisScalingMode(panel, kGraph, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 100));
    const double xs[2] = {10, 90};
    const double ys[2] = {50, 50};
    const int trace = PlotXY(panel, kGraph, xs, ys, 2, VAL_DOUBLE, VAL_DOUBLE, VAL_FAT_LINE, VAL_NO_POINT, VAL_SOLID,
                             1, VAL_GREEN);
    ASSERT_GT(trace, 0);
    const QColor green(0, 255, 0), red(255, 0, 0);
    // Exact green, with tolerance 0, shows against the black plot background from the panel text.
    EXPECT_GT(CountPixels(green), 200);

    ASSERT_EQ(0, SetPlotAttribute(panel, kGraph, trace, ATTR_TRACE_VISIBLE, 0));
    EXPECT_EQ(0, CountPixels(green));

    ASSERT_EQ(0, SetPlotAttribute(panel, kGraph, trace, ATTR_TRACE_VISIBLE, 1));
    ASSERT_EQ(0, SetPlotAttribute(panel, kGraph, trace, ATTR_TRACE_COLOR, VAL_RED));
    // After the colour change, no pixel of the old colour remains anywhere in the image.
    EXPECT_EQ(0, CountPixels(green));
    EXPECT_GT(CountPixels(red), 200);

    ASSERT_EQ(0, DeleteGraphPlot(panel, kGraph, trace, VAL_IMMEDIATE_DRAW));
    // Deleting the trace removes its red from the image.
    EXPECT_EQ(0, CountPixels(red));
}

TEST_F(GraphTest, GraphAttributesGoThroughTheControlAttributes)
{
    struct Case {
        int attribute, value;
    } cases[] = {
        {ATTR_PLOT_BGCOLOR, 0x102030}, {ATTR_GRID_COLOR, 0x404040}, {ATTR_XYNAME_COLOR, VAL_WHITE},
        {ATTR_XYLABEL_COLOR, VAL_YELLOW}, {ATTR_XPRECISION, 1}, {ATTR_YDIVISIONS, 9},
    };
    // Graph attributes are set and read back through the same functions as every other control
    // attribute.
    for (const Case &c : cases) {
        ASSERT_EQ(0, SetCtrlAttribute(panel, kGraph, c.attribute, c.value)) << c.attribute;
        int value = -1;
        ASSERT_EQ(0, GetCtrlAttribute(panel, kGraph, c.attribute, &value)) << c.attribute;
        EXPECT_EQ(c.value, value) << c.attribute;
    }
    ASSERT_EQ(0, SetCtrlAttribute(panel, kGraph, ATTR_XNAME, "Member diameter (mm)"));
    char name[64] = "";
    ASSERT_EQ(0, GetCtrlAttribute(panel, kGraph, ATTR_XNAME, name));
    EXPECT_STREQ("Member diameter (mm)", name);

    // Zero divisions is refused, and a text attribute refuses a number.
    EXPECT_EQ(UIE_InvalidValue, SetCtrlAttribute(panel, kGraph, ATTR_YDIVISIONS, 0));
    EXPECT_EQ(UIE_TypeMismatch, SetCtrlAttribute(panel, kGraph, ATTR_XNAME, 5));
    // What every control has still works on a graph.
    ASSERT_EQ(0, SetCtrlAttribute(panel, kGraph, ATTR_DIMMED, 1));
    int dimmed = 0;
    ASSERT_EQ(0, GetCtrlAttribute(panel, kGraph, ATTR_DIMMED, &dimmed));
    EXPECT_EQ(1, dimmed);
}

TEST_F(GraphTest, PictureShowsAnImageFileUntilDeleted)
{
    // A 60 x 30 image in one blue, saved as a JPEG at quality 95.
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(QColor(0x12, 0x34, 0xF0));
    const std::string jpeg = dir.File("logo.jpg");
    ASSERT_TRUE(image.save(QString::fromStdString(jpeg), "JPG", 95));
    const QColor colour(0x12, 0x34, 0xF0);
    const int tolerance = 12;  // the file is compressed

    // Before the file is shown, no pixel on the panel is near that blue.
    EXPECT_EQ(0, CountPixels(colour, tolerance));
    ASSERT_EQ(0, DisplayImageFile(panel, kPicture, jpeg.c_str()));
    // Scaled into the 200 x 100 control, keeping the proportions: about
    // 200 x 100 pixels, not 60 x 30 and not spilling outside.
    EXPECT_GT(CountPixels(colour, tolerance), 180 * 90);
    EXPECT_LE(CountPixels(colour, tolerance), 200 * 100);

    EXPECT_EQ(UIE_FileNotFound, DisplayImageFile(panel, kPicture, dir.File("missing.jpg").c_str()));
    std::ofstream(dir.File("broken.jpg")) << "not an image";
    // A file that does not exist and one that cannot be decoded both give UIE_FileNotFound.
    EXPECT_EQ(UIE_FileNotFound, DisplayImageFile(panel, kPicture, dir.File("broken.jpg").c_str()));
    // Only a picture control takes an image; a graph is refused.
    EXPECT_EQ(UIE_InvalidControl, DisplayImageFile(panel, kGraph, jpeg.c_str()));

    ASSERT_EQ(0, DeleteImage(panel, kPicture));
    // After the image is deleted, none of its blue remains on the panel.
    EXPECT_EQ(0, CountPixels(colour, tolerance));
    EXPECT_EQ(UIE_InvalidPanel, DeleteImage(panel + 1000, kPicture));
}

}  // namespace
