// Control values: setting and reading them, text boxes, rings and timers.
// Nothing here fires a callback: widget signals are blocked while a value
// is set.
#include "platform/UiControlWidgets.h"
#include "platform/UiCore.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// CR, LF and CR LF each make one line break.
QString OneBreakEach(QString text)
{
    // CR LF pairs are replaced before lone CRs, so one pair cannot become two breaks. Example:
    // "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Lines of a text box: a break ends a line, so a final break starts none.
QStringList Lines(const QString &text)
{
    // An empty text has no lines, rather than the one empty string that split would give.
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // A trailing break ends the last line, and split leaves an empty string after it, which is
    // dropped. Example: "a\nb\n" splits to a, b and "", giving two lines, while "a\n\nb" keeps its
    // empty middle line.
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

QPlainTextEdit *TextBox(UiControl *control)
{
    // Gives the widget as a text box only when the control's kind says so, and null otherwise;
    // callers turn the null into UIE_TypeMismatch.
    return control->kind == UI_TEXT_BOX ? static_cast<QPlainTextEdit *>(control->widget) : nullptr;
}

QComboBox *Ring(UiControl *control)
{
    // Gives the widget as a ring only for UI_RING controls, and null otherwise, so the list
    // operations below reject every other kind.
    return control->kind == UI_RING ? static_cast<QComboBox *>(control->widget) : nullptr;
}

void ReplaceText(QPlainTextEdit *box, const QString &text)
{
    // The whole text is replaced while the box emits no signals. The cursor is left at the end, so
    // later typing appends.
    QSignalBlocker block(box);
    box->setPlainText(text);
    box->moveCursor(QTextCursor::End);
}

// Applies a number to a non-text control. Returns 0, UIE_InvalidValue for a ring with no matching
// item, or UIE_TypeMismatch for kinds that take no number. Signals stay blocked through the whole
// switch.
int SetNumber(UiControl *control, double number)
{
    QWidget *widget = control->widget;
    QSignalBlocker block(widget);
    switch (control->kind) {
    case UI_NUMERIC: {
        auto *numeric = static_cast<UiNumeric *>(widget);
        // Fit clamps to the numeric's limits, and rounds for whole-number data types, before the
        // spin box stores the value.
        numeric->setValue(numeric->Fit(number));
        return 0;
    }
    case UI_LED:
        // Any nonzero number lights the lamp. update schedules the repaint, since setting the flag
        // alone draws nothing.
        static_cast<UiLed *>(widget)->on = number != 0;
        widget->update();
        return 0;
    case UI_CHECK_BOX:
    case UI_TOGGLE_BUTTON:
    case UI_RADIO_BUTTON:
        static_cast<QAbstractButton *>(widget)->setChecked(number != 0);
        return 0;
    case UI_RING: {
        auto *ring = static_cast<QComboBox *>(widget);
        // Items are matched by their stored data, not by position or label, and equality must be
        // exact. With duplicate values, the earliest matching item is selected.
        for (int i = 0; i < ring->count(); ++i)
            if (ring->itemData(i).toDouble() == number) {
                ring->setCurrentIndex(i);
                return 0;
            }
        return UIE_InvalidValue;
    }
    case UI_PROGRESS_BAR: {
        auto *bar = static_cast<QProgressBar *>(widget);
        // The number is rounded first and then clamped into the bar's range. For example, 7.6 on a
        // 0..5 bar rounds to 8 and is clamped to 5.
        double clamped = std::clamp(std::round(number), (double)bar->minimum(), (double)bar->maximum());
        bar->setValue((int)clamped);
        return 0;
    }
    default:
        // Every kind not listed takes no number.
        return UIE_TypeMismatch;
    }
}

// Fits a number into an integer type of the caller.
template <typename T>
int StoreWhole(int panel, int control, T *out)
{
    // Reads through UICORE_WithControl, so the read runs on the main thread with the handles
    // checked. Any negative status is passed back unchanged.
    UiValue value;
    int status = UICORE_WithControl(panel, control, [&](UiControl *found) { return UICORE_GetValue(found, &value); });
    if (status < 0)
        return status;
    if (value.isText)
        return UIE_TypeMismatch;
    // Rounds halves away from zero, then clamps to T's range. For example, 300.4 into unsigned
    // char gives 255, and -3.6 into unsigned short rounds to -4 and is clamped to 0.
    double whole = std::round(value.number);
    // A null out pointer still checks the control and the kind of its value.
    if (out)
        *out = (T)std::clamp(whole, (double)std::numeric_limits<T>::min(), (double)std::numeric_limits<T>::max());
    return 0;
}

int SetValueOf(int panel, int control, const UiValue &value)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) { return UICORE_SetValue(found, value); });
}

