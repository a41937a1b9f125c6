// Graph controls: the plots of each graph, kept in memory by handle, their
// axes and looks. The widget that draws them is in UiGraphWidget.cpp.
#include "platform/EventLoop.h"
#include "platform/UiGraph.h"
#include "platform/UiWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The graph behind a panel and control number, or an error.
int FindGraph(int panel, int control, UiGraphWidget **graph)
{
    // The panel is checked first, so an unknown panel gives UIE_InvalidPanel rather than
    // UIE_InvalidControl; a control that is not a graph, or whose widget is not a UiGraphWidget,
    // gives UIE_InvalidControl.
    if (!UIMODEL_FindPanel(panel))
        return UIE_InvalidPanel;
    UiControl *c = UIMODEL_FindControl(panel, control);
    if (!c)
        return UIE_InvalidControl;
    UiGraphWidget *g = dynamic_cast<UiGraphWidget *>(c->widget);
    if (c->kind != UI_GRAPH || !g)
        return UIE_InvalidControl;
    // The panel number is recorded on the widget at each lookup, and *graph is written only on
    // success.
    g->panel = panel;
    *graph = g;
    return UIE_NoError;
}

// Reads n values of T, packed one after another, and converts each to double; out is resized to n
// and its earlier contents are replaced. The caller must supply n * sizeof(T) bytes.
template <typename T>
void ReadSamples(const void *data, size_t n, std::vector<double> *out)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    out->resize(n);
    for (size_t i = 0; i < n; ++i) {
        T v;
        std::memcpy(&v, bytes + i * sizeof(T), sizeof(T));  // caller's arrays need not be aligned
        (*out)[i] = static_cast<double>(v);
    }
}

// Null data or zero points give UIE_InvalidValue and an unknown type code gives UIE_TypeMismatch;
// in both cases out is untouched. For example, VAL_SHORT_INTEGER with n = 3 reads 6 bytes as three
// int16_t values.
int ReadArray(const void *data, size_t n, int dataType, std::vector<double> *out)
{
    if (!data || n == 0)
        return UIE_InvalidValue;
    switch (dataType) {
    case VAL_UNSIGNED_CHAR: ReadSamples<uint8_t>(data, n, out); break;
    case VAL_CHAR: ReadSamples<int8_t>(data, n, out); break;
    case VAL_SHORT_INTEGER: ReadSamples<int16_t>(data, n, out); break;
    case VAL_UNSIGNED_SHORT_INTEGER: ReadSamples<uint16_t>(data, n, out); break;
    case VAL_INTEGER: ReadSamples<int32_t>(data, n, out); break;
    case VAL_UNSIGNED_INTEGER: ReadSamples<uint32_t>(data, n, out); break;
    case VAL_FLOAT: ReadSamples<float>(data, n, out); break;
    case VAL_DOUBLE: ReadSamples<double>(data, n, out); break;
    default: return UIE_TypeMismatch;
    }
    return UIE_NoError;
}

// Handles are positive, so the plot functions can return either a handle or a negative error from
// the same int.
int AddPlot(UiGraphWidget *graph, UiGraphPlot plot)
{
    if (graph->nextHandle <= 0)  // after two thousand million plots: start again above the live ones
        graph->nextHandle = 1;
    plot.handle = graph->nextHandle++;
    graph->plots.push_back(std::move(plot));
    graph->update();
    // The plot was moved into the vector, so its handle is read back from the last element.
    return graph->plots.back().handle;
}

// Only the x axis and the left y axis are accepted, and the axis value then indexes graph->axes
// directly.
bool ValidAxis(int axis) { return axis == VAL_XAXIS || axis == VAL_LEFT_YAXIS; }

}  // namespace

