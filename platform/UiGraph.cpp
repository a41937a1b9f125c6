// Graph controls: a painted plotting area with two axes, grid, traces and
// texts. Each graph keeps its plots in memory and redraws them all on paint;
// the A-scan draws up to eleven traces of 640 points, so a paint converts and
// draws each trace as one polyline without antialiasing.
#include "platform/EventLoop.h"
#include "platform/UiCore.h"
#include "platform/UiWidgets.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct GraphPlot {
    int handle = 0;
    bool isText = false;
    std::vector<QPointF> points;   // axis values; a text uses the first as its anchor
    QColor color;
    bool visible = true;
    int plotStyle = VAL_THIN_LINE;
    int pointStyle = VAL_NO_POINT;
    int lineStyle = VAL_SOLID;
    int pointFrequency = 1;
    QString text;
    QColor textBackground;         // invalid: transparent
};

struct GraphAxis {
    int mode = VAL_AUTOSCALE;
    double min = 0.0;
    double max = 10.0;
    QString name;
    int precision = -1;            // -1: from the tick step
    int divisions = 10;
};

QColor ColourOf(int rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int RgbOf(const QColor &c)
{
    return (c.red() << 16) | (c.green() << 8) | c.blue();
}

class GraphWidget : public QWidget {
public:
    GraphWidget(QWidget *parent, int controlNumber) : QWidget(parent), controlNumber(controlNumber)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    int controlNumber;
    int panel = 0;                 // learnt from the first operation or event
    QString caption;               // drawn above the plotting area
    std::vector<GraphPlot> plots;
    int nextHandle = 1;
    GraphAxis axes[2];             // VAL_XAXIS, VAL_LEFT_YAXIS
    QColor background = QColor(0xD4, 0xD0, 0xC8);
    QColor plotBackground = Qt::black;
    QColor gridColour = QColor(0x80, 0x80, 0x80);
    QColor nameColour = Qt::black;
    QColor labelColour = Qt::black;

    // Plotting area inside the widget, in widget pixels.
    QRectF PlotArea() const
    {
        QFontMetrics fm(font());
        const double line = fm.height();
        const double left = 10 + line + fm.horizontalAdvance(QStringLiteral("-00000.0"));
        const double bottom = 8 + 2 * line;
        const double top = line / 2 + 4 + (caption.isEmpty() ? 0 : line + 2);
        const double right = fm.horizontalAdvance(QStringLiteral("00000")) / 2.0 + 4;
        return QRectF(left, top, std::max(1.0, width() - left - right), std::max(1.0, height() - top - bottom));
    }

    // Range in use on an axis: the manual one, or the data's.
    void Range(int axis, double *min, double *max) const
    {
        if (axes[axis].mode == VAL_MANUAL) {
            *min = axes[axis].min;
            *max = axes[axis].max;
            return;
        }
        bool any = false;
        double lo = 0, hi = 0;
        for (const GraphPlot &p : plots)
            for (const QPointF &pt : p.points) {
                const double v = axis == VAL_XAXIS ? pt.x() : pt.y();
                if (!std::isfinite(v))
                    continue;
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
        if (!any) {
            lo = 0.0;
            hi = 10.0;
        } else if (hi <= lo) {
            lo -= 1.0;
            hi += 1.0;
        }
        *min = lo;
        *max = hi;
    }

    QPointF ToPixel(const QPointF &value, const QRectF &area, double xMin, double xMax, double yMin,
                    double yMax) const
    {
        const double px = area.left() + (value.x() - xMin) / (xMax - xMin) * area.width();
        const double py = area.bottom() - (value.y() - yMin) / (yMax - yMin) * area.height();
        return QPointF(px, py);
    }

    QPointF ToValue(const QPointF &pixel) const
    {
        const QRectF area = PlotArea();
        double xMin, xMax, yMin, yMax;
        Range(VAL_XAXIS, &xMin, &xMax);
        Range(VAL_LEFT_YAXIS, &yMin, &yMax);
        const double x = xMin + (pixel.x() - area.left()) / area.width() * (xMax - xMin);
        const double y = yMin + (area.bottom() - pixel.y()) / area.height() * (yMax - yMin);
        return QPointF(x, y);
    }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override { Mouse(event, event->button() == Qt::LeftButton ? EVENT_LEFT_CLICK : EVENT_RIGHT_CLICK); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            Mouse(event, EVENT_LEFT_CLICK_UP);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            Mouse(event, EVENT_LEFT_DOUBLE_CLICK);
    }
    void mouseMoveEvent(QMouseEvent *event) override { Mouse(event, EVENT_MOUSE_POINTER_MOVE); }

private:
    void Mouse(QMouseEvent *event, int eventCode);
    void PaintAxes(QPainter &painter, const QRectF &area, double xMin, double xMax, double yMin, double yMax);
    void PaintPlot(QPainter &painter, const GraphPlot &plot, const QRectF &area, double xMin, double xMax,
                   double yMin, double yMax);
};

int LabelDecimals(const GraphAxis &axis, double step)
{
    if (axis.precision >= 0)
        return std::min(axis.precision, 15);
    if (step <= 0 || !std::isfinite(step))
        return 0;
    const int d = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return std::clamp(d, 0, 6);
}

void GraphWidget::PaintAxes(QPainter &painter, const QRectF &area, double xMin, double xMax, double yMin,
                            double yMax)
{
    QFontMetrics fm(font());
    const GraphAxis &xa = axes[VAL_XAXIS];
    const GraphAxis &ya = axes[VAL_LEFT_YAXIS];
    const int xDiv = std::max(1, xa.divisions);
    const int yDiv = std::max(1, ya.divisions);
    const int xDec = LabelDecimals(xa, (xMax - xMin) / xDiv);
    const int yDec = LabelDecimals(ya, (yMax - yMin) / yDiv);

    painter.setPen(QPen(gridColour, 0, Qt::DotLine));
    for (int i = 1; i < xDiv; ++i) {
        const double px = area.left() + area.width() * i / xDiv;
        painter.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
    }
    for (int i = 1; i < yDiv; ++i) {
        const double py = area.bottom() - area.height() * i / yDiv;
        painter.drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
    }

    painter.setPen(labelColour);
    for (int i = 0; i <= xDiv; ++i) {
        const double px = area.left() + area.width() * i / xDiv;
        painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + 4));
        const QString text = QString::number(xMin + (xMax - xMin) * i / xDiv, 'f', xDec);
        const double w = fm.horizontalAdvance(text);
        painter.drawText(QPointF(px - w / 2, area.bottom() + 5 + fm.ascent()), text);
    }
    for (int i = 0; i <= yDiv; ++i) {
        const double py = area.bottom() - area.height() * i / yDiv;
        painter.drawLine(QPointF(area.left() - 4, py), QPointF(area.left(), py));
        const QString text = QString::number(yMin + (yMax - yMin) * i / yDiv, 'f', yDec);
        const double w = fm.horizontalAdvance(text);
        painter.drawText(QPointF(area.left() - 6 - w, py + fm.ascent() / 2.0 - 1), text);
    }

    painter.setPen(nameColour);
    if (!caption.isEmpty())
        painter.drawText(QPointF(area.center().x() - fm.horizontalAdvance(caption) / 2.0, 2 + fm.ascent()), caption);
    if (!xa.name.isEmpty()) {
        const double w = fm.horizontalAdvance(xa.name);
        painter.drawText(QPointF(area.center().x() - w / 2, area.bottom() + 6 + fm.height() + fm.ascent()), xa.name);
    }
    if (!ya.name.isEmpty()) {
        painter.save();
        painter.translate(2 + fm.ascent(), area.center().y() + fm.horizontalAdvance(ya.name) / 2.0);
        painter.rotate(-90);
        painter.drawText(QPointF(0, 0), ya.name);
        painter.restore();
    }
}

