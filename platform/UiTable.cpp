// Table controls: rows and columns of text cells with per-column defaults,
// and the events the operator's clicks, keys and column drags raise. The
// program's own changes run "quiet": they never raise an event.
#include "platform/EventLoop.h"
#include "platform/UiCore.h"
#include "platform/UiWidgets.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace {

// A cell of a new row or column, in its column's look and mode.
QTableWidgetItem *NewCell(const UiTableColumn &column)
{
    QTableWidgetItem *item = new QTableWidgetItem;
    UITABLE_SetCellText(item, QString());
    item->setData(UITABLE_ROLE_MODE, column.cellMode);
    item->setData(UITABLE_ROLE_DIMMED, column.dimmed);
    if (column.background.isValid())
        item->setBackground(column.background);
    if (column.text.isValid())
        item->setForeground(column.text);
    UITABLE_ApplyFlags(item);
    return item;
}

// First index and count of a 1-based range to delete; count -1 runs to the end.
int DeleteRange(int index, int count, int size, int *first, int *number)
{
    if (count == -1) {
        if (index < 1 || index > size + 1)
            return UIE_IndexOutOfRange;
        *first = index - 1;
        *number = size - (index - 1);
        return UIE_NoError;
    }
    if (count < 1)
        return UIE_InvalidValue;
    if (index < 1 || index > size || count > size - (index - 1))
        return UIE_IndexOutOfRange;
    *first = index - 1;
    *number = count;
    return UIE_NoError;
}

// 0-based insert position; index -1 appends.
int InsertPosition(int index, int count, int size, int *at)
{
    if (count < 1)
        return UIE_InvalidValue;
    if (index == -1) {
        *at = size;
        return UIE_NoError;
    }
    if (index < 1 || index > size + 1)
        return UIE_IndexOutOfRange;
    *at = index - 1;
    return UIE_NoError;
}

}  // namespace

void UITABLE_ApplyFlags(QTableWidgetItem *item)
{
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (!item->data(UITABLE_ROLE_DIMMED).toBool())
        flags |= Qt::ItemIsEnabled;
    if (item->data(UITABLE_ROLE_MODE).toInt() != VAL_INDICATOR)
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
}

void UITABLE_SetCellText(QTableWidgetItem *item, const QString &text)
{
    item->setData(UITABLE_ROLE_RAW_TEXT, text);
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    item->setText(shown);
}


UiTableWidget::UiTableWidget(QWidget *parent, int controlNumber, int panel)
    : QTableWidget(parent), controlNumber(controlNumber), panel(panel)
{
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    horizontalHeader()->setMinimumSectionSize(0);  // the operator may drag a column shut
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->viewport()->installEventFilter(this);
    viewport()->installEventFilter(this);
    for (int id : {VAL_GOTO, VAL_SEARCH, VAL_SORT}) {
        UiCtrlMenuItem item;
        item.id = id;
        item.label = id == VAL_GOTO ? QStringLiteral("&Goto...") : id == VAL_SEARCH ? QStringLiteral("&Search...")
                                                                                     : QStringLiteral("S&ort...");
        menu.push_back(item);
    }

    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logicalIndex, int, int) { ColumnResized(logicalIndex); });
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
        if (!quiet && row >= 0 && column >= 0)
            Fire(EVENT_ACTIVE_CELL_CHANGE, row + 1, column + 1);
    });
    connect(this, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!quiet)
            Fire(EVENT_TABLE_ROW_COL_SELECTION_CHANGE, currentRow() + 1, currentColumn() + 1);
    });
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (quiet)
            return;
        {
            UiQuietTable q(this);
            item->setData(UITABLE_ROLE_RAW_TEXT, item->text());
        }
        Fire(EVENT_COMMIT, item->row() + 1, item->column() + 1);
    });
}

void UiTableWidget::Fire(int event, int eventData1, int eventData2)
{
    QPointer<UiTableWidget> self(this);
    UIWIDGETS_Defer([self, event, eventData1, eventData2] {
        if (!self)
            return;
        if (self->panel == 0)
            self->panel = UIWIDGETS_FindOwnerPanel(self, self->controlNumber);
        if (self->panel != 0)
            UICORE_CtrlEvent(self->panel, self->controlNumber, event, eventData1, eventData2);
    });
}

