// Operator actions on the controls' widgets, turned into control events:
// mouse, keys and focus through an event filter, and the widgets' signals of
// operator actions (clicks, edits, choices). Programs' changes block those
// signals, so they never arrive here.
#include "platform/UiControlWidgets.h"
#include "platform/UiCore.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

bool Hot(int panel, int control)
{
    UiControl *found = UIMODEL_FindControl(panel, control);
    return found && UICORE_CtrlMode(found) == VAL_HOT;
}

bool Operable(int panel, int control)
{
    UiControl *found = UIMODEL_FindControl(panel, control);
    return found && UICORE_CtrlMode(found) != VAL_INDICATOR;
}

// The code of a key for key-press callbacks; 0 for a key that has none.
int KeyCode(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Delete: return VAL_FWD_DELETE_VKEY;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VAL_ENTER_VKEY;
    case Qt::Key_Escape: return VAL_ESC_VKEY;
    }
    if (!key->text().isEmpty())
        return UICORE_CharacterCode(key);
    // Keys that type nothing: the toolkit's codes of keys that are no
    // character lie far above the key codes; a character key's code
    // (held with Ctrl, say) counts as a character.
    const int code = key->key();
    return code <= 0xFF || code >= Qt::Key_Escape ? code : 0;
}

// The operator's moves of the focus within a panel decide which button Enter
// presses. Once the focus leaves the control chosen, or the program moves it
// anywhere else, none is chosen.
void NoteFocus(UiControl *control, QObject *widget, QEvent *event)
{
    UiPanel *panel = UIMODEL_FindPanel(control->panel);
    if (!panel)
        return;
    if (UICORE_OperatorFocuses(widget, event))
        panel->operatorFocus = control->id;
    else if (control->id == panel->operatorFocus ? UICORE_FocusLeaves(event) : event->type() == QEvent::FocusIn)
        panel->operatorFocus = 0;
}

// Mouse, key and focus events of the controls' widgets.
class ControlEvents : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        int panel = watched->property("tvxPanel").toInt();
        int control = watched->property("tvxCtrl").toInt();
        UiControl *found = UIMODEL_FindControl(panel, control);
        if (!found || !found->widget)
            return false;
        // Inner widgets (a numeric's edit field, a text box's page) report
        // their clicks; keys and focus are the control's own.
        bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        if (watched != found->widget && !mouse)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            QWidget *client = UIMODEL_FindPanel(panel)->client;
            QPoint at = static_cast<QWidget *>(watched)->mapTo(client, mouse->position().toPoint());
            int code = mouse->button() == Qt::RightButton ? EVENT_RIGHT_CLICK
                       : event->type() == QEvent::MouseButtonDblClick ? EVENT_LEFT_DOUBLE_CLICK
                                                                       : EVENT_LEFT_CLICK;
            if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
                UICORE_CtrlEvent(panel, control, code, at.y(), at.x());
            break;
        }
        case QEvent::KeyPress: {
            const int code = KeyCode(static_cast<QKeyEvent *>(event));
            if (code != 0)
                UICORE_CtrlEvent(panel, control, EVENT_KEYPRESS, code, 0);
            break;
        }
        case QEvent::FocusIn:
            NoteFocus(found, watched, event);
            UICORE_CtrlEvent(panel, control, EVENT_GOT_FOCUS, 0, 0);
            break;
        case QEvent::FocusOut:
            NoteFocus(found, watched, event);
            // A text box commits its edits when the operator leaves it.
            if (found->kind == UI_TEXT_BOX && found->widget->property("tvxDirty").toBool()) {
                found->widget->setProperty("tvxDirty", false);
                if (Hot(panel, control))
                    UICORE_CtrlEvent(panel, control, EVENT_COMMIT, 0, 0);
            }
            UICORE_CtrlEvent(panel, control, EVENT_LOST_FOCUS, 0, 0);
            break;
        default:
            break;
        }
        return false;
    }
};

void Watch(QObject *object, int panel, int control)
{
    static ControlEvents *events = new ControlEvents;
    object->setProperty("tvxPanel", panel);
    object->setProperty("tvxCtrl", control);
    object->installEventFilter(events);
}

