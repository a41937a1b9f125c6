// The graph widget: paints the plotting area, axes, grid, traces and texts,
// and passes the mouse on to the control's callback. The A-scan draws up to
// eleven traces of 640 points, so a paint converts and draws each trace as
// one polyline without antialiasing.
#include "platform/UiGraph.h"

#include "platform/UiCore.h"
#include "platform/UiWidgets.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

UiGraphWidget::UiGraphWidget(QWidget *parent, int controlNumber) : QWidget(parent), controlNumber(controlNumber)
{
    // Mouse tracking makes moves without a pressed button reach mouseMoveEvent, so the callback
    // sees every pointer move over the graph.
    setMouseTracking(true);
    // The widget claims to paint every pixel itself, so Qt skips clearing the background;
    // paintEvent keeps that true by filling rect() first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Margins are fixed by the font. The left one fits a y label as wide as "-00000.0", the rotated y
// name and 10 px. The bottom one fits the tick labels and the x name. The top one fits half a
// label, plus the caption when set. The right one fits half of a centred five-digit x label.
// Example: height 16 and a "-00000.0" advance of 56 give left = 10 + 16 + 56 = 82. Width and
// height are held at 1 or more, so a tiny widget never yields an empty or inverted area.
QRectF UiGraphWidget::PlotArea() const
{
    QFontMetrics fm(font());
    const double line = fm.height();
    const double left = 10 + line + fm.horizontalAdvance(QStringLiteral("-00000.0"));
    const double bottom = 8 + 2 * line;
    const double top = line / 2 + 4 + (caption.isEmpty() ? 0 : line + 2);
    const double right = fm.horizontalAdvance(QStringLiteral("00000")) / 2.0 + 4;
    return QRectF(left, top, std::max(1.0, width() - left - right), std::max(1.0, height() - top - bottom));
}

void UiGraphWidget::Range(int axis, double *min, double *max) const
{
    // A manual range is returned exactly as stored, with no check that min is below max.
    if (axes[axis].mode == VAL_MANUAL) {
        *min = axes[axis].min;
        *max = axes[axis].max;
        return;
    }
    // Autoscale scans every point of every plot, hidden plots and text anchors included, and skips
    // NaN and infinite values.
    bool any = false;
    double lo = 0, hi = 0;
    for (const UiGraphPlot &p : plots)
        for (const QPointF &pt : p.points) {
            const double v = axis == VAL_XAXIS ? pt.x() : pt.y();
            if (!std::isfinite(v))
                continue;
            // The first finite value seeds both lo and hi; later values only widen them.
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    // With no finite data at all, the range falls back to 0..10.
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

// Linear map from axis values to pixels. The y axis is flipped because pixel y grows downward.
// Example: area left 82, width 400, x range 0..10; x = 2.5 maps to 82 + 0.25 * 400 = 182. The
// caller must pass max > min; paintEvent checks this before any call.
QPointF UiGraphWidget::ToPixel(const QPointF &value, const QRectF &area, double xMin, double xMax, double yMin,
                double yMax) const
{
    const double px = area.left() + (value.x() - xMin) / (xMax - xMin) * area.width();
    const double py = area.bottom() - (value.y() - yMin) / (yMax - yMin) * area.height();
    return QPointF(px, py);
}

// Inverse of ToPixel. The area and both ranges are computed again on each call, so the result
// follows the current size, data and axis modes.
QPointF UiGraphWidget::ToValue(const QPointF &pixel) const
{
    const QRectF area = PlotArea();
    double xMin, xMax, yMin, yMax;
    Range(VAL_XAXIS, &xMin, &xMax);
    Range(VAL_LEFT_YAXIS, &yMin, &yMax);
    const double x = xMin + (pixel.x() - area.left()) / area.width() * (xMax - xMin);
    const double y = yMin + (area.bottom() - pixel.y()) / area.height() * (yMax - yMin);
    return QPointF(x, y);
}

void UiGraphWidget::mousePressEvent(QMouseEvent *event)
{
    // Any press that is not the left button, the middle one included, is reported as a right
    // click.
    Mouse(event, event->button() == Qt::LeftButton ? EVENT_LEFT_CLICK : EVENT_RIGHT_CLICK);
}

void UiGraphWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release is reported; other releases are dropped.
    if (event->button() == Qt::LeftButton)
        Mouse(event, EVENT_LEFT_CLICK_UP);
}

void UiGraphWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Mouse(event, EVENT_LEFT_DOUBLE_CLICK);
}

void UiGraphWidget::mouseMoveEvent(QMouseEvent *event) { Mouse(event, EVENT_MOUSE_POINTER_MOVE); }

namespace {

// An explicit precision is used, capped at 15. Otherwise the number of decimals is just enough to
// show one step. Example: step 0.5 gives -log10 = 0.301, ceil 1, so one decimal; step 2 gives 0.
// The 1e-9 keeps an exact power of ten such as 0.01 from rounding up to 3 decimals. The result is
// held to 0..6.
int LabelDecimals(const UiGraphAxis &axis, double step)
{
    if (axis.precision >= 0)
        return std::min(axis.precision, 15);
    if (step <= 0 || !std::isfinite(step))
        return 0;
    const int d = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return std::clamp(d, 0, 6);
}

}  // namespace

void UiGraphWidget::PaintAxes(QPainter &painter, const QRectF &area, double xMin, double xMax, double yMin,
                            double yMax)
{
    QFontMetrics fm(font());
    const UiGraphAxis &xa = axes[VAL_XAXIS];
    const UiGraphAxis &ya = axes[VAL_LEFT_YAXIS];
    // Fewer than one division is treated as one, so the steps below never divide by zero and both
    // end labels still show.
    const int xDiv = std::max(1, xa.divisions);
    const int yDiv = std::max(1, ya.divisions);
    const int xDec = LabelDecimals(xa, (xMax - xMin) / xDiv);
    const int yDec = LabelDecimals(ya, (yMax - yMin) / yDiv);

    // The dotted grid only draws interior lines, from 1 to div-1; the edges are left to the border
    // that paintEvent draws last.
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
    // Ticks and labels go at every division, both ends included. x labels are centred under their
    // tick; y labels are right-aligned left of it and roughly centred on its line.
    for (int i = 0; i <= xDiv; ++i) {
        const double px = area.left() + area.width() * i / xDiv;
        painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + 4));
        // Each label value comes from its index rather than an added-up step, so rounding does not
        // drift across the axis.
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
    // The caption is centred over the plotting area and drawn at the top of the widget, in the
    // room PlotArea left for it.
    if (!caption.isEmpty())
        painter.drawText(QPointF(area.center().x() - fm.horizontalAdvance(caption) / 2.0, 2 + fm.ascent()), caption);
    if (!xa.name.isEmpty()) {
        const double w = fm.horizontalAdvance(xa.name);
        // The x name sits one text line below the tick labels.
        painter.drawText(QPointF(area.center().x() - w / 2, area.bottom() + 6 + fm.height() + fm.ascent()), xa.name);
    }
    if (!ya.name.isEmpty()) {
        // The origin moves to the left margin, half the name's width below the area's centre. The
        // −90° turn then writes the name bottom to top, centred on the area. save/restore undoes
        // the transform.
        painter.save();
        painter.translate(2 + fm.ascent(), area.center().y() + fm.horizontalAdvance(ya.name) / 2.0);
        painter.rotate(-90);
        painter.drawText(QPointF(0, 0), ya.name);
        painter.restore();
    }
}

