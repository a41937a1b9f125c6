// Panels: loading, the window's own events, modal popups and discarding.
#include "platform/Files.h"
#include "platform/UiModel.h"
#include "tests/platform/UiFixture.h"
#include "tests/support/OperatorKeys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

// Two panels for the fixture's tests. MAIN's min_size of 100 by 80 is the floor the resize test
// expects the operator to be held to. DIALOG's callback names are the ones SetUp registers, and
// its control 2 is the button the commit tests press. DIALOG has no control 7, which is why
// setting control 7 on a fresh copy fails.
const char *const kPanels = R"(
panel 1 MAIN
  title "Main"
  rect 40 50 300 200
  callback cbTestPanel
  min_size 100 80
control 2 Go command_button
  label "__Go"
  rect 10 10 80 24
  callback cbTestCtrl
panel 2 DIALOG
  title "Dialog"
  rect 60 60 200 100
  callback cbDialogPanel
control 2 Ok command_button
  label "OK"
  rect 10 10 60 24
  callback cbDialogCtrl
)";

// A dialog whose Enter and Escape press its OK and Cancel, and one whose
// Escape is its close box.
const char *const kKeyPanels = R"(
panel 3 KEYS
  callback cbTestPanel
  enter_button Ok
  escape_button Cancel
control 2 Name string
  callback cbTestCtrl
control 3 Notes text_box
  rect 10 40 200 60
  callback cbTestCtrl
control 7 Size numeric
  rect 10 110 80 22
  callback cbTestCtrl
control 4 Ok command_button
  label "__OK"
  rect 10 140 60 24
  callback cbTestCtrl
control 5 Cancel command_button
  label "__Cancel"
  rect 80 140 60 24
  callback cbTestCtrl
panel 4 CLOSING
  callback cbTestPanel
  enter_button Ok
  escape_button close
control 2 Ok command_button
  label "__OK"
  callback cbTestCtrl
panel 5 PLAIN
  callback cbTestPanel
control 2 Name string
  callback cbTestCtrl
control 3 Ok command_button
  label "__OK"
  callback cbTestCtrl
panel 6 ALONE
  callback cbTestPanel
  escape_button Cancel
control 2 Cancel command_button
  label "__Cancel"
  callback cbTestCtrl
panel 7 QUESTION
  callback cbTestPanel
  escape_button Cancel
control 2 Delete command_button
  label "__Delete"
  rect 10 40 60 24
  callback cbTestCtrl
control 3 Cancel command_button
  label "__Cancel"
  rect 80 40 60 24
  callback cbTestCtrl
)";

// State shared between the DIALOG callbacks and the tests that drive them. SetUp resets it, and a
// test running two scenarios resets it again in between. The discard flags make a callback discard
// the very panel whose event it is handling. done tells a test, or the pumping loop, that a
// callback has run.
struct DialogState {
    int done = 0;
    bool commitOnMainThread = false;
    bool discardOnClose = false;
    bool discardOnCommit = false;
};
// A global because the callbacks ignore their callback data, so this is the only channel back to
// the test.
DialogState dialog;

// Only a close event with discardOnClose set does anything: the panel is discarded from inside its
// own callback, then done is set. Every other event falls through to 0, so without the flag a
// close leaves the panel open.
int DialogPanel(int panel, int event, void *, int, int)
{
    if (event == EVENT_CLOSE && dialog.discardOnClose) {
        DiscardPanel(panel);
        dialog.done = 1;
    }
    return 0;
}

// Ignores everything but commits. It records which thread the commit arrived on before anything
// else, so the worker test can check it. done is set after the optional discard, so the flag
// proves the callback got past discarding its own panel.
int DialogCtrl(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    dialog.commitOnMainThread = PLATFORM_IsMainThread();
    if (dialog.discardOnCommit)
        DiscardPanel(panel);
    dialog.done = 1;
    return 0;
}