// Builds a numeric UiValue; isText keeps its default of false.
UiValue Number(double number)
{
    UiValue value;
    value.number = number;
    return value;
}

}  // namespace

int UICORE_SetValue(UiControl *control, const UiValue &value)
{
    QWidget *widget = control->widget;
    if (!widget)
        return UIE_TypeMismatch;
    switch (control->kind) {
    case UI_TEXT_MSG:
    case UI_STRING:
    case UI_TEXT_BOX:
        if (!value.isText)
            return UIE_TypeMismatch;
        break;
    default:
        return value.isText ? UIE_TypeMismatch : SetNumber(control, value.number);
    }
    QSignalBlocker block(widget);
    if (control->kind == UI_TEXT_MSG) {
        static_cast<QLabel *>(widget)->setText(value.text);
        // The label is resized to its new text only when its tvxAutoSize property is set.
        if (widget->property("tvxAutoSize").toBool())
            widget->adjustSize();
    } else if (control->kind == UI_STRING) {
        static_cast<QLineEdit *>(widget)->setText(value.text);
    } else {
        // A text box grows by what is set.
        auto *box = static_cast<QPlainTextEdit *>(widget);
        // A cursor at the document end appends there whatever the operator's cursor or selection
        // is. Breaks are normalized first, so the text ends up with LF breaks only, which is what
        // Lines splits on.
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        end.insertText(OneBreakEach(value.text));
        // The view's cursor then moves to the end and scrolls there, so the appended text is
        // visible.
        box->moveCursor(QTextCursor::End);
        box->ensureCursorVisible();
    }
    return 0;
}

int UICORE_GetValue(const UiControl *control, UiValue *value)
{
    QWidget *widget = control->widget;
    // isText is cleared up front, so the numeric cases need not set it. For those cases the text
    // field is left as it was.
    value->isText = false;
    switch (control->kind) {
    case UI_TEXT_MSG: value->text = static_cast<QLabel *>(widget)->text(); value->isText = true; return 0;
    case UI_STRING: value->text = static_cast<QLineEdit *>(widget)->text(); value->isText = true; return 0;
    case UI_TEXT_BOX:
        value->text = static_cast<QPlainTextEdit *>(widget)->toPlainText();
        value->isText = true;
        return 0;
    case UI_NUMERIC: value->number = static_cast<UiNumeric *>(widget)->value(); return 0;
    case UI_LED: value->number = static_cast<UiLed *>(widget)->on ? 1 : 0; return 0;
    case UI_CHECK_BOX:
    case UI_TOGGLE_BUTTON:
    case UI_RADIO_BUTTON: value->number = static_cast<QAbstractButton *>(widget)->isChecked() ? 1 : 0; return 0;
    case UI_RING: {
        auto *ring = static_cast<QComboBox *>(widget);
        // A ring with no current item, such as an empty one, has no value to give.
        if (ring->currentIndex() < 0)
            return UIE_IndexOutOfRange;
        // The value is the current item's stored data, as InsertListItem stored it, read as a
        // double.
        value->number = ring->currentData().toDouble();
        return 0;
    }
    case UI_PROGRESS_BAR: value->number = static_cast<QProgressBar *>(widget)->value(); return 0;
    default: return UIE_TypeMismatch;
    }
}