void UiGraphWidget::PaintPlot(QPainter &painter, const UiGraphPlot &plot, const QRectF &area, double xMin,
                            double xMax, double yMin, double yMax)
{
    // A plot with no points draws nothing, whether it is a trace or a text.
    if (plot.points.empty())
        return;
    if (plot.isText) {
        // The anchor point becomes the text's baseline-left corner. The background box spans from
        // the ascent above the baseline to the full line height, padded by one pixel on each side.
        const QPointF at = ToPixel(plot.points[0], area, xMin, xMax, yMin, yMax);
        QFontMetrics fm(font());
        const QRectF box(at.x(), at.y() - fm.ascent(), fm.horizontalAdvance(plot.text) + 2, fm.height());
        if (plot.textBackground.isValid())
            painter.fillRect(box, plot.textBackground);
        painter.setPen(plot.color);
        painter.drawText(QPointF(at.x() + 1, at.y()), plot.text);
        return;
    }
    // Every point is converted once into a polygon, which serves for both the line and the
    // markers.
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(plot.points.size()));
    for (const QPointF &v : plot.points)
        line.append(ToPixel(v, area, xMin, xMax, yMin, yMax));

    // Any line style other than dash or dot draws solid.
    const Qt::PenStyle penStyle =
        plot.lineStyle == VAL_DASH ? Qt::DashLine : plot.lineStyle == VAL_DOT ? Qt::DotLine : Qt::SolidLine;
    // Scatter draws no line. A fat line is 3 px wide; other lines use a cosmetic width of 0, which
    // is one device pixel.
    if (plot.plotStyle != VAL_SCATTER) {
        painter.setPen(QPen(plot.color, plot.plotStyle == VAL_FAT_LINE ? 3 : 0, penStyle));
        painter.drawPolyline(line);
    }
    const bool markers = plot.plotStyle == VAL_SCATTER || plot.pointStyle != VAL_NO_POINT;
    if (!markers)
        return;
    // A point frequency below 1 counts as 1. Markers go on every n-th point from the first.
    // Example: frequency 3 on 640 points marks indices 0, 3, … 639, so 214 markers.
    const int every = std::max(1, plot.pointFrequency);
    painter.setPen(QPen(plot.color, 0));
    for (qsizetype i = 0; i < line.size(); i += every) {
        const QPointF &p = line[i];
        // A simple dot, or a scatter with no point style, is a 3×3 filled square. A solid square
        // is 7×7 filled. Any other point style falls back to a 6×6 outline.
        if (plot.pointStyle == VAL_SIMPLE_DOT || (plot.plotStyle == VAL_SCATTER && plot.pointStyle == VAL_NO_POINT))
            painter.fillRect(QRectF(p.x() - 1, p.y() - 1, 3, 3), plot.color);
        else if (plot.pointStyle == VAL_SOLID_SQUARE)
            painter.fillRect(QRectF(p.x() - 3, p.y() - 3, 7, 7), plot.color);
        else
            painter.drawRect(QRectF(p.x() - 3, p.y() - 3, 6, 6));
    }
}

