// Controls: values, attributes, text boxes and rings, and which actions
// reach the callbacks.
#include "platform/UiModel.h"
#include "tests/platform/UiFixture.h"
#include "tests/support/OperatorKeys.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <cmath>
#include <functional>

namespace {

// Each test loads panel 1 of the text below, displays it and clears the event record in SetUp. It
// then drives the controls either through program calls such as SetCtrlVal and SetCtrlAttribute,
// or through the operator helpers and raw Qt events. It checks two things: the values and
// attributes that read back, and the callbacks that the shared recorder saw. Every control here
// that names cbTestCtrl lands in UiEvents(), and ValueEvents() keeps only commits, value changes
// and timer ticks from that record. TearDown discards the panel, so no edit or focus carries into
// the next test.
const char *const kControls = R"(
panel 1 P
  rect 0 0 600 400
control 2 Button command_button
  label "Save __As && Close"
  rect 10 10 100 24
  callback cbTestCtrl
control 3 Box text_box
  rect 10 50 200 100
  callback cbTestCtrl
control 4 Name string
  label "__Name"
  max_length 8
  callback cbTestCtrl
control 5 Count numeric
  datatype int
  min 0
  max 100
  value 5
  callback cbTestCtrl
control 6 Gain numeric
  datatype double
  precision 1
  callback cbTestCtrl
control 7 Lamp led
  on_color 0x00FF00
  off_color 0x000000
  callback cbTestCtrl
control 8 Check check_box
  callback cbTestCtrl
control 9 Toggle toggle_button
  callback cbTestCtrl
control 10 Radio radio_button
  callback cbTestCtrl
control 11 Range ring
  ring_item "100" 100
  ring_item "200" 200
  ring_item "300" 300
  value 200
  callback cbTestCtrl
control 12 Status text_msg
  value "Idle"
  callback cbTestCtrl
control 13 Progress progress_bar
  min 0
  max 10
control 14 Small numeric
  datatype short
  callback cbTestCtrl
control 15 Shown text_box
  mode indicator
  callback cbTestCtrl
control 16 Group frame
  label "Group"
control 17 Picture picture
)";

// A fresh copy of panel 1 is loaded for each test; panel holds its handle from SetUp until
// TearDown discards it.
class UiControlsTest : public UiTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the run-time is started and cbTestCtrl is registered
        // before Load reads the callback names in kControls.
        UiTest::SetUp();
        panel = Load(kControls, 1);
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_GT(panel, 0);
        DisplayPanel(panel);
        ProcessSystemEvents();
        // Displaying the panel and processing its events can record focus or other callbacks;
        // clearing after that leaves each test with only the events it caused.
        UiEvents().clear();
    }
    // The panel goes with its test: an edit left in it would commit when a
    // later test's window takes the focus.
    void TearDown() override
    {
        DiscardPanel(panel);
        ProcessSystemEvents();
    }
    // Stays 0 until SetUp loads the panel; Load gives a positive handle on success, as the
    // ASSERT_GT checks.
    int panel = 0;
};

// Each program change must return 0 and raise no commit, value change or tick, even when the value
// moves as a side effect. For example, lowering Count's maximum to 10 right after setting it to 50
// clamps the value to 10.
TEST_F(UiControlsTest, ProgramChangesNeverReachCallbacks)
{
    const std::vector<std::function<int()>> changes = {
        [&] { return SetCtrlVal(panel, 3, "line\r\n"); },
        [&] { return ResetTextBox(panel, 3, "other"); },
        [&] { return InsertTextBoxLine(panel, 3, 0, "first"); },
        [&] { return SetCtrlVal(panel, 4, "abc"); },
        [&] { return SetCtrlVal(panel, 5, 50); },
        [&] { return SetCtrlAttribute(panel, 5, ATTR_MAX_VALUE, 10); },  // clamps the value
        [&] { return SetCtrlVal(panel, 6, 2.5); },
        [&] { return SetCtrlVal(panel, 7, 1); },
        [&] { return SetCtrlVal(panel, 8, 1); },
        [&] { return SetCtrlVal(panel, 9, 1); },
        [&] { return SetCtrlVal(panel, 10, 1); },
        [&] { return SetCtrlVal(panel, 11, 300); },
        [&] { return SetCtrlIndex(panel, 11, 0); },
        [&] { return InsertListItem(panel, 11, 0, "50", 50); },
        [&] { return SetCtrlVal(panel, 12, "Busy"); },
        [&] { return SetCtrlAttribute(panel, 2, ATTR_DIMMED, 1); },
        [&] { return SetCtrlAttribute(panel, 2, ATTR_DIMMED, 0); },
        [&] { return DefaultCtrl(panel, 5); },
        [&] { return SetActiveCtrl(panel, 2); },
    };
    // The calls run in list order, and the index goes into the message so a failing call can be
    // found.
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_EQ(0, changes[i]()) << "change " << i;
    // Pumping for 0.1 s gives any callback that was posted instead of called directly the time to
    // arrive before the check.
    PumpFor(0.1);
    // Focus events from SetActiveCtrl are not value events, so they do not count here.
    EXPECT_TRUE(ValueEvents().empty()) << ValueEvents().size() << " events, first control "
                                       << ValueEvents().front().first;
}