void UiTableWidget::RefreshHeaders()
{
    UiQuietTable q(this);
    for (int c = 0; c < columnCount(); ++c) {
        const UiTableColumn &info = columns[static_cast<size_t>(c)];
        QTableWidgetItem *header = horizontalHeaderItem(c);
        if (!header) {
            header = new QTableWidgetItem;
            setHorizontalHeaderItem(c, header);
        }
        header->setText(info.useLabelText ? info.label : QString::number(c + 1));
    }
}

void UiTableWidget::ColumnResized(int logicalIndex)
{
    if (quiet)
        return;
    if (logicalIndex >= 0 && static_cast<size_t>(logicalIndex) < columns.size())
        columns[static_cast<size_t>(logicalIndex)].width = horizontalHeader()->sectionSize(logicalIndex);
    if (headerPressed)
        resizedColumns.insert(logicalIndex);  // one event when the drag ends
    else
        Fire(EVENT_COLUMN_SIZE_CHANGE, 0, logicalIndex + 1);
}

bool UiTableWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            headerPressed = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            headerPressed = false;
            for (int c : resizedColumns)
                Fire(EVENT_COLUMN_SIZE_CHANGE, 0, c + 1);
            resizedColumns.clear();
        }
        return false;
    }
    if (watched == viewport() && !quiet) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            QMouseEvent *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = indexAt(mouse->position().toPoint());
            const int row = index.isValid() ? index.row() + 1 : 0;
            const int column = index.isValid() ? index.column() + 1 : 0;
            if (mouse->button() == Qt::LeftButton)
                Fire(event->type() == QEvent::MouseButtonPress ? EVENT_LEFT_CLICK : EVENT_LEFT_DOUBLE_CLICK, row,
                     column);
            else if (mouse->button() == Qt::RightButton && event->type() == QEvent::MouseButtonPress) {
                if (index.isValid())
                    setCurrentCell(index.row(), index.column());  // the menu acts on the cell clicked
                Fire(EVENT_RIGHT_CLICK, row, column);
            }
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

void UiTableWidget::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    int code = 0;
    if (event->key() == Qt::Key_Delete && plain)
        code = VAL_FWD_DELETE_VKEY;
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain)
        code = VAL_ENTER_VKEY;
    else if (event->key() == Qt::Key_Escape && plain)
        code = VAL_ESC_VKEY;
    else if (!event->text().isEmpty() && event->text().at(0).unicode() >= 0x20)
        code = event->text().at(0).unicode();
    if (code != 0)
        Fire(EVENT_KEYPRESS, code, 0);
    if (code == VAL_FWD_DELETE_VKEY)
        return;  // the callback decides what Delete does
    QTableWidget::keyPressEvent(event);
}

void UiTableWidget::focusInEvent(QFocusEvent *event)
{
    // The toolkit makes the first cell current when a table without one gets
    // the focus; that is no choice of the operator's.
    UiQuietTable q(this);
    QTableWidget::focusInEvent(event);
}

int UITABLE_Find(int panel, int control, UiTableWidget **table)
{
    if (!UIMODEL_FindPanel(panel))
        return UIE_InvalidPanel;
    UiControl *c = UIMODEL_FindControl(panel, control);
    if (!c)
        return UIE_InvalidControl;
    UiTableWidget *t = dynamic_cast<UiTableWidget *>(c->widget);
    if (c->kind != UI_TABLE || !t)
        return UIE_InvalidControl;
    t->panel = panel;
    *table = t;
    return UIE_NoError;
}

