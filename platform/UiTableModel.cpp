// What a table control shows: the cells the program wrote, or the cells its
// callback answers on demand, with the column's look for whatever a cell
// does not set itself. Only the view's requests read a cell, so a table fed
// by a callback costs nothing per row.
#include "platform/UiTableModel.h"

#include "platform/UiWidgets.h"

#include <QBrush>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// A non-negative value is the cell's own colour. Any negative value, such as the -1 left by
// ClearCellOverrides, falls back to the column's colour.
QColor Resolve(int own, const QColor &column)
{
    return own >= 0 ? UIWIDGETS_Colour(own) : column;
}

}  // namespace

bool UiTableModel::Valid(const QModelIndex &index) const
{
    // isValid already rules out negative row and column, so only the upper bounds are checked
    // here.
    return index.isValid() && index.row() < numRows && index.column() < Columns();
}

// row and column are 1-based for the callback, and column 0 asks for the row's label (see
// RowLabel). The defaults mean a callback that writes nothing gives an empty cell in its column's
// look. Forcing the last byte to the terminator bounds fromLatin1 even if the callback fills the
// whole buffer.
TableCellContents UiTableModel::Ask(int row, int column) const
{
    TableCellContents cell;
    cell.text[0] = '\0';
    cell.background = VAL_COLUMN_COLOUR;
    cell.textColour = VAL_COLUMN_COLOUR;
    if (callback)
        callback(panel, control, row, column, &cell, callbackData);
    cell.text[sizeof cell.text - 1] = '\0';
    return cell;
}

// A reset is needed because every cell changes source. Stored cells are dropped either way, and
// leaving callback mode starts numRows rows of empty cells, one per column.
void UiTableModel::SetCallback(TableCellCallbackPtr function, void *data)
{
    beginResetModel();
    callback = function;
    callbackData = data;
    rows.clear();
    if (!callback)
        rows.assign((size_t)numRows, UiTableRow{std::vector<UiTableCell>(columns.size()), QString(), false});
    endResetModel();
}

void UiTableModel::InsertRows(int at, int count)
{
    // at is 0-based. numRows counts rows in both modes, but cells are stored only without a
    // callback.
    beginInsertRows(QModelIndex(), at, at + count - 1);
    if (!callback)
        rows.insert(rows.begin() + at, (size_t)count,
                    UiTableRow{std::vector<UiTableCell>(columns.size()), QString(), false});
    numRows += count;
    endInsertRows();
}

void UiTableModel::RemoveRows(int first, int count)
{
    // A zero or negative count does nothing and announces nothing.
    if (count < 1)
        return;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    if (!callback)
        rows.erase(rows.begin() + first, rows.begin() + first + count);
    numRows -= count;
    endRemoveRows();
}

void UiTableModel::InsertColumns(int at, int count, const UiTableColumn &info)
{
    beginInsertColumns(QModelIndex(), at, at + count - 1);
    // Columns are kept in both modes because they carry the look. Every new column starts from the
    // same info.
    columns.insert(columns.begin() + at, (size_t)count, info);
    for (UiTableRow &row : rows)
        row.cells.insert(row.cells.begin() + at, (size_t)count, UiTableCell());
    endInsertColumns();
}

void UiTableModel::RemoveColumns(int first, int count)
{
    if (count < 1)
        return;
    beginRemoveColumns(QModelIndex(), first, first + count - 1);
    columns.erase(columns.begin() + first, columns.begin() + first + count);
    for (UiTableRow &row : rows)
        row.cells.erase(row.cells.begin() + first, row.cells.begin() + first + count);
    endRemoveColumns();
}

void UiTableModel::RowsChanged(int first, int last)
{
    if (first > last)
        return;
    // A view redraws a single cell that changed, but all it shows for a
    // range: a few rows are announced cell by cell.
    constexpr int kMostCellsOneByOne = 64;
    // With 5 columns, 12 rows is 60 cells and gets 60 signals. 13 rows is 65 and gets one range
    // signal.
    if (Columns() > 0 && (last - first + 1) * Columns() <= kMostCellsOneByOne) {
        for (int row = first; row <= last; ++row)
            for (int column = 0; column < Columns(); ++column)
                emit dataChanged(index(row, column), index(row, column));
    } else if (Columns() > 0) {
        emit dataChanged(index(first, 0), index(last, Columns() - 1));
    }
    // Row headings are refreshed even when the table has no columns.
    HeadersChanged(Qt::Vertical, first, last);
}

