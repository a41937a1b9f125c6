// Table controls: a view over the table's model (UiTableModel), its rows and
// columns, and the events the operator's clicks, keys and column drags raise.
// The program's own changes run "quiet": they never raise an event.
#include "platform/EventLoop.h"
#include "platform/UiCore.h"
#include "platform/UiWidgets.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace {

// First index and count of a 1-based range of existing rows or columns;
// count -1 runs to the end.
int ExistingRange(int index, int count, int size, int *first, int *number)
{
    // With count -1 the range runs from index to the end, and index may be one past the last,
    // which gives an empty range rather than an error. For example, size 5 and index 3 give first
    // 2, number 3, while index 6 gives first 5, number 0.
    if (count == -1) {
        if (index < 1 || index > size + 1)
            return UIE_IndexOutOfRange;
        *first = index - 1;
        *number = size - (index - 1);
        return UIE_NoError;
    }
    // Any other count must be at least 1. A count of 0, or one below -1, is an invalid value and
    // is reported before the index is looked at.
    if (count < 1)
        return UIE_InvalidValue;
    // The whole range must lie inside the table. Subtracting keeps the sum from overflowing: with
    // size 5 and index 4, count 2 passes (5 - 3 = 2) and count 3 is out of range.
    if (index < 1 || index > size || count > size - (index - 1))
        return UIE_IndexOutOfRange;
    *first = index - 1;
    *number = count;
    return UIE_NoError;
}

// 0-based insert position; index -1 appends.
int InsertPosition(int index, int count, int size, int *at)
{
    // The count is checked first, so appending with a count of 0 is still an invalid value.
    if (count < 1)
        return UIE_InvalidValue;
    // -1 appends after the last item at any size, an empty table included.
    if (index == -1) {
        *at = size;
        return UIE_NoError;
    }
    // Index size+1 also appends. With size 3, index 4 gives position 3 and index 1 inserts before
    // the first item.
    if (index < 1 || index > size + 1)
        return UIE_IndexOutOfRange;
    *at = index - 1;
    return UIE_NoError;
}

}  // namespace

UiRowHeader::UiRowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    // As the table's own row header has it.
    setSectionsClickable(true);
    setHighlightSections(true);
}

// Measured sizes are cached by label text, so rows with the same label are measured once and share
// one size. The label is read with the default display role.
QSize UiRowHeader::sectionSizeFromContents(int logicalIndex) const
{
    constexpr int kMostKept = 4096;
    const QString label = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    auto known = sizes.constFind(label);
    if (known != sizes.constEnd())
        return *known;
    // At 4096 kept labels the whole cache is dropped, not one entry, and it fills again starting
    // from this label.
    if (sizes.size() >= kMostKept)
        sizes.clear();
    const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    sizes.insert(label, size);
    return size;
}

void UiRowHeader::changeEvent(QEvent *event)
{
    // A new font or style changes every measured size, so each cached one is stale.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        sizes.clear();
    QHeaderView::changeEvent(event);
}

