// Builds the controls of a panel from their definitions: the widget of each
// kind, its label, and the settings its property lines give.
#include "platform/UiControlWidgets.h"
#include "platform/UiCore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

// Draws a round lamp whose side is the widget's smaller dimension minus 2, at least 2, centred. A
// 20×14 widget gets a 12-pixel circle at (4,1). The fill colour depends on on.
void UiLed::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int side = std::max(2, std::min(width(), height()) - 2);
    QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(UICORE_Colour(on ? onRgb : offRgb));
    painter.drawEllipse(lamp);
}

UiNumeric::UiNumeric(QWidget *parent) : QDoubleSpinBox(parent)
{
    // The C locale makes the decimal point '.' whatever the system locale is, matching
    // valueFromText.
    setLocale(QLocale::c());
    setKeyboardTracking(true);
    SetDataType(VAL_DOUBLE);
}

// Sets the range from the type's limits. An unknown type returns false and leaves the old type and
// range as they were.
bool UiNumeric::SetDataType(int type)
{
    double low = -DBL_MAX, high = DBL_MAX;
    switch (type) {
    case VAL_INTEGER: low = INT_MIN; high = INT_MAX; break;
    case VAL_SHORT_INTEGER: low = SHRT_MIN; high = SHRT_MAX; break;
    case VAL_UNSIGNED_SHORT_INTEGER: low = 0; high = USHRT_MAX; break;
    case VAL_UNSIGNED_INTEGER: low = 0; high = UINT_MAX; break;
    case VAL_UNSIGNED_CHAR: low = 0; high = UCHAR_MAX; break;
    case VAL_CHAR: low = CHAR_MIN; high = CHAR_MAX; break;
    case VAL_FLOAT: low = -FLT_MAX; high = FLT_MAX; break;
    case VAL_DOUBLE: break;
    default: return false;
    }
    dataType = type;
    // Kept values are exact; only the text is rounded to the precision.
    setDecimals(IsInteger() ? 0 : 15);
    setRange(low, high);
    return true;
}

// Makes a value fit the control: NaN becomes the minimum, integer types round, then the value is
// clamped. With VAL_UNSIGNED_CHAR, 300.6 becomes 301 and then 255.
double UiNumeric::Fit(double value) const
{
    if (std::isnan(value))
        value = minimum();
    if (IsInteger())
        value = std::round(value);
    return std::clamp(value, minimum(), maximum());
}

QString UiNumeric::textFromValue(double value) const
{
    // The shown decimals come from precision, while the box itself holds 15, so shown text may
    // round a value that is kept exact.
    return QString::number(value, 'f', IsInteger() ? 0 : precision);
}

// Text that does not parse reads as 0.
double UiNumeric::valueFromText(const QString &text) const { return text.trimmed().toDouble(); }

UiTextBox::UiTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    // The document's signals, unlike the box's, come also while a value is set.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        changedFrom = position;
        changedTo = position + added;
    });
    connect(document(), &QTextDocument::contentsChanged, this, &UiTextBox::Bound);
}

void UiTextBox::SetMaxLength(int length)
{
    // A negative length becomes 0, which Bound treats as no limit. Clearing the span makes the
    // trim here cut the end of the text.
    maxLength = std::max(length, 0);
    changedFrom = changedTo = 0;
    Bound();
}

void UiTextBox::Bound()
{
    const int length = document()->characterCount() - 1;  // the document's own end is no character
    const int excess = length - maxLength;
    if (maxLength <= 0 || excess <= 0)
        return;
    // What the operator just typed or pasted ends at the cursor: its end is
    // left out. Anything else loses the end of the text.
    const int cursor = textCursor().position();
    const int end = cursor - excess >= changedFrom && cursor <= changedTo ? cursor : length;
    QTextCursor cut(document());
    cut.joinPreviousEditBlock();  // one step to undo with the edit it shortens
    cut.setPosition(end - excess);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    cut.endEditBlock();
}

