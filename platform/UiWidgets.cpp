// Helpers shared by the graph, table, menu and picture sources.
#include "platform/UiWidgets.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

// Panel handles are small numbers given out in order; a search this far
// covers any run of the program.
constexpr int kHighestPanelSearched = 65536;

bool Holds(const UiControl *control, const QWidget *widget)
{
    return control && control->widget && (control->widget == widget || control->widget->isAncestorOf(widget));
}

}  // namespace

int UIWIDGETS_FindOwnerPanel(const QWidget *widget, int controlNumber)
{
    const int marked = widget->property("tvxPanel").toInt();  // set by the control builder
    if (marked > 0 && Holds(UIMODEL_FindControl(marked, controlNumber), widget))
        return marked;
    for (int panel = 1; panel <= kHighestPanelSearched; ++panel)
        if (Holds(UIMODEL_FindControl(panel, controlNumber), widget))
            return panel;
    return 0;
}

QString UIWIDGETS_PlainText(const char *text)
{
    QString out;
    for (const char *p = text ? text : ""; *p; ++p) {
        if (p[0] == '_' && p[1] == '_' && p[2] != '\0')
            ++p;  // the second underscore goes too; the letter stays
        else
            out += QLatin1Char(*p);
    }
    return out;
}

void UIWIDGETS_Defer(std::function<void()> call)
{
    QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

void UIWIDGETS_RunDeferred(void)
{
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
}


QColor UIWIDGETS_Colour(int rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int UIWIDGETS_Rgb(const QColor &colour)
{
    return (colour.red() << 16) | (colour.green() << 8) | colour.blue();
}