// Paint order: widget background, plotting-area background, axes and labels, clipped plots, then
// the area border last so it sits over the traces.
void UiGraphWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background);
    const QRectF area = PlotArea();
    double xMin, xMax, yMin, yMax;
    Range(VAL_XAXIS, &xMin, &xMax);
    Range(VAL_LEFT_YAXIS, &yMin, &yMax);
    painter.fillRect(area, plotBackground);
    // The negated comparisons also catch NaN bounds. A manual range with min >= max leaves an
    // empty area with no axes, traces or border.
    if (!(xMax > xMin) || !(yMax > yMin))
        return;
    PaintAxes(painter, area, xMin, xMax, yMin, yMax);
    painter.save();
    // The clip is one pixel larger than the area, so traces lying exactly on an edge are not cut
    // in half; restore removes the clip before the border is drawn.
    painter.setClipRect(area.adjusted(-1, -1, 1, 1));
    for (const UiGraphPlot &plot : plots)
        if (plot.visible)
            PaintPlot(painter, plot, area, xMin, xMax, yMin, yMax);
    painter.restore();
    painter.setPen(labelColour);
    painter.drawRect(area);
}

void UiGraphWidget::Mouse(QMouseEvent *event, int eventCode)
{
    // The owning panel is looked up only while unknown; once found, it is kept for later events.
    // Without it, the event is dropped.
    if (panel == 0)
        panel = UIWIDGETS_FindOwnerPanel(this, controlNumber);
    if (panel == 0)
        return;
    // The position is reported in the panel client's coordinates when this widget lies inside that
    // client, and otherwise in its parent's. The vertical coordinate is passed before the
    // horizontal one.
    QPoint at = event->position().toPoint();
    UiPanel *owner = UIMODEL_FindPanel(panel);
    if (owner && owner->client && owner->client->isAncestorOf(this))
        at = mapTo(owner->client, at);
    else
        at = mapToParent(at);
    UICORE_CtrlEvent(panel, controlNumber, eventCode, at.y(), at.x());
}

