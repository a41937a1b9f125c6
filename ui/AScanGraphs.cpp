// Owns what is drawn on the main window's A-scan graph: the trace handle and
// colour of each of the eleven slots and the two marker lines. Memory only,
// main thread only.
#include "ui/AScanGraphs.h"

#include <cstdio>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "MainWindowUI.h"

// Colours of the two marker lines as passed to PlotXY. Y_AXIS_MAX_PERCENT is both the top of the y
// axis set in UpdateXAxisRange and the top of each marker line, so the markers span the full
// height.
enum {
    MARKER_COLOUR_DIAMETER = 0x0000FF,
    MARKER_COLOUR_FLOODED = 0xFF0000,
    GRAPH_REDRAW_SETTING = 1147,  // display option cleared before every trace
    Y_AXIS_MAX_PERCENT = 100,
};

// The single-precision value of 25.4, as the settings' getters divide by.
static const long double kMmPerInch = (long double)25.4f;
// This is the y gain PlotWaveform applies to each raw sample, so 255 shows as 100 % and 128 as
// about 50.2 %.
static const double kSampleToPercent = 100.0 / 255.0;

// Plot handles indexed by slot 0..10, plus the two marker lines. A value of 0 means none, and
// DeleteTrace never passes a non-positive handle to DeleteGraphPlot.
struct AScanGraphState {
    int32_t plot[ASCANGRAPH_SLOTS];
    int32_t colour[ASCANGRAPH_SLOTS];
    int32_t floodedMarker;
    int32_t diameterMarker;
};
// As a static it starts zeroed, so every slot and both markers start empty.
static AScanGraphState s_graph;

static bool ValidSlot(int slot) { return slot >= 0 && slot < ASCANGRAPH_SLOTS; }

// Slot n is shown and hidden by ChannelCheckBox n, control 32 - n.
static int CheckBoxOf(int slot) { return MAINPANEL_ChannelCheckBox0 - slot; }

static void RedrawGraph(void) { RefreshGraph(ghMainPanel, MAINPANEL_AScanGraphCtrl); }

// Deletes without drawing and then zeroes the handle, so a second call does nothing. A zero or
// negative handle is only cleared. Callers redraw afterwards.
static void DeleteTrace(int32_t *handle)
{
    if (*handle > 0)
        DeleteGraphPlot(ghMainPanel, MAINPANEL_AScanGraphCtrl, *handle, VAL_NO_DRAW);
    *handle = 0;
}

// An empty slot's check box is dimmed, hidden and unticked.
static void ResetCheckBox(int slot)
{
    const int box = CheckBoxOf(slot);
    SetCtrlAttribute(ghMainPanel, box, ATTR_DIMMED, 1);
    SetCtrlAttribute(ghMainPanel, box, ATTR_VISIBLE, 0);
    SetCtrlVal(ghMainPanel, box, 0);
}

// Manual scaling from 0 to xMax. Inch axes get one decimal place on their labels and millimetre
// axes none.
static void SetXAxis(double xMax, int inch)
{
    SetAxisScalingMode(ghMainPanel, MAINPANEL_AScanGraphCtrl, VAL_XAXIS, VAL_MANUAL, 0.0, xMax);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_AScanGraphCtrl, ATTR_XPRECISION, inch ? 1 : 0);
}

// A vertical line from 0 to 100 % at x.
static int32_t PlotVerticalLine(double x, int plotStyle, int colour)
{
    // The x values are doubles and the y values unsigned chars 0 and 100, matching the data types
    // handed to PlotXY.
    const double xs[2] = {x, x};
    const uint8_t ys[2] = {0, Y_AXIS_MAX_PERCENT};
    return PlotXY(ghMainPanel, MAINPANEL_AScanGraphCtrl, xs, ys, 2, VAL_DOUBLE, VAL_UNSIGNED_CHAR, plotStyle,
                  VAL_NO_POINT, VAL_SOLID, 1, colour);
}

