// Control attributes: position and size, label, colours, numeric limits,
// lamp colours, timer settings and control mode. Each control keeps the
// colours it was given, so reading one back gives the number that was set.
#include "platform/UiControlWidgets.h"
#include "platform/UiCore.h"
#include "platform/UiWidgets.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

namespace {

QObject *Holder(const UiControl *control)
{
    // Gives the object that carries the stored properties: the widget, or the timer for a control
    // with no widget.
    return control->widget ? (QObject *)control->widget : (QObject *)control->timer;
}

// Property name under which an attribute's number is stored, so GetNumber can give back a colour
// exactly as it was set.
QByteArray Key(int attribute) { return "tvxAttr" + QByteArray::number(attribute); }

void SetColour(QWidget *widget, std::initializer_list<QPalette::ColorRole> roles, int rgb)
{
    // The palette is copied, every listed role is set to the one colour, and the palette is set
    // back on the widget.
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : roles)
        palette.setColor(role, UICORE_Colour(rgb));
    widget->setPalette(palette);
}

bool LabelShown(const UiControl *control)
{
    // A label shows only if it has text, tvxLabelVisible is unset or true, and its control is not
    // hidden.
    QVariant visible = control->widget->property("tvxLabelVisible");
    return !control->label->text().isEmpty() && (!visible.isValid() || visible.toBool()) &&
           !control->widget->isHidden();
}

// A label not placed by the panel file or the program sits above its control
// (beside a check box or radio button).
void PlaceLabel(UiControl *control)
{
    if (!control->label)
        return;
    QLabel *label = control->label;
    QWidget *widget = control->widget;
    // Visibility and dimming follow the control on every call, even when the label's position is
    // pinned.
    label->setVisible(LabelShown(control));
    label->setEnabled(widget->isEnabled());
    if (widget->property("tvxLabelPlaced").toBool())
        return;
    label->adjustSize();
    if (control->kind == UI_FRAME) {
        // A frame's title sits 8 pixels in, centred on the top edge. For example, a 16-pixel label
        // on a frame at y 100 goes to y 92.
        label->move(widget->x() + 8, widget->y() - label->height() / 2);
        label->setAutoFillBackground(true);  // hides the frame line behind the title
        label->raise();
    } else if (control->kind == UI_CHECK_BOX || control->kind == UI_RADIO_BUTTON) {
        // For check boxes and radio buttons, the label sits 3 pixels to the right, centred on the
        // widget's height.
        label->move(widget->x() + widget->width() + 3, widget->y() + (widget->height() - label->height()) / 2);
    } else {
        // Any other control gets its label left-aligned, 1 pixel above its top edge.
        label->move(widget->x(), widget->y() - label->height() - 1);
    }
}

int SetLabelText(UiControl *control, const QString &text)
{
    // The raw text is kept in tvxLabel, so ATTR_LABEL_TEXT reads back what was set. Only the shown
    // text goes through UICORE_LabelText. A text message with no label shows the raw text itself.
    Holder(control)->setProperty("tvxLabel", text);
    if (control->label) {
        control->label->setText(UICORE_LabelText(text));
        PlaceLabel(control);
    } else if (control->kind == UI_TEXT_MSG) {
        static_cast<QLabel *>(control->widget)->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control->widget)) {
        button->setText(UICORE_LabelText(text));
    }
    return 0;
}

int SetGeometry(UiControl *control, int attribute, int value)
{
    bool label = attribute >= ATTR_LABEL_LEFT && attribute <= ATTR_LABEL_HEIGHT;
    QWidget *target = label ? (QWidget *)control->label : control->widget;
    // A control with no label cannot take label geometry.
    if (!target)
        return UIE_InvalidAttribute;
    QRect box = target->geometry();
    // Each label attribute is mapped to its widget counterpart by offset. This holds only while
    // ATTR_LABEL_LEFT..ATTR_LABEL_HEIGHT keep the order and spacing of ATTR_LEFT..ATTR_HEIGHT.
    switch (label ? attribute - ATTR_LABEL_LEFT + ATTR_LEFT : attribute) {
    case ATTR_LEFT: box.moveLeft(value); break;
    case ATTR_TOP: box.moveTop(value); break;
    // Negative sizes are raised to 0. A move keeps the size, and a size change keeps the top-left
    // corner.
    case ATTR_WIDTH: box.setWidth(std::max(0, value)); break;
    case ATTR_HEIGHT: box.setHeight(std::max(0, value)); break;
    }
    target->setGeometry(box);
    // Any label geometry pins the label, so later PlaceLabel calls keep its position.
    if (label)
        control->widget->setProperty("tvxLabelPlaced", true);
    // Also runs for widget geometry, so an unpinned label follows its control.
    PlaceLabel(control);
    return 0;
}