TEST_F(UiControlsTest, OperatorActionsReachCallbacks)
{
    using Events = std::vector<std::pair<int, int>>;
    // expected lists (control, event) pairs in the order the callbacks must run.
    struct Case {
        int control;
        std::function<int()> act;
        Events expected;
    };
    // An operator's set raises VAL_CHANGED and then COMMIT, while a command button only commits.
    // The last case sets check box 8 to 1 again after the second case already did, so it must
    // raise nothing.
    const Case cases[] = {
        {2, [&] { return PLATFORM_OperatorCommit(panel, 2); }, {{2, EVENT_COMMIT}}},
        {8, [&] { return PLATFORM_OperatorSetValue(panel, 8, 1); }, {{8, EVENT_VAL_CHANGED}, {8, EVENT_COMMIT}}},
        {9, [&] { return PLATFORM_OperatorSetValue(panel, 9, 1); }, {{9, EVENT_VAL_CHANGED}, {9, EVENT_COMMIT}}},
        {10, [&] { return PLATFORM_OperatorSetValue(panel, 10, 1); }, {{10, EVENT_VAL_CHANGED}, {10, EVENT_COMMIT}}},
        {5, [&] { return PLATFORM_OperatorSetValue(panel, 5, 42); }, {{5, EVENT_VAL_CHANGED}, {5, EVENT_COMMIT}}},
        {4, [&] { return PLATFORM_OperatorSetValue(panel, 4, "typed"); }, {{4, EVENT_VAL_CHANGED}, {4, EVENT_COMMIT}}},
        {11, [&] { return PLATFORM_OperatorSetValue(panel, 11, 100); }, {{11, EVENT_VAL_CHANGED}, {11, EVENT_COMMIT}}},
        {3, [&] { return PLATFORM_OperatorSetValue(panel, 3, "note"); }, {{3, EVENT_VAL_CHANGED}, {3, EVENT_COMMIT}}},
        // Unchanged check box: the operator did nothing.
        {8, [&] { return PLATFORM_OperatorSetValue(panel, 8, 1); }, {}},
    };
    for (const Case &c : cases) {
        // The record is cleared for each case, so each expectation sees only that case's events.
        UiEvents().clear();
        EXPECT_EQ(0, c.act()) << "control " << c.control;
        // Events are processed before reading, so posted callbacks are in the record.
        ProcessSystemEvents();
        EXPECT_EQ(c.expected, ValueEvents()) << "control " << c.control;
        // Every recorded callback, focus and mouse events included, must have run on the main
        // thread.
        for (const UiEvent &e : UiEvents())
            EXPECT_TRUE(e.onMainThread);
    }
    // Reading back after all the cases shows that the operator's values stayed. Check stays 1
    // because the repeated set changed nothing.
    int check = 0, count = 0, range = 0;
    char name[16] = "", box[16] = "";
    GetCtrlVal(panel, 8, &check);
    GetCtrlVal(panel, 5, &count);
    GetCtrlVal(panel, 11, &range);
    GetCtrlVal(panel, 4, name);
    GetCtrlVal(panel, 3, box);
    EXPECT_EQ(1, check);
    EXPECT_EQ(42, count);
    EXPECT_EQ(100, range);
    EXPECT_STREQ("typed", name);
    // SetCtrlVal appends to a text box, but the operator's value replaces its whole text.
    EXPECT_STREQ("note", box) << "the operator's text replaces the box";

    // Indicators and dimmed controls do not take the operator's input.
    UiEvents().clear();
    // Control 15 is a text box in indicator mode and control 12 is a text message; each refuses
    // operator input with a negative status.
    EXPECT_LT(PLATFORM_OperatorSetValue(panel, 15, "x"), 0);
    EXPECT_LT(PLATFORM_OperatorCommit(panel, 12), 0);
    SetCtrlAttribute(panel, 2, ATTR_DIMMED, 1);
    SetCtrlAttribute(panel, 5, ATTR_DIMMED, 1);
    // The same actions that succeeded above are refused once the control is dimmed.
    EXPECT_LT(PLATFORM_OperatorCommit(panel, 2), 0);
    EXPECT_LT(PLATFORM_OperatorSetValue(panel, 5, 1), 0);
    // Refused actions must leave no value event behind.
    EXPECT_TRUE(ValueEvents().empty());
}

