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
#include <cstring>

namespace {

enum {
    kRoleRawText = Qt::UserRole,   // the text as set, carriage returns included
    kRoleMode = Qt::UserRole + 1,
    kRoleDimmed = Qt::UserRole + 2,
};

// Display options that callers set by number and that change nothing here.
bool IgnoredAttribute(int attribute)
{
    return attribute == 1146 || attribute == 1147 || attribute == 1514 || attribute == 1525 || attribute == 1582 ||
           attribute == 840;
}

QColor ColourOf(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
int RgbOf(const QColor &c) { return (c.red() << 16) | (c.green() << 8) | c.blue(); }

void ApplyFlags(QTableWidgetItem *item)
{
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (!item->data(kRoleDimmed).toBool())
        flags |= Qt::ItemIsEnabled;
    if (item->data(kRoleMode).toInt() != VAL_INDICATOR)
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
}

void SetRawText(QTableWidgetItem *item, const QString &text)
{
    item->setData(kRoleRawText, text);
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    item->setText(shown);
}

QTableWidgetItem *NewCell(const UiTableColumn &column)
{
    QTableWidgetItem *item = new QTableWidgetItem;
    SetRawText(item, QString());
    item->setData(kRoleMode, column.cellMode);
    item->setData(kRoleDimmed, column.dimmed);
    if (column.background.isValid())
        item->setBackground(column.background);
    if (column.text.isValid())
        item->setForeground(column.text);
    ApplyFlags(item);
    return item;
}

// Sets one cell attribute on an item; false for an attribute cells lack.
bool SetCellAttribute(QTableWidgetItem *item, int attribute, int value)
{
    switch (attribute) {
    case ATTR_TEXT_BGCOLOR: item->setBackground(ColourOf(value)); return true;
    case ATTR_TEXT_COLOR: item->setForeground(ColourOf(value)); return true;
    case ATTR_CELL_DIMMED: item->setData(kRoleDimmed, value != 0); ApplyFlags(item); return true;
    case ATTR_CELL_MODE: item->setData(kRoleMode, value); ApplyFlags(item); return true;
    case ATTR_CELL_TYPE: return true;  // every cell holds its text; numbers are shown as written
    default: return false;
    }
}

bool IsCellAttribute(int attribute)
{
    return attribute == ATTR_TEXT_BGCOLOR || attribute == ATTR_TEXT_COLOR || attribute == ATTR_CELL_DIMMED ||
           attribute == ATTR_CELL_MODE || attribute == ATTR_CELL_TYPE;
}

int ValidCellValue(int attribute, int value)
{
    if (attribute == ATTR_CELL_MODE && value != VAL_HOT && value != VAL_INDICATOR && value != VAL_NORMAL)
        return UIE_InvalidValue;
    if (attribute == ATTR_CELL_TYPE && value != VAL_CELL_STRING && value != VAL_CELL_NUMERIC)
        return UIE_InvalidValue;
    return UIE_NoError;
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

bool ValidCell(const UiTableWidget *table, Point cell)
{
    return cell.y >= 1 && cell.y <= table->rowCount() && cell.x >= 1 && cell.x <= table->columnCount();
}

int FillText(const QString &text, char *value, size_t size)
{
    if (!value || size == 0)
        return UIE_InvalidValue;
    const QByteArray bytes = text.toLatin1();
    const size_t n = std::min(size - 1, static_cast<size_t>(bytes.size()));
    std::memcpy(value, bytes.constData(), n);
    value[n] = '\0';
    return UIE_NoError;
}

}  // namespace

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
            item->setData(kRoleRawText, item->text());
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
        for (int i = 0; i < count; ++i) {
            t->insertRow(at + i);
            for (int c = 0; c < t->columnCount(); ++c)
                t->setItem(at + i, c, NewCell(t->columns[static_cast<size_t>(c)]));
        }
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

namespace {

int SetOneColumn(UiTableWidget *t, int c, int attribute, int value)
{
    UiTableColumn &info = t->columns[static_cast<size_t>(c)];
    switch (attribute) {
    case ATTR_COLUMN_WIDTH:
        if (value < 0)
            return UIE_InvalidValue;
        info.width = value;
        if (!t->isColumnHidden(c))
            t->horizontalHeader()->resizeSection(c, value);
        return UIE_NoError;
    case ATTR_COLUMN_VISIBLE:
        t->setColumnHidden(c, value == 0);
        if (value != 0)
            t->horizontalHeader()->resizeSection(c, info.width);
        return UIE_NoError;
    case ATTR_USE_LABEL_TEXT: info.useLabelText = value != 0; return UIE_NoError;
    case ATTR_TEXT_BGCOLOR: info.background = ColourOf(value); break;
    case ATTR_TEXT_COLOR: info.text = ColourOf(value); break;
    case ATTR_CELL_DIMMED: info.dimmed = value != 0; break;
    case ATTR_CELL_MODE: info.cellMode = value; break;
    case ATTR_CELL_TYPE: info.cellType = value; break;
    default: return UIE_InvalidAttribute;
    }
    for (int row = 0; row < t->rowCount(); ++row)
        if (QTableWidgetItem *item = t->item(row, c))
            SetCellAttribute(item, attribute, value);
    return UIE_NoError;
}

}  // namespace

int SetTableColumnAttribute(int panel, int control, int column, int attribute, int value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (IgnoredAttribute(attribute))
            return UIE_NoError;
        if (column != -1 && (column < 1 || column > t->columnCount()))
            return UIE_IndexOutOfRange;
        if ((rc = ValidCellValue(attribute, value)) < 0)
            return rc;
        UiQuietTable q(t);
        const int first = column == -1 ? 0 : column - 1;
        const int last = column == -1 ? t->columnCount() - 1 : column - 1;
        for (int c = first; c <= last; ++c)
            if ((rc = SetOneColumn(t, c, attribute, value)) < 0)
                return rc;
        t->RefreshHeaders();
        return UIE_NoError;
    });
}