// Adds the DIALOG callbacks and the panel file to the common UI fixture; each test loads panels
// from path.
class UiPanelsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // These names must match the callback names written in kPanels, or DIALOG's callbacks
        // would not be found when the panel loads.
        PLATFORM_RegisterPanelCallback("cbDialogPanel", DialogPanel);
        PLATFORM_RegisterCtrlCallback("cbDialogCtrl", DialogCtrl);
        // A fresh DialogState, so flags set by an earlier test cannot make this test's callbacks
        // discard panels or report done.
        dialog = DialogState();
        path = WriteFile("panels.uir", kPanels);
    }
    std::string path;
};

// Each failure has its own negative code, and loading the same panel twice gives two separate
// handles rather than one shared panel.
TEST_F(UiPanelsTest, LoadGivesHandlesOrTheReason)
{
    int main = LoadPanel(0, path.c_str(), 1);
    int second = LoadPanel(0, path.c_str(), 1);
    EXPECT_GT(main, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(main, second);

    // A missing file, a missing relative name and a folder all report UIE_FileNotFound, so callers
    // need not tell these cases apart.
    EXPECT_EQ(UIE_FileNotFound, LoadPanel(0, dir.File("nothing.uir").c_str(), 1));
    EXPECT_EQ(UIE_FileNotFound, LoadPanel(0, "no-such-panel-file.uir", 1));
    EXPECT_EQ(UIE_FileNotFound, LoadPanel(0, dir.path.c_str(), 1)) << "a folder is no panel file";
    // A file that exists but lacks the panel number is UIE_PanelNotFound. An empty file counts as
    // one with no panels at all.
    EXPECT_EQ(UIE_PanelNotFound, LoadPanel(0, path.c_str(), 9));
    EXPECT_EQ(UIE_PanelNotFound, LoadPanel(0, WriteFile("empty.uir", "").c_str(), 1));
    // 12345 is no loaded panel, so it cannot serve as the parent and the load is refused.
    EXPECT_EQ(UIE_InvalidPanel, LoadPanel(12345, path.c_str(), 1));
    // "knob" is no control type the loader knows, so the file is rejected as malformed rather than
    // loaded with the control skipped.
    std::string bad = WriteFile("bad.uir", "panel 1 P\ncontrol 2 A knob\n");
    EXPECT_EQ(UIE_BadFileFormat, LoadPanel(0, bad.c_str(), 1));
    // A property value the control cannot take is a format error too.
    std::string badValue = WriteFile("value.uir", "panel 1 P\ncontrol 2 A numeric\n  min low\n");
    EXPECT_EQ(UIE_BadFileFormat, LoadPanel(0, badValue.c_str(), 1));

    // A relative name is looked for beside the executable.
    char folder[MAX_PATHNAME_LEN + 1] = "";
    ASSERT_EQ(0, GetProjectDir(folder));
    // The relative form of the written file's path, taken from the executable's folder, proves
    // that LoadPanel resolves relative names against that folder.
    std::string relative = std::filesystem::relative(path, folder).string();
    // Guards against relative() giving back an absolute path, which would let the load succeed
    // without testing relative lookup.
    ASSERT_NE('/', relative[0]);
    EXPECT_GT(LoadPanel(0, relative.c_str(), 2), 0);
}

// Attributes come from the file's rect and title. What is set reads back, and wrong kinds or
// foreign attributes are refused.
TEST_F(UiPanelsTest, AttributesFromFileAndBack)
{
    int panel = LoadPanel(0, path.c_str(), 1);
    ASSERT_GT(panel, 0);
    // Eight bytes on purpose: it holds "Main", and later shows how a longer title is cut.
    char title[8] = "";
    EXPECT_EQ(0, GetPanelAttribute(panel, ATTR_TITLE, title));
    EXPECT_STREQ("Main", title);
    int width = 0, height = 0;
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    EXPECT_EQ(300, width);
    EXPECT_EQ(200, height);

    // Reading the long title into the 8-byte buffer gives the first 7 characters plus the
    // terminator, so "A title longer than the buffer" reads back as "A title".
    EXPECT_EQ(0, SetPanelAttribute(panel, ATTR_TITLE, "A title longer than the buffer"));
    EXPECT_EQ(0, GetPanelAttribute(panel, ATTR_TITLE, title));
    EXPECT_STREQ("A title", title);
    EXPECT_EQ(0, SetPanelAttribute(panel, ATTR_WIDTH, 640));
    EXPECT_EQ(0, SetPanelAttribute(panel, ATTR_BACKCOLOR, 0x123456));
    int colour = 0;
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    GetPanelAttribute(panel, ATTR_BACKCOLOR, &colour);
    EXPECT_EQ(640, width);
    EXPECT_EQ(0x123456, colour);
    // The title takes a string, so an int is a type mismatch. ATTR_MIN_VALUE is a control
    // attribute, not a panel one, so it is an invalid attribute.
    EXPECT_EQ(UIE_TypeMismatch, SetPanelAttribute(panel, ATTR_TITLE, 3));
    EXPECT_EQ(UIE_InvalidAttribute, SetPanelAttribute(panel, ATTR_MIN_VALUE, 3));

    // Preset to 1 so the check shows that the load itself left the panel hidden.
    int visible = 1;
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(0, visible);
    DisplayPanel(panel);
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(1, visible);
    HidePanel(panel);
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(0, visible);
    // Setting attributes raised no events (showing a window may move the focus).
    PumpFor(0.1);
    for (const UiEvent &e : UiEvents())
        if (e.event != EVENT_GOT_FOCUS && e.event != EVENT_LOST_FOCUS)
            ADD_FAILURE() << "event " << e.event;
}

// Positions and sizes read from a stored file may be anything: the window
// keeps position + size within int, and on request one too large or off
// every screen is brought within reach on the primary screen.
TEST_F(UiPanelsTest, ExtremeGeometryStaysWithinIntAndCanBeBroughtOnScreen)
{
    // Each case sets left, top, width and height as given. For example, a left of 2147483628 plus
    // a width of 1000 would reach 2147484628, past INT32_MAX, so the window must shrink or move to
    // keep left + width within int.
    struct Case {
        int left, top, width, height;
        int placed;  // what PLATFORM_PlacePanelOnScreen answers
    } const cases[] = {
        {2147483628, 2147483628, 1000, 750, 1},
        {100, 100, 2147483647, 2147483647, 1},  // cut to twice the screens' size
        {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, 1},
        {-5000, 100, 300, 200, 1},
        {100, 5000, 300, 200, 1},
        {-150, 20, 300, 200, 0},  // enough of its top edge shows
        {40, 50, 300, 200, 0},
    };
    // One panel serves every case, so each case also starts from the geometry the previous case
    // left.
    int panel = LoadPanel(0, path.c_str(), 1);
    ASSERT_GT(panel, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
        const int set[][2] = {{ATTR_LEFT, c.left}, {ATTR_TOP, c.top}, {ATTR_WIDTH, c.width}, {ATTR_HEIGHT, c.height}};
        for (const auto &s : set)
            EXPECT_EQ(0, SetPanelAttribute(panel, s[0], s[1]));
        int left = 0, top = 0, width = 0, height = 0;
        GetPanelAttribute(panel, ATTR_LEFT, &left);
        GetPanelAttribute(panel, ATTR_TOP, &top);
        GetPanelAttribute(panel, ATTR_WIDTH, &width);
        GetPanelAttribute(panel, ATTR_HEIGHT, &height);
        // Sums and differences are taken in int64_t, so the check itself cannot overflow while it
        // tests that the window's figures don't.
        EXPECT_LE(int64_t(left) + width, INT32_MAX);
        EXPECT_LE(int64_t(top) + height, INT32_MAX);
        EXPECT_GE(int64_t(left) - width, INT32_MIN);
        EXPECT_GE(int64_t(top) - height, INT32_MIN);

        // 1 means the window was moved within reach of the primary screen. 0 means it was already
        // reachable, as with a left of -150 and a width of 300, where enough of the top edge
        // shows.
        EXPECT_EQ(c.placed, PLATFORM_PlacePanelOnScreen(panel));
        GetPanelAttribute(panel, ATTR_LEFT, &left);
        GetPanelAttribute(panel, ATTR_TOP, &top);
        GetPanelAttribute(panel, ATTR_WIDTH, &width);
        GetPanelAttribute(panel, ATTR_HEIGHT, &height);
        // Whatever the input, width and height end at most twice the virtual desktop's size. This
        // is the cut the 2147483647 case relies on.
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        EXPECT_LE(width, 2 * desktop.width());
        EXPECT_LE(height, 2 * desktop.height());
        if (c.placed) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            EXPECT_TRUE(screen.contains(left, top)) << left << "," << top;
            // A window that was just placed needs no further move, so a second call reports 0.
            EXPECT_EQ(0, PLATFORM_PlacePanelOnScreen(panel)) << "placed once is placed";
        }
        // Each case ends with the window shown and its events handled, so later cases change a
        // window that is on screen.
        ASSERT_EQ(0, DisplayPanel(panel));
        ProcessSystemEvents();
    }
    EXPECT_EQ(UIE_InvalidPanel, PLATFORM_PlacePanelOnScreen(panel + 100));
}