// Builds a graph from its panel-file definition; every property is optional, and a missing or
// malformed one leaves the widget's default.
QWidget *UIGRAPH_Create(QWidget *parent, const PanelFileControl &definition)
{
    UiGraphWidget *graph = new UiGraphWidget(parent, definition.number);
    double a = 0, b = 0;
    int colour = 0;
    const PanelFileProperty *p = definition.Find("x_range");
    // A range is taken only with two numbers and a maximum strictly above the minimum; the axis
    // then scales manually with precision -1 and 10 divisions, keeping its name. For example,
    // x_range 0, 10 gives a manual axis from 0 to 10, while 5, 5 is ignored.
    if (p && p->values.size() >= 2 && PANELFILE_ToDouble(p->values[0], &a) && PANELFILE_ToDouble(p->values[1], &b) &&
        b > a)
        graph->axes[VAL_XAXIS] = UiGraphAxis{VAL_MANUAL, a, b, graph->axes[VAL_XAXIS].name, -1, 10};
    p = definition.Find("y_range");
    if (p && p->values.size() >= 2 && PANELFILE_ToDouble(p->values[0], &a) && PANELFILE_ToDouble(p->values[1], &b) &&
        b > a)
        graph->axes[VAL_LEFT_YAXIS] = UiGraphAxis{VAL_MANUAL, a, b, graph->axes[VAL_LEFT_YAXIS].name, -1, 10};
    if ((p = definition.Find("label")) && !p->values.empty())
        graph->caption = UIWIDGETS_PlainText(p->values[0].c_str());
    // Axis names are read as Latin-1, whereas the caption goes through UIWIDGETS_PlainText.
    if ((p = definition.Find("xname")) && !p->values.empty())
        graph->axes[VAL_XAXIS].name = QString::fromLatin1(p->values[0].c_str());
    if ((p = definition.Find("yname")) && !p->values.empty())
        graph->axes[VAL_LEFT_YAXIS].name = QString::fromLatin1(p->values[0].c_str());
    if ((p = definition.Find("plot_bgcolor")) && !p->values.empty() && PANELFILE_ToInt(p->values[0], &colour))
        graph->plotBackground = UIWIDGETS_Colour(colour);
    int r[4];
    // rect gives x, y, width and height in the parent's coordinates, and is applied only when all
    // four parse.
    if ((p = definition.Find("rect")) && p->values.size() >= 4 && PANELFILE_ToInt(p->values[0], &r[0]) &&
        PANELFILE_ToInt(p->values[1], &r[1]) && PANELFILE_ToInt(p->values[2], &r[2]) &&
        PANELFILE_ToInt(p->values[3], &r[3]))
        graph->setGeometry(r[0], r[1], r[2], r[3]);
    return graph;
}

// Handles only numeric attributes. Precision must lie in -1..15 and divisions in 1..100; the names
// are text and give UIE_TypeMismatch. Every error returns before update(), so the graph is left as
// it was.
int UIGRAPH_SetAttribute(QWidget *widget, int attribute, int value)
{
    UiGraphWidget *graph = dynamic_cast<UiGraphWidget *>(widget);
    if (!graph)
        return UIE_InvalidControl;
    switch (attribute) {
    case ATTR_PLOT_BGCOLOR: graph->plotBackground = UIWIDGETS_Colour(value); break;
    case ATTR_GRID_COLOR: graph->gridColour = UIWIDGETS_Colour(value); break;
    case ATTR_XYNAME_COLOR: graph->nameColour = UIWIDGETS_Colour(value); break;
    case ATTR_XYLABEL_COLOR: graph->labelColour = UIWIDGETS_Colour(value); break;
    case ATTR_BACKCOLOR: graph->background = UIWIDGETS_Colour(value); break;
    case ATTR_XPRECISION:
    case ATTR_YPRECISION:
        if (value < -1 || value > 15)
            return UIE_InvalidValue;
        graph->axes[attribute == ATTR_XPRECISION ? VAL_XAXIS : VAL_LEFT_YAXIS].precision = value;
        break;
    case ATTR_XDIVISIONS:
    case ATTR_YDIVISIONS:
        if (value < 1 || value > 100)
            return UIE_InvalidValue;
        graph->axes[attribute == ATTR_XDIVISIONS ? VAL_XAXIS : VAL_LEFT_YAXIS].divisions = value;
        break;
    case ATTR_XNAME:
    case ATTR_YNAME: return UIE_TypeMismatch;
    default: return UIE_InvalidAttribute;
    }
    graph->update();
    return UIE_NoError;
}