// Slot traces and the flooded marker are deleted, but the diameter marker stays. Check boxes are
// reset even for slots that were empty. ProcessDrawEvents makes the refresh appear before the
// caller goes on.
void ASCANGRAPH_DeleteAllAScanPlots(int processDraw)
{
    for (int slot = 0; slot < ASCANGRAPH_SLOTS; ++slot) {
        DeleteTrace(&s_graph.plot[slot]);
        ResetCheckBox(slot);
    }
    DeleteTrace(&s_graph.floodedMarker);
    RedrawGraph();
    if (processDraw)
        ProcessDrawEvents();
}

int ASCANGRAPH_DeletePlot(int slot)
{
    // Out-of-range slots are ignored, and the result is 0 in every case.
    if (!ValidSlot(slot))
        return 0;
    // The graph is redrawn only when a trace was actually removed, but the check box is reset
    // either way.
    if (s_graph.plot[slot] > 0) {
        DeleteTrace(&s_graph.plot[slot]);
        RedrawGraph();
    }
    s_graph.plot[slot] = 0;
    ResetCheckBox(slot);
    return 0;
}

void ASCANGRAPH_HidePlot(int slot, int hide)
{
    // An empty slot is left alone, check box included.
    if (!ValidSlot(slot) || s_graph.plot[slot] <= 0)
        return;
    // hide 0 shows the trace and ticks its box. Any non-zero value hides the trace and unticks the
    // box.
    SetPlotAttribute(ghMainPanel, MAINPANEL_AScanGraphCtrl, s_graph.plot[slot], ATTR_TRACE_VISIBLE, hide == 0);
    SetCtrlVal(ghMainPanel, CheckBoxOf(slot), hide == 0 ? 1 : 0);
    RedrawGraph();
}

void ASCANGRAPH_HideAllPlots(int redraw)
{
    // Every slot is visited: a cycle index may arrive with a lower one missing.
    for (int slot = 0; slot < ASCANGRAPH_SLOTS; ++slot) {
        if (s_graph.plot[slot] <= 0)
            continue;
        SetPlotAttribute(ghMainPanel, MAINPANEL_AScanGraphCtrl, s_graph.plot[slot], ATTR_TRACE_VISIBLE, 0);
        SetCtrlVal(ghMainPanel, CheckBoxOf(slot), 0);
    }
    // PlotAScan passes 0 so that hiding everything and drawing the new trace cost a single redraw
    // at its end.
    if (redraw)
        RedrawGraph();
}