// \r, \n and \r\n each count as one break and read back as \n, while \n\r counts as two breaks. A
// trailing break ends a line without opening another. For example, "a\r\r\nb\n" has three breaks
// and reads back as "a\n\nb\n", which is 3 lines, not 4.
TEST_F(UiControlsTest, TextBoxLineBreaks)
{
    struct Case {
        const char *appended;
        const char *text;
        int lines;
    };
    const Case cases[] = {
        {"a\rb", "a\nb", 2},          {"a\nb", "a\nb", 2},         {"a\r\nb", "a\nb", 2},
        {"a\n\rb", "a\n\nb", 3},      {"a\r\n\r\nb", "a\n\nb", 3}, {"a\r\n", "a\n", 1},
        {"", "", 0},                  {"\r\n", "\n", 1},           {"a\r\r\nb\n", "a\n\nb\n", 3},
    };
    for (const Case &c : cases) {
        // The box is reset to empty for each case, because SetCtrlVal appends and would otherwise
        // add to the previous case's text.
        ASSERT_EQ(0, ResetTextBox(panel, 3, ""));
        EXPECT_EQ(0, SetCtrlVal(panel, 3, c.appended));
        char text[32] = "";
        int lines = -1;
        GetCtrlVal(panel, 3, text);
        GetNumTextBoxLines(panel, 3, &lines);
        EXPECT_STREQ(c.text, text) << "appended " << testing::PrintToString(c.appended);
        EXPECT_EQ(c.lines, lines) << "appended " << testing::PrintToString(c.appended);
    }

    // Appending grows the box; resetting replaces it; lines go where asked.
    ResetTextBox(panel, 3, "one\r\n");
    SetCtrlVal(panel, 3, "two");
    SetCtrlVal(panel, 3, "\rthree");
    EXPECT_EQ(0, InsertTextBoxLine(panel, 3, 0, "zero"));
    EXPECT_EQ(0, InsertTextBoxLine(panel, 3, -1, "four"));
    EXPECT_EQ(UIE_IndexOutOfRange, InsertTextBoxLine(panel, 3, 9, "far"));
    char text[64] = "";
    int lines = 0;
    GetCtrlVal(panel, 3, text);
    GetNumTextBoxLines(panel, 3, &lines);
    EXPECT_STREQ("zero\none\ntwo\nthree\nfour", text);
    EXPECT_EQ(5, lines);

    // A reader's buffer bounds the text.
    char small[5] = "";
    // The 5-byte buffer takes the first 4 characters and the terminator, and the call still
    // returns 0.
    EXPECT_EQ(0, GetCtrlVal(panel, 3, small));
    EXPECT_STREQ("zero", small);
}

