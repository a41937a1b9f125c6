// Internal to platform/: what the graph, table, menu and picture sources
// share, and the hooks the control code forwards to them. Main thread only.
#pragma once

#include "platform/UiModel.h"
#include "platform/UiTableModel.h"

#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QString>
#include <QTableView>

#include <functional>
#include <set>
#include <vector>

class QWidget;

// Graph attributes set through SetCtrlAttribute / GetCtrlAttribute on a graph
// control (plot and grid colours, caption, axis names, label precision,
// divisions). Each returns UIE_InvalidAttribute for an attribute that is not
// a graph's, so the caller can go on with the attributes every control has,
// and UIE_TypeMismatch for a graph attribute of the other kind (text or
// number).
int UIGRAPH_SetAttribute(QWidget *graph, int attribute, int value);
int UIGRAPH_SetAttributeText(QWidget *graph, int attribute, const char *value);
int UIGRAPH_GetAttribute(QWidget *graph, int attribute, int *value);
int UIGRAPH_GetAttributeText(QWidget *graph, int attribute, char *value, size_t size);

// Panel handle of the live control whose widget is (or holds) the given
// widget, found by control number; 0 when none is. The widgets learn their
// panel from every operation addressed to them, this covers the events that
// come before any.
int UIWIDGETS_FindOwnerPanel(const QWidget *widget, int controlNumber);

// Tables --------------------------------------------------------------------

// One entry of a table's context menu; built-in entries have negative ids.
struct UiCtrlMenuItem {
    int id = 0;
    QString label;
    bool separator = false;
    CtrlMenuCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    bool dimmed = false;
    bool checked = false;
    bool visible = true;
};

// The row labels of a table. Its width follows the widest label of the
// first and last rows; the size of each label text is measured once, so
// adding a row to a long table does not measure two hundred labels again.
class UiRowHeader : public QHeaderView {
public:
    explicit UiRowHeader(QWidget *parent);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent *event) override;

private:
    mutable QHash<QString, QSize> sizes;
};

// A table control: a view of its model, one text line per row.
class UiTableWidget : public QTableView {
public:
    UiTableWidget(QWidget *parent, int controlNumber, int panel);

    int controlNumber;
    int panel;                     // learnt again from every operation
    int quiet = 0;                 // above 0 while the program changes the table
    UiTableModel *model;
    std::vector<UiCtrlMenuItem> menu;
    int nextMenuId = 1;

    int rowCount() const { return model->Rows(); }
    int columnCount() const { return model->Columns(); }
    std::vector<UiTableColumn> &columns() { return model->columns; }
    // The active cell, 0-based; -1 while there is none.
    int currentRow() const;
    int currentColumn() const;
    void setCurrentCell(int row, int column);
    // The width a column needs to show the text whole in a cell.
    int CellWidthToShow(const QString &text) const;

    // Queues an event for the control's callback; it runs from the event
    // loop, after the toolkit has finished with the input that caused it.
    void Fire(int event, int eventData1, int eventData2);
    // The operator chose a context-menu entry.
    void RunMenuItem(int id);
    // Opens the context menu from the keyboard, at the active cell.
    void OpenMenuAtActiveCell();
    // Lays the rows out after a change of their number.
    void doItemsLayout() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool headerPressed = false;
    std::set<int> resizedColumns;  // while the operator drags a column edge
    // Since the last layout: the first row added at the end (-1: none),
    // whether row labels changed, whether anything else changed that moves
    // the rows on show, and the rows whose cells changed.
    int appendedFrom = -1;
    bool labelsChanged = false;
    bool rowsMoved = false;
    int changedFirst = -1, changedLast = -1;
    void ColumnResized(int logicalIndex);
    void FitRowsToFont();
};

// A caption without its access-key marks ("__" before a letter).
QString UIWIDGETS_PlainText(const char *text);

// Colours as 0xRRGGBB.
QColor UIWIDGETS_Colour(int rgb);
int UIWIDGETS_Rgb(const QColor &colour);

// Runs a callback from the event loop, after the toolkit has finished with
// the input that caused it (a callback may rebuild or discard the widget the
// input came to).
void UIWIDGETS_Defer(std::function<void()> call);
// Runs the deferred calls at once (the operator actions of the tests).
void UIWIDGETS_RunDeferred(void);

// The table behind a panel and control number, or an error.
int UITABLE_Find(int panel, int control, UiTableWidget **table);

// Holds the table's events back while the program changes it.
struct UiQuietTable {
    explicit UiQuietTable(UiTableWidget *t) : table(t) { ++table->quiet; }
    ~UiQuietTable() { --table->quiet; }
    UiQuietTable(const UiQuietTable &) = delete;
    UiQuietTable &operator=(const UiQuietTable &) = delete;
    UiTableWidget *table;
};