// Timer controls take an interval, enabling, and a control mode that is accepted and changes
// nothing. Any other attribute is UIE_InvalidAttribute.
int SetTimerNumber(UiControl *control, int attribute, double value)
{
    QTimer *timer = control->timer;
    switch (attribute) {
    case ATTR_INTERVAL:
        // The negated test rejects NaN along with negative numbers.
        if (!(value >= 0))
            return UIE_InvalidValue;
        // The seconds as given are kept for reading back, and the timer gets whole milliseconds,
        // at least 1. For example, 0.25 s gives 250 ms, and 0.0004 s rounds to 0 ms, which becomes
        // 1.
        timer->setProperty("tvxInterval", value);
        timer->setInterval(std::max(1, (int)std::lround(value * 1000)));
        return 0;
    case ATTR_ENABLED:
        // Enabling a timer that is already running leaves its current interval running, unlike
        // ResetTimer.
        if (!value)
            timer->stop();
        else if (!timer->isActive())
            timer->start();  // the first tick a full interval from now
        return 0;
    case ATTR_CTRL_MODE:
        return 0;
    }
    return UIE_InvalidAttribute;
}

// Most attributes use the number rounded to an int; limits and step take it unrounded. Cases that
// break out of the switch store the rounded value under Key(attribute) at the end.
int SetNumber(UiControl *control, int attribute, double number)
{
    int value = (int)std::lround(number);
    QWidget *widget = control->widget;
    auto *numeric = dynamic_cast<UiNumeric *>(widget);
    auto *bar = qobject_cast<QProgressBar *>(widget);
    // Signals are blocked, so a limit or type change that moves a numeric's value raises no change
    // event.
    QSignalBlocker block(widget);
    switch (attribute) {
    case ATTR_LEFT:
    case ATTR_TOP:
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
    case ATTR_LABEL_LEFT:
    case ATTR_LABEL_TOP:
    case ATTR_LABEL_WIDTH:
    case ATTR_LABEL_HEIGHT:
        return SetGeometry(control, attribute, value);
    case ATTR_VISIBLE:
        widget->setVisible(value != 0);
        PlaceLabel(control);
        return 0;
    case ATTR_DIMMED:
        // Nonzero dims the control, which disables the widget.
        widget->setEnabled(value == 0);
        PlaceLabel(control);
        return 0;
    case ATTR_LABEL_VISIBLE:
        if (!control->label)
            return UIE_InvalidAttribute;
        widget->setProperty("tvxLabelVisible", value != 0);
        PlaceLabel(control);
        return 0;
    case ATTR_CTRL_MODE:
        if (value != VAL_HOT && value != VAL_NORMAL && value != VAL_INDICATOR)
            return UIE_InvalidValue;
        UICORE_SetCtrlMode(control, value);
        return 0;
    case ATTR_TEXT_COLOR:
        SetColour(widget, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}, value);
        break;
    case ATTR_TEXT_BGCOLOR:
        SetColour(widget, {QPalette::Base, QPalette::Window, QPalette::Button}, value);
        // Transparent turns off background filling, so the parent shows through. The palette
        // colour is still set.
        widget->setAutoFillBackground(value != VAL_TRANSPARENT);
        break;
    case ATTR_LABEL_COLOR:
        // Without a separate label, the widget's own text, such as a button's caption, takes the
        // label colour.
        if (control->label)
            SetColour(control->label, {QPalette::WindowText}, value);
        else
            SetColour(widget, {QPalette::WindowText, QPalette::ButtonText}, value);
        break;
    case ATTR_LABEL_BGCOLOR:
        if (control->label) {
            SetColour(control->label, {QPalette::Window}, value);
            control->label->setAutoFillBackground(value != VAL_TRANSPARENT);
        }
        break;
    case ATTR_FRAME_COLOR:
        // QLabel derives from QFrame, so labels are excluded. A plain shadow draws the frame line
        // in the WindowText colour set here.
        if (auto *frame = qobject_cast<QFrame *>(widget); frame && !qobject_cast<QLabel *>(widget)) {
            frame->setFrameShadow(QFrame::Plain);
            SetColour(frame, {QPalette::WindowText}, value);
        }
        break;
    case ATTR_ON_COLOR:
    case ATTR_OFF_COLOR: {
        auto *led = dynamic_cast<UiLed *>(widget);
        if (!led)
            return UIE_InvalidAttribute;
        (attribute == ATTR_ON_COLOR ? led->onRgb : led->offRgb) = value;
        led->update();
        break;
    }
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
        // A numeric keeps its limits as full doubles; a progress bar takes the rounded int.
        if (numeric)
            attribute == ATTR_MIN_VALUE ? numeric->setMinimum(number) : numeric->setMaximum(number);
        else if (bar)
            attribute == ATTR_MIN_VALUE ? bar->setMinimum(value) : bar->setMaximum(value);
        else
            return UIE_InvalidAttribute;
        return 0;
    case ATTR_INCR_VALUE:
        if (!numeric)
            return UIE_InvalidAttribute;
        numeric->setSingleStep(number);
        return 0;
    case ATTR_PRECISION:
        // Precision runs from 0 to 15. A numeric given 16 gives UIE_InvalidValue, while a
        // non-numeric control gives UIE_InvalidAttribute for any value.
        if (!numeric || value < 0 || value > 15)
            return numeric ? UIE_InvalidValue : UIE_InvalidAttribute;
        numeric->precision = value;
        // Precision only changes the display, so the shown text is rebuilt from the kept value.
        numeric->Refresh();
        return 0;
    case ATTR_DATA_TYPE:
        if (!numeric)
            return UIE_InvalidAttribute;
        if (!numeric->SetDataType(value))
            return UIE_InvalidValue;
        // The text is shown again in the form of the new type.
        numeric->Refresh();
        return 0;
    case ATTR_MAX_ENTRY_LENGTH:
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            // A value of 0 or less means no limit, held as 32767, which GetNumber reports back as
            // -1.
            edit->setMaxLength(value > 0 ? value : 32767);
            break;
        }
        if (auto *box = dynamic_cast<UiTextBox *>(widget)) {
            // Passed as it is; SetMaxLength treats 0 as no limit.
            box->SetMaxLength(value);
            break;
        }
        return UIE_InvalidAttribute;
    case ATTR_TEXT_BOLD:
    case ATTR_TEXT_POINT_SIZE: {
        QFont font = widget->font();
        if (attribute == ATTR_TEXT_BOLD)
            font.setBold(value != 0);
        else if (value > 0)
            font.setPointSize(value);
        else
            return UIE_InvalidValue;
        widget->setFont(font);
        break;
    }
    default:
        return UIE_InvalidAttribute;
    }
    // Only the cases that break out of the switch reach here; the rounded value is remembered for
    // GetNumber.
    widget->setProperty(Key(attribute), value);
    return 0;
}

