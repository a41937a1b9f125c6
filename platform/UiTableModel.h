// Internal to platform/: what a table control shows, as a model its view
// asks cell by cell. A table keeps the cells the program writes, or, once the
// program gives it a cell callback, keeps no cell at all and asks the
// callback for the cells on show. Main thread only.
#pragma once

#include "platform/UserInterface.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <functional>
#include <vector>

// Settings of a column; its cells take its colours and modes unless a cell
// was given its own.
struct UiTableColumn {
    QString label;
    bool useLabelText = false;
    int cellType = VAL_CELL_STRING;
    int cellMode = VAL_HOT;
    bool dimmed = false;
    QColor background;             // invalid: the table's own
    QColor text;
    int width = 0;                 // kept while the column is hidden
};

// A cell the program wrote. -1: the column's.
struct UiTableCell {
    QString text;                  // as set, carriage returns included
    int background = -1;
    int textColour = -1;
    int mode = -1;
    int dimmed = -1;
};

struct UiTableRow {
    std::vector<UiTableCell> cells;
    QString label;
    bool labelled = false;         // false: the row shows its number
};

// What one cell shows, however it is kept.
struct UiTableCellLook {
    QString text;                  // as set, carriage returns included
    QColor background;             // invalid: the table's own
    QColor textColour;
    int mode = VAL_HOT;
    bool dimmed = false;
};

class UiTableModel : public QAbstractTableModel {
public:
    explicit UiTableModel(QObject *parent) : QAbstractTableModel(parent) {}

    std::vector<UiTableColumn> columns;
    int panel = 0;                 // passed to the cell callback
    int control = 0;
    // An operator's edit of a cell (0-based row and column).
    std::function<void(int row, int column)> onEdited;

    bool HasCallback() const { return callback != nullptr; }
    int Rows() const { return numRows; }
    int Columns() const { return (int)columns.size(); }

    // The program's changes; 0-based.
    void SetCallback(TableCellCallbackPtr function, void *data);
    void InsertRows(int at, int count);
    void RemoveRows(int first, int count);
    void InsertColumns(int at, int count, const UiTableColumn &info);
    void RemoveColumns(int first, int count);
    void RowsChanged(int first, int last);
    void ColumnChanged(int column);
    void HeadersChanged(Qt::Orientation orientation, int first, int last);
    // A written cell or row; null when the table has a cell callback.
    UiTableCell *StoredCell(int row, int column);
    UiTableRow *StoredRow(int row);
    // Cells of a column follow the column again for this attribute.
    void ClearCellOverrides(int column, int attribute);
    void SortByColumn(int column);

    UiTableCellLook Look(int row, int column) const;
    QString ShownText(int row, int column) const;  // without carriage returns
    QString RowLabel(int row) const;

    // QAbstractTableModel.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    TableCellCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    int numRows = 0;
    std::vector<UiTableRow> rows;  // empty while a callback answers the cells

    bool Valid(const QModelIndex &index) const;
    TableCellContents Ask(int row, int column) const;
};