// The model is parented to the table. It is told the control and panel numbers so it can identify
// its own table.
UiTableWidget::UiTableWidget(QWidget *parent, int controlNumber, int panel)
    : QTableView(parent), controlNumber(controlNumber), panel(panel), model(new UiTableModel(this))
{
    model->control = controlNumber;
    model->panel = panel;
    setVerticalHeader(new UiRowHeader(this));
    setModel(model);
    // Editing starts only from the keyboard, so mouse clicks and double clicks on cells reach the
    // event filter as clicks.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Tab leaves the table, as it leaves every other control; the arrow keys
    // move from cell to cell.
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A cell is one line: text that does not fit is elided, and every row
    // has the same height, so the view never measures a row.
    setWordWrap(false);
    // The fixed height is the one FitRowsToFont sets next.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FitRowsToFont();
    horizontalHeader()->setMinimumSectionSize(0);  // the operator may drag a column shut
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    // Presses and releases on the column header are watched so that a column drag raises its size
    // events once, on release.
    horizontalHeader()->viewport()->installEventFilter(this);
    viewport()->installEventFilter(this);
    // The table's context menu starts with the Goto, Search and Sort entries; the '&' marks each
    // entry's mnemonic letter.
    for (int id : {VAL_GOTO, VAL_SEARCH, VAL_SORT}) {
        UiCtrlMenuItem item;
        item.id = id;
        item.label = id == VAL_GOTO ? QStringLiteral("&Goto...") : id == VAL_SEARCH ? QStringLiteral("&Search...")
                                                                                     : QStringLiteral("S&ort...");
        menu.push_back(item);
    }

    // Every section resize goes through ColumnResized, whether the operator dragged it or code set
    // it; that method ignores the ones made while quiet.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logicalIndex, int, int) { ColumnResized(logicalIndex); });
    // Reported 1-based. An invalid current index, as when the table is emptied, raises nothing.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (!quiet && current.isValid())
                    Fire(EVENT_ACTIVE_CELL_CHANGE, current.row() + 1, current.column() + 1);
            });
    // The current cell is reported 1-based, so with no current cell both values are 0.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!quiet)
            Fire(EVENT_TABLE_ROW_COL_SELECTION_CHANGE, currentRow() + 1, currentColumn() + 1);
    });
    // The model calls this after an edit is committed. Its 0-based row and column are reported
    // 1-based.
    model->onEdited = [this](int row, int column) {
        if (!quiet)
            Fire(EVENT_COMMIT, row + 1, column + 1);
    };
    // An insert that ends at the last row is an append, and appendedFrom keeps the lowest first
    // row appended since the last layout. For example, rows 10 to 11 and then row 12 leave 10. An
    // insert anywhere else moves the rows on show.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        if (last == rowCount() - 1)
            appendedFrom = appendedFrom < 0 ? first : std::min(appendedFrom, first);
        else
            rowsMoved = true;
    });
    // Removed rows and changed columns shift what is on show, so the next layout is a full one.
    for (auto moved : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::columnsInserted,
                       &QAbstractItemModel::columnsRemoved})
        connect(model, moved, this, [this] { rowsMoved = true; });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { rowsMoved = true; });
    // A changed label asks for a layout too, for the labels' width.
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation) {
        // Row labels only change the labels' width. A changed column label can change the header,
        // so that case gets a full layout.
        if (orientation == Qt::Vertical)
            labelsChanged = true;
        else
            rowsMoved = true;
    });
    // The toolkit leaves changed cells to the layout when one is due.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        // The span widens to cover every change. Changes at rows 3 and then 8 leave 3 to 8, and
        // all of those rows are drawn again.
        changedFirst = changedFirst < 0 ? from.row() : std::min(changedFirst, from.row());
        changedLast = std::max(changedLast, to.row());
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { rowsMoved = true; });
}

// The toolkit draws every row on show again after a change of the number of
// rows or of a row label. When rows were only added at the end, or labels
// changed, the rows on show stay where they are: only the new rows that come
// into view and the rows that changed are drawn, so a logged test draws one
// row, not the table.
void UiTableWidget::doItemsLayout()
{
    // The markers are taken and reset before any work, so the next layout starts from nothing
    // recorded.
    const int appended = appendedFrom, changedFrom = changedFirst, changedTo = changedLast;
    const bool moved = rowsMoved, known = appended >= 0 || labelsChanged;
    appendedFrom = changedFirst = changedLast = -1;
    rowsMoved = labelsChanged = false;
    // A full layout is done when rows moved, or when nothing was recorded, which means the layout
    // is due for some other reason.
    if (moved || !known) {
        QTableView::doItemsLayout();
        return;
    }
    // Anything that moves the rows on show draws them all: a scroll, a wider
    // row header, or the header's offset (which moves without a scroll when
    // a table scrolled to its end gets longer).
    const int down = verticalHeader()->offset(), across = horizontalHeader()->offset();
    const QRect area = viewport()->geometry();
    // This can change the header offsets and the viewport after an append, so they are compared
    // with the values taken before it.
    updateGeometries();
    if (verticalHeader()->offset() != down || horizontalHeader()->offset() != across ||
        viewport()->geometry() != area) {
        viewport()->update();
        return;
    }
    // Viewport position of the first appended row. With no append it is the viewport height, which
    // draws nothing; an appended row below the view also comes out at or past the height and draws
    // nothing.
    const int top = appended < 0 ? viewport()->height() : std::max(0, rowViewportPosition(appended));
    if (top < viewport()->height())
        viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
    if (changedFrom >= 0) {
        const int from = std::max(0, rowViewportPosition(changedFrom));
        // The changed span is clipped to the viewport, so from < to only when some changed row is
        // on show.
        const int to = std::min(viewport()->height(), rowViewportPosition(changedTo) + rowHeight(changedTo));
        if (from < to)
            viewport()->update(0, from, viewport()->width(), to - from);
    }
}