// Colour a control shows when none was set.
int DefaultColour(const UiControl *control, int attribute)
{
    const QWidget *widget = attribute == ATTR_LABEL_COLOR || attribute == ATTR_LABEL_BGCOLOR
                                ? (control->label ? (const QWidget *)control->label : control->widget)
                                : control->widget;
    // When no colour was stored, the current palette is read: Window for background attributes,
    // WindowText otherwise. The alpha is masked off to leave a 0xRRGGBB integer.
    QPalette::ColorRole role = QPalette::WindowText;
    if (attribute == ATTR_TEXT_BGCOLOR || attribute == ATTR_LABEL_BGCOLOR)
        role = QPalette::Window;
    return (int)(widget->palette().color(role).rgb() & 0xFFFFFF);
}

int GetNumber(const UiControl *control, int attribute, double *number)
{
    QWidget *widget = control->widget;
    // Stored number for this attribute, taken from the widget, or from the timer when there is no
    // widget.
    QVariant stored = Holder(control)->property(Key(attribute));
    auto *numeric = dynamic_cast<UiNumeric *>(widget);
    auto *bar = qobject_cast<QProgressBar *>(widget);
    auto *led = dynamic_cast<UiLed *>(widget);
    const QWidget *label = control->label;
    switch (attribute) {
    case ATTR_LEFT: *number = widget->x(); return 0;
    case ATTR_TOP: *number = widget->y(); return 0;
    case ATTR_WIDTH: *number = widget->width(); return 0;
    case ATTR_HEIGHT: *number = widget->height(); return 0;
    // Without a label, the label's position falls back to the widget's, and its size to 0.
    case ATTR_LABEL_LEFT: *number = label ? label->x() : widget->x(); return 0;
    case ATTR_LABEL_TOP: *number = label ? label->y() : widget->y(); return 0;
    case ATTR_LABEL_WIDTH: *number = label ? label->width() : 0; return 0;
    case ATTR_LABEL_HEIGHT: *number = label ? label->height() : 0; return 0;
    case ATTR_VISIBLE: *number = widget->isHidden() ? 0 : 1; return 0;
    case ATTR_DIMMED: *number = widget->isEnabled() ? 0 : 1; return 0;
    case ATTR_LABEL_VISIBLE: *number = label && LabelShown(control) ? 1 : 0; return 0;
    case ATTR_CTRL_MODE: *number = UICORE_CtrlMode(control); return 0;
    case ATTR_TEXT_COLOR:
    case ATTR_TEXT_BGCOLOR:
    case ATTR_LABEL_COLOR:
    case ATTR_LABEL_BGCOLOR:
    case ATTR_FRAME_COLOR:
        *number = stored.isValid() ? stored.toInt() : DefaultColour(control, attribute);
        return 0;
    case ATTR_ON_COLOR:
    case ATTR_OFF_COLOR:
        if (!led)
            return UIE_InvalidAttribute;
        *number = attribute == ATTR_ON_COLOR ? led->onRgb : led->offRgb;
        return 0;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
        if (numeric)
            *number = attribute == ATTR_MIN_VALUE ? numeric->minimum() : numeric->maximum();
        else if (bar)
            *number = attribute == ATTR_MIN_VALUE ? bar->minimum() : bar->maximum();
        else
            return UIE_InvalidAttribute;
        return 0;
    case ATTR_INCR_VALUE:
    case ATTR_PRECISION:
    case ATTR_DATA_TYPE:
        if (!numeric)
            return UIE_InvalidAttribute;
        *number = attribute == ATTR_INCR_VALUE ? numeric->singleStep()
                  : attribute == ATTR_PRECISION ? numeric->precision
                                                : numeric->dataType;
        return 0;
    case ATTR_MAX_ENTRY_LENGTH:
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            *number = edit->maxLength() == 32767 ? -1 : edit->maxLength();
            return 0;
        }
        if (auto *box = dynamic_cast<UiTextBox *>(widget)) {
            *number = box->MaxLength() > 0 ? box->MaxLength() : -1;
            return 0;
        }
        return UIE_InvalidAttribute;
    case ATTR_TEXT_BOLD: *number = widget->font().bold() ? 1 : 0; return 0;
    case ATTR_TEXT_POINT_SIZE: *number = widget->font().pointSize(); return 0;
    case ATTR_STRING_TEXT_LENGTH: {
        UiValue value;
        // Only text controls have a length, counted in QString characters.
        if (UICORE_GetValue(control, &value) != 0 || !value.isText)
            return UIE_InvalidAttribute;
        *number = value.text.size();
        return 0;
    }
    }
    return UIE_InvalidAttribute;
}

}  // namespace