// Connects the signals that only operator actions emit.
void Connect(UiControl *control)
{
    int panel = control->panel, id = control->id;
    auto valueChanged = [panel, id] { UICORE_OperatorValueChanged(panel, id); };
    auto commit = [panel, id] { UICORE_OperatorCommit(panel, id); };
    QWidget *widget = control->widget;
    switch (control->kind) {
    case UI_COMMAND_BUTTON:
        QObject::connect(static_cast<QAbstractButton *>(widget), &QAbstractButton::clicked, widget, commit);
        break;
    case UI_CHECK_BOX:
    case UI_TOGGLE_BUTTON:
    case UI_RADIO_BUTTON:
        QObject::connect(static_cast<QAbstractButton *>(widget), &QAbstractButton::clicked, widget, [=] {
            valueChanged();
            commit();
        });
        break;
    case UI_RING:
        QObject::connect(static_cast<QComboBox *>(widget), &QComboBox::activated, widget, [=] {
            valueChanged();
            commit();
        });
        break;
    case UI_NUMERIC: {
        auto *numeric = static_cast<UiNumeric *>(widget);
        QObject::connect(numeric, &QDoubleSpinBox::valueChanged, widget, [=] {
            numeric->dirty = true;
            valueChanged();
        });
        QObject::connect(numeric, &QAbstractSpinBox::editingFinished, widget, [=] {
            if (numeric->dirty)
                commit();
        });
        break;
    }
    case UI_STRING: {
        auto *edit = static_cast<QLineEdit *>(widget);
        QObject::connect(edit, &QLineEdit::textEdited, widget, [=] {
            edit->setProperty("tvxDirty", true);
            valueChanged();
        });
        QObject::connect(edit, &QLineEdit::editingFinished, widget, [=] {
            if (edit->property("tvxDirty").toBool())
                commit();
        });
        break;
    }
    case UI_TEXT_BOX:
        QObject::connect(static_cast<QPlainTextEdit *>(widget), &QPlainTextEdit::textChanged, widget, [=] {
            widget->setProperty("tvxDirty", true);
            valueChanged();
        });
        break;
    default:
        break;
    }
}

}  // namespace

int UICORE_CharacterCode(const QKeyEvent *key)
{
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).unicode() <= 0xFF ? text.at(0).unicode() : 0;
}

bool UICORE_OperatorFocuses(QObject *widget, QEvent *event)
{
    if (event->type() != QEvent::FocusIn || !UICORE_OperatorMovesFocus())
        return false;
    switch (static_cast<QFocusEvent *>(event)->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
        // A dialog tells the widget it will get the focus before its window
        // has it; only the focus that came counts.
        return static_cast<QWidget *>(widget)->hasFocus();
    default:
        return false;
    }
}

bool UICORE_FocusLeaves(const QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    switch (static_cast<const QFocusEvent *>(event)->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

void UICORE_WatchControl(UiControl *control)
{
    Watch(control->widget, control->panel, control->id);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control->widget))
        if (QLineEdit *edit = spin->findChild<QLineEdit *>())
            Watch(edit, control->panel, control->id);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control->widget))
        Watch(area->viewport(), control->panel, control->id);
    Connect(control);
}

int UICORE_CtrlMode(const UiControl *control)
{
    QObject *holder = control->widget ? (QObject *)control->widget : (QObject *)control->timer;
    return holder ? holder->property("tvxMode").toInt() : VAL_INDICATOR;
}

void UICORE_SetCtrlMode(UiControl *control, int mode)
{
    QObject *holder = control->widget ? (QObject *)control->widget : (QObject *)control->timer;
    if (!holder)
        return;
    holder->setProperty("tvxMode", mode);
    QWidget *widget = control->widget;
    if (!widget || control->kind == UI_GRAPH || control->kind == UI_TABLE)
        return;
    bool indicator = mode == VAL_INDICATOR;
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setReadOnly(indicator);
    else if (auto *text = qobject_cast<QPlainTextEdit *>(widget))
        text->setReadOnly(indicator);
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        spin->setReadOnly(indicator);
    else if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, indicator);
        widget->setFocusPolicy(indicator ? Qt::NoFocus : Qt::StrongFocus);
    }
}

void UICORE_OperatorValueChanged(int panel, int control)
{
    if (Operable(panel, control))
        UICORE_CtrlEvent(panel, control, EVENT_VAL_CHANGED, 0, 0);
}

void UICORE_OperatorCommit(int panel, int control)
{
    UiControl *found = UIMODEL_FindControl(panel, control);
    if (!found)
        return;
    if (found->kind == UI_NUMERIC)
        static_cast<UiNumeric *>(found->widget)->dirty = false;
    else if (found->widget)
        found->widget->setProperty("tvxDirty", false);
    if (Hot(panel, control))
        UICORE_CtrlEvent(panel, control, EVENT_COMMIT, 0, 0);
}
