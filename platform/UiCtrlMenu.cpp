// Context menus of tables: the built-in Goto, Search and Sort entries and the
// program's own, kept in order on the table. The menu is built afresh each
// time it opens, so dimming and visibility take effect at once.
#include "platform/EventLoop.h"
#include "platform/UiCore.h"
#include "platform/UiWidgets.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace {

// Linear search of the table's own entry list by id, returning end() when no entry has it; the
// iterator is only good until the next insert or erase on that vector.
std::vector<UiCtrlMenuItem>::iterator FindItem(UiTableWidget *table, int id)
{
    return std::find_if(table->menu.begin(), table->menu.end(), [id](const UiCtrlMenuItem &i) { return i.id == id; });
}

// Only these three ids are treated as built-in: RunMenuItem runs them directly instead of through
// a callback, HideBuiltInCtrlMenuItem accepts nothing else, and DiscardCtrlMenuItem refuses them.
bool IsBuiltIn(int id) { return id == VAL_GOTO || id == VAL_SEARCH || id == VAL_SORT; }

// Inserts before an existing entry, or appends for -1.
int Insert(UiTableWidget *table, UiCtrlMenuItem item, int beforeItem)
{
    // The position starts at end(), so -1 appends; any other beforeItem must name an existing
    // entry, or nothing is added and UIE_InvalidMenu is returned.
    auto at = table->menu.end();
    if (beforeItem != -1 && (at = FindItem(table, beforeItem)) == table->menu.end())
        return UIE_InvalidMenu;
    // Ids handed out are positive, so callers can tell them from the negative error codes; once
    // the counter is no longer positive, no further entries are accepted.
    if (table->nextMenuId <= 0)
        return UIE_OutOfMemory;
    // Whatever id the item carried is overwritten, and the counter advances only when an entry is
    // really added.
    item.id = table->nextMenuId++;
    table->menu.insert(at, item);
    return item.id;
}

// The operator moves to a cell: the same events as a click on it.
void OperatorMoveTo(UiTableWidget *table, int row, int column)
{
    // The bounds check makes Goto and Search on an empty table, or with a row beyond the end, do
    // nothing instead of moving.
    if (row >= 0 && row < table->rowCount() && column >= 0 && column < table->columnCount())
        table->setCurrentCell(row, column);
}

// Built-in entries run at once and may open modal dialogs, unlike program entries, which
// RunMenuItem defers.
void RunBuiltIn(UiTableWidget *table, int id)
{
    // With no current cell, currentColumn() is -1, so column 0 is used.
    const int column = std::max(0, table->currentColumn());
    if (id == VAL_GOTO) {
        bool ok = false;
        // The dialog counts rows from 1: the default is the current row plus one, or 1 with no
        // current row, and the upper bound is kept at least 1 so the range stays valid on an empty
        // table.
        const int row = QInputDialog::getInt(table, QStringLiteral("Goto"), QStringLiteral("Row:"),
                                             std::max(1, table->currentRow() + 1), 1, std::max(1, table->rowCount()),
                                             1, &ok);
        if (ok)
            OperatorMoveTo(table, row - 1, column);
    } else if (id == VAL_SEARCH) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(table, QStringLiteral("Search"), QStringLiteral("Find:"), QLineEdit::Normal, {}, &ok);
        if (!ok || text.isEmpty())
            return;
        // Cells are numbered row by row, index = row * columns + column.
        const int cells = table->rowCount() * table->columnCount();
        // Starting at step 1 checks the cell after the current one first and the current cell
        // last, wrapping round the end. With 4 rows of 3 columns and current cell (1,2), start is
        // 5, the first cell checked is 6 = (2,0), and 5 comes last.
        const int start = std::max(0, table->currentRow()) * table->columnCount() + column;
        // With no cells the loop does not run, so the modulo by zero below is never reached.
        for (int step = 1; step <= cells; ++step) {
            const int at = (start + step) % cells;
            // Matching is case-insensitive against the shown text; the first hit moves the current
            // cell, and no hit leaves it unchanged.
            if (table->model->ShownText(at / table->columnCount(), at % table->columnCount())
                    .contains(text, Qt::CaseInsensitive)) {
                OperatorMoveTo(table, at / table->columnCount(), at % table->columnCount());
                return;
            }
        }
    } else if (id == VAL_SORT && table->columnCount() > 0) {
        // Sorting uses the current column, or column 0 when no cell is current.
        table->model->SortByColumn(column);
    }
}

}  // namespace

// Unknown ids and separators do nothing. Program entries run later through UIWIDGETS_Defer, not
// inside the menu.
void UiTableWidget::RunMenuItem(int id)
{
    auto it = FindItem(this, id);
    if (it == menu.end() || it->separator)
        return;
    if (IsBuiltIn(id)) {
        RunBuiltIn(this, id);
        return;
    }
    // Callback and data are copied now because the entry may be discarded, or the vector
    // reallocated, before the deferred call runs; the QPointer becomes null if the table is
    // destroyed meanwhile.
    const CtrlMenuCallbackPtr callback = it->callback;
    void *data = it->callbackData;
    QPointer<UiTableWidget> self(this);
    UIWIDGETS_Defer([self, callback, data, id] {
        if (!self || !callback)
            return;
        // If the panel number is not yet known, it is looked up at call time; if the control has
        // left its panel by then, the callback is dropped.
        if (self->panel == 0)
            self->panel = UIWIDGETS_FindOwnerPanel(self, self->controlNumber);
        if (self->panel == 0 || !UIMODEL_FindControl(self->panel, self->controlNumber))
            return;
        const int panel = self->panel, control = self->controlNumber;
        UiCallbackScope scope;
        // The callback receives the panel, the control, the chosen item id and the program's data
        // pointer.
        callback(panel, control, id, data);
    });
}