int ASCANGRAPH_PlotAScan(const uint8_t samples[ASCANGRAPH_SAMPLES], int slot, int systemTest, int record,
                         int showAlone, int colour)
{
    if (!ValidSlot(slot) || samples == nullptr)
        return 0;

    // The waveform's x spacing comes from the axis range already set. With xMax 320 each of the
    // 640 samples lies 0.5 apart, so the trace fills the axis. UpdateXAxisRange or
    // SetXAxisRangeForSystemTest must therefore run first.
    int mode = 0;
    double xMin = 0.0;
    double xMax = 0.0;
    GetAxisScalingMode(ghMainPanel, MAINPANEL_AScanGraphCtrl, VAL_XAXIS, &mode, &xMin, &xMax);
    const double spacing = xMax / (double)ASCANGRAPH_SAMPLES;

    s_graph.colour[slot] = colour;
    SetCtrlAttribute(ghMainPanel, MAINPANEL_AScanGraphCtrl, GRAPH_REDRAW_SETTING, 0);
    if (showAlone)
        ASCANGRAPH_HideAllPlots(0);

    // A trace left in the slot would otherwise stay drawn with no way to reach it.
    if (record)
        DeleteTrace(&s_graph.plot[slot]);

    // Samples start at x 0 with no y offset.
    const int handle = PlotWaveform(ghMainPanel, MAINPANEL_AScanGraphCtrl, samples, ASCANGRAPH_SAMPLES,
                                    VAL_UNSIGNED_CHAR, kSampleToPercent, 0.0, 0.0, spacing, VAL_THIN_LINE,
                                    VAL_NO_POINT, VAL_SOLID, 1, colour);
    // Only a recorded trace keeps its handle in the slot. With record 0, neither the slot
    // functions nor a later DeleteTrace reach this trace.
    if (record) {
        s_graph.plot[slot] = handle;
        DebugPrintf("ASCANGRAPH_PlotAScan Index %d Handle %d\r\n", slot, handle);
    }

    const int box = CheckBoxOf(slot);
    // With showAlone the new trace stays visible and its box is ticked. Otherwise it is drawn
    // hidden with its box unticked, to be shown later through HidePlot.
    if (showAlone) {
        SetCtrlVal(ghMainPanel, box, 1);
    } else {
        if (handle > 0)
            SetPlotAttribute(ghMainPanel, MAINPANEL_AScanGraphCtrl, handle, ATTR_TRACE_VISIBLE, 0);
        SetCtrlVal(ghMainPanel, box, 0);
    }

    char label[16];
    // Labels count from 1: slot 0 shows "Cyc.1", or "ST.1" for a system test.
    snprintf(label, sizeof label, systemTest ? "ST.%d" : "Cyc.%d", slot + 1);
    SetCtrlAttribute(ghMainPanel, box, ATTR_LABEL_TEXT, label);
    SetCtrlAttribute(ghMainPanel, box, ATTR_DIMMED, 0);
    SetCtrlAttribute(ghMainPanel, box, ATTR_VISIBLE, 1);

    RedrawGraph();
    return 0;
}

void ASCANGRAPH_UpdateXAxisRange(void)
{
    const int inch = APPSETTINGS_GetUnitsInch();
    const double xMax = APPSETTINGS_GetAScanXRangedbl(inch);
    // The negated test also returns on NaN, leaving both axes as they were.
    if (!(xMax > 0.0))
        return;
    SetXAxis(xMax, inch);
    SetAxisScalingMode(ghMainPanel, MAINPANEL_AScanGraphCtrl, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, Y_AXIS_MAX_PERCENT);
}

void ASCANGRAPH_SetXAxisRangeForSystemTest(uint32_t range)
{
    const int inch = APPSETTINGS_GetUnitsInch();
    // The range is divided in long double by the single-precision 25.4, so 254 mm gives about 10.0
    // inches, shown with one decimal.
    long double xMax = range;
    if (inch)
        xMax /= kMmPerInch;
    SetXAxis(double(xMax), inch);
}

void ASCANGRAPH_MarkMemberDiameterOnXAxis(void)
{
    if ((gAppStatus.flags & APPSTATUS_FLAG__MEMBER_CONFIRMED) == 0)
        return;
    // The old line is deleted first, so the graph carries at most one diameter line.
    DeleteTrace(&s_graph.diameterMarker);
    // The diameter comes in the units currently selected, matching the x axis that
    // UpdateXAxisRange set from the same setting.
    const double d = APPSETTINGS_GetMemberDiameterdbl(APPSETTINGS_GetUnitsInch());
    s_graph.diameterMarker = PlotVerticalLine(d, VAL_THIN_LINE, MARKER_COLOUR_DIAMETER);
    RedrawGraph();
}

void ASCANGRAPH_MarkFloodedPositionOnXAxis(int32_t positionMm, int inInches)
{
    // Converted with the same divisor as the system-test range. inInches comes from the caller,
    // not from the settings.
    long double x = positionMm;
    if (inInches)
        x /= kMmPerInch;
    // Replaced rather than added, like the diameter line, and drawn with a fat line.
    DeleteTrace(&s_graph.floodedMarker);
    s_graph.floodedMarker = PlotVerticalLine(double(x), VAL_FAT_LINE, MARKER_COLOUR_FLOODED);
    RedrawGraph();
}