// The operator's close box and resize raise events only. The close does not hide the window, and a
// resize respects the panel's minimum.
TEST_F(UiPanelsTest, CloseButtonAndResizeOnlyRaiseEvents)
{
    int panel = LoadPanel(0, path.c_str(), 1);
    ASSERT_EQ(0, DisplayPanel(panel));
    ProcessSystemEvents();
    UiEvents().clear();

    ASSERT_EQ(0, PLATFORM_OperatorClosePanel(panel));
    ProcessSystemEvents();
    ASSERT_EQ(1u, UiEvents().size());
    // Exactly one event arrives: EVENT_CLOSE for the panel itself, with control 0.
    EXPECT_EQ((UiEvent{panel, 0, EVENT_CLOSE, true}), UiEvents()[0]);
    int visible = 0;
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(1, visible) << "the window stays open: closing is the callback's decision";

    UiEvents().clear();
    ASSERT_EQ(0, PLATFORM_OperatorResize(panel, 500, 400));
    ProcessSystemEvents();
    int width = 0, height = 0;
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    EXPECT_EQ(500, width);
    EXPECT_EQ(400, height);
    ASSERT_FALSE(UiEvents().empty());
    // Only the last event is checked, since a resize may raise more than one.
    EXPECT_EQ(EVENT_PANEL_SIZE, UiEvents().back().event);

    // The operator cannot go below the panel's minimum size.
    PLATFORM_OperatorResize(panel, 20, 20);
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    EXPECT_EQ(100, width);
    EXPECT_EQ(80, height);
}