// Every numeric overload becomes one double UiValue and takes the same path.
int SetCtrlVal(int panel, int control, int value) { return SetValueOf(panel, control, Number(value)); }
int SetCtrlVal(int panel, int control, unsigned int value) { return SetValueOf(panel, control, Number(value)); }
int SetCtrlVal(int panel, int control, long value) { return SetValueOf(panel, control, Number((double)value)); }
int SetCtrlVal(int panel, int control, unsigned long value)
{
    return SetValueOf(panel, control, Number((double)value));
}
int SetCtrlVal(int panel, int control, double value) { return SetValueOf(panel, control, Number(value)); }

int SetCtrlVal(int panel, int control, const char *value)
{
    UiValue text;
    text.isText = true;
    // UICORE_Text reads the C string as Latin-1 before it goes to UICORE_SetValue.
    text.text = UICORE_Text(value);
    return SetValueOf(panel, control, text);
}

int PLATFORM_SetCtrlValPath(int panel, int control, const char *path)
{
    UiValue text;
    text.isText = true;
    // Like the text overload, except the bytes are read as a file system path, so characters
    // outside Latin-1 show as themselves.
    text.text = UICORE_PathText(path);
    return SetValueOf(panel, control, text);
}

// The integer reads round and clamp through StoreWhole. Text controls give UIE_TypeMismatch.
int GetCtrlVal(int panel, int control, int *value) { return StoreWhole(panel, control, value); }
int GetCtrlVal(int panel, int control, short *value) { return StoreWhole(panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned short *value) { return StoreWhole(panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned int *value) { return StoreWhole(panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned char *value) { return StoreWhole(panel, control, value); }

// Unlike the integer overloads, the double form gives the value unrounded.
int GetCtrlVal(int panel, int control, double *value)
{
    UiValue got;
    int status = UICORE_WithControl(panel, control, [&](UiControl *found) { return UICORE_GetValue(found, &got); });
    if (status < 0)
        return status;
    if (got.isText)
        return UIE_TypeMismatch;
    if (value)
        *value = got.number;
    return 0;
}

int PLATFORM_GetCtrlValText(int panel, int control, char *value, size_t size)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        UiValue got;
        int status = UICORE_GetValue(found, &got);
        if (status < 0)
            return status;
        if (!got.isText)
            return UIE_TypeMismatch;
        // UICORE_CopyText terminates the buffer and cuts the text to size. A numeric value gives
        // UIE_TypeMismatch instead.
        UICORE_CopyText(got.text, value, size);
        return 0;
    });
}

// Restores the value held in the control's tvxDefault property. A control with no widget has
// nothing to restore, and the call succeeds.
int DefaultCtrl(int panel, int control)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        if (!found->widget)
            return 0;
        QString initial = found->widget->property("tvxDefault").toString();
        if (QPlainTextEdit *box = TextBox(found)) {
            // A text box is replaced, not appended to as UICORE_SetValue would do.
            ReplaceText(box, OneBreakEach(initial));
            return 0;
        }
        UiValue value;
        // The default string serves both ways. Messages and strings take it as text. Every other
        // kind takes it parsed as a number, which is 0 when it does not parse.
        value.isText = found->kind == UI_TEXT_MSG || found->kind == UI_STRING;
        value.text = initial;
        value.number = initial.toDouble();
        if (QComboBox *ring = Ring(found)) {
            // An empty default, or one that matches no item's value, falls back to the first item.
            // An empty ring is left with no selection.
            if (initial.isEmpty() || UICORE_SetValue(found, value) != 0) {
                QSignalBlocker block(ring);
                ring->setCurrentIndex(ring->count() > 0 ? 0 : -1);
            }
            return 0;
        }
        int status = UICORE_SetValue(found, value);
        return status == UIE_TypeMismatch ? 0 : status;  // buttons, frames, graphs: nothing to restore
    });
}

int SetActiveCtrl(int panel, int control)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        if (!found->widget)
            return UIE_InvalidControl;
        // OtherFocusReason marks a move made from code, which the header does not count as the
        // operator's.
        found->widget->setFocus(Qt::OtherFocusReason);
        return 0;
    });
}