int SetTableColumnAttribute(int panel, int control, int column, int attribute, const char *value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (attribute != ATTR_LABEL_TEXT)
            return UIE_InvalidAttribute;
        if (!value)
            return UIE_InvalidValue;
        if (column != -1 && (column < 1 || column > t->columnCount()))
            return UIE_IndexOutOfRange;
        const int first = column == -1 ? 0 : column - 1;
        const int last = column == -1 ? t->columnCount() - 1 : column - 1;
        for (int c = first; c <= last; ++c) {
            t->columns[static_cast<size_t>(c)].label = QString::fromLatin1(value);
            t->columns[static_cast<size_t>(c)].useLabelText = true;  // a label given is a label to show
        }
        t->RefreshHeaders();
        return UIE_NoError;
    });
}

int GetTableColumnAttribute(int panel, int control, int column, int attribute, int *value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!value)
            return UIE_InvalidValue;
        if (column < 1 || column > t->columnCount())
            return UIE_IndexOutOfRange;
        const int c = column - 1;
        const UiTableColumn &info = t->columns[static_cast<size_t>(c)];
        switch (attribute) {
        case ATTR_COLUMN_WIDTH: *value = t->isColumnHidden(c) ? info.width : t->horizontalHeader()->sectionSize(c); break;
        case ATTR_COLUMN_VISIBLE: *value = t->isColumnHidden(c) ? 0 : 1; break;
        case ATTR_USE_LABEL_TEXT: *value = info.useLabelText ? 1 : 0; break;
        case ATTR_CELL_TYPE: *value = info.cellType; break;
        case ATTR_CELL_MODE: *value = info.cellMode; break;
        case ATTR_CELL_DIMMED: *value = info.dimmed ? 1 : 0; break;
        case ATTR_TEXT_BGCOLOR: *value = info.background.isValid() ? RgbOf(info.background) : VAL_WHITE; break;
        case ATTR_TEXT_COLOR: *value = info.text.isValid() ? RgbOf(info.text) : VAL_BLACK; break;
        default: return UIE_InvalidAttribute;
        }
        return UIE_NoError;
    });
}

int PLATFORM_GetTableColumnAttributeText(int panel, int control, int column, int attribute, char *value,
                                         size_t size)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (attribute != ATTR_LABEL_TEXT)
            return UIE_InvalidAttribute;
        if (column < 1 || column > t->columnCount())
            return UIE_IndexOutOfRange;
        return FillText(t->columns[static_cast<size_t>(column - 1)].label, value, size);
    });
}

int SetTableRowAttribute(int panel, int control, int row, int attribute, int value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (IgnoredAttribute(attribute))
            return UIE_NoError;
        if (row != -1 && (row < 1 || row > t->rowCount()))
            return UIE_IndexOutOfRange;
        if ((rc = ValidCellValue(attribute, value)) < 0)
            return rc;
        UiQuietTable q(t);
        const int first = row == -1 ? 0 : row - 1;
        const int last = row == -1 ? t->rowCount() - 1 : row - 1;
        for (int r = first; r <= last; ++r) {
            if (attribute == ATTR_ROW_HEIGHT) {
                if (value < 0)
                    return UIE_InvalidValue;
                t->setRowHeight(r, value);
            } else if (attribute == ATTR_USE_LABEL_TEXT) {
                if (value == 0)
                    delete t->takeVerticalHeaderItem(r);  // back to the row number
            } else if (IsCellAttribute(attribute)) {
                for (int c = 0; c < t->columnCount(); ++c)
                    if (QTableWidgetItem *item = t->item(r, c))
                        SetCellAttribute(item, attribute, value);
            } else {
                return UIE_InvalidAttribute;
            }
        }
        return UIE_NoError;
    });
}