// Both DIALOG callbacks may discard their own panel mid-event. Afterwards the handle is dead, and
// no crash or stale window follows.
TEST_F(UiPanelsTest, DiscardFromInsideItsOwnCallbacks)
{
    dialog.discardOnClose = true;
    int first = LoadPanel(0, path.c_str(), 2);
    DisplayPanel(first);
    ASSERT_EQ(0, PLATFORM_OperatorClosePanel(first));
    // Checked before any pumping: the close callback has already run by the time
    // PLATFORM_OperatorClosePanel returns.
    EXPECT_EQ(1, dialog.done);
    // Pumping lets any deferred teardown finish before the handle is tested.
    PumpFor(0.05);
    EXPECT_EQ(UIE_InvalidPanel, DisplayPanel(first));

    dialog = DialogState();
    dialog.discardOnCommit = true;
    int second = LoadPanel(0, path.c_str(), 2);
    InstallPopup(second);
    ASSERT_EQ(0, PLATFORM_OperatorCommit(second, 2));
    EXPECT_EQ(1, dialog.done);
    PumpFor(0.05);
    EXPECT_EQ(UIE_InvalidPanel, HidePanel(second));
    // A freshly loaded DIALOG has controls only up to 2, so control 7 is an invalid control, not
    // an invalid panel.
    EXPECT_EQ(UIE_InvalidControl, SetCtrlVal(LoadPanel(0, path.c_str(), 2), 7, 1));
}