namespace {

// Must list exactly the attributes UIGRAPH_SetAttribute handles, so the text setter can answer
// UIE_TypeMismatch for them instead of UIE_InvalidAttribute.
bool IsNumberAttribute(int attribute)
{
    switch (attribute) {
    case ATTR_PLOT_BGCOLOR: case ATTR_GRID_COLOR: case ATTR_XYNAME_COLOR: case ATTR_XYLABEL_COLOR:
    case ATTR_BACKCOLOR: case ATTR_XPRECISION: case ATTR_YPRECISION: case ATTR_XDIVISIONS: case ATTR_YDIVISIONS:
        return true;
    }
    return false;
}

}  // namespace

int UIGRAPH_SetAttributeText(QWidget *widget, int attribute, const char *value)
{
    UiGraphWidget *graph = dynamic_cast<UiGraphWidget *>(widget);
    if (!graph)
        return UIE_InvalidControl;
    // A label with a null value falls through and, being neither a name nor numeric, ends as
    // UIE_InvalidAttribute.
    if (attribute == ATTR_LABEL_TEXT && value) {
        graph->caption = UIWIDGETS_PlainText(value);
        graph->update();
        return UIE_NoError;
    }
    if (attribute != ATTR_XNAME && attribute != ATTR_YNAME)
        return IsNumberAttribute(attribute) ? UIE_TypeMismatch : UIE_InvalidAttribute;
    if (!value)
        return UIE_InvalidValue;
    // Names are stored from Latin-1, and read back as Latin-1 by UIGRAPH_GetAttributeText.
    graph->axes[attribute == ATTR_XNAME ? VAL_XAXIS : VAL_LEFT_YAXIS].name = QString::fromLatin1(value);
    graph->update();
    return UIE_NoError;
}

int UIGRAPH_GetAttribute(QWidget *widget, int attribute, int *value)
{
    UiGraphWidget *graph = dynamic_cast<UiGraphWidget *>(widget);
    if (!graph)
        return UIE_InvalidControl;
    if (!value)
        return UIE_InvalidValue;
    switch (attribute) {
    // Colours are stored as QColor-style values and converted back to the integer form through
    // UIWIDGETS_Rgb.
    case ATTR_PLOT_BGCOLOR: *value = UIWIDGETS_Rgb(graph->plotBackground); break;
    case ATTR_GRID_COLOR: *value = UIWIDGETS_Rgb(graph->gridColour); break;
    case ATTR_XYNAME_COLOR: *value = UIWIDGETS_Rgb(graph->nameColour); break;
    case ATTR_XYLABEL_COLOR: *value = UIWIDGETS_Rgb(graph->labelColour); break;
    case ATTR_BACKCOLOR: *value = UIWIDGETS_Rgb(graph->background); break;
    case ATTR_XPRECISION: *value = graph->axes[VAL_XAXIS].precision; break;
    case ATTR_YPRECISION: *value = graph->axes[VAL_LEFT_YAXIS].precision; break;
    case ATTR_XDIVISIONS: *value = graph->axes[VAL_XAXIS].divisions; break;
    case ATTR_YDIVISIONS: *value = graph->axes[VAL_LEFT_YAXIS].divisions; break;
    case ATTR_XNAME:
    case ATTR_YNAME:
    case ATTR_LABEL_TEXT: return UIE_TypeMismatch;  // texts: UIGRAPH_GetAttributeText
    default: return UIE_InvalidAttribute;
    }
    return UIE_NoError;
}

