// Internal to platform/: the graph widget behind a graph control. Main
// thread only.
#pragma once

#include "platform/UserInterface.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

class QMouseEvent;
class QPainter;

// One trace, or one text, of a graph.
struct UiGraphPlot {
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

struct UiGraphAxis {
    int mode = VAL_AUTOSCALE;
    double min = 0.0;
    double max = 10.0;
    QString name;
    int precision = -1;            // -1: from the tick step
    int divisions = 10;
};

class UiGraphWidget : public QWidget {
public:
    UiGraphWidget(QWidget *parent, int controlNumber);

    int controlNumber;
    int panel = 0;                 // learnt from the first operation or event
    QString caption;               // drawn above the plotting area
    std::vector<UiGraphPlot> plots;
    int nextHandle = 1;
    UiGraphAxis axes[2];           // VAL_XAXIS, VAL_LEFT_YAXIS
    QColor background = QColor(0xD4, 0xD0, 0xC8);
    QColor plotBackground = Qt::black;
    QColor gridColour = QColor(0x80, 0x80, 0x80);
    QColor nameColour = Qt::black;
    QColor labelColour = Qt::black;

    // Plotting area inside the widget, in widget pixels.
    QRectF PlotArea() const;
    // Range in use on an axis: the manual one, or the data's.
    void Range(int axis, double *min, double *max) const;
    // Widget pixel of an axis value, and back.
    QPointF ToPixel(const QPointF &value, const QRectF &area, double xMin, double xMax, double yMin,
                    double yMax) const;
    QPointF ToValue(const QPointF &pixel) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void Mouse(QMouseEvent *event, int eventCode);
    void PaintAxes(QPainter &painter, const QRectF &area, double xMin, double xMax, double yMin, double yMax);
    void PaintPlot(QPainter &painter, const UiGraphPlot &plot, const QRectF &area, double xMin, double xMax,
                   double yMin, double yMax);
};