QWidget *UITABLE_Create(QWidget *parent, const PanelFileControl &definition, UiControl *control)
{
    UiTableWidget *table = new UiTableWidget(parent, definition.number, control ? control->panel : 0);
    UiQuietTable q(table);
    int n = 0;
    const PanelFileProperty *p = definition.Find("columns");
    if (p && !p->values.empty() && PANELFILE_ToInt(p->values[0], &n) && n > 0 && n <= 1000) {
        table->columns.resize(static_cast<size_t>(n));
        table->setColumnCount(n);
        for (int c = 0; c < n; ++c)
            table->columns[static_cast<size_t>(c)].width = table->horizontalHeader()->sectionSize(c);
    }
    for (const PanelFileProperty &prop : definition.properties) {
        int column = 0, width = 0;
        if (prop.values.size() < 2 || !PANELFILE_ToInt(prop.values[0], &column) || column < 1 || column > n)
            continue;
        UiTableColumn &info = table->columns[static_cast<size_t>(column - 1)];
        if (prop.name == "column_label") {
            info.label = QString::fromLatin1(prop.values[1].c_str());
            info.useLabelText = true;
        } else if (prop.name == "column_width" && PANELFILE_ToInt(prop.values[1], &width) && width >= 0) {
            info.width = width;
            table->horizontalHeader()->resizeSection(column - 1, width);
        }
    }
    table->RefreshHeaders();
    int r[4];
    if ((p = definition.Find("rect")) && p->values.size() >= 4 && PANELFILE_ToInt(p->values[0], &r[0]) &&
        PANELFILE_ToInt(p->values[1], &r[1]) && PANELFILE_ToInt(p->values[2], &r[2]) &&
        PANELFILE_ToInt(p->values[3], &r[3]))
        table->setGeometry(r[0], r[1], r[2], r[3]);
    return table;
}

int InsertTableColumns(int panel, int control, int index, int count, int cellType)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        int at = 0;
        if (rc < 0 || (rc = InsertPosition(index, count, t->columnCount(), &at)) < 0)
            return rc;
        if (cellType != VAL_CELL_STRING && cellType != VAL_CELL_NUMERIC)
            return UIE_InvalidValue;
        UiQuietTable q(t);
        UiTableColumn info;
        info.cellType = cellType;
        for (int i = 0; i < count; ++i) {
            t->insertColumn(at + i);
            t->columns.insert(t->columns.begin() + at + i, info);
            t->columns[static_cast<size_t>(at + i)].width = t->horizontalHeader()->sectionSize(at + i);
            for (int row = 0; row < t->rowCount(); ++row)
                t->setItem(row, at + i, NewCell(info));
        }
        t->RefreshHeaders();
        return UIE_NoError;
    });
}

int DeleteTableColumns(int panel, int control, int index, int count)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        int first = 0, number = 0;
        if (rc < 0 || (rc = DeleteRange(index, count, t->columnCount(), &first, &number)) < 0)
            return rc;
        UiQuietTable q(t);
        for (int i = number - 1; i >= 0; --i) {
            t->removeColumn(first + i);
            t->columns.erase(t->columns.begin() + first + i);
        }
        t->RefreshHeaders();
        return UIE_NoError;
    });
}

int InsertTableRows(int panel, int control, int index, int count, int cellType)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        int at = 0;
        if (rc < 0 || (rc = InsertPosition(index, count, t->rowCount(), &at)) < 0)
            return rc;
        if (cellType != VAL_CELL_STRING && cellType != VAL_CELL_NUMERIC)
            return UIE_InvalidValue;
        UiQuietTable q(t);
        // Rows added at the end arrive in one step: one model change instead
        // of one per row, which is most of the cost of a long table.
        if (at == t->rowCount()) {
            t->setRowCount(at + count);
        } else {
            for (int i = 0; i < count; ++i)
                t->insertRow(at + i);
        }
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < t->columnCount(); ++c)
                t->setItem(at + i, c, NewCell(t->columns[static_cast<size_t>(c)]));
        return UIE_NoError;
    });
}

int DeleteTableRows(int panel, int control, int index, int count)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        int first = 0, number = 0;
        if (rc < 0 || (rc = DeleteRange(index, count, t->rowCount(), &first, &number)) < 0)
            return rc;
        UiQuietTable q(t);
        if (first == 0 && number == t->rowCount()) {
            t->setRowCount(0);
        } else {
            for (int i = number - 1; i >= 0; --i)
                t->removeRow(first + i);
        }
        return UIE_NoError;
    });
}

int GetNumTableRows(int panel, int control, int *count)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!count)
            return UIE_InvalidValue;
        *count = t->rowCount();
        return UIE_NoError;
    });
}

int GetNumTableColumns(int panel, int control, int *count)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!count)
            return UIE_InvalidValue;
        *count = t->columnCount();
        return UIE_NoError;
    });
}