int UIGRAPH_GetAttributeText(QWidget *widget, int attribute, char *value, size_t size)
{
    UiGraphWidget *graph = dynamic_cast<UiGraphWidget *>(widget);
    if (!graph)
        return UIE_InvalidControl;
    if (attribute != ATTR_XNAME && attribute != ATTR_YNAME && attribute != ATTR_LABEL_TEXT)
        return UIE_InvalidAttribute;
    if (!value || size == 0)
        return UIE_InvalidValue;
    // Both the caption and the names are converted to Latin-1 for the caller's buffer.
    const QByteArray text = attribute == ATTR_LABEL_TEXT
                                ? graph->caption.toLatin1()
                                : graph->axes[attribute == ATTR_XNAME ? VAL_XAXIS : VAL_LEFT_YAXIS].name.toLatin1();
    // At most size - 1 bytes are copied and the text is always terminated; with size 4, a name
    // "Time" comes back as "Tim".
    const size_t n = std::min(size - 1, static_cast<size_t>(text.size()));
    std::memcpy(value, text.constData(), n);
    value[n] = '\0';
    return UIE_NoError;
}

// Point i lies at x = initialX + i * xIncrement and y = sample * yGain + yOffset. With initialX 0,
// xIncrement 0.5, yGain 2, yOffset 1 and samples {3, 4}, the points are (0, 7) and (0.5, 9).
// Returns the new handle, or an error with nothing added.
int PlotWaveform(int panel, int control, const void *waveformArray, size_t numberOfPoints, int dataType, double yGain,
                 double yOffset, double initialX, double xIncrement, int plotStyle, int pointStyle, int lineStyle,
                 int pointFrequency, int color)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiGraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        std::vector<double> samples;
        if ((rc = ReadArray(waveformArray, numberOfPoints, dataType, &samples)) < 0)
            return rc;
        UiGraphPlot plot;
        plot.points.reserve(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            plot.points.emplace_back(initialX + static_cast<double>(i) * xIncrement, samples[i] * yGain + yOffset);
        plot.color = UIWIDGETS_Colour(color);
        plot.plotStyle = plotStyle;
        plot.pointStyle = pointStyle;
        plot.lineStyle = lineStyle;
        plot.pointFrequency = pointFrequency;
        return AddPlot(graph, std::move(plot));
    });
}

// Both arrays hold numberOfPoints values but may differ in type; if x fails, y is not read, and rc
// keeps whichever error came first.
int PlotXY(int panel, int control, const void *xArray, const void *yArray, size_t numberOfPoints, int xDataType,
           int yDataType, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiGraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        std::vector<double> xs, ys;
        if ((rc = ReadArray(xArray, numberOfPoints, xDataType, &xs)) < 0 ||
            (rc = ReadArray(yArray, numberOfPoints, yDataType, &ys)) < 0)
            return rc;
        UiGraphPlot plot;
        plot.points.reserve(xs.size());
        for (size_t i = 0; i < xs.size(); ++i)
            plot.points.emplace_back(xs[i], ys[i]);
        plot.color = UIWIDGETS_Colour(color);
        plot.plotStyle = plotStyle;
        plot.pointStyle = pointStyle;
        plot.lineStyle = lineStyle;
        plot.pointFrequency = pointFrequency;
        return AddPlot(graph, std::move(plot));
    });
}

// A text plot is one point carrying a string; with VAL_TRANSPARENT, textBackground keeps its
// default.
int PlotText(int panel, int control, double x, double y, const char *text, int font, int textColor,
             int backgroundColor)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiGraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        if (!text)
            return UIE_InvalidValue;
        UiGraphPlot plot;
        plot.isText = true;
        plot.points.emplace_back(x, y);
        plot.text = QString::fromLatin1(text);
        plot.color = UIWIDGETS_Colour(textColor);
        if (backgroundColor != VAL_TRANSPARENT)
            plot.textBackground = UIWIDGETS_Colour(backgroundColor);
        return AddPlot(graph, std::move(plot));
    });
}