// Returns true for a fixed list of attribute numbers. Setting or reading any of them does nothing
// and succeeds.
bool UICORE_IgnoredAttribute(int attribute)
{
    switch (attribute) {
    case 1146: case 1147: case 1514: case 1525: case 1582: case 840: return true;
    }
    return false;
}

int UICORE_SetAttribute(UiControl *control, int attribute, const UiValue &value)
{
    if (UICORE_IgnoredAttribute(attribute))
        return 0;
    // Graph controls try the graph handler first, and text values go to it as Latin-1. Only
    // UIE_InvalidAttribute from it lets the common attributes below apply.
    if (control->kind == UI_GRAPH) {
        int status = value.isText ? UIGRAPH_SetAttributeText(control->widget, attribute, value.text.toLatin1().constData())
                                  : UIGRAPH_SetAttribute(control->widget, attribute, (int)std::lround(value.number));
        if (status != UIE_InvalidAttribute)
            return status;
    }
    // The control's value is an attribute too, routed to UICORE_SetValue.
    if (attribute == ATTR_CTRL_VAL)
        return UICORE_SetValue(control, value);
    if (attribute == ATTR_LABEL_TEXT)
        return value.isText ? SetLabelText(control, value.text) : UIE_TypeMismatch;
    // No attribute past this point takes text. A trial read decides the error: UIE_TypeMismatch if
    // this control can read the attribute, UIE_InvalidAttribute if not.
    if (value.isText) {
        UiValue probe;
        return UICORE_GetAttribute(control, attribute, &probe) == UIE_InvalidAttribute ? UIE_InvalidAttribute
                                                                                       : UIE_TypeMismatch;
    }
    // A control with a timer takes only timer attributes.
    if (control->timer)
        return SetTimerNumber(control, attribute, value.number);
    return SetNumber(control, attribute, value.number);
}