namespace {

struct KindName {
    const char *type;
    UiControlKind kind;
};
// Maps each type word of a definition to its control kind.
const KindName kKinds[] = {
    {"command_button", UI_COMMAND_BUTTON}, {"text_msg", UI_TEXT_MSG},   {"text_box", UI_TEXT_BOX},
    {"string", UI_STRING},                 {"numeric", UI_NUMERIC},     {"led", UI_LED},
    {"check_box", UI_CHECK_BOX},           {"toggle_button", UI_TOGGLE_BUTTON},
    {"radio_button", UI_RADIO_BUTTON},     {"ring", UI_RING},           {"progress_bar", UI_PROGRESS_BAR},
    {"table", UI_TABLE},                   {"graph", UI_GRAPH},         {"timer", UI_TIMER},
    {"picture", UI_PICTURE},               {"frame", UI_FRAME},         {"decoration", UI_DECORATION},
};

// Attributes a property line sets directly, by name.
struct PropertyAttribute {
    const char *name;
    int attribute;
};
// Property names that each take one number and set the attribute named beside them.
const PropertyAttribute kNumberProperties[] = {
    {"dimmed", ATTR_DIMMED},           {"visible", ATTR_VISIBLE},           {"min", ATTR_MIN_VALUE},
    {"max", ATTR_MAX_VALUE},           {"increment", ATTR_INCR_VALUE},      {"precision", ATTR_PRECISION},
    {"text_color", ATTR_TEXT_COLOR},   {"text_bgcolor", ATTR_TEXT_BGCOLOR}, {"label_color", ATTR_LABEL_COLOR},
    {"label_bgcolor", ATTR_LABEL_BGCOLOR}, {"frame_color", ATTR_FRAME_COLOR}, {"on_color", ATTR_ON_COLOR},
    {"off_color", ATTR_OFF_COLOR},     {"interval", ATTR_INTERVAL},         {"enabled", ATTR_ENABLED},
    {"max_length", ATTR_MAX_ENTRY_LENGTH}, {"point_size", ATTR_TEXT_POINT_SIZE}, {"bold", ATTR_TEXT_BOLD},
};

bool IsTextKind(UiControlKind kind) { return kind == UI_TEXT_MSG || kind == UI_TEXT_BOX || kind == UI_STRING; }

// Kinds for which UICORE_BuildControl creates no separate QLabel.
bool HasOwnCaption(UiControlKind kind)
{
    return kind == UI_COMMAND_BUTTON || kind == UI_TOGGLE_BUTTON || kind == UI_TEXT_MSG ||
           kind == UI_DECORATION || kind == UI_TIMER || kind == UI_GRAPH || kind == UI_TABLE;
}

// Returns one widget for each kind, parented to the panel's client. Timers get no widget because
// the builder makes a QTimer for them before calling this.
QWidget *CreateWidget(UiPanel *panel, const PanelFileControl &definition, UiControl *control)
{
    QWidget *client = panel->client;
    switch (control->kind) {
    case UI_COMMAND_BUTTON: return new QPushButton(client);
    case UI_TEXT_MSG: {
        auto *message = new QLabel(client);
        message->setTextFormat(Qt::PlainText);
        return message;
    }
    case UI_TEXT_BOX: return new UiTextBox(client);
    case UI_STRING: return new QLineEdit(client);
    case UI_NUMERIC: return new UiNumeric(client);
    case UI_LED: return new UiLed(client);
    case UI_CHECK_BOX: return new QCheckBox(client);
    case UI_TOGGLE_BUTTON: {
        auto *button = new QPushButton(client);
        button->setCheckable(true);
        return button;
    }
    case UI_RADIO_BUTTON: {
        auto *radio = new QRadioButton(client);
        radio->setAutoExclusive(false);  // each radio button is a control of its own
        return radio;
    }
    case UI_RING: return new QComboBox(client);
    case UI_PROGRESS_BAR: return new QProgressBar(client);
    case UI_TABLE: return UITABLE_Create(client, definition, control);
    case UI_GRAPH: return UIGRAPH_Create(client, definition);
    case UI_PICTURE: {
        auto *picture = new QLabel(client);
        picture->setAlignment(Qt::AlignCenter);
        return picture;
    }
    case UI_FRAME:
    case UI_DECORATION: {
        auto *frame = new QFrame(client);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(control->kind == UI_FRAME ? QFrame::Sunken : QFrame::Plain);
        return frame;
    }
    case UI_TIMER: return nullptr;
    }
    return nullptr;
}

// False when the value at index is missing or is not a number.
bool ParseNumber(const PanelFileProperty &property, size_t index, double *value)
{
    return index < property.values.size() && PANELFILE_ToDouble(property.values[index], value);
}

// Applies one property line; false when its value does not fit the control.
bool ApplyProperty(UiControl *control, const PanelFileProperty &property)
{
    const std::string &name = property.name;
    UiValue value;
    if (name == "callback") {
        control->callback = UICORE_FindCtrlCallback(property.values[0]);
        return true;
    }
    if (name == "rect" || name == "label_rect") {
        bool label = name == "label_rect";
        // The four numbers are left, top, width and height, in that order. A bad one stops the
        // loop, but the values already set stay set.
        const int attributes[4] = {label ? ATTR_LABEL_LEFT : ATTR_LEFT, label ? ATTR_LABEL_TOP : ATTR_TOP,
                                   label ? ATTR_LABEL_WIDTH : ATTR_WIDTH, label ? ATTR_LABEL_HEIGHT : ATTR_HEIGHT};
        for (int i = 0; i < 4; ++i) {
            if (!ParseNumber(property, i, &value.number) ||
                UICORE_SetAttribute(control, attributes[i], value) != 0)
                return false;
        }
        return true;
    }
    if (name == "mode") {
        const std::string &word = property.values[0];
        // Any other word gives 0, and the property fails.
        int mode = word == "hot" ? VAL_HOT : word == "indicator" ? VAL_INDICATOR : word == "normal" ? VAL_NORMAL : 0;
        if (!mode)
            return false;
        UICORE_SetCtrlMode(control, mode);
        return true;
    }
    if (name == "label") {
        value.isText = true;
        value.text = QString::fromLatin1(property.values[0].c_str());
        return UICORE_SetAttribute(control, ATTR_LABEL_TEXT, value) == 0;
    }
    if (name == "ring_item") {
        double number = 0;
        // An item needs a ring control and a number as its second value.
        if (control->kind != UI_RING || !ParseNumber(property, 1, &number))
            return false;
        return InsertListItem(control->panel, control->id, -1, property.values[0].c_str(), number) >= 0;
    }
    if (name == "value") {
        // The raw text of the value is stored on the widget before it is parsed.
        if (control->widget)
            control->widget->setProperty("tvxDefault", QString::fromLatin1(property.values[0].c_str()));
        value.isText = IsTextKind(control->kind);
        if (value.isText)
            value.text = QString::fromLatin1(property.values[0].c_str());
        else if (!ParseNumber(property, 0, &value.number))
            return false;
        // A text box takes its value through ResetTextBox; every other kind goes through
        // UICORE_SetValue.
        if (control->kind == UI_TEXT_BOX)
            return ResetTextBox(control->panel, control->id, property.values[0].c_str()) == 0;
        return UICORE_SetValue(control, value) == 0;
    }
    // Remaining names must be in kNumberProperties; any other name fails the line.
    for (const PropertyAttribute &known : kNumberProperties) {
        if (name == known.name)
            return ParseNumber(property, 0, &value.number) && UICORE_SetAttribute(control, known.attribute, value) == 0;
    }
    return false;
}

}  // namespace

