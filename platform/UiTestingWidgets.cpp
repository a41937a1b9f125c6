// Operator actions on graphs and tables for the tests (see UiTestingWidgets.h).
#include "platform/UiTestingWidgets.h"

#include "platform/EventLoop.h"
#include "platform/UiCore.h"
#include "platform/UiWidgets.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

// Maps the panel point from the panel's client widget into the graph's own coordinates and to a
// global position, then sends the matching mouse event synchronously to the graph. A release
// carries LeftButton but no buttons held. A move carries no button but LeftButton held, as during
// a drag.
int PLATFORM_OperatorGraphMouse(int panel, int control, int event, int x, int y)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiPanel *owner = UIMODEL_FindPanel(panel);
        if (!owner)
            return UIE_InvalidPanel;
        UiControl *c = UIMODEL_FindControl(panel, control);
        if (!c || c->kind != UI_GRAPH || !c->widget)
            return UIE_InvalidControl;
        QWidget *graph = c->widget;
        const QPointF local = graph->mapFrom(owner->client, QPoint(x, y));
        const QPointF global = graph->mapToGlobal(local);
        QEvent::Type type;
        Qt::MouseButton button = Qt::LeftButton;
        Qt::MouseButtons held = Qt::LeftButton;
        switch (event) {
        case EVENT_LEFT_CLICK: type = QEvent::MouseButtonPress; break;
        case EVENT_LEFT_DOUBLE_CLICK: type = QEvent::MouseButtonDblClick; break;
        case EVENT_LEFT_CLICK_UP:
            type = QEvent::MouseButtonRelease;
            held = Qt::NoButton;
            break;
        case EVENT_MOUSE_POINTER_MOVE:
            type = QEvent::MouseMove;
            button = Qt::NoButton;
            break;
        // Unknown event codes are rejected before the dimmed check, so a bad code is an error even
        // on a dimmed graph.
        default: return UIE_InvalidValue;
        }
        if (!graph->isEnabled())
            return UIE_NoError;  // a dimmed graph takes no mouse input
        QMouseEvent mouse(type, local, global, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(graph, &mouse);
        return UIE_NoError;
    });
}

// Queues the click with 1-based numbers, then moves the widget's 0-based current cell, then queues
// the double click. UIWIDGETS_RunDeferred then runs the queued callbacks before the call returns.
// A dimmed table succeeds without any event.
int PLATFORM_OperatorTableClick(int panel, int control, int row, int column, int doubleClick)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        // Only data cells can be clicked: in a 3-row, 2-column table, row 3 column 2 is the last
        // cell, and row 0 is out of range.
        if (row < 1 || row > t->rowCount() || column < 1 || column > t->columnCount())
            return UIE_IndexOutOfRange;
        if (!t->isEnabled())
            return UIE_NoError;
        t->Fire(EVENT_LEFT_CLICK, row, column);
        t->setCurrentCell(row - 1, column - 1);
        if (doubleClick)
            t->Fire(EVENT_LEFT_DOUBLE_CLICK, row, column);
        UIWIDGETS_RunDeferred();
        return UIE_NoError;
    });
}

// The three special codes become Delete, Return and Escape. A printable ASCII code becomes its
// upper-case key with the character itself as text: 'a' (0x61) gives Qt::Key_A with text "a". Any
// other code is UIE_InvalidValue.
int PLATFORM_OperatorTableKey(int panel, int control, int keyCode)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        int key = 0;
        QString text;
        if (keyCode == VAL_FWD_DELETE_VKEY)
            key = Qt::Key_Delete;
        else if (keyCode == VAL_ENTER_VKEY)
            key = Qt::Key_Return, text = QStringLiteral("\r");
        else if (keyCode == VAL_ESC_VKEY)
            key = Qt::Key_Escape, text = QStringLiteral("\x1b");
        else if (keyCode >= 0x20 && keyCode < 0x7F)
            key = QChar(keyCode).toUpper().unicode(), text = QString(QChar(keyCode));
        else
            return UIE_InvalidValue;
        if (!t->isEnabled())
            return UIE_NoError;
        // Only a press is sent, synchronously, through the table's own event handling and filters;
        // no release follows.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(t, &press);
        UIWIDGETS_RunDeferred();
        return UIE_NoError;
    });
}

// resizeSection emits the header's sectionResized signal, as a drag of the column edge does. A
// width of 0 is allowed. A dimmed table or a hidden column is left as it is, and the call still
// succeeds.
int PLATFORM_OperatorResizeTableColumn(int panel, int control, int column, int width)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (column < 1 || column > t->columnCount())
            return UIE_IndexOutOfRange;
        if (width < 0)
            return UIE_InvalidValue;
        if (!t->isEnabled() || t->isColumnHidden(column - 1))
            return UIE_NoError;
        t->horizontalHeader()->resizeSection(column - 1, width);
        UIWIDGETS_RunDeferred();
        return UIE_NoError;
    });
}

// Unlike the click, row 0 is accepted here and means the heading. Headings are measured in the
// header's font, cells in the table's font and by their shown text.
int PLATFORM_TableTextCut(int panel, int control, int row, int column)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (row < 0 || row > t->rowCount() || column < 1 || column > t->columnCount())
            return UIE_IndexOutOfRange;
        const int c = column - 1;
        QString text;
        QFont font;
        int room = t->columnWidth(c);
        if (row == 0) {
            // A heading is drawn inside the header's margins.
            const QHeaderView *header = t->horizontalHeader();
            text = t->model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            font = header->font();
            // A 100-pixel column with a header margin of 4 leaves 100 - 2*4 = 92 pixels.
            room -= 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        } else {
            // A cell's text inside the focus frame's margins, left of the grid line.
            text = t->model->ShownText(row - 1, c);
            font = t->font();
            // With a focus-frame margin of 2 and the grid shown, a 100-pixel column leaves 100 -
            // 2*(2+1) - 1 = 93 pixels.
            room -= 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
            room -= t->showGrid() ? 1 : 0;
        }
        // The fractional advance is compared, so a text exactly as wide as the room counts as
        // whole.
        return QFontMetricsF(font).horizontalAdvance(text) > room ? 1 : 0;
    });
}