// VAL_ALL_PLOTS removes every plot, and an unknown handle gives UIE_InvalidPlot. With VAL_NO_DRAW,
// no repaint is requested here; it is left to a later RefreshGraph or any other repaint.
int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiGraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        if (plotHandle == VAL_ALL_PLOTS) {
            graph->plots.clear();
        } else {
            auto it = std::find_if(graph->plots.begin(), graph->plots.end(),
                                   [&](const UiGraphPlot &p) { return p.handle == plotHandle; });
            if (it == graph->plots.end())
                return UIE_InvalidPlot;
            graph->plots.erase(it);
        }
        if (refresh != VAL_NO_DRAW)
            graph->update();
        return UIE_NoError;
    });
}

// Only trace visibility and colour can be set, and any nonzero value makes a trace visible.
int SetPlotAttribute(int panel, int control, int plotHandle, int attribute, int value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiGraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        auto it = std::find_if(graph->plots.begin(), graph->plots.end(),
                               [&](const UiGraphPlot &p) { return p.handle == plotHandle; });
        if (it == graph->plots.end())
            return UIE_InvalidPlot;
        if (attribute == ATTR_TRACE_VISIBLE)
            it->visible = value != 0;
        else if (attribute == ATTR_TRACE_COLOR)
            it->color = UIWIDGETS_Colour(value);
        else
            return UIE_InvalidAttribute;
        graph->update();
        return UIE_NoError;
    });
}

int RefreshGraph(int panel, int control)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiGraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        graph->update();
        return UIE_NoError;
    });
}

// Manual scaling needs finite limits with max above min; NaN also fails the comparison. Autoscale
// only changes the mode and keeps the stored limits.
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiGraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        if (!ValidAxis(axis) || (mode != VAL_MANUAL && mode != VAL_AUTOSCALE))
            return UIE_InvalidValue;
        if (mode == VAL_MANUAL) {
            if (!std::isfinite(min) || !std::isfinite(max) || !(max > min))
                return UIE_InvalidValue;
            graph->axes[axis].min = min;
            graph->axes[axis].max = max;
        }
        graph->axes[axis].mode = mode;
        graph->update();
        return UIE_NoError;
    });
}

// The limits reported come from Range(), not from the stored min and max, so they may differ from
// the stored limits; null output pointers are skipped.
int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiGraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        if (!ValidAxis(axis))
            return UIE_InvalidValue;
        double lo, hi;
        graph->Range(axis, &lo, &hi);
        if (mode)
            *mode = graph->axes[axis].mode;
        if (min)
            *min = lo;
        if (max)
            *max = hi;
        return UIE_NoError;
    });
}

// The point is read in the panel client's coordinates when the client contains the graph,
// otherwise in the graph's parent's coordinates. x and y are written either way, and the result is
// 1 when the point lies in the plot area, edges included, else 0.
int GetGraphCoordsFromPoint(int panel, int control, Point point, double *x, double *y)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiGraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        QPoint at(point.x, point.y);
        // FindGraph has already checked the panel, so owner is found here.
        UiPanel *owner = UIMODEL_FindPanel(panel);
        if (owner->client && owner->client->isAncestorOf(graph))
            at = graph->mapFrom(owner->client, at);
        else
            at = graph->mapFromParent(at);
        const QPointF value = graph->ToValue(QPointF(at));
        if (x)
            *x = value.x();
        if (y)
            *y = value.y();
        const QRectF area = graph->PlotArea();
        const bool inside = at.x() >= area.left() && at.x() <= area.right() && at.y() >= area.top() &&
                            at.y() <= area.bottom();
        return inside ? 1 : 0;
    });
}