void GraphWidget::PaintPlot(QPainter &painter, const GraphPlot &plot, const QRectF &area, double xMin,
                            double xMax, double yMin, double yMax)
{
    if (plot.points.empty())
        return;
    if (plot.isText) {
        const QPointF at = ToPixel(plot.points[0], area, xMin, xMax, yMin, yMax);
        QFontMetrics fm(font());
        const QRectF box(at.x(), at.y() - fm.ascent(), fm.horizontalAdvance(plot.text) + 2, fm.height());
        if (plot.textBackground.isValid())
            painter.fillRect(box, plot.textBackground);
        painter.setPen(plot.color);
        painter.drawText(QPointF(at.x() + 1, at.y()), plot.text);
        return;
    }
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(plot.points.size()));
    for (const QPointF &v : plot.points)
        line.append(ToPixel(v, area, xMin, xMax, yMin, yMax));

    const Qt::PenStyle penStyle =
        plot.lineStyle == VAL_DASH ? Qt::DashLine : plot.lineStyle == VAL_DOT ? Qt::DotLine : Qt::SolidLine;
    if (plot.plotStyle != VAL_SCATTER) {
        painter.setPen(QPen(plot.color, plot.plotStyle == VAL_FAT_LINE ? 3 : 0, penStyle));
        painter.drawPolyline(line);
    }
    const bool markers = plot.plotStyle == VAL_SCATTER || plot.pointStyle != VAL_NO_POINT;
    if (!markers)
        return;
    const int every = std::max(1, plot.pointFrequency);
    painter.setPen(QPen(plot.color, 0));
    for (qsizetype i = 0; i < line.size(); i += every) {
        const QPointF &p = line[i];
        if (plot.pointStyle == VAL_SIMPLE_DOT || (plot.plotStyle == VAL_SCATTER && plot.pointStyle == VAL_NO_POINT))
            painter.fillRect(QRectF(p.x() - 1, p.y() - 1, 3, 3), plot.color);
        else if (plot.pointStyle == VAL_SOLID_SQUARE)
            painter.fillRect(QRectF(p.x() - 3, p.y() - 3, 7, 7), plot.color);
        else
            painter.drawRect(QRectF(p.x() - 3, p.y() - 3, 6, 6));
    }
}

void GraphWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background);
    const QRectF area = PlotArea();
    double xMin, xMax, yMin, yMax;
    Range(VAL_XAXIS, &xMin, &xMax);
    Range(VAL_LEFT_YAXIS, &yMin, &yMax);
    painter.fillRect(area, plotBackground);
    if (!(xMax > xMin) || !(yMax > yMin))
        return;
    PaintAxes(painter, area, xMin, xMax, yMin, yMax);
    painter.save();
    painter.setClipRect(area.adjusted(-1, -1, 1, 1));
    for (const GraphPlot &plot : plots)
        if (plot.visible)
            PaintPlot(painter, plot, area, xMin, xMax, yMin, yMax);
    painter.restore();
    painter.setPen(labelColour);
    painter.drawRect(area);
}

void GraphWidget::Mouse(QMouseEvent *event, int eventCode)
{
    if (panel == 0)
        panel = UIWIDGETS_FindOwnerPanel(this, controlNumber);
    if (panel == 0)
        return;
    QPoint at = event->position().toPoint();
    UiPanel *owner = UIMODEL_FindPanel(panel);
    if (owner && owner->client && owner->client->isAncestorOf(this))
        at = mapTo(owner->client, at);
    else
        at = mapToParent(at);
    UICORE_CtrlEvent(panel, controlNumber, eventCode, at.y(), at.x());
}

// The graph behind a panel and control number, or an error.
int FindGraph(int panel, int control, GraphWidget **graph)
{
    if (!UIMODEL_FindPanel(panel))
        return UIE_InvalidPanel;
    UiControl *c = UIMODEL_FindControl(panel, control);
    if (!c)
        return UIE_InvalidControl;
    GraphWidget *g = dynamic_cast<GraphWidget *>(c->widget);
    if (c->kind != UI_GRAPH || !g)
        return UIE_InvalidControl;
    g->panel = panel;
    *graph = g;
    return UIE_NoError;
}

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

int AddPlot(GraphWidget *graph, GraphPlot plot)
{
    if (graph->nextHandle <= 0)  // after two thousand million plots: start again above the live ones
        graph->nextHandle = 1;
    plot.handle = graph->nextHandle++;
    graph->plots.push_back(std::move(plot));
    graph->update();
    return graph->plots.back().handle;
}

bool ValidAxis(int axis) { return axis == VAL_XAXIS || axis == VAL_LEFT_YAXIS; }

}  // namespace