// Every row is the font's line height plus 4. A 16-pixel line gives 20-pixel rows, and the minimum
// is set as well so fixed rows never come out smaller.
void UiTableWidget::FitRowsToFont()
{
    constexpr int kPadding = 4;  // above and below the text, grid line included
    const int height = fontMetrics().height() + kPadding;
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

void UiTableWidget::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // Row and column sizes depend on the font and style, so the next layout is a full one.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        rowsMoved = true;
    if (event->type() == QEvent::FontChange)
        FitRowsToFont();
}

// -1 when there is no current cell, so callers that add 1 report 0.
int UiTableWidget::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int UiTableWidget::currentColumn() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

// Row and column are 0-based.
void UiTableWidget::setCurrentCell(int row, int column)
{
    setCurrentIndex(model->index(row, column));
}

// The event is queued, not sent at once. The guarded pointer drops the event if the table is
// deleted first. A panel of 0 is looked up when the event runs; if it is still unknown, the event
// is dropped.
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

// The new width is stored in the column's record even during a drag. While the header is pressed,
// the indexes are only gathered, and the release raises one event for each of them.
void UiTableWidget::ColumnResized(int logicalIndex)
{
    if (quiet)
        return;
    if (logicalIndex >= 0 && logicalIndex < columnCount())
        columns()[static_cast<size_t>(logicalIndex)].width = horizontalHeader()->sectionSize(logicalIndex);
    if (headerPressed)
        resizedColumns.insert(logicalIndex);  // one event when the drag ends
    else
        Fire(EVENT_COLUMN_SIZE_CHANGE, 0, logicalIndex + 1);
}

bool UiTableWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Header events are never consumed; they are only watched for the press and release that bound
    // a drag.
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
    // Clicks map to a 1-based cell, with 0, 0 outside every cell. While quiet, clicks raise
    // nothing.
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
                // This runs without quiet, so a change of active cell is queued before the right
                // click itself.
                if (index.isValid())
                    setCurrentCell(index.row(), index.column());  // the menu acts on the cell clicked
                Fire(EVENT_RIGHT_CLICK, row, column);
            }
        }
    }
    return QTableView::eventFilter(watched, event);
}

void UiTableWidget::keyPressEvent(QKeyEvent *event)
{
    // Only Shift, Ctrl and Alt count here. Plain means none of them is held.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool plain = modifiers == Qt::NoModifier;
    // Shift+F10 opens the menu and goes no further, so the view never sees the key.
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        OpenMenuAtActiveCell();  // the desktop's other key for the context menu
        return;
    }
    int code = 0;
    // Delete, Enter and Escape count only without modifiers. Other keys count when they give a
    // printable character code of 0x20 or above.
    if (event->key() == Qt::Key_Delete && plain)
        code = VAL_FWD_DELETE_VKEY;
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain)
        code = VAL_ENTER_VKEY;
    else if (event->key() == Qt::Key_Escape && plain)
        code = VAL_ESC_VKEY;
    else if (UICORE_CharacterCode(event) >= 0x20)
        code = UICORE_CharacterCode(event);
    if (code != 0)
        Fire(EVENT_KEYPRESS, code, 0);
    if (code == VAL_FWD_DELETE_VKEY)
        return;  // the callback decides what Delete does
    QTableView::keyPressEvent(event);
}

void UiTableWidget::focusInEvent(QFocusEvent *event)
{
    // The toolkit makes the first cell current when a table without one gets
    // the focus; that is no choice of the operator's.
    UiQuietTable q(this);
    QTableView::focusInEvent(event);
}

// The panel is checked first, then the control, then both its kind and its widget's type. On
// success the panel number is written into the table and its model, so later events carry it; on
// an error *table is left as it was.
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
    t->model->panel = panel;
    *table = t;
    return UIE_NoError;
}

