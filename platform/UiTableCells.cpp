// Table cells, rows and columns: their values, looks and modes, and the
// active cell. Every change here is the program's own and raises no event.
// A table whose cells come from the program's callback takes no cell values
// or cell looks.
#include "platform/EventLoop.h"
#include "platform/UiWidgets.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cstring>

namespace {

// Display options that callers set by number and that change nothing here.
bool IgnoredAttribute(int attribute)
{
    // Each caller checks this before it checks the index, the attribute or the value, so these
    // numbers succeed even against a row, column or cell that does not exist.
    return attribute == 1146 || attribute == 1147 || attribute == 1514 || attribute == 1525 || attribute == 1582 ||
           attribute == 840;
}

// Sets one cell attribute on a written cell; false for an attribute cells lack.
bool SetCellAttribute(UiTableCell *cell, int attribute, int value)
{
    // The cell must not be null: StoredCell gives null for a table fed by a callback, so every
    // caller refuses such a table first. Colours keep only the low 24 bits, so 0x12FF8800 is
    // stored as 0xFF8800. The mask also keeps the value non-negative, which Look reads as the cell
    // setting its own colour. Dimming is stored as 0 or 1 because a negative value means the cell
    // follows its column.
    switch (attribute) {
    case ATTR_TEXT_BGCOLOR: cell->background = value & 0xFFFFFF; return true;
    case ATTR_TEXT_COLOR: cell->textColour = value & 0xFFFFFF; return true;
    case ATTR_CELL_DIMMED: cell->dimmed = value != 0 ? 1 : 0; return true;
    case ATTR_CELL_MODE: cell->mode = value; return true;
    case ATTR_CELL_TYPE: return true;  // every cell holds its text; numbers are shown as written
    default: return false;
    }
}

// These are the five attributes a single cell stores. The row and cell setters refuse anything
// else that is not ignored. The column setter also takes width, visibility and label use.
bool IsCellAttribute(int attribute)
{
    return attribute == ATTR_TEXT_BGCOLOR || attribute == ATTR_TEXT_COLOR || attribute == ATTR_CELL_DIMMED ||
           attribute == ATTR_CELL_MODE || attribute == ATTR_CELL_TYPE;
}

// Only mode and type values are range-checked here. Colours and dimming accept any int.
int ValidCellValue(int attribute, int value)
{
    if (attribute == ATTR_CELL_MODE && value != VAL_HOT && value != VAL_INDICATOR && value != VAL_NORMAL)
        return UIE_InvalidValue;
    if (attribute == ATTR_CELL_TYPE && value != VAL_CELL_STRING && value != VAL_CELL_NUMERIC)
        return UIE_InvalidValue;
    return UIE_NoError;
}

// Points are 1-based, with x the column and y the row. In a table of 3 rows by 4 columns, x runs
// 1..4 and y runs 1..3. A table with no rows or no columns rejects every point.
bool ValidCell(const UiTableWidget *table, Point cell)
{
    return cell.y >= 1 && cell.y <= table->rowCount() && cell.x >= 1 && cell.x <= table->columnCount();
}

// Copies at most size-1 bytes and always writes the terminator. "Hello" with size 4 gives "Hel",
// and size 1 gives an empty string.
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

// One column's attribute; its cells follow it, whatever they were given.
int SetOneColumn(UiTableWidget *t, int c, int attribute, int value)
{
    // c is 0-based and already range-checked by the caller. Width, visibility and label use return
    // early. Every other attribute falls through to wipe that attribute from each stored cell in
    // the column, so the column setting then shows in all of its cells.
    UiTableColumn &info = t->columns()[static_cast<size_t>(c)];
    switch (attribute) {
    case ATTR_COLUMN_WIDTH:
        // The width is also kept in info, so a hidden column keeps it and gets it back when shown
        // again. That is why the header is resized only while the column is visible.
        if (value < 0)
            return UIE_InvalidValue;
        info.width = value;
        if (!t->isColumnHidden(c))
            t->horizontalHeader()->resizeSection(c, value);
        return UIE_NoError;
    case ATTR_COLUMN_VISIBLE:
        t->setColumnHidden(c, value == 0);
        // Showing a column applies the width kept in info, so the shown width matches what was
        // last set.
        if (value != 0)
            t->horizontalHeader()->resizeSection(c, info.width);
        return UIE_NoError;
    case ATTR_USE_LABEL_TEXT:
        info.useLabelText = value != 0;
        // Label use changes only heading text, so only this column's header is refreshed, not its
        // cells.
        t->model->HeadersChanged(Qt::Horizontal, c, c);
        return UIE_NoError;
    case ATTR_TEXT_BGCOLOR: info.background = UIWIDGETS_Colour(value); break;
    case ATTR_TEXT_COLOR: info.text = UIWIDGETS_Colour(value); break;
    case ATTR_CELL_DIMMED: info.dimmed = value != 0; break;
    case ATTR_CELL_MODE: info.cellMode = value; break;
    case ATTR_CELL_TYPE: info.cellType = value; break;
    default: return UIE_InvalidAttribute;
    }
    // Overrides are cleared before ColumnChanged so the repaint already reads the column's value
    // for every cell.
    t->model->ClearCellOverrides(c, attribute);
    t->model->ColumnChanged(c);
    return UIE_NoError;
}

}  // namespace