int UICORE_GetAttribute(const UiControl *control, int attribute, UiValue *value)
{
    UiValue unused;
    // A null value still runs the read into a local, so the status alone can be checked.
    if (!value)
        value = &unused;
    // Cleared first, so every return, an ignored attribute included, leaves a numeric 0 unless it
    // sets something else.
    value->isText = false;
    value->number = 0;
    if (UICORE_IgnoredAttribute(attribute))
        return 0;
    if (control->kind == UI_GRAPH) {
        int number = 0;
        // The graph's text is read into a fixed 256-byte buffer.
        char text[256] = "";
        int status = UIGRAPH_GetAttribute(control->widget, attribute, &number);
        // The number is tried first. A UIE_TypeMismatch from it marks a text attribute, which is
        // then read as text.
        if (status == UIE_TypeMismatch) {
            status = UIGRAPH_GetAttributeText(control->widget, attribute, text, sizeof text);
            value->isText = true;
            value->text = QString::fromLatin1(text);
        } else {
            value->number = number;
        }
        if (status != UIE_InvalidAttribute)
            return status;
        // The graph did not know the attribute, so the kind is reset before the common path.
        value->isText = false;
    }
    if (attribute == ATTR_CTRL_VAL)
        return UICORE_GetValue(control, value);
    if (attribute == ATTR_LABEL_TEXT) {
        value->isText = true;
        // Gives the raw text kept by SetLabelText, empty if none was set.
        value->text = Holder(control)->property("tvxLabel").toString();
        return 0;
    }
    if (control->timer) {
        if (attribute == ATTR_INTERVAL) {
            // The seconds as set are returned, not the timer's milliseconds, so an interval of 0
            // reads back as 0 rather than 0.001.
            value->number = control->timer->property("tvxInterval").toDouble();
            return 0;
        }
        if (attribute == ATTR_ENABLED) {
            value->number = control->timer->isActive() ? 1 : 0;
            return 0;
        }
        return UIE_InvalidAttribute;
    }
    return GetNumber(control, attribute, &value->number);
}

int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    // The int form widens to double and takes the same path.
    return SetCtrlAttribute(panel, control, attribute, (double)value);
}

int SetCtrlAttribute(int panel, int control, int attribute, double value)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) {
        UiValue number;
        number.number = value;
        return UICORE_SetAttribute(found, attribute, number);
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, const char *value)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) {
        UiValue text;
        text.isText = true;
        // UICORE_Text reads the C string as Latin-1.
        text.text = UICORE_Text(value);
        return UICORE_SetAttribute(found, attribute, text);
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, double *value)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        UiValue got;
        int status = UICORE_GetAttribute(found, attribute, &got);
        if (status < 0)
            return status;
        // A text attribute read through the numeric form gives UIE_TypeMismatch.
        if (got.isText)
            return UIE_TypeMismatch;
        if (value)
            *value = got.number;
        return 0;
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value)
{
    double number = 0;
    int status = GetCtrlAttribute(panel, control, attribute, &number);
    // Written only on success, rounded halves away from zero; for example, 2.5 gives 3.
    if (status >= 0 && value)
        *value = (int)std::lround(number);
    return status;
}

int PLATFORM_GetCtrlAttributeText(int panel, int control, int attribute, char *value, size_t size)
{
    return UICORE_WithControl(panel, control, [&](UiControl *found) -> int {
        UiValue got;
        int status = UICORE_GetAttribute(found, attribute, &got);
        if (status < 0)
            return status;
        if (!got.isText)
            return UIE_TypeMismatch;
        // The text is copied terminated and cut to size; a numeric attribute gives
        // UIE_TypeMismatch.
        UICORE_CopyText(got.text, value, size);
        return 0;
    });
}