// A commit raised on another thread must reach the callback on the main thread and end the modal
// wait that the main thread is pumping.
TEST_F(UiPanelsTest, ModalLoopEndsOnACommitFromAWorker)
{
    int main = LoadPanel(0, path.c_str(), 1);
    // MAIN is the popup's parent, which is why discarding MAIN later invalidates the popup too.
    int popup = LoadPanel(main, path.c_str(), 2);
    DisplayPanel(main);
    ASSERT_EQ(0, InstallPopup(popup));
    EXPECT_EQ(popup, GetActivePanel());
    // Only the popup takes input: every other window is blocked.
    EXPECT_EQ(UIMODEL_FindPanel(popup)->window, QApplication::activeModalWidget());

    std::atomic<int> workerResult{1};
    // The 50 ms delay lets the main thread be inside PumpUntil, the modal wait, before the commit
    // arrives.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        workerResult = PLATFORM_OperatorCommit(popup, 2);
    });
    // The main thread keeps handling events until the callback sets done. finished is false only
    // if that never happens within PumpUntil's limit.
    bool finished = PumpUntil([] { return dialog.done != 0; });
    // Joined before the checks so workerResult holds the worker's answer.
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(0, workerResult.load());
    EXPECT_TRUE(dialog.commitOnMainThread);

    // Removing the popup hides it and lifts the modal block on the other windows.
    EXPECT_EQ(0, RemovePopup(0));
    int visible = 1;
    GetPanelAttribute(popup, ATTR_VISIBLE, &visible);
    EXPECT_EQ(0, visible);
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
    // Shown again as a plain panel, it blocks nothing.
    DisplayPanel(popup);
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
    // Discarding the parent takes its child panels with it.
    EXPECT_EQ(0, DiscardPanel(main));
    EXPECT_EQ(UIE_InvalidPanel, DisplayPanel(popup));
}