int SetTableColumnAttribute(int panel, int control, int column, int attribute, int value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        // UITABLE_Find reports failure as a negative code, which is passed straight back.
        if (rc < 0)
            return rc;
        if (IgnoredAttribute(attribute))
            return UIE_NoError;
        // A column of -1 means every column; otherwise the column is 1-based. The value is checked
        // before any column changes, so a bad mode for -1 leaves all columns untouched.
        if (column != -1 && (column < 1 || column > t->columnCount()))
            return UIE_IndexOutOfRange;
        if ((rc = ValidCellValue(attribute, value)) < 0)
            return rc;
        // q lives until the lambda returns, early error returns included, so it spans every column
        // changed.
        UiQuietTable q(t);
        // With -1 and 5 columns, first is 0 and last is 4. With column 3, both are 2. With -1 on a
        // table with no columns, last is -1 and the loop does not run.
        const int first = column == -1 ? 0 : column - 1;
        const int last = column == -1 ? t->columnCount() - 1 : column - 1;
        for (int c = first; c <= last; ++c)
            if ((rc = SetOneColumn(t, c, attribute, value)) < 0)
                return rc;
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
        // The label is the only text attribute a column takes.
        if (attribute != ATTR_LABEL_TEXT)
            return UIE_InvalidAttribute;
        if (!value)
            return UIE_InvalidValue;
        if (column != -1 && (column < 1 || column > t->columnCount()))
            return UIE_IndexOutOfRange;
        const int first = column == -1 ? 0 : column - 1;
        const int last = column == -1 ? t->columnCount() - 1 : column - 1;
        for (int c = first; c <= last; ++c) {
            t->columns()[static_cast<size_t>(c)].label = QString::fromLatin1(value);
            t->columns()[static_cast<size_t>(c)].useLabelText = true;  // a label given is a label to show
        }
        // With -1 on a table with no columns, first is 0 and last is -1, so no header change is
        // announced for an empty range.
        if (first <= last)
            t->model->HeadersChanged(Qt::Horizontal, first, last);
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
        // Unlike the setters, -1 is refused here: one column is read at a time.
        if (column < 1 || column > t->columnCount())
            return UIE_IndexOutOfRange;
        const int c = column - 1;
        const UiTableColumn &info = t->columns()[static_cast<size_t>(c)];
        switch (attribute) {
        // A hidden column reports the width kept in info. A visible one reports the header's
        // current section size.
        case ATTR_COLUMN_WIDTH: *value = t->isColumnHidden(c) ? info.width : t->horizontalHeader()->sectionSize(c); break;
        case ATTR_COLUMN_VISIBLE: *value = t->isColumnHidden(c) ? 0 : 1; break;
        case ATTR_USE_LABEL_TEXT: *value = info.useLabelText ? 1 : 0; break;
        case ATTR_CELL_TYPE: *value = info.cellType; break;
        case ATTR_CELL_MODE: *value = info.cellMode; break;
        case ATTR_CELL_DIMMED: *value = info.dimmed ? 1 : 0; break;
        // A column colour that is not valid is reported as white background and black text.
        case ATTR_TEXT_BGCOLOR: *value = info.background.isValid() ? UIWIDGETS_Rgb(info.background) : VAL_WHITE; break;
        case ATTR_TEXT_COLOR: *value = info.text.isValid() ? UIWIDGETS_Rgb(info.text) : VAL_BLACK; break;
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
        // Returns the stored label whether or not useLabelText is on.
        return FillText(t->columns()[static_cast<size_t>(column - 1)].label, value, size);
    });
}