// The table is built quietly, so setting it up raises no events. The column count is accepted only
// from 1 to 1000. Each column's width record starts from its header section, so the record matches
// what is shown.
QWidget *UITABLE_Create(QWidget *parent, const PanelFileControl &definition, UiControl *control)
{
    UiTableWidget *table = new UiTableWidget(parent, definition.number, control ? control->panel : 0);
    UiQuietTable q(table);
    int n = 0;
    const PanelFileProperty *p = definition.Find("columns");
    if (p && !p->values.empty() && PANELFILE_ToInt(p->values[0], &n) && n > 0 && n <= 1000) {
        table->model->InsertColumns(0, n, UiTableColumn());
        for (int c = 0; c < n; ++c)
            table->columns()[static_cast<size_t>(c)].width = table->horizontalHeader()->sectionSize(c);
    }
    for (const PanelFileProperty &prop : definition.properties) {
        int column = 0, width = 0;
        // Column properties give a 1-based column first and the value second. Entries with fewer
        // than two values, or a column outside 1 to n, are passed over.
        if (prop.values.size() < 2 || !PANELFILE_ToInt(prop.values[0], &column) || column < 1 || column > n)
            continue;
        UiTableColumn &info = table->columns()[static_cast<size_t>(column - 1)];
        if (prop.name == "column_label") {
            info.label = QString::fromLatin1(prop.values[1].c_str());
            info.useLabelText = true;
        } else if (prop.name == "column_width" && PANELFILE_ToInt(prop.values[1], &width) && width >= 0) {
            info.width = width;
            table->horizontalHeader()->resizeSection(column - 1, width);
        }
    }
    int r[4];
    // The geometry is set only when all four values read as numbers.
    if ((p = definition.Find("rect")) && p->values.size() >= 4 && PANELFILE_ToInt(p->values[0], &r[0]) &&
        PANELFILE_ToInt(p->values[1], &r[1]) && PANELFILE_ToInt(p->values[2], &r[2]) &&
        PANELFILE_ToInt(p->values[3], &r[3]))
        table->setGeometry(r[0], r[1], r[2], r[3]);
    return table;
}

int InsertTableColumns(int panel, int control, int index, int count, int cellType)
{
    // The checks run in order: table, then position, then cell type. A bad index is therefore
    // reported before a bad cell type.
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
        t->model->InsertColumns(at, count, info);
        // The new columns' widths are recorded from the header, as at creation.
        for (int c = at; c < at + count; ++c)
            t->columns()[static_cast<size_t>(c)].width = t->horizontalHeader()->sectionSize(c);
        return UIE_NoError;
    });
}

int DeleteTableColumns(int panel, int control, int index, int count)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        int first = 0, number = 0;
        if (rc < 0 || (rc = ExistingRange(index, count, t->columnCount(), &first, &number)) < 0)
            return rc;
        // Quiet, so removing the current cell or the selection raises no event.
        UiQuietTable q(t);
        t->model->RemoveColumns(first, number);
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
        t->model->InsertRows(at, count);
        return UIE_NoError;
    });
}

int DeleteTableRows(int panel, int control, int index, int count)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        int first = 0, number = 0;
        if (rc < 0 || (rc = ExistingRange(index, count, t->rowCount(), &first, &number)) < 0)
            return rc;
        UiQuietTable q(t);
        t->model->RemoveRows(first, number);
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
        // The pointer is checked only after the table is found, so a bad panel or control is
        // reported first.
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

int PLATFORM_SetTableCellCallback(int panel, int control, TableCellCallbackPtr callback, void *callbackData)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        UiQuietTable q(t);
        // Set quietly, so any current or selection change the model causes here raises no event.
        t->model->SetCallback(callback, callbackData);
        return UIE_NoError;
    });
}

// first is 1-based, and a count of -1 runs to the end. The model gets a 0-based, inclusive range:
// first 3 with count 2 gives rows 2 to 3.
int PLATFORM_TableRowsChanged(int panel, int control, int first, int count)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        int from = 0, number = 0;
        if (rc < 0 || (rc = ExistingRange(first, count, t->rowCount(), &from, &number)) < 0)
            return rc;
        UiQuietTable q(t);
        t->model->RowsChanged(from, from + number - 1);
        return UIE_NoError;
    });
}