int ResetTextBox(int panel, int control, const char *text)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        QPlainTextEdit *box = TextBox(found);
        if (!box)
            return UIE_TypeMismatch;
        // Replaces the whole text, with its breaks normalized, and fires no change signal.
        ReplaceText(box, OneBreakEach(UICORE_Text(text)));
        return 0;
    });
}

int InsertTextBoxLine(int panel, int control, int lineIndex, const char *text)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        QPlainTextEdit *box = TextBox(found);
        if (!box)
            return UIE_TypeMismatch;
        QString current = box->toPlainText();
        // Works on whole lines: the text is split, the new line goes into the list, and the text
        // is rebuilt.
        QStringList lines = Lines(current);
        // -1 appends after the last line. Otherwise the index may run from 0 to the line count,
        // where the count also appends.
        if (lineIndex == -1)
            lineIndex = lines.size();
        if (lineIndex < 0 || lineIndex > lines.size())
            return UIE_IndexOutOfRange;
        // The inserted text may hold breaks of its own, so one call can add several lines.
        lines.insert(lineIndex, OneBreakEach(UICORE_Text(text)));
        // A trailing break that was there before is put back. Example: "a\n" with "b" inserted at
        // index 1 gives lines a, b, which join to "a\nb" and then become "a\nb\n".
        bool finalBreak = current.endsWith(QLatin1Char('\n'));
        ReplaceText(box, lines.join(QLatin1Char('\n')) + (finalBreak ? QStringLiteral("\n") : QString()));
        return 0;
    });
}

int GetNumTextBoxLines(int panel, int control, int *count)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        QPlainTextEdit *box = TextBox(found);
        if (!box)
            return UIE_TypeMismatch;
        if (count)
            *count = (int)Lines(box->toPlainText()).size();
        return 0;
    });
}

int InsertListItem(int panel, int control, int index, const char *label, int value)
{
    // The int form stores its value as a double, the same item data the double form writes.
    return InsertListItem(panel, control, index, label, (double)value);
}

int InsertListItem(int panel, int control, int index, const char *label, double value)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        QComboBox *ring = Ring(found);
        if (!ring)
            return UIE_TypeMismatch;
        // -1 appends. Otherwise 0 to the count is allowed, with the count also appending.
        if (index == -1)
            index = ring->count();
        if (index < 0 || index > ring->count())
            return UIE_IndexOutOfRange;
        QSignalBlocker block(ring);
        // The value goes into the item's data, where SetNumber and UICORE_GetValue look for it.
        ring->insertItem(index, UICORE_Text(label), value);
        return 0;
    });
}

int ClearListCtrl(int panel, int control)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        QComboBox *ring = Ring(found);
        if (!ring)
            return UIE_TypeMismatch;
        QSignalBlocker block(ring);
        // After clear the ring has no current item, so UICORE_GetValue on it gives
        // UIE_IndexOutOfRange.
        ring->clear();
        return 0;
    });
}

int GetNumListItems(int panel, int control, int *count)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        QComboBox *ring = Ring(found);
        if (!ring)
            return UIE_TypeMismatch;
        if (count)
            *count = ring->count();
        return 0;
    });
}

int GetCtrlIndex(int panel, int control, int *index)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        QComboBox *ring = Ring(found);
        if (!ring)
            return UIE_TypeMismatch;
        if (index)
            *index = ring->currentIndex();
        return 0;
    });
}

int SetCtrlIndex(int panel, int control, int index)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        QComboBox *ring = Ring(found);
        if (!ring)
            return UIE_TypeMismatch;
        // Unlike insertion, -1 and the count are both out of range here, since only an existing
        // item can be selected.
        if (index < 0 || index >= ring->count())
            return UIE_IndexOutOfRange;
        QSignalBlocker block(ring);
        ring->setCurrentIndex(index);
        return 0;
    });
}

int ResetTimer(int panel, int control)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        if (!found->timer)
            return UIE_TypeMismatch;
        // Only a running timer restarts. A stopped one stays stopped, and the call still returns
        // 0.
        if (found->timer->isActive())
            found->timer->start();  // a new full interval from now
        return 0;
    });
}