int SetTableRowAttribute(int panel, int control, int row, int attribute, const char *value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (attribute != ATTR_LABEL_TEXT)
            return UIE_InvalidAttribute;
        if (!value)
            return UIE_InvalidValue;
        if (row != -1 && (row < 1 || row > t->rowCount()))
            return UIE_IndexOutOfRange;
        UiQuietTable q(t);
        const int first = row == -1 ? 0 : row - 1;
        const int last = row == -1 ? t->rowCount() - 1 : row - 1;
        for (int r = first; r <= last; ++r)
            t->setVerticalHeaderItem(r, new QTableWidgetItem(QString::fromLatin1(value)));
        return UIE_NoError;
    });
}

int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (IgnoredAttribute(attribute))
            return UIE_NoError;
        if (!IsCellAttribute(attribute))
            return UIE_InvalidAttribute;
        if (!ValidCell(t, cell))
            return UIE_IndexOutOfRange;
        if ((rc = ValidCellValue(attribute, value)) < 0)
            return rc;
        UiQuietTable q(t);
        SetCellAttribute(t->item(cell.y - 1, cell.x - 1), attribute, value);
        return UIE_NoError;
    });
}

int GetTableCellAttribute(int panel, int control, Point cell, int attribute, int *value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!value)
            return UIE_InvalidValue;
        if (!ValidCell(t, cell))
            return UIE_IndexOutOfRange;
        const QTableWidgetItem *item = t->item(cell.y - 1, cell.x - 1);
        switch (attribute) {
        case ATTR_TEXT_BGCOLOR:
            *value = item->background().style() == Qt::NoBrush ? VAL_WHITE : RgbOf(item->background().color());
            break;
        case ATTR_TEXT_COLOR:
            *value = item->foreground().style() == Qt::NoBrush ? VAL_BLACK : RgbOf(item->foreground().color());
            break;
        case ATTR_CELL_DIMMED: *value = item->data(kRoleDimmed).toBool() ? 1 : 0; break;
        case ATTR_CELL_MODE: *value = item->data(kRoleMode).toInt(); break;
        default: return UIE_InvalidAttribute;
        }
        return UIE_NoError;
    });
}

int SetTableCellVal(int panel, int control, Point cell, const char *value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!value)
            return UIE_InvalidValue;
        if (!ValidCell(t, cell))
            return UIE_IndexOutOfRange;
        UiQuietTable q(t);
        SetRawText(t->item(cell.y - 1, cell.x - 1), QString::fromLatin1(value));
        return UIE_NoError;
    });
}

int PLATFORM_GetTableCellValText(int panel, int control, Point cell, char *value, size_t size)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!ValidCell(t, cell))
            return UIE_IndexOutOfRange;
        return FillText(t->item(cell.y - 1, cell.x - 1)->data(kRoleRawText).toString(), value, size);
    });
}

int SetTableCellRangeVals(int panel, int control, Rect range, const char *const *values, int order)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!values || range.height < 1 || range.width < 1 || (order != VAL_ROW_MAJOR && order != VAL_COLUMN_MAJOR))
            return UIE_InvalidValue;
        // Nothing is written unless the whole range lies inside the table.
        if (range.top < 1 || range.left < 1 || range.height > t->rowCount() - (range.top - 1) ||
            range.width > t->columnCount() - (range.left - 1))
            return UIE_IndexOutOfRange;
        UiQuietTable q(t);
        for (int r = 0; r < range.height; ++r)
            for (int c = 0; c < range.width; ++c) {
                const size_t i = order == VAL_ROW_MAJOR ? static_cast<size_t>(r) * range.width + c
                                                        : static_cast<size_t>(c) * range.height + r;
                const char *text = values[i] ? values[i] : "";
                SetRawText(t->item(range.top - 1 + r, range.left - 1 + c), QString::fromLatin1(text));
            }
        return UIE_NoError;
    });
}

int GetActiveTableCell(int panel, int control, Point *cell)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!cell)
            return UIE_InvalidValue;
        const bool any = t->currentRow() >= 0 && t->currentColumn() >= 0;
        *cell = any ? MakePoint(t->currentColumn() + 1, t->currentRow() + 1) : MakePoint(0, 0);
        return UIE_NoError;
    });
}

int SetActiveTableCell(int panel, int control, Point cell)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!ValidCell(t, cell))
            return UIE_IndexOutOfRange;
        UiQuietTable q(t);
        t->setCurrentCell(cell.y - 1, cell.x - 1);
        t->scrollToItem(t->item(cell.y - 1, cell.x - 1));
        return UIE_NoError;
    });
}