TEST_F(UiControlsTest, NumericRingAndLampValues)
{
    // Whole-number controls round and clamp to their limits and type.
    struct Case {
        int control;
        double set;
        double expected;
    };
    // Count holds ints in 0..100, so 500 clamps to 100, -3 clamps to 0 and 7.6 rounds to 8. Small
    // holds shorts, so ±40000 clamps to 32767 and -32768. Gain keeps 1.2345 even though its
    // precision is 1.
    const Case cases[] = {
        {5, 500, 100}, {5, -3, 0}, {5, 7.6, 8}, {14, 40000, 32767}, {14, -40000, -32768}, {6, 1.2345, 1.2345},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(0, SetCtrlVal(panel, c.control, c.set));
        double got = 0;
        GetCtrlVal(panel, c.control, &got);
        EXPECT_DOUBLE_EQ(c.expected, got) << "control " << c.control << " set " << c.set;
    }
    short small = 0;
    // The last case left -32768 in Small, and a short reader gets it intact.
    EXPECT_EQ(0, GetCtrlVal(panel, 14, &small));
    EXPECT_EQ(-32768, small);
    double limit = 0;
    GetCtrlAttribute(panel, 5, ATTR_MAX_VALUE, &limit);
    EXPECT_EQ(100, limit);
    // Resetting restores the panel text's value of 5 in place of the 8 set above.
    EXPECT_EQ(0, DefaultCtrl(panel, 5));
    int count = 0;
    GetCtrlVal(panel, 5, &count);
    EXPECT_EQ(5, count);
    // A numeric control refuses a string both for setting and for reading.
    EXPECT_EQ(UIE_TypeMismatch, SetCtrlVal(panel, 5, "12"));
    char text[8];
    EXPECT_EQ(UIE_TypeMismatch, GetCtrlVal(panel, 5, text));

    // Ring: values select items, indexes count from 0.
    int index = -1, value = 0, items = 0;
    GetCtrlIndex(panel, 11, &index);
    // The panel text's value 200 matches the second item, so the index counts from 0.
    EXPECT_EQ(1, index) << "the file's value selects 200";
    // A value that matches no item is refused; it is not mapped to the nearest item.
    EXPECT_EQ(UIE_InvalidValue, SetCtrlVal(panel, 11, 250));
    EXPECT_EQ(0, SetCtrlIndex(panel, 11, 2));
    GetCtrlVal(panel, 11, &value);
    EXPECT_EQ(300, value);
    EXPECT_EQ(UIE_IndexOutOfRange, SetCtrlIndex(panel, 11, 3));
    // Index -1 appends a fourth item after the three from the panel text.
    EXPECT_EQ(0, InsertListItem(panel, 11, -1, "400", 400));
    GetNumListItems(panel, 11, &items);
    EXPECT_EQ(4, items);
    EXPECT_EQ(0, ClearListCtrl(panel, 11));
    // An emptied ring has no selected item, so reading its value fails.
    EXPECT_EQ(UIE_IndexOutOfRange, GetCtrlVal(panel, 11, &value));

    // Lamp: value and colours read back as set.
    int on = 0, colour = 0;
    SetCtrlVal(panel, 7, 1);
    GetCtrlVal(panel, 7, &on);
    EXPECT_EQ(1, on);
    GetCtrlAttribute(panel, 7, ATTR_ON_COLOR, &colour);
    EXPECT_EQ(0x00FF00, colour);
    SetCtrlAttribute(panel, 7, ATTR_OFF_COLOR, 0x808080);
    GetCtrlAttribute(panel, 7, ATTR_OFF_COLOR, &colour);
    EXPECT_EQ(0x808080, colour);
    // A command button has no lamp colours, so the attribute is refused.
    EXPECT_EQ(UIE_InvalidAttribute, SetCtrlAttribute(panel, 2, ATTR_ON_COLOR, 1));

    // Progress bar: clamped to its range.
    SetCtrlVal(panel, 13, 25);
    // 25 is above the bar's maximum of 10 and reads back as 10.
    GetCtrlVal(panel, 13, &value);
    EXPECT_EQ(10, value);
}