QWidget *UIGRAPH_Create(QWidget *parent, const PanelFileControl &definition)
{
    GraphWidget *graph = new GraphWidget(parent, definition.number);
    double a = 0, b = 0;
    int colour = 0;
    const PanelFileProperty *p = definition.Find("x_range");
    if (p && p->values.size() >= 2 && PANELFILE_ToDouble(p->values[0], &a) && PANELFILE_ToDouble(p->values[1], &b) &&
        b > a)
        graph->axes[VAL_XAXIS] = GraphAxis{VAL_MANUAL, a, b, graph->axes[VAL_XAXIS].name, -1, 10};
    p = definition.Find("y_range");
    if (p && p->values.size() >= 2 && PANELFILE_ToDouble(p->values[0], &a) && PANELFILE_ToDouble(p->values[1], &b) &&
        b > a)
        graph->axes[VAL_LEFT_YAXIS] = GraphAxis{VAL_MANUAL, a, b, graph->axes[VAL_LEFT_YAXIS].name, -1, 10};
    if ((p = definition.Find("label")) && !p->values.empty())
        graph->caption = UIWIDGETS_PlainText(p->values[0].c_str());
    if ((p = definition.Find("xname")) && !p->values.empty())
        graph->axes[VAL_XAXIS].name = QString::fromLatin1(p->values[0].c_str());
    if ((p = definition.Find("yname")) && !p->values.empty())
        graph->axes[VAL_LEFT_YAXIS].name = QString::fromLatin1(p->values[0].c_str());
    if ((p = definition.Find("plot_bgcolor")) && !p->values.empty() && PANELFILE_ToInt(p->values[0], &colour))
        graph->plotBackground = ColourOf(colour);
    int r[4];
    if ((p = definition.Find("rect")) && p->values.size() >= 4 && PANELFILE_ToInt(p->values[0], &r[0]) &&
        PANELFILE_ToInt(p->values[1], &r[1]) && PANELFILE_ToInt(p->values[2], &r[2]) &&
        PANELFILE_ToInt(p->values[3], &r[3]))
        graph->setGeometry(r[0], r[1], r[2], r[3]);
    return graph;
}