int UiTableWidget::CellWidthToShow(const QString &text) const
{
    // As the view measures and draws a cell: the style's text margins, and
    // the grid line that the view takes off every cell's width.
    QStyleOptionViewItem option;
    // initViewItemOption takes the view's own font and settings. HasDisplay makes the style count
    // the text when it sizes the item.
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    option.text.remove(QLatin1Char('\r'));  // as the cell shows it
    const int grid = showGrid() ? 1 : 0;
    // A text that the style measures at 40 returns 41 when the grid is shown.
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width() + grid;
}

int PLATFORM_GetTableColumnWidthToShow(int panel, int control, int column, const char *const *texts, int count,
                                       int *width)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        // A count of 0 may come with null texts, and then only the heading is measured.
        if (!width || count < 0 || (count > 0 && !texts))
            return UIE_InvalidValue;
        if (column < 1 || column > t->columnCount())
            return UIE_IndexOutOfRange;
        // The heading as the header measures it (in bold, as a highlighted
        // heading is drawn).
        int needed = std::max(0, t->horizontalHeader()->sectionSizeHint(column - 1));
        // Null entries are skipped. The result is the widest of the heading and each text: a
        // heading of 60 with texts of 45 and 72 gives 72. The column's width itself is not
        // changed.
        for (int i = 0; i < count; ++i)
            if (texts[i])
                needed = std::max(needed, t->CellWidthToShow(QString::fromLatin1(texts[i])));
        *width = needed;
        return UIE_NoError;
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
        // Rows take a height, label use, or a cell attribute that is then written to every cell in
        // the row.
        if (attribute != ATTR_ROW_HEIGHT && attribute != ATTR_USE_LABEL_TEXT && !IsCellAttribute(attribute))
            return UIE_InvalidAttribute;
        if (attribute == ATTR_ROW_HEIGHT && value < 0)
            return UIE_InvalidValue;
        // Height belongs to the view, so it works with a callback too. Every other attribute needs
        // stored rows and cells, which a callback table does not have.
        if (attribute != ATTR_ROW_HEIGHT && t->model->HasCallback())
            return UIE_TypeMismatch;  // the program's callback answers for the rows
        UiQuietTable q(t);
        const int first = row == -1 ? 0 : row - 1;
        const int last = row == -1 ? t->rowCount() - 1 : row - 1;
        for (int r = first; r <= last; ++r) {
            if (attribute == ATTR_ROW_HEIGHT) {
                t->setRowHeight(r, value);
            } else if (attribute == ATTR_USE_LABEL_TEXT) {
                // A nonzero value leaves the row as it is. A row gets its label shown by setting
                // its label text.
                if (value == 0)
                    t->model->StoredRow(r)->labelled = false;  // back to the row number
            } else {
                // Every stored cell in the row is set, each keeping the value on its own, so a
                // later column setting still clears it.
                for (int c = 0; c < t->columnCount(); ++c)
                    SetCellAttribute(t->model->StoredCell(r, c), attribute, value);
            }
        }
        // Runs for every accepted attribute, height included, and also refreshes these rows'
        // headings.
        t->model->RowsChanged(first, last);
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
        // Labels live in stored rows, which a callback table does not have.
        if (t->model->HasCallback())
            return UIE_TypeMismatch;
        UiQuietTable q(t);
        const int first = row == -1 ? 0 : row - 1;
        const int last = row == -1 ? t->rowCount() - 1 : row - 1;
        for (int r = first; r <= last; ++r) {
            UiTableRow *stored = t->model->StoredRow(r);
            stored->label = QString::fromLatin1(value);
            stored->labelled = true;
        }
        // With -1 on a table with no rows, the range is empty and nothing is announced.
        if (first <= last)
            t->model->HeadersChanged(Qt::Vertical, first, last);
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
        // An ignored attribute succeeds before the point is checked.
        if (IgnoredAttribute(attribute))
            return UIE_NoError;
        if (!IsCellAttribute(attribute))
            return UIE_InvalidAttribute;
        if (!ValidCell(t, cell))
            return UIE_IndexOutOfRange;
        if ((rc = ValidCellValue(attribute, value)) < 0)
            return rc;
        if (t->model->HasCallback())
            return UIE_TypeMismatch;
        UiQuietTable q(t);
        // The point's y is the row and x is the column. The model takes 0-based row first.
        SetCellAttribute(t->model->StoredCell(cell.y - 1, cell.x - 1), attribute, value);
        // Only the changed cell's row is refreshed.
        t->model->RowsChanged(cell.y - 1, cell.y - 1);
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
        // Look merges the column with the cell, so the value read is the one shown. A callback
        // table answers too, by asking its callback. The cell type is not readable here and gives
        // UIE_InvalidAttribute.
        const UiTableCellLook look = t->model->Look(cell.y - 1, cell.x - 1);
        switch (attribute) {
        case ATTR_TEXT_BGCOLOR: *value = look.background.isValid() ? UIWIDGETS_Rgb(look.background) : VAL_WHITE; break;
        case ATTR_TEXT_COLOR: *value = look.textColour.isValid() ? UIWIDGETS_Rgb(look.textColour) : VAL_BLACK; break;
        case ATTR_CELL_DIMMED: *value = look.dimmed ? 1 : 0; break;
        case ATTR_CELL_MODE: *value = look.mode; break;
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
        if (t->model->HasCallback())
            return UIE_TypeMismatch;
        UiQuietTable q(t);
        // The text is stored as given, with any '\r' kept; display and sorting drop it.
        t->model->StoredCell(cell.y - 1, cell.x - 1)->text = QString::fromLatin1(value);
        t->model->RowsChanged(cell.y - 1, cell.y - 1);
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
        // Returns the stored or callback text with any '\r' kept, unlike what the cell shows.
        return FillText(t->model->Look(cell.y - 1, cell.x - 1).text, value, size);
    });
}