TEST_F(UiControlsTest, AttributesReadBack)
{
    char label[32] = "";
    EXPECT_EQ(0, GetCtrlAttribute(panel, 2, ATTR_LABEL_TEXT, label));
    // The label reads back exactly as given, with its "__" and "&&" unchanged; only the widget's
    // own text is translated.
    EXPECT_STREQ("Save __As && Close", label);
    EXPECT_EQ(0, SetCtrlAttribute(panel, 4, ATTR_LABEL_TEXT, "Operator"));
    GetCtrlAttribute(panel, 4, ATTR_LABEL_TEXT, label);
    EXPECT_STREQ("Operator", label);

    struct Case {
        int control;
        int attribute;
        int value;
    };
    // Each int attribute is set and read back on a control of a kind that has it. These changes
    // persist for the rest of the test, including a maximum length of 4 on Name.
    const Case cases[] = {
        {2, ATTR_LEFT, 33},           {2, ATTR_TOP, 44},          {2, ATTR_WIDTH, 120},
        {2, ATTR_HEIGHT, 30},         {2, ATTR_DIMMED, 1},        {2, ATTR_VISIBLE, 0},
        {12, ATTR_TEXT_COLOR, 0xFF0000}, {12, ATTR_TEXT_BGCOLOR, 0x00FF00}, {4, ATTR_LABEL_COLOR, 0x0000FF},
        {4, ATTR_MAX_ENTRY_LENGTH, 4}, {6, ATTR_PRECISION, 3},    {5, ATTR_CTRL_MODE, VAL_INDICATOR},
        {16, ATTR_FRAME_COLOR, 0x808080}, {14, ATTR_INCR_VALUE, 5}, {12, ATTR_TEXT_BOLD, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(0, SetCtrlAttribute(panel, c.control, c.attribute, c.value)) << c.attribute;
        int got = -1;
        EXPECT_EQ(0, GetCtrlAttribute(panel, c.control, c.attribute, &got)) << c.attribute;
        EXPECT_EQ(c.value, got) << "control " << c.control << " attribute " << c.attribute;
    }
    // The limit applies to what is set.
    SetCtrlVal(panel, 4, "abcdefgh");
    char name[16] = "";
    GetCtrlVal(panel, 4, name);
    EXPECT_STREQ("abcd", name);

    // Display settings passed by number are accepted and change nothing.
    for (int ignored : {1146, 1147, 1514, 1525, 1582, 840})
        EXPECT_EQ(0, SetCtrlAttribute(panel, 4, ignored, 1)) << ignored;
    // An unknown attribute number is refused, and a value of the wrong type is refused whether the
    // attribute takes a number or text.
    EXPECT_EQ(UIE_InvalidAttribute, SetCtrlAttribute(panel, 4, 9999, 1));
    EXPECT_EQ(UIE_TypeMismatch, SetCtrlAttribute(panel, 4, ATTR_LEFT, "10"));
    EXPECT_EQ(UIE_TypeMismatch, SetCtrlAttribute(panel, 4, ATTR_LABEL_TEXT, 10));
}

TEST_F(UiControlsTest, InputOnTheWidgetsBecomesEvents)
{
    // Events go straight to the Qt widget behind the control, skipping the operator helpers.
    auto widget = [&](int control) { return UIMODEL_FindControl(panel, control)->widget; };
    // The events are made on the heap because the loop deletes each one after sendEvent, which
    // does not take ownership.
    auto mouse = [](QEvent::Type type, int x, int y) {
        return new QMouseEvent(type, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    };
    auto key = [](int code, const char *text) {
        return new QKeyEvent(QEvent::KeyPress, code, Qt::NoModifier, QString::fromLatin1(text));
    };
    struct Expected {
        int event, data1, data2;
    };
    // With the button at panel (10, 10), a press at widget (5, 6) is panel (15, 16) and reports
    // data1 = 16, data2 = 15. A double click at (1, 2) reports 12, 11. Typing 'a' then Return in
    // Name gives a keypress, a value change, the Enter keypress and a commit, while Escape on the
    // ring gives only its keypress.
    struct Case {
        int control;
        std::vector<QEvent *> input;
        std::vector<Expected> expected;
    };
    // The button sits at (10, 10) of the panel: click data are panel y, x.
    const Case cases[] = {
        {2,
         {mouse(QEvent::MouseButtonPress, 5, 6), mouse(QEvent::MouseButtonRelease, 5, 6)},
         {{EVENT_LEFT_CLICK, 16, 15}, {EVENT_COMMIT, 0, 0}}},
        {2, {mouse(QEvent::MouseButtonDblClick, 1, 2)}, {{EVENT_LEFT_DOUBLE_CLICK, 12, 11}}},
        {4, {key(Qt::Key_Delete, "")}, {{EVENT_KEYPRESS, VAL_FWD_DELETE_VKEY, 0}}},
        {4,
         {key(Qt::Key_A, "a"), key(Qt::Key_Return, "\r")},
         {{EVENT_KEYPRESS, 'a', 0}, {EVENT_VAL_CHANGED, 0, 0}, {EVENT_KEYPRESS, VAL_ENTER_VKEY, 0}, {EVENT_COMMIT, 0, 0}}},
        {4, {new QFocusEvent(QEvent::FocusIn)}, {{EVENT_GOT_FOCUS, 0, 0}}},
        {4, {new QFocusEvent(QEvent::FocusOut)}, {{EVENT_LOST_FOCUS, 0, 0}}},
        {11, {key(Qt::Key_Escape, "")}, {{EVENT_KEYPRESS, VAL_ESC_VKEY, 0}}},
    };
    for (const Case &c : cases) {
        UiEvents().clear();
        for (QEvent *event : c.input) {
            // sendEvent delivers synchronously, so the event can be deleted as soon as it returns.
            QCoreApplication::sendEvent(widget(c.control), event);
            delete event;
        }
        ProcessSystemEvents();
        std::vector<Expected> got;
        for (const UiEvent &e : UiEvents())
            got.push_back({e.event, e.data1, e.data2});
        // The ASSERT ends the test when the counts differ, so the loop below indexes both vectors
        // within range.
        ASSERT_EQ(c.expected.size(), got.size()) << "control " << c.control << ", first event " << got.front().event;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.expected[i].event, got[i].event) << "control " << c.control << " #" << i;
            EXPECT_EQ(c.expected[i].data1, got[i].data1) << "control " << c.control << " #" << i;
            EXPECT_EQ(c.expected[i].data2, got[i].data2) << "control " << c.control << " #" << i;
        }
    }
    char typed[8] = "";
    GetCtrlVal(panel, 4, typed);
    // The 'a' typed in the cases stayed in Name.
    EXPECT_STREQ("a", typed);
    // "__" marks the access key; a plain '&' stays a character.
    EXPECT_EQ("Save &As &&&& Close", static_cast<QAbstractButton *>(widget(2))->text().toStdString());
}