int UIGRAPH_SetAttribute(QWidget *widget, int attribute, int value)
{
    GraphWidget *graph = dynamic_cast<GraphWidget *>(widget);
    if (!graph)
        return UIE_InvalidControl;
    switch (attribute) {
    case ATTR_PLOT_BGCOLOR: graph->plotBackground = ColourOf(value); break;
    case ATTR_GRID_COLOR: graph->gridColour = ColourOf(value); break;
    case ATTR_XYNAME_COLOR: graph->nameColour = ColourOf(value); break;
    case ATTR_XYLABEL_COLOR: graph->labelColour = ColourOf(value); break;
    case ATTR_BACKCOLOR: graph->background = ColourOf(value); break;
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
    GraphWidget *graph = dynamic_cast<GraphWidget *>(widget);
    if (!graph)
        return UIE_InvalidControl;
    if (attribute == ATTR_LABEL_TEXT && value) {
        graph->caption = UIWIDGETS_PlainText(value);
        graph->update();
        return UIE_NoError;
    }
    if (attribute != ATTR_XNAME && attribute != ATTR_YNAME)
        return IsNumberAttribute(attribute) ? UIE_TypeMismatch : UIE_InvalidAttribute;
    if (!value)
        return UIE_InvalidValue;
    graph->axes[attribute == ATTR_XNAME ? VAL_XAXIS : VAL_LEFT_YAXIS].name = QString::fromLatin1(value);
    graph->update();
    return UIE_NoError;
}

int UIGRAPH_GetAttribute(QWidget *widget, int attribute, int *value)
{
    GraphWidget *graph = dynamic_cast<GraphWidget *>(widget);
    if (!graph)
        return UIE_InvalidControl;
    if (!value)
        return UIE_InvalidValue;
    switch (attribute) {
    case ATTR_PLOT_BGCOLOR: *value = RgbOf(graph->plotBackground); break;
    case ATTR_GRID_COLOR: *value = RgbOf(graph->gridColour); break;
    case ATTR_XYNAME_COLOR: *value = RgbOf(graph->nameColour); break;
    case ATTR_XYLABEL_COLOR: *value = RgbOf(graph->labelColour); break;
    case ATTR_BACKCOLOR: *value = RgbOf(graph->background); break;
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
    GraphWidget *graph = dynamic_cast<GraphWidget *>(widget);
    if (!graph)
        return UIE_InvalidControl;
    if (attribute != ATTR_XNAME && attribute != ATTR_YNAME && attribute != ATTR_LABEL_TEXT)
        return UIE_InvalidAttribute;
    if (!value || size == 0)
        return UIE_InvalidValue;
    const QByteArray text = attribute == ATTR_LABEL_TEXT
                                ? graph->caption.toLatin1()
                                : graph->axes[attribute == ATTR_XNAME ? VAL_XAXIS : VAL_LEFT_YAXIS].name.toLatin1();
    const size_t n = std::min(size - 1, static_cast<size_t>(text.size()));
    std::memcpy(value, text.constData(), n);
    value[n] = '\0';
    return UIE_NoError;
}

int PlotWaveform(int panel, int control, const void *waveformArray, size_t numberOfPoints, int dataType, double yGain,
                 double yOffset, double initialX, double xIncrement, int plotStyle, int pointStyle, int lineStyle,
                 int pointFrequency, int color)
{
    return PLATFORM_OnMainThread([&]() -> int {
        GraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        std::vector<double> samples;
        if ((rc = ReadArray(waveformArray, numberOfPoints, dataType, &samples)) < 0)
            return rc;
        GraphPlot plot;
        plot.points.reserve(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            plot.points.emplace_back(initialX + static_cast<double>(i) * xIncrement, samples[i] * yGain + yOffset);
        plot.color = ColourOf(color);
        plot.plotStyle = plotStyle;
        plot.pointStyle = pointStyle;
        plot.lineStyle = lineStyle;
        plot.pointFrequency = pointFrequency;
        return AddPlot(graph, std::move(plot));
    });
}

int PlotXY(int panel, int control, const void *xArray, const void *yArray, size_t numberOfPoints, int xDataType,
           int yDataType, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color)
{
    return PLATFORM_OnMainThread([&]() -> int {
        GraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        std::vector<double> xs, ys;
        if ((rc = ReadArray(xArray, numberOfPoints, xDataType, &xs)) < 0 ||
            (rc = ReadArray(yArray, numberOfPoints, yDataType, &ys)) < 0)
            return rc;
        GraphPlot plot;
        plot.points.reserve(xs.size());
        for (size_t i = 0; i < xs.size(); ++i)
            plot.points.emplace_back(xs[i], ys[i]);
        plot.color = ColourOf(color);
        plot.plotStyle = plotStyle;
        plot.pointStyle = pointStyle;
        plot.lineStyle = lineStyle;
        plot.pointFrequency = pointFrequency;
        return AddPlot(graph, std::move(plot));
    });
}

int PlotText(int panel, int control, double x, double y, const char *text, int font, int textColor,
             int backgroundColor)
{
    return PLATFORM_OnMainThread([&]() -> int {
        GraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        if (!text)
            return UIE_InvalidValue;
        GraphPlot plot;
        plot.isText = true;
        plot.points.emplace_back(x, y);
        plot.text = QString::fromLatin1(text);
        plot.color = ColourOf(textColor);
        if (backgroundColor != VAL_TRANSPARENT)
            plot.textBackground = ColourOf(backgroundColor);
        return AddPlot(graph, std::move(plot));
    });
}

int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh)
{
    return PLATFORM_OnMainThread([&]() -> int {
        GraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        if (plotHandle == VAL_ALL_PLOTS) {
            graph->plots.clear();
        } else {
            auto it = std::find_if(graph->plots.begin(), graph->plots.end(),
                                   [&](const GraphPlot &p) { return p.handle == plotHandle; });
            if (it == graph->plots.end())
                return UIE_InvalidPlot;
            graph->plots.erase(it);
        }
        if (refresh != VAL_NO_DRAW)
            graph->update();
        return UIE_NoError;
    });
}

int SetPlotAttribute(int panel, int control, int plotHandle, int attribute, int value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        GraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        auto it = std::find_if(graph->plots.begin(), graph->plots.end(),
                               [&](const GraphPlot &p) { return p.handle == plotHandle; });
        if (it == graph->plots.end())
            return UIE_InvalidPlot;
        if (attribute == ATTR_TRACE_VISIBLE)
            it->visible = value != 0;
        else if (attribute == ATTR_TRACE_COLOR)
            it->color = ColourOf(value);
        else
            return UIE_InvalidAttribute;
        graph->update();
        return UIE_NoError;
    });
}

int RefreshGraph(int panel, int control)
{
    return PLATFORM_OnMainThread([&]() -> int {
        GraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        graph->update();
        return UIE_NoError;
    });
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max)
{
    return PLATFORM_OnMainThread([&]() -> int {
        GraphWidget *graph = nullptr;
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

int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max)
{
    return PLATFORM_OnMainThread([&]() -> int {
        GraphWidget *graph = nullptr;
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

int GetGraphCoordsFromPoint(int panel, int control, Point point, double *x, double *y)
{
    return PLATFORM_OnMainThread([&]() -> int {
        GraphWidget *graph = nullptr;
        int rc = FindGraph(panel, control, &graph);
        if (rc < 0)
            return rc;
        QPoint at(point.x, point.y);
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