int SetTableCellRangeVals(int panel, int control, Rect range, const char *const *values, int order)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiTableWidget *t = nullptr;
        int rc = UITABLE_Find(panel, control, &t);
        if (rc < 0)
            return rc;
        // values must hold height × width entries, in the given order.
        if (!values || range.height < 1 || range.width < 1 || (order != VAL_ROW_MAJOR && order != VAL_COLUMN_MAJOR))
            return UIE_InvalidValue;
        // Nothing is written unless the whole range lies inside the table.
        if (range.top < 1 || range.left < 1 || range.height > t->rowCount() - (range.top - 1) ||
            range.width > t->columnCount() - (range.left - 1))
            return UIE_IndexOutOfRange;
        // Checked only after the range, so an out-of-range call on a callback table reports the
        // range.
        if (t->model->HasCallback())
            return UIE_TypeMismatch;
        UiQuietTable q(t);
        for (int r = 0; r < range.height; ++r)
            for (int c = 0; c < range.width; ++c) {
                // For a range of 2 rows by 3 columns, cell r=1, c=0 is values[3] in row-major
                // order and values[1] in column-major order.
                const size_t i = order == VAL_ROW_MAJOR ? static_cast<size_t>(r) * range.width + c
                                                        : static_cast<size_t>(c) * range.height + r;
                // A null entry writes an empty cell.
                const char *text = values[i] ? values[i] : "";
                t->model->StoredCell(range.top - 1 + r, range.left - 1 + c)->text = QString::fromLatin1(text);
            }
        // One refresh covers every row in the range.
        t->model->RowsChanged(range.top - 1, range.top - 1 + range.height - 1);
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
        // With no current cell the answer is (0,0), which ValidCell would reject since both parts
        // are below 1.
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
        // setCurrentCell takes row then column. scrollTo brings the cell into view.
        t->setCurrentCell(cell.y - 1, cell.x - 1);
        t->scrollTo(t->model->index(cell.y - 1, cell.x - 1));
        return UIE_NoError;
    });
}