// A typed character reaches the callbacks as its single-byte code; one
// beyond Latin-1 has no code there, and never that of Delete (256), Enter
// (257) or Escape (258). Whatever is typed arrives in the control as text.
TEST_F(UiControlsTest, TypedCharactersAreNeverKeyCommands)
{
    // code 0 means the character must raise no keypress at all.
    struct Case {
        const char *utf8;
        int code;  // 0: no key press reaches the callback
    };
    const Case cases[] = {
        {"a", 'a'},
        {"\xC3\xA9", 0xE9},              // e acute
        {"\xC3\xBF", 0xFF},              // y diaeresis, the last of Latin-1
        {"\xC4\x80", 0},                 // U+0100, once taken for Delete
        {"\xC4\x81", 0},                 // U+0101, once taken for Enter
        {"\xC4\x82", 0},                 // U+0102, once taken for Escape
        {"\xC4\x83", 0},                 // U+0103
        {"\xC5\x93", 0},                 // U+0153, oe
        {"\xC7\xBF", 0},                 // U+01FF
        {"\xE2\x82\xAC", 0},             // the euro sign
        {"\xF0\x9F\x98\x80", 0},         // beyond the 16-bit characters
    };
    // Reads the widget's own text as UTF-8 rather than going through GetCtrlVal, so the check
    // covers exactly what the control shows.
    auto shown = [&](int control) {
        QWidget *widget = UIMODEL_FindControl(panel, control)->widget;
        auto *line = qobject_cast<QLineEdit *>(widget);
        return (line ? line->text() : static_cast<QPlainTextEdit *>(widget)->toPlainText()).toUtf8().toStdString();
    };
    for (int control : {3, 4}) {  // a text box and a string
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << "control " << control << ", " << c.utf8);
            // The control is emptied and given focus, and only then is the record cleared, so only
            // the typing is recorded.
            ASSERT_EQ(0, control == 3 ? ResetTextBox(panel, 3, "") : SetCtrlVal(panel, 4, ""));
            ASSERT_EQ(0, SetActiveCtrl(panel, control));
            ProcessSystemEvents();
            UiEvents().clear();
            ASSERT_TRUE(OperatorType(panel, c.utf8));
            ProcessSystemEvents();
            std::vector<int> codes;
            for (const UiEvent &e : UiEvents())
                if (e.event == EVENT_KEYPRESS)
                    codes.push_back(e.data1);
            // A character up to 0xFF raises exactly one keypress carrying its code; any character
            // above that raises none.
            EXPECT_EQ(c.code ? std::vector<int>{c.code} : std::vector<int>{}, codes);
            EXPECT_EQ(c.utf8, shown(control));
        }
    }
}

