// Owns the gain-table editor, its working copy of the gain-table block (the
// reserved bytes travel along unchanged) and the drag state of the graph.
#include "ui/GainSettingsPanel.h"

#include <cmath>
#include <initializer_list>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/AppMain.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "MainWindowUI.h"

namespace {

const char kPanelFile[] = "MainWindowUI.uir";
const double kMmPerInch = 25.4;
const double kDiameterMinMm = 200.0;
const double kDiameterMaxMm = 4500.0;
const int kDiameterDivisions = 8;  // one per gap between the default diameters
// The axis runs above kGainMax, and 9 divisions over 0..90 give 10 dB per grid line.
const double kGainAxisMax = 90.0;
const int kGainDivisions = 9;
const double kGainMin = 0.0;
const double kGainMax = 70.0;
const double kMinGainSpread = 6.0;  // curve B stays at least this far above curve A
// A press hits a point within 10 mm of its diameter and 2 dB of its gain. A drag keeps updating
// only while the pointer stays within 20 mm of the selected point's diameter.
const double kHitDiameterMm = 10.0;
const double kHitGainDb = 2.0;
const double kDragDiameterMm = 20.0;
const int kCurveAColour = 0x00FF00;
const int kCurveBColour = 0xFF0000;
const int kLabelColour = 0xFFFFFF;
const int kEditorFont = 0;

// The curve index also gives its bit in the DrawCurves masks: A is 1 and B is 2.
enum { CURVE_A = 0, CURVE_B = 1 };

// The block as it lies in the settings record.
struct GainTableBlock {
    FmdGainPoint points[FMD_GAIN_TABLE_POINTS];
    uint8_t reserved[FMD_GAIN_TABLE_RESERVED];
};
// LoadPanel copies all 160 bytes from the pointer it is given, while Ok writes points and reserved
// bytes back separately. The offset check makes the reserved bytes follow gainTable directly in
// AppSettings, so both directions cover the same bytes.
static_assert(sizeof(GainTableBlock) == 160);
static_assert(offsetof(AppSettings, gainTableReserved) ==
              offsetof(AppSettings, gainTable) + sizeof(FmdGainPoint) * FMD_GAIN_TABLE_POINTS);

// Zeroed as a global, so panel 0 means closed. Plot handles only mean something while the panel is
// open, and LoadPanel resets them.
struct GainSettingsModule {
    int panel;
    GainTableBlock working;
    int curvePlot[2];
    int labelPlot;
    int dragging;
    int labelShown;
    int selectedPoint;
    int selectedCurve;
};
GainSettingsModule s;

// Returns a reference into the working copy, so Drag and Defaults change the copy through it. Any
// curve other than CURVE_B selects gain A.
int16_t &Gain(int curve, int point)
{
    FmdGainPoint &p = s.working.points[point];
    return curve == CURVE_B ? p.gainB : p.gainA;
}

// Diameters are kept in mm, and displayed values are divided by this factor.
double UnitsFactor(void) { return APPSETTINGS_GetUnitsInch() ? kMmPerInch : 1.0; }

// The pointer as diameter in mm and gain; false outside the plotting area.
bool PointerOnGraph(int y, int x, double *diameterMm, double *gain)
{
    double gx = 0, gy = 0;
    // GetGraphCoordsFromPoint returns 1 only inside the plot area. The x reading is in displayed
    // units and is turned back into mm, so 10 inch gives 254 mm.
    if (GetGraphCoordsFromPoint(s.panel, GAINPANEL_GainGraph, MakePoint(x, y), &gx, &gy) != 1)
        return false;
    *diameterMm = gx * UnitsFactor();
    *gain = gy;
    return true;
}

void SetUpGraph(void)
{
    const int graph = GAINPANEL_GainGraph;
    const double factor = UnitsFactor();
    // The range is fixed at 200..4500 mm, which shows as about 7.87..177.17 in inch mode.
    SetAxisScalingMode(s.panel, graph, VAL_XAXIS, VAL_MANUAL, kDiameterMinMm / factor, kDiameterMaxMm / factor);
    SetAxisScalingMode(s.panel, graph, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, kGainAxisMax);
    SetCtrlAttribute(s.panel, graph, ATTR_XDIVISIONS, kDiameterDivisions);
    SetCtrlAttribute(s.panel, graph, ATTR_YDIVISIONS, kGainDivisions);
    SetCtrlAttribute(s.panel, graph, ATTR_XPRECISION, APPSETTINGS_GetUnitsInch() ? 1 : 0);
    SetCtrlAttribute(s.panel, graph, ATTR_YPRECISION, 0);
    SetCtrlAttribute(s.panel, graph, ATTR_XNAME, APPSETTINGS_GetUnitsInch() ? "Member Diameter (inch)"
                                                                           : "Member Diameter (mm)");
}

void DeleteLabel(void)
{
    if (s.labelPlot > 0)
        DeleteGraphPlot(s.panel, GAINPANEL_GainGraph, s.labelPlot, VAL_DELAYED_DRAW);
    s.labelPlot = 0;
}

void DrawCurve(int curve, int withLabel)
{
    const int graph = GAINPANEL_GainGraph;
    // The old plot is removed with a delayed draw. DrawCurves refreshes once after both curves are
    // done.
    if (s.curvePlot[curve] > 0)
        DeleteGraphPlot(s.panel, graph, s.curvePlot[curve], VAL_DELAYED_DRAW);
    double x[FMD_GAIN_TABLE_POINTS];
    double y[FMD_GAIN_TABLE_POINTS];
    const double factor = UnitsFactor();
    for (int i = 0; i < FMD_GAIN_TABLE_POINTS; ++i) {
        x[i] = s.working.points[i].memberDiameter / factor;
        y[i] = Gain(curve, i);
    }
    s.curvePlot[curve] = PlotXY(s.panel, graph, x, y, FMD_GAIN_TABLE_POINTS, VAL_DOUBLE, VAL_DOUBLE,
                                VAL_CONNECTED_POINTS, VAL_SOLID_SQUARE, VAL_SOLID, 1,
                                curve == CURVE_B ? kCurveBColour : kCurveAColour);

    // The value label belongs to the selected point's curve.
    if (curve != s.selectedCurve)
        return;
    // Any earlier label goes, and it comes back only when asked for and while a point is held.
    // Redrawing the other curve returns above and leaves the label as it is.
    DeleteLabel();
    if (withLabel && s.labelShown) {
        char text[16];
        const int point = s.selectedPoint;
        // Whole dB, padded to at least 3 characters, placed on the point itself.
        snprintf(text, sizeof text, "%3.0f", double(Gain(curve, point)));
        s.labelPlot = PlotText(s.panel, graph, x[point], y[point], text, kEditorFont, kLabelColour, VAL_TRANSPARENT);
    }
}

void Select(int point, int curve)
{
    // Only the selected curve is redrawn, with its label: curve B gives masks 2 and 2.
    s.dragging = 1;
    s.labelShown = 1;
    s.selectedPoint = point;
    s.selectedCurve = curve;
    GainSettingsPanel_DrawCurves(1 << curve, 1 << curve);
}

void Press(int y, int x)
{
    double diameter = 0, gain = 0;
    // A press outside the plot area ends any drag. A press inside that hits no point leaves the
    // drag state as it was.
    if (!PointerOnGraph(y, x, &diameter, &gain)) {
        s.dragging = 0;
        s.labelShown = 0;
        return;
    }
    // Points are tried in table order, and at each one B is tried before A. When both curves lie
    // within 2 dB of the pointer, B is picked.
    for (int i = 0; i < FMD_GAIN_TABLE_POINTS; ++i) {
        if (std::fabs(diameter - s.working.points[i].memberDiameter) >= kHitDiameterMm)
            continue;
        if (std::fabs(gain - Gain(CURVE_B, i)) < kHitGainDb) {
            Select(i, CURVE_B);
            return;
        }
        if (std::fabs(gain - Gain(CURVE_A, i)) < kHitGainDb) {
            Select(i, CURVE_A);
            return;
        }
    }
}

void Drag(int y, int x)
{
    double diameter = 0, gain = 0;
    if (!s.dragging || !PointerOnGraph(y, x, &diameter, &gain))
        return;
    const int point = s.selectedPoint;
    // Moving sideways past 20 mm stops the updates without ending the drag.
    if (std::fabs(diameter - s.working.points[point].memberDiameter) >= kDragDiameterMm)
        return;
    // The gain is clamped to 0..70 and rounded half up, so 42.6 becomes 43.
    gain = gain > kGainMax ? kGainMax : gain < kGainMin ? kGainMin : gain;
    const int16_t rounded = int16_t(std::trunc(gain + 0.5));
    // Curve B never comes closer than 6 dB above curve A, and A never closer below B.
    if (s.selectedCurve == CURVE_B) {
        // The spread test uses the unrounded gain. With A at 30, B moves to 36 when the pointer is
        // at 36.2 but stays put at 35.8. A refused move still redraws the curve.
        if (gain - Gain(CURVE_A, point) >= kMinGainSpread)
            Gain(CURVE_B, point) = rounded;
    } else {
        if (gain - Gain(CURVE_B, point) <= -kMinGainSpread)
            Gain(CURVE_A, point) = rounded;
    }
    GainSettingsPanel_DrawCurves(1 << s.selectedCurve, 1 << s.selectedCurve);
}

void Release(void)
{
    if (!s.dragging)
        return;
    s.dragging = 0;
    s.labelShown = 0;
    // DeleteLabel draws delayed, so the graph is refreshed only when a label was actually removed.
    if (s.labelPlot > 0) {
        DeleteLabel();
        RefreshGraph(s.panel, GAINPANEL_GainGraph);
    }
}

void Ok(void)
{
    // Only here does the editor change the global settings, copying both parts back before saving.
    memcpy(gAppSettings.gainTable, s.working.points, sizeof s.working.points);
    memcpy(gAppSettings.gainTableReserved, s.working.reserved, sizeof s.working.reserved);
    APPSETTINGS_SaveApplicationSettingsShowingErrors();
    GainSettingsPanel_Close();
}

void Defaults(void)
{
    // ConfirmPopup gives 1 for yes, and any other answer leaves the table as it is.
    if (ConfirmPopup(TEXT_GetAppName(), "Set Default Gain Values?") != 1)
        return;
    // Only the points are reset, and the reserved bytes keep their values. Both curves are
    // redrawn, with labels only while a point is held.
    APPSETTINGS_SetDefaultFMDGainSettings(s.working.points);
    const int labels = s.labelShown ? 3 : 0;
    GainSettingsPanel_DrawCurves(3, labels);
}

}  // namespace