void UiTableModel::ColumnChanged(int column)
{
    // The whole column is announced, since its look can change every row.
    if (numRows > 0)
        emit dataChanged(index(0, column), index(numRows - 1, column));
    HeadersChanged(Qt::Horizontal, column, column);
}

void UiTableModel::HeadersChanged(Qt::Orientation orientation, int first, int last)
{
    emit headerDataChanged(orientation, first, last);
}

UiTableCell *UiTableModel::StoredCell(int row, int column)
{
    // Gives null for a callback table or a position out of range. Callers must check before
    // writing through it.
    if (callback || row < 0 || row >= numRows || column < 0 || column >= Columns())
        return nullptr;
    return &rows[(size_t)row].cells[(size_t)column];
}

UiTableRow *UiTableModel::StoredRow(int row)
{
    if (callback || row < 0 || row >= numRows)
        return nullptr;
    return &rows[(size_t)row];
}

void UiTableModel::ClearCellOverrides(int column, int attribute)
{
    // -1 makes each stored cell follow its column again. A callback table has no stored rows, so
    // nothing changes.
    for (UiTableRow &row : rows) {
        UiTableCell &cell = row.cells[(size_t)column];
        switch (attribute) {
        case ATTR_TEXT_BGCOLOR: cell.background = -1; break;
        case ATTR_TEXT_COLOR: cell.textColour = -1; break;
        case ATTR_CELL_MODE: cell.mode = -1; break;
        case ATTR_CELL_DIMMED: cell.dimmed = -1; break;
        default: break;
        }
    }
}

void UiTableModel::SortByColumn(int column)
{
    // A callback table is not sorted, since its rows are not stored here.
    if (callback || column < 0 || column >= Columns())
        return;
    emit layoutAboutToBeChanged();
    std::vector<int> order((size_t)numRows);
    std::iota(order.begin(), order.end(), 0);
    // Sorting is by shown text compared as strings, so "10" comes before "9". A stable sort keeps
    // rows with equal text in their current order.
    std::stable_sort(order.begin(), order.end(),
                     [this, column](int a, int b) { return ShownText(a, column) < ShownText(b, column); });
    std::vector<UiTableRow> sorted;
    sorted.reserve(rows.size());
    std::vector<int> moved((size_t)numRows);
    for (int to = 0; to < numRows; ++to) {
        sorted.push_back(std::move(rows[(size_t)order[(size_t)to]]));
        // moved maps each old row to its new row, for example row 4 moving to 0 gives moved[4] =
        // 0. Row labels travel with their rows.
        moved[(size_t)order[(size_t)to]] = to;
    }
    rows.swap(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex &i : before)
        after.push_back(index(moved[(size_t)i.row()], i.column()));
    // Persistent indexes, such as the current cell held by the view, are moved to follow their
    // rows.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

UiTableCellLook UiTableModel::Look(int row, int column) const
{
    UiTableCellLook look;
    const UiTableColumn &info = columns[(size_t)column];
    // The column gives the defaults. With a callback, mode and dimming come only from the column,
    // while text and colours come from the callback.
    look.mode = info.cellMode;
    look.dimmed = info.dimmed;
    if (callback) {
        const TableCellContents cell = Ask(row + 1, column + 1);
        look.text = QString::fromLatin1(cell.text);
        look.background = Resolve(cell.background, info.background);
        look.textColour = Resolve(cell.textColour, info.text);
        return look;
    }
    const UiTableCell &cell = rows[(size_t)row].cells[(size_t)column];
    look.text = cell.text;
    look.background = Resolve(cell.background, info.background);
    look.textColour = Resolve(cell.textColour, info.text);
    // A cell mode of -1 keeps the column's mode, so a HOT column shows HOT. A cell set to
    // INDICATOR shows INDICATOR.
    if (cell.mode >= 0)
        look.mode = cell.mode;
    if (cell.dimmed >= 0)
        look.dimmed = cell.dimmed != 0;
    return look;
}

QString UiTableModel::ShownText(int row, int column) const
{
    QString text = Look(row, column).text;
    text.remove(QLatin1Char('\r'));
    return text;
}

QString UiTableModel::RowLabel(int row) const
{
    if (callback) {
        const TableCellContents label = Ask(row + 1, 0);
        // Rows are numbered from 1, so row 0 shows "1" when the callback gives no label.
        return label.text[0] ? QString::fromLatin1(label.text) : QString::number(row + 1);
    }
    const UiTableRow &r = rows[(size_t)row];
    return r.labelled ? r.label : QString::number(row + 1);
}

int UiTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : numRows;
}

int UiTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns();
}

QVariant UiTableModel::data(const QModelIndex &index, int role) const
{
    QModelRoleData one(role);
    // Single-role requests go through multiData, so both kinds of request share one path.
    multiData(index, QModelRoleDataSpan(one));
    return one.data();
}

// The view asks for several roles of a cell at once: one look answers them.
void UiTableModel::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    bool wanted = false;
    for (QModelRoleData &d : roleDataSpan) {
        // Every entry is cleared first so that unanswered roles come back empty. If none of the
        // four roles is wanted, Look and any callback call are skipped.
        d.clearData();
        const int role = d.role();
        wanted = wanted || role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::BackgroundRole ||
                 role == Qt::ForegroundRole;
    }
    if (!wanted || !Valid(index))
        return;
    const UiTableCellLook look = Look(index.row(), index.column());
    for (QModelRoleData &d : roleDataSpan) {
        switch (d.role()) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            QString shown = look.text;
            shown.remove(QLatin1Char('\r'));
            d.setData(shown);
            break;
        }
        case Qt::BackgroundRole:
            // A colour that is not valid leaves the role empty, so the view falls back to its own
            // palette.
            if (look.background.isValid())
                d.setData(QBrush(look.background));
            break;
        case Qt::ForegroundRole:
            if (look.textColour.isValid())
                d.setData(QBrush(look.textColour));
            break;
        default: break;
        }
    }
}

QVariant UiTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        if (section >= Columns())
            return QVariant();
        const UiTableColumn &info = columns[(size_t)section];
        // A column heading shows its label only when label use is on; otherwise it shows its
        // 1-based number.
        return info.useLabelText ? info.label : QString::number(section + 1);
    }
    return section < numRows ? RowLabel(section) : QVariant();
}

Qt::ItemFlags UiTableModel::flags(const QModelIndex &index) const
{
    if (!Valid(index))
        return Qt::NoItemFlags;
    // Mode and dimming only: no need to ask a callback for the text.
    const UiTableColumn &info = columns[(size_t)index.column()];
    int mode = info.cellMode;
    bool dimmed = info.dimmed;
    if (!callback) {
        const UiTableCell &cell = rows[(size_t)index.row()].cells[(size_t)index.column()];
        if (cell.mode >= 0)
            mode = cell.mode;
        if (cell.dimmed >= 0)
            dimmed = cell.dimmed != 0;
    }
    // A cell stays selectable even when dimmed, but a dimmed cell is not enabled. Indicator cells
    // and callback tables are not editable.
    Qt::ItemFlags result = Qt::ItemIsSelectable;
    if (!dimmed)
        result |= Qt::ItemIsEnabled;
    if (mode != VAL_INDICATOR && !callback)
        result |= Qt::ItemIsEditable;
    return result;
}

bool UiTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Reached when a user edits a cell through the view. A callback table refuses, since it has no
    // stored cells.
    if (role != Qt::EditRole || !Valid(index) || callback)
        return false;
    rows[(size_t)index.row()].cells[(size_t)index.column()].text = value.toString();
    emit dataChanged(index, index);
    // onEdited gets 0-based row and column, after the view has been told of the change.
    if (onEdited)
        onEdited(index.row(), index.column());
    return true;
}