void UiTableWidget::OpenMenuAtActiveCell()
{
    // Opens the menu as if from the keyboard at the centre of the current cell, or at the
    // viewport's top-left corner when that centre is not inside the viewport. The point is mapped
    // from viewport coordinates to widget and global coordinates, and the event is sent
    // synchronously to contextMenuEvent.
    const QRect cell = visualRect(currentIndex());
    const QPoint at = viewport()->rect().contains(cell.center()) ? cell.center() : QPoint(0, 0);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, viewport()->mapTo(this, at), viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(this, &event);
}

void UiTableWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // The right click's events first: their callbacks set the dimming for
    // the row clicked.
    QPointer<UiTableWidget> self(this);
    UIWIDGETS_RunDeferred();
    // Deferred callbacks may have destroyed the table, so it is checked before building the menu.
    if (!self)
        return;
    QMenu popup(this);
    bool anything = false;
    for (const UiCtrlMenuItem &item : menu) {
        // Hidden entries, separators included, are left out of the popup entirely.
        if (!item.visible)
            continue;
        if (item.separator) {
            popup.addSeparator();
            continue;
        }
        QAction *action = popup.addAction(item.label);
        action->setData(item.id);
        action->setEnabled(!item.dimmed);
        // An entry gets a check box only while it is checked, so unchecked entries show none.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        anything = true;
    }
    // With no visible non-separator entry, no popup is shown at all.
    if (!anything)
        return;
    // exec runs a nested event loop in which the table can be deleted, hence the self check; each
    // action's data holds its entry id.
    QAction *chosen = popup.exec(event->globalPos());
    if (self && chosen)
        self->RunMenuItem(chosen->data().toInt());
}

// Only the built-in ids are accepted, and only if the table's list holds them; hiding sets the
// same flag as ATTR_VISIBLE, so SetCtrlMenuAttribute can show them again.
int HideBuiltInCtrlMenuItem(int panel, int control, int menuItem)
{
    // Each public entry point runs its body through PLATFORM_OnMainThread and returns the lambda's
    // result, either a negative error or a result value.
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        auto it = FindItem(t, menuItem);
        if (!IsBuiltIn(menuItem) || it == t->menu.end())
            return UIE_InvalidMenu;
        it->visible = false;
        return UIE_NoError;
    });
}

// Returns the new entry's id or a negative error; a null label is refused only after the table is
// found. A null callback is accepted, and choosing that entry then does nothing.
int NewCtrlMenuItem(int panel, int control, const char *itemLabel, int beforeItem, CtrlMenuCallbackPtr callback,
                    void *callbackData)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        if (!itemLabel)
            return UIE_InvalidValue;
        UiCtrlMenuItem item;
        item.label = UICORE_LabelText(UICORE_Text(itemLabel));
        item.callback = callback;
        item.callbackData = callbackData;
        return Insert(t, item, beforeItem);
    });
}

// A separator gets an id like any entry, so it can be placed before, hidden or discarded by id.
int NewCtrlMenuSeparator(int panel, int control, int beforeItem)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        UiCtrlMenuItem item;
        item.separator = true;
        return Insert(t, item, beforeItem);
    });
}

// Built-in entries cannot be discarded, only hidden. Ids of discarded entries are not handed out
// again, since the counter only grows.
int DiscardCtrlMenuItem(int panel, int control, int menuItem)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        auto it = FindItem(t, menuItem);
        if (it == t->menu.end() || IsBuiltIn(menuItem))
            return UIE_InvalidMenu;
        t->menu.erase(it);
        return UIE_NoError;
    });
}

// Works on any entry, built-ins and separators included; any nonzero value counts as true, and an
// unknown attribute leaves the entry unchanged.
int SetCtrlMenuAttribute(int panel, int control, int menuItem, int attribute, int value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        auto it = FindItem(t, menuItem);
        if (it == t->menu.end())
            return UIE_InvalidMenu;
        switch (attribute) {
        case ATTR_DIMMED: it->dimmed = value != 0; break;
        case ATTR_CHECKED: it->checked = value != 0; break;
        case ATTR_VISIBLE: it->visible = value != 0; break;
        default: return UIE_InvalidAttribute;
        }
        return UIE_NoError;
    });
}

// The entry is looked up before the output pointer is checked, so a bad id reports UIE_InvalidMenu
// even when value is null; flags are reported as 0 or 1.
int GetCtrlMenuAttribute(int panel, int control, int menuItem, int attribute, int *value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        auto it = FindItem(t, menuItem);
        if (it == t->menu.end())
            return UIE_InvalidMenu;
        if (!value)
            return UIE_InvalidValue;
        switch (attribute) {
        case ATTR_DIMMED: *value = it->dimmed ? 1 : 0; break;
        case ATTR_CHECKED: *value = it->checked ? 1 : 0; break;
        case ATTR_VISIBLE: *value = it->visible ? 1 : 0; break;
        default: return UIE_InvalidAttribute;
        }
        return UIE_NoError;
    });
}

// Acts as the operator choosing the entry: separators and hidden or dimmed entries are refused
// with UIE_InvalidMenu.
int PLATFORM_OperatorCtrlMenuItem(int panel, int control, int menuItem)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        auto it = FindItem(t, menuItem);
        if (it == t->menu.end() || it->separator || !it->visible || it->dimmed)
            return UIE_InvalidMenu;  // not an entry the operator can choose
        t->RunMenuItem(menuItem);
        // Running the deferred work here means a program entry's callback has finished before this
        // returns.
        UIWIDGETS_RunDeferred();
        return UIE_NoError;
    });
}
