// Operator actions for tests, through the same paths as real input.
#include "platform/UiTesting.h"

#include "platform/UiCore.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QWidget>

namespace {

// Changes a control's value as an operator edit would. A checkable button is clicked only when its
// state must change, so its own click path raises the events. Any other control takes the value
// through UICORE_SetValue and then gets a value-changed event followed by a commit.
int OperatorSet(int panel, int control, const UiValue &value)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        if (!found->widget || UICORE_CtrlMode(found) == VAL_INDICATOR || !found->widget->isEnabled())
            return UIE_InvalidControl;  // the operator cannot change it
        if (auto *button = qobject_cast<QAbstractButton *>(found->widget); button && button->isCheckable()) {
            if (value.isText)
                return UIE_TypeMismatch;
            // Any non-zero number means checked: a checked button given 5 is left alone and raises
            // nothing, while given 0 it is clicked once and unchecks.
            if (button->isChecked() != (value.number != 0))
                button->click();
            return 0;
        }
        int status = 0;
        if (found->kind == UI_TEXT_BOX) {
            if (!value.isText)
                return UIE_TypeMismatch;
            // The old text goes first, with the box's signals blocked, so clearing it raises no
            // change of its own before the new value is set.
            QSignalBlocker block(found->widget);
            static_cast<QPlainTextEdit *>(found->widget)->clear();
        }
        status = UICORE_SetValue(found, value);
        // A refused value returns its error before any event, so no callback runs for it.
        if (status < 0)
            return status;
        UICORE_OperatorValueChanged(panel, control);
        UICORE_OperatorCommit(panel, control);
        return 0;
    });
}

}  // namespace

// Any button, checkable or not, is clicked and raises its events through its own signals. Any
// other control gets only a commit event, and its value is left untouched.
int PLATFORM_OperatorCommit(int panel, int control)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        if (!found->widget || UICORE_CtrlMode(found) == VAL_INDICATOR || !found->widget->isEnabled())
            return UIE_InvalidControl;
        if (auto *button = qobject_cast<QAbstractButton *>(found->widget)) {
            button->click();
            return 0;
        }
        UICORE_OperatorCommit(panel, control);
        return 0;
    });
}

int PLATFORM_OperatorSetValue(int panel, int control, int value)
{
    // Whole numbers go on as doubles, since every number travels in UiValue::number.
    return PLATFORM_OperatorSetValue(panel, control, (double)value);
}

int PLATFORM_OperatorSetValue(int panel, int control, double value)
{
    UiValue number;
    number.number = value;
    return OperatorSet(panel, control, number);
}

int PLATFORM_OperatorSetValue(int panel, int control, const char *value)
{
    UiValue text;
    text.isText = true;
    text.text = UICORE_Text(value);
    return OperatorSet(panel, control, text);
}

int PLATFORM_OperatorClosePanel(int panel)
{
    // Runs on the main thread; returns UIE_NotInitialized before the toolkit has started and
    // UIE_InvalidPanel for an unknown handle.
    return PLATFORM_OnMainThread([&]() -> int {
        if (!UICORE_Started())
            return UIE_NotInitialized;
        QWidget *window = UICORE_PanelWindow(panel);
        if (!window)
            return UIE_InvalidPanel;
        window->close();  // the close button's path: only an event for the callback
        return 0;
    });
}

int PLATFORM_OperatorResize(int panel, int width, int height) { return UICORE_OperatorResize(panel, width, height); }

// grab() draws the window's widgets again into a pixmap, so the picture holds their current state.
// A null path or a failed write gives UIE_FileNotFound.
int PLATFORM_GrabPanelImage(int panel, const char *pngPath)
{
    return PLATFORM_OnMainThread([&]() -> int {
        if (!UICORE_Started())
            return UIE_NotInitialized;
        QWidget *window = UICORE_PanelWindow(panel);
        if (!window)
            return UIE_InvalidPanel;
        if (!pngPath || !window->grab().save(QString::fromLocal8Bit(pngPath), "PNG"))
            return UIE_FileNotFound;
        return 0;
    });
}

// Reads the native window's pixels from its screen, so the panel must be visible and placed on a
// screen. A null grab counts as UIE_InvalidPanel.
int PLATFORM_GrabPanelShownImage(int panel, const char *pngPath)
{
    return PLATFORM_OnMainThread([&]() -> int {
        if (!UICORE_Started())
            return UIE_NotInitialized;
        QWidget *window = UICORE_PanelWindow(panel);
        if (!window || !window->isVisible() || !window->screen())
            return UIE_InvalidPanel;
        const QPixmap shown = window->screen()->grabWindow(window->winId());
        if (shown.isNull())
            return UIE_InvalidPanel;
        if (!pngPath || !shown.save(QString::fromLocal8Bit(pngPath), "PNG"))
            return UIE_FileNotFound;
        return 0;
    });
}