// Enter and Escape press a panel's enter and escape buttons. Which control has the focus, how the
// operator or the program moved it, and each control's kind decide whether a key commits that
// control first, presses a button, or does nothing.
TEST_F(UiPanelsTest, EnterAndEscapePressThePanelsButtons)
{
    const std::string keys = WriteFile("keys.uir", kKeyPanels);
    // NONE leaves the panel as loaded. DIMMED dims OK, control 4. INDICATOR turns OK into an
    // indicator. TYPED types "a" into the focused control before the keys.
    enum { NONE, DIMMED, INDICATOR, TYPED };
    // What the program does once the operator has moved the focus: it dims
    // or hides the control with the focus, which moves the focus on, and
    // then makes it usable again.
    enum { NO_PROGRAM, DIMS_FOCUS, HIDES_FOCUS };
    // Not explicit, so a bare key such as tab converts to a Move with no modifier inside the moves
    // lists.
    struct Move {
        Move(int key, int modifiers = Qt::NoModifier) : key(key), modifiers(modifiers) {}
        int key, modifiers;
    };
    // panel is the panel number in kKeyPanels. focus is the control the program focuses first,
    // with 0 leaving the panel's own choice. key and modifiers make the key under test.
    struct Case {
        const char *what;
        int panel, focus;
        std::vector<Move> moves;  // keys the operator moves the focus with first
        int key, modifiers, setup;
        std::vector<std::pair<int, int>> events;  // commits and closes: (control, event), control 0 the panel
        // nullptr skips the check. On panels other than KEYS, control 3 is no text box, or is
        // missing.
        const char *notes;                        // the text box afterwards
        int program = NO_PROGRAM;
    };
    const int commit = EVENT_COMMIT;
    const int tab = Qt::Key_Tab, backTab = Qt::Key_Backtab;
    const Move ctrlTab{tab, Qt::ControlModifier}, altTab{tab, Qt::AltModifier}, metaTab{tab, Qt::MetaModifier};
    // For example, "keypad Enter in a numeric" expects the numeric's own commit, (7, commit),
    // before OK's (4, commit): the field commits its value first, then Enter presses the enter
    // button.
    const Case cases[] = {
        {"Enter in a string field", 3, 2, {}, Qt::Key_Return, 0, NONE, {{4, commit}}, ""},
        {"keypad Enter in a numeric, which commits first", 3, 7, {}, Qt::Key_Enter, Qt::KeypadModifier, NONE,
         {{7, commit}, {4, commit}}, ""},
        {"an edit is committed before OK", 3, 2, {}, Qt::Key_Return, 0, TYPED, {{2, commit}, {4, commit}}, ""},
        {"Enter in a text box is a new line", 3, 3, {}, Qt::Key_Return, 0, NONE, {}, "\n"},
        // The button Enter presses is the one the operator moved the focus to.
        {"Tab to Cancel, Enter", 3, 7, {tab, tab}, Qt::Key_Return, 0, NONE, {{5, commit}}, ""},
        {"Tab to Cancel, keypad Enter", 3, 7, {tab, tab}, Qt::Key_Enter, Qt::KeypadModifier, NONE, {{5, commit}},
         ""},
        {"Tab to Cancel, back to OK, Enter", 3, 7, {tab, tab, backTab}, Qt::Key_Return, 0, NONE, {{4, commit}}, ""},
        {"Tab past the buttons to the string, Enter", 3, 7, {tab, tab, tab}, Qt::Key_Return, 0, NONE, {{4, commit}},
         ""},
        {"Tab out of the text box to the numeric, Enter", 3, 3, {tab}, Qt::Key_Return, 0, NONE,
         {{7, commit}, {4, commit}}, ""},
        {"a button the program gave the focus, Enter", 3, 5, {}, Qt::Key_Return, 0, NONE, {{4, commit}}, ""},
        {"a dimmed OK takes no Enter", 3, 2, {}, Qt::Key_Return, 0, DIMMED, {}, ""},
        {"an indicator OK takes no Enter", 3, 2, {}, Qt::Key_Return, 0, INDICATOR, {}, ""},
        {"Ctrl+Enter is not Enter", 3, 2, {}, Qt::Key_Return, Qt::ControlModifier, NONE, {}, ""},
        {"Escape in a string field", 3, 2, {}, Qt::Key_Escape, 0, NONE, {{5, commit}}, ""},
        {"Escape in a text box", 3, 3, {}, Qt::Key_Escape, 0, NONE, {{5, commit}}, ""},
        {"Escape with a dimmed OK", 3, 7, {}, Qt::Key_Escape, 0, DIMMED, {{5, commit}}, ""},
        {"Escape as the close box", 4, 0, {}, Qt::Key_Escape, 0, NONE, {{0, EVENT_CLOSE}}, nullptr},
        {"Enter where Escape closes", 4, 0, {}, Qt::Key_Return, 0, NONE, {{2, commit}}, nullptr},
        {"a panel without them: Enter", 5, 2, {}, Qt::Key_Return, 0, NONE, {}, nullptr},
        {"a panel without them: Enter on a button the program focused", 5, 3, {}, Qt::Key_Return, 0, NONE, {},
         nullptr},
        // A window rather than a dialog (the main window): Enter presses nothing.
        {"a panel without them: Tab to the button, Enter", 5, 2, {tab}, Qt::Key_Return, 0, NONE, {}, nullptr},
        {"a panel without them: Escape", 5, 2, {}, Qt::Key_Escape, 0, NONE, {}, nullptr},
        // A lone button: Tab finds nowhere else for the focus; no move, no choice.
        {"a lone button it opened with: Enter", 6, 0, {}, Qt::Key_Return, 0, NONE, {}, nullptr},
        {"a lone button: Tab, Enter", 6, 0, {tab}, Qt::Key_Return, 0, NONE, {}, nullptr},
        // A question with no Enter button, Delete focused by the program: Tab
        // held with Ctrl, Alt or Meta chooses nothing, wherever the focus goes.
        {"the question: Ctrl+Tab, Enter", 7, 2, {ctrlTab}, Qt::Key_Return, 0, NONE, {}, nullptr},
        {"the question: Alt+Tab, Enter", 7, 2, {altTab}, Qt::Key_Return, 0, NONE, {}, nullptr},
        {"the question: Meta+Tab, Enter", 7, 2, {metaTab}, Qt::Key_Return, 0, NONE, {}, nullptr},
        {"the question: Tab to Cancel, Enter", 7, 2, {tab}, Qt::Key_Return, 0, NONE, {{3, commit}}, nullptr},
        // The program moves the focus off the button the operator chose: the
        // choice goes, and Enter presses the Enter button or nothing, never
        // the button the focus went to.
        {"Tab to OK, the program dims it, Enter", 3, 7, {tab}, Qt::Key_Return, 0, NONE, {{4, commit}}, "",
         DIMS_FOCUS},
        {"Tab to OK, the program hides it, Enter", 3, 7, {tab}, Qt::Key_Return, 0, NONE, {{4, commit}}, "",
         HIDES_FOCUS},
        {"the question: Tab to Cancel, the program dims it, Enter", 7, 2, {tab}, Qt::Key_Return, 0, NONE, {},
         nullptr, DIMS_FOCUS},
        {"the question: Tab to Cancel, the program hides it, Enter", 7, 2, {tab}, Qt::Key_Return, 0, NONE, {},
         nullptr, HIDES_FOCUS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int panel = LoadPanel(0, keys.c_str(), c.panel);
        ASSERT_GT(panel, 0);
        ASSERT_EQ(0, InstallPopup(panel));
        // Setting the focus in code, as opposed to moving it with keys, gives the "program
        // focused" cases.
        if (c.focus)
            ASSERT_EQ(0, SetActiveCtrl(panel, c.focus));
        if (c.setup == DIMMED)
            SetCtrlAttribute(panel, 4, ATTR_DIMMED, 1);
        if (c.setup == INDICATOR)
            SetCtrlAttribute(panel, 4, ATTR_CTRL_MODE, VAL_INDICATOR);
        // Lets focus and attribute changes take effect before any key is sent, so the keys see the
        // state the case describes.
        ProcessSystemEvents();
        if (c.setup == TYPED)
            ASSERT_TRUE(OperatorKey(panel, Qt::Key_A));
        for (const Move &move : c.moves)
            ASSERT_TRUE(OperatorKey(panel, move.key, move.modifiers));
        // The program dims or hides the control the operator's keys reached. DIMS_FOCUS sets
        // ATTR_DIMMED to 1, then back to 0. HIDES_FOCUS sets ATTR_VISIBLE to 0, then back to 1.
        // The asserts confirm the focus went to some other control in between.
        if (c.program != NO_PROGRAM) {
            const int focused = FocusedControl(panel);
            const int attribute = c.program == DIMS_FOCUS ? ATTR_DIMMED : ATTR_VISIBLE;
            SetCtrlAttribute(panel, focused, attribute, c.program == DIMS_FOCUS);
            ProcessSystemEvents();
            ASSERT_NE(focused, FocusedControl(panel)) << "the focus moved on";
            ASSERT_NE(0, FocusedControl(panel));
            SetCtrlAttribute(panel, focused, attribute, c.program != DIMS_FOCUS);
            ProcessSystemEvents();
        }
        // Only the events from the final key are compared. Earlier moves and the program's changes
        // may have raised their own.
        UiEvents().clear();

        ASSERT_TRUE(OperatorKey(panel, c.key, c.modifiers));
        ProcessSystemEvents();
        // Only commits and closes are kept, so focus and other events don't upset the comparison.
        std::vector<std::pair<int, int>> got;
        for (const UiEvent &e : UiEvents())
            if (e.event == EVENT_COMMIT || e.event == EVENT_CLOSE)
                got.emplace_back(e.control, e.event);
        EXPECT_EQ(c.events, got);
        if (c.notes) {
            // Preset to "?" so a read that writes nothing cannot pass for an empty expected text.
            char notes[16] = "?";
            GetCtrlVal(panel, 3, notes);
            EXPECT_STREQ(c.notes, notes);
        }
        // Each case loads its own copy of the panel, so focus and attributes from one case never
        // carry into the next.
        DiscardPanel(panel);
        ProcessSystemEvents();
    }
}

// Each call names an unknown panel or control and must answer with a negative error. The exact
// code is left open.
TEST_F(UiPanelsTest, UnknownHandlesGiveErrors)
{
    int panel = LoadPanel(0, path.c_str(), 1);
    const int badPanel = 99999, badControl = 777;
    int number = 0;
    double real = 0;
    char text[16];
    const std::vector<std::function<int()>> calls = {
        [&] { return DisplayPanel(badPanel); },
        [&] { return HidePanel(badPanel); },
        [&] { return InstallPopup(badPanel); },
        [&] { return DiscardPanel(badPanel); },
        [&] { return SetActivePanel(badPanel); },
        [&] { return SetPanelAttribute(badPanel, ATTR_WIDTH, 10); },
        [&] { return GetPanelAttribute(badPanel, ATTR_WIDTH, &number); },
        [&] { return GetPanelAttribute(badPanel, ATTR_TITLE, text); },
        [&] { return SetCtrlVal(badPanel, 2, 1); },
        [&] { return SetCtrlVal(panel, badControl, "x"); },
        [&] { return GetCtrlVal(panel, badControl, &real); },
        [&] { return GetCtrlVal(panel, badControl, text); },
        [&] { return SetCtrlAttribute(panel, badControl, ATTR_DIMMED, 1); },
        [&] { return GetCtrlAttribute(badPanel, 2, ATTR_DIMMED, &number); },
        [&] { return ResetTextBox(panel, badControl, ""); },
        [&] { return ResetTimer(badPanel, 2); },
        [&] { return SetCtrlIndex(panel, badControl, 0); },
        [&] { return DefaultCtrl(badPanel, 2); },
        [&] { return PLATFORM_OperatorCommit(panel, badControl); },
        [&] { return PLATFORM_OperatorClosePanel(badPanel); },
        [&] { return PLATFORM_OperatorResize(badPanel, 10, 10); },
        [&] { return PLATFORM_GrabPanelImage(badPanel, dir.File("x.png").c_str()); },
    };
    // The index in the message names which call gave a non-negative result.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_LT(calls[i](), 0) << "call " << i;
    // Calls that fit the control but not its kind.
    EXPECT_EQ(UIE_TypeMismatch, SetCtrlVal(panel, 2, "text"));
    EXPECT_EQ(UIE_TypeMismatch, ResetTextBox(panel, 2, "text"));
    EXPECT_EQ(UIE_TypeMismatch, ResetTimer(panel, 2));
}

TEST_F(UiPanelsTest, GrabsAPicture)
{
    int panel = LoadPanel(0, path.c_str(), 1);
    DisplayPanel(panel);
    // Draws pending paints first, so the grab shows the laid-out window.
    ProcessDrawEvents();
    ASSERT_EQ(0, PLATFORM_GrabPanelImage(panel, dir.File("panel.png").c_str()));
    std::ifstream png(dir.File("panel.png"), std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    // The file starts with the standard PNG signature, whose first four bytes are 0x89 followed by
    // "PNG".
    EXPECT_EQ(std::string("\x89PNG", 4), std::string(magic, 4));
}

// A change drawn by ProcessDrawEvents alone, with no other event handled:
// the window then shows what a fresh drawing shows.
TEST_F(UiPanelsTest, DrawEventsBringTheWindowUpToDate)
{
    // PLAIN, panel 5, supplies a string control, control 2, whose text changes visibly.
    const std::string keys = WriteFile("keys.uir", kKeyPanels);
    int panel = LoadPanel(0, keys.c_str(), 5);
    ASSERT_GT(panel, 0);
    SetCtrlVal(panel, 2, "before");
    DisplayPanel(panel);
    ProcessSystemEvents();
    const std::string before = dir.File("before.png"), shown = dir.File("shown.png"), fresh = dir.File("fresh.png");
    ASSERT_EQ(0, PLATFORM_GrabPanelShownImage(panel, before.c_str()));
    SetCtrlVal(panel, 2, "a rather longer text after the change");
    // Only draw events are handled here. The shown image must still differ from before, and match
    // a fresh rendering of the window.
    ProcessDrawEvents();
    ASSERT_EQ(0, PLATFORM_GrabPanelShownImage(panel, shown.c_str()));
    ASSERT_EQ(0, PLATFORM_GrabPanelImage(panel, fresh.c_str()));
    EXPECT_TRUE(QImage(QString::fromStdString(shown)) != QImage(QString::fromStdString(before)));
    EXPECT_TRUE(QImage(QString::fromStdString(shown)) == QImage(QString::fromStdString(fresh)));
    DiscardPanel(panel);
}

}  // namespace