void GainSettingsPanel_LoadPanel(FmdGainPoint *block)
{
    // A second open while one is already open is ignored, as is a null block.
    if (s.panel != 0 || block == nullptr)
        return;
    s.selectedCurve = CURVE_A;
    int panel = LoadPanel(ghMainPanel, kPanelFile, GAINPANEL);
    if (panel <= 0)
        return;
    s.panel = panel;
    // The editor works only on this copy. Cancel and the close box close without copying back, so
    // their edits are dropped.
    memcpy(&s.working, block, sizeof s.working);
    DisplayPanel(panel);
    // Handles are zeroed here, so nothing from a discarded panel is ever deleted.
    s.curvePlot[CURVE_A] = s.curvePlot[CURVE_B] = s.labelPlot = 0;
    s.dragging = s.labelShown = 0;
    s.selectedPoint = 0;
    SetUpGraph();
    GainSettingsPanel_DrawCurves(3, 0);
}

void GainSettingsPanel_DrawCurves(int curves, int labels)
{
    if (s.panel <= 0)
        return;
    for (int curve : {CURVE_A, CURVE_B})
        if (curves & (1 << curve))
            DrawCurve(curve, labels & (1 << curve));
    RefreshGraph(s.panel, GAINPANEL_GainGraph);
}

void GainSettingsPanel_Close(void)
{
    if (s.panel <= 0)
        return;
    // The working copy is not written back here.
    HidePanel(s.panel);
    DiscardPanel(s.panel);
    s.panel = 0;
    s.dragging = s.labelShown = 0;
}

int GainSettingsPanel_GetPanel(void) { return s.panel; }

int cbGainSettingsPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        GainSettingsPanel_Close();
    return 0;
}

int cbGainSettingsPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                        int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case GAINPANEL_OkButton:
        Ok();
        break;
    case GAINPANEL_CancelButton:
        GainSettingsPanel_Close();
        break;
    case GAINPANEL_DefaultsButton:
        Defaults();
        break;
    default:
        break;
    }
    return 0;
}

int cbGainSettingsGraphControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                        int eventData2)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        // eventData1 is the pointer's y and eventData2 its x, matching the y, x order of Press and
        // Drag.
        Press(eventData1, eventData2);
        break;
    case EVENT_MOUSE_POINTER_MOVE:
        Drag(eventData1, eventData2);
        break;
    case EVENT_LEFT_CLICK_UP:
        Release();
        break;
    default:
        break;
    }
    return 0;
}