bool UICORE_BuildControl(UiPanel *panel, const PanelFileControl &definition, UiControl *control, std::string *error)
{
    // Errors read "line: message", such as "12: unknown control type knob".
    auto fail = [&](int line, const std::string &message) {
        *error = std::to_string(line) + ": " + message;
        return false;
    };
    bool known = false;
    for (const KindName &kind : kKinds)
        if (definition.type == kind.type) {
            control->kind = kind.kind;
            known = true;
        }
    if (!known)
        return fail(definition.line, "unknown control type " + definition.type);

    if (control->kind == UI_TIMER) {
        // Timers have no widget. The QTimer defaults to 1 second, stored both as seconds in
        // tvxInterval and as milliseconds. The tick handler captures only the handle and id, not
        // the control pointer.
        control->timer = new QTimer(panel->client);
        // A coarse timer may fire early; the first tick must not come before one interval.
        control->timer->setTimerType(Qt::PreciseTimer);
        control->timer->setProperty("tvxInterval", 1.0);
        control->timer->setInterval(1000);
        int handle = control->panel, id = control->id;
        QObject::connect(control->timer, &QTimer::timeout, control->timer,
                         [handle, id] { UICORE_CtrlEvent(handle, id, EVENT_TIMER_TICK, 0, 0); });
    } else {
        control->widget = CreateWidget(panel, definition, control);
        if (!control->widget)
            return fail(definition.line, "control " + definition.name + " cannot be built");
        // These properties let the event filter and other code find the control from its widget.
        control->widget->setProperty("tvxPanel", control->panel);
        control->widget->setProperty("tvxCtrl", control->id);
        // Starts at the widget's preferred size until a rect property sets the size.
        control->widget->resize(control->widget->sizeHint());
        if (!HasOwnCaption(control->kind)) {
            // The label stays hidden until a label property gives it text. setBuddy ties it to the
            // widget.
            control->label = new QLabel(panel->client);
            control->label->setBuddy(control->widget);
            control->label->hide();
        }
        if (control->kind == UI_FRAME || control->kind == UI_DECORATION)
            control->widget->lower();  // frames lie beneath the controls they enclose
        if (control->kind == UI_TEXT_MSG && !definition.Find("rect"))
            control->widget->setProperty("tvxAutoSize", true);  // grows with its text
    }
    bool widgetKind = control->kind == UI_GRAPH || control->kind == UI_TABLE;
    // Display-only kinds start as indicators and the rest as hot. A mode property read later
    // overrides this.
    UICORE_SetCtrlMode(control, control->kind == UI_TEXT_MSG || control->kind == UI_LED ||
                                        control->kind == UI_PROGRESS_BAR || control->kind == UI_PICTURE ||
                                        control->kind == UI_FRAME || control->kind == UI_DECORATION
                                    ? VAL_INDICATOR
                                    : VAL_HOT);

    // The data type first, so limits and value are read for it.
    if (const PanelFileProperty *type = definition.Find("datatype")) {
        static const std::pair<const char *, int> kTypes[] = {
            {"int", VAL_INTEGER}, {"short", VAL_SHORT_INTEGER}, {"ushort", VAL_UNSIGNED_SHORT_INTEGER},
            {"uint", VAL_UNSIGNED_INTEGER}, {"uchar", VAL_UNSIGNED_CHAR}, {"double", VAL_DOUBLE}};
        // Data types apply only to numerics. The build fails for any other control, and for a type
        // that SetDataType refuses.
        auto *numeric = dynamic_cast<UiNumeric *>(control->widget);
        int dataType = 0;
        for (const auto &[word, number] : kTypes)
            if (type->values[0] == word)
                dataType = number;
        if (!numeric || !numeric->SetDataType(dataType))
            return fail(type->line, "bad datatype");
    }
    // The value last, so it meets the final limits and items.
    const PanelFileProperty *value = nullptr;
    // Properties are applied in file order. When value appears more than once, only the last one
    // is kept and applied after all the others.
    for (const PanelFileProperty &property : definition.properties) {
        if (property.name == "datatype")
            continue;
        if (property.name == "value") {
            value = &property;
            continue;
        }
        bool common = property.name == "rect" || property.name == "callback" || property.name == "dimmed" ||
                      property.name == "visible" || property.name == "mode";
        // Graphs and tables take only the common properties here.
        if (widgetKind && !common)
            continue;  // the graph and table factories read the rest
        if (!ApplyProperty(control, property))
            return fail(property.line, "bad value for " + property.name + " of " + definition.name);
    }
    if (value && !ApplyProperty(control, *value))
        return fail(value->line, "bad value for " + definition.name);

    // A definition with an enabled property leaves starting the timer to that property's
    // attribute. Graphs and tables are not watched for operator events here.
    if (control->timer) {
        if (!definition.Find("enabled"))
            control->timer->start();
    } else if (!widgetKind) {
        UICORE_WatchControl(control);
    }
    return true;
}