// A text box with a maximum length holds at most that many characters,
// whether typed, pasted or set by the program; a line break counts as one.
TEST_F(UiControlsTest, TextBoxHoldsAtMostItsMaximumLength)
{
    auto text = [&] {
        char value[64] = "";
        GetCtrlVal(panel, 3, value);
        return std::string(value);
    };
    int length = 0;
    ASSERT_EQ(0, GetCtrlAttribute(panel, 3, ATTR_MAX_ENTRY_LENGTH, &length));
    // The text box in the panel text has no max_length line and reads -1.
    EXPECT_EQ(-1, length);
    ASSERT_EQ(0, SetCtrlAttribute(panel, 3, ATTR_MAX_ENTRY_LENGTH, 10));
    ASSERT_EQ(0, GetCtrlAttribute(panel, 3, ATTR_MAX_ENTRY_LENGTH, &length));
    EXPECT_EQ(10, length);

    ASSERT_EQ(0, SetActiveCtrl(panel, 3));
    ASSERT_TRUE(OperatorType(panel, "abcdefgh"));
    ASSERT_TRUE(OperatorKey(panel, Qt::Key_Return));
    ASSERT_TRUE(OperatorType(panel, "ijk"));
    // Worked trace: "abcdefgh" is 8 characters and Return adds a break for 9, so of "ijk" only "i"
    // fits to make 10.
    EXPECT_EQ("abcdefgh\ni", text()) << "typing stops at the limit";

    // A paste keeps what fits, where it goes.
    ASSERT_TRUE(OperatorKey(panel, Qt::Key_Backspace));
    // The two backspaces remove "i" and the break, leaving 8 characters, and Ctrl+Home moves the
    // cursor to the start.
    ASSERT_TRUE(OperatorKey(panel, Qt::Key_Backspace));
    ASSERT_TRUE(OperatorKey(panel, Qt::Key_Home, Qt::ControlModifier));
    QGuiApplication::clipboard()->setText(QStringLiteral("XYZ"));
    ASSERT_TRUE(OperatorKey(panel, Qt::Key_V, Qt::ControlModifier));
    // Only "XY" of the 3-character paste fits in the 2 free places, and it goes in at the cursor.
    EXPECT_EQ("XYabcdefgh", text());
    ASSERT_TRUE(OperatorType(panel, "!"));
    EXPECT_EQ("XYabcdefgh", text());

    // What the program sets is held to the same limit.
    ASSERT_EQ(0, ResetTextBox(panel, 3, "0123456789ABCDEF"));
    // Of the 16 characters, only the first 10 are kept.
    EXPECT_EQ("0123456789", text());
    ASSERT_EQ(0, SetCtrlVal(panel, 3, "more"));
    // Appending to a full box adds nothing and still returns 0.
    EXPECT_EQ("0123456789", text());
    ASSERT_EQ(0, SetCtrlAttribute(panel, 3, ATTR_MAX_ENTRY_LENGTH, 4));
    // Lowering the limit cuts the existing text down to the first 4 characters.
    EXPECT_EQ("0123", text());
    ASSERT_EQ(0, SetCtrlAttribute(panel, 3, ATTR_MAX_ENTRY_LENGTH, 0));
    ASSERT_EQ(0, SetCtrlVal(panel, 3, "4567"));
    // A limit of 0 removes the limit, so appending "4567" gives 8 characters.
    EXPECT_EQ("01234567", text()) << "no limit";
}

}  // namespace
