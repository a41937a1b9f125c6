// Popups answered by the test responder, from the main thread and from
// workers.
#include "platform/Files.h"
#include "tests/platform/UiFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace {

class UiPopupsTest : public UiTest {
protected:
    void TearDown() override { PLATFORM_SetPopupResponder(nullptr); }
};

TEST_F(UiPopupsTest, WorkerPopupIsAnsweredOnTheMainThread)
{
    std::vector<PopupRequest> shown;
    bool onMain = false;
    PLATFORM_SetPopupResponder([&](PopupRequest &request) {
        shown.push_back(request);
        onMain = PLATFORM_IsMainThread();
        return 1;
    });
    std::atomic<int> answer{-1};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        answer = ConfirmPopup("TvxFMD", "Set default values?");
        finished = true;
    });
    // The main thread waits, processing events, as while a worker runs.
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(1, answer.load());
    ASSERT_EQ(1u, shown.size());
    EXPECT_TRUE(onMain);
    EXPECT_EQ(POPUP_CONFIRM, shown[0].kind);
    EXPECT_EQ("TvxFMD", shown[0].title);
    EXPECT_EQ("Set default values?", shown[0].message);
}

TEST_F(UiPopupsTest, GenericAndMessagePopupsPassTheirTexts)
{
    std::vector<PopupRequest> shown;
    PLATFORM_SetPopupResponder([&](PopupRequest &request) {
        shown.push_back(request);
        request.response = "typed answer";
        return request.kind == POPUP_GENERIC ? 3 : 0;
    });
    EXPECT_EQ(0, MessagePopup("Title", "Text"));
    EXPECT_EQ(3, GenericMessagePopup("Unsaved", "Save?", "__Save", "__Don't Save", "Cancel", nullptr, 0, 0,
                                     VAL_GENERIC_POPUP_NO_CTRL, VAL_GENERIC_POPUP_BTN1, VAL_GENERIC_POPUP_BTN3));
    char response[6] = "";
    GenericMessagePopup("Q", "Name?", "OK", nullptr, nullptr, response, 5, 0, 0, 1, 1);
    EXPECT_STREQ("typed", response) << "bounded by the response length";
    ASSERT_EQ(3u, shown.size());
    EXPECT_EQ(POPUP_MESSAGE, shown[0].kind);
    EXPECT_EQ((std::vector<std::string>{"__Save", "__Don't Save", "Cancel"}), shown[1].buttons);
    EXPECT_EQ((std::vector<std::string>{"OK", "", ""}), shown[2].buttons);
}

// Enter presses the button the operator moved the focus to; until then the
// popup's Enter button, and in the delete question, which has none, nothing.
// Tab held with Ctrl, Alt or Meta is no move of the operator's, nor is a move
// of the program's: the focus leaving the button chosen undoes the choice.
TEST_F(UiPopupsTest, EnterPressesTheButtonTheOperatorMovedTo)
{
    enum Kind { GENERIC, CONFIRM, MESSAGE };
    struct Key {
        int key;
        int modifiers = Qt::NoModifier;
    };
    struct Case {
        const char *what;
        Kind kind;
        const char *buttons[3];
        int active, enter, escape;
        std::vector<Key> keys;  // typed one by one while the popup is open
        int answer;
        size_t keysTaken;       // the popup closed after this many
        const char *focus;      // caption of the button with the focus when it opened
    };
    const char *const unsaved[3] = {"Save", "Don't Save", "Cancel"};
    const char *const remove[3] = {"__Delete", "__Cancel", nullptr};
    const Key enter{Qt::Key_Return}, keypadEnter{Qt::Key_Enter, Qt::KeypadModifier}, tab{Qt::Key_Tab},
        backTab{Qt::Key_Backtab}, shiftTab{Qt::Key_Tab, Qt::ShiftModifier}, right{Qt::Key_Right},
        escape{Qt::Key_Escape}, space{Qt::Key_Space}, ctrlTab{Qt::Key_Tab, Qt::ControlModifier},
        altTab{Qt::Key_Tab, Qt::AltModifier}, metaTab{Qt::Key_Tab, Qt::MetaModifier},
        ctrlRight{Qt::Key_Right, Qt::ControlModifier};
    // Not a key: the program dims the button with the focus, which moves the
    // focus on, and makes it usable again.
    const Key programDims{0};
    const Case cases[] = {
        {"unsaved: Enter", GENERIC, {unsaved[0], unsaved[1], unsaved[2]}, 1, 1, 3, {enter}, 1, 1, "Save"},
        {"unsaved: Escape", GENERIC, {unsaved[0], unsaved[1], unsaved[2]}, 1, 1, 3, {escape}, 3, 1, "Save"},
        {"unsaved: Tab to Don't Save, Enter", GENERIC, {unsaved[0], unsaved[1], unsaved[2]}, 1, 1, 3,
         {tab, enter}, 2, 2, "Save"},
        {"unsaved: Tab to Cancel, Enter", GENERIC, {unsaved[0], unsaved[1], unsaved[2]}, 1, 1, 3,
         {tab, tab, enter}, 3, 3, "Save"},
        {"unsaved: Tab to Cancel, keypad Enter", GENERIC, {unsaved[0], unsaved[1], unsaved[2]}, 1, 1, 3,
         {tab, tab, keypadEnter}, 3, 3, "Save"},
        {"unsaved: Tab to Cancel, Shift+Tab back, Enter", GENERIC, {unsaved[0], unsaved[1], unsaved[2]}, 1, 1, 3,
         {tab, tab, shiftTab, enter}, 2, 4, "Save"},
        {"unsaved: Tab to Cancel, Backtab back, Enter", GENERIC, {unsaved[0], unsaved[1], unsaved[2]}, 1, 1, 3,
         {tab, tab, backTab, enter}, 2, 4, "Save"},
        {"unsaved: arrow to Don't Save, Enter", GENERIC, {unsaved[0], unsaved[1], unsaved[2]}, 1, 1, 3,
         {right, enter}, 2, 2, "Save"},
        // The delete question binds nothing to Enter, although Delete has the focus.
        {"delete: Enter", GENERIC, {remove[0], remove[1], remove[2]}, 1, VAL_GENERIC_POPUP_NO_CTRL, 2,
         {enter, escape}, 2, 2, "&Delete"},
        {"delete: Space on the focus", GENERIC, {remove[0], remove[1], remove[2]}, 1, VAL_GENERIC_POPUP_NO_CTRL, 2,
         {space}, 1, 1, "&Delete"},
        {"delete: Tab to Cancel, Enter", GENERIC, {remove[0], remove[1], remove[2]}, 1, VAL_GENERIC_POPUP_NO_CTRL, 2,
         {tab, enter}, 2, 2, "&Delete"},
        {"delete: Tab to Cancel, Shift+Tab back to Delete, Enter", GENERIC, {remove[0], remove[1], remove[2]}, 1,
         VAL_GENERIC_POPUP_NO_CTRL, 2, {tab, shiftTab, enter}, 1, 3, "&Delete"},
        {"delete: Ctrl+Tab, Enter", GENERIC, {remove[0], remove[1], remove[2]}, 1, VAL_GENERIC_POPUP_NO_CTRL, 2,
         {ctrlTab, enter, escape}, 2, 3, "&Delete"},
        {"delete: Alt+Tab, Enter", GENERIC, {remove[0], remove[1], remove[2]}, 1, VAL_GENERIC_POPUP_NO_CTRL, 2,
         {altTab, enter, escape}, 2, 3, "&Delete"},
        {"delete: Meta+Tab, Enter", GENERIC, {remove[0], remove[1], remove[2]}, 1, VAL_GENERIC_POPUP_NO_CTRL, 2,
         {metaTab, enter, escape}, 2, 3, "&Delete"},
        {"delete: Ctrl+arrow, Enter", GENERIC, {remove[0], remove[1], remove[2]}, 1, VAL_GENERIC_POPUP_NO_CTRL, 2,
         {ctrlRight, enter, escape}, 2, 3, "&Delete"},
        {"delete: Tab to Cancel, the program moves the focus back to Delete, Enter", GENERIC,
         {remove[0], remove[1], remove[2]}, 1, VAL_GENERIC_POPUP_NO_CTRL, 2, {tab, programDims, enter, escape}, 2, 4,
         "&Delete"},
        {"unsaved: Tab to Don't Save, the program moves the focus on to Cancel, Enter", GENERIC,
         {unsaved[0], unsaved[1], unsaved[2]}, 1, 1, 3, {tab, programDims, enter}, 1, 3, "Save"},
        {"confirm: Enter", CONFIRM, {}, 0, 0, 0, {enter}, 0, 1, "&No"},
        {"confirm: Tab to Yes, Enter", CONFIRM, {}, 0, 0, 0, {tab, enter}, 1, 2, "&No"},
        {"message: Enter", MESSAGE, {}, 0, 0, 0, {enter}, 0, 1, "OK"},
    };
    PLATFORM_SetPopupResponder([](PopupRequest &) { return POPUP_SHOW; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        size_t typed = 0;
        std::string focus;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            // Keys reach the popup once its window has the keyboard.
            QWidget *box = QApplication::activeModalWidget();
            if (!box || typed >= c.keys.size() || !box->isActiveWindow() || !box->focusWidget() ||
                !box->focusWidget()->hasFocus())
                return;
            QWidget *target = box->focusWidget();
            if (typed == 0)
                if (auto *button = qobject_cast<QAbstractButton *>(target))
                    focus = button->text().toStdString();
            const Key &key = c.keys[typed++];
            if (key.key == programDims.key) {
                target->setEnabled(false);
                target->setEnabled(true);
                return;
            }
            QTest::keyClick(target, Qt::Key(key.key), Qt::KeyboardModifiers(key.modifiers));
        });
        typist.start(20);
        int answer = -1;
        if (c.kind == GENERIC)
            answer = GenericMessagePopup("Question", "Which?", c.buttons[0], c.buttons[1], c.buttons[2], nullptr, 0,
                                         0, c.active, c.enter, c.escape);
        else if (c.kind == CONFIRM)
            answer = ConfirmPopup("Question", "Sure?");
        else
            answer = MessagePopup("Note", "Done.");
        typist.stop();
        EXPECT_EQ(c.answer, answer);
        EXPECT_EQ(c.keysTaken, typed);
        EXPECT_EQ(c.focus, focus);
    }
}

TEST_F(UiPopupsTest, FileSelectionPaths)
{
    struct Case {
        int answer;
        std::string path;
        int expected;
        const char *expectedPath;
        bool refusal;  // the operator is told why nothing was taken
    };
    const std::string longPath = "/" + std::string(MAX_PATHNAME_LEN, 'x') + ".csf";
    const std::string longestPath = "/" + std::string(MAX_PATHNAME_LEN - 6, 'x') + ".csf";  // 259 bytes
    const Case cases[] = {
        {VAL_EXISTING_FILE_SELECTED, "/data/a.csf", VAL_EXISTING_FILE_SELECTED, "/data/a.csf", false},
        {VAL_NEW_FILE_SELECTED, "/data/new.csf", VAL_NEW_FILE_SELECTED, "/data/new.csf", false},
        // The file system's bytes, whatever characters they spell.
        {VAL_NEW_FILE_SELECTED, "/data/Bj\xC3\xB8rn/J\xF6rg.csf", VAL_NEW_FILE_SELECTED,
         "/data/Bj\xC3\xB8rn/J\xF6rg.csf", false},
        {VAL_NEW_FILE_SELECTED, longestPath, VAL_NEW_FILE_SELECTED, longestPath.c_str(), false},
        // Cancelled: the caller's path stays as it was.
        {VAL_NO_FILE_SELECTED, "", VAL_NO_FILE_SELECTED, "unchanged", false},
        // Too long for the buffer: refused rather than cut into another name.
        {VAL_NEW_FILE_SELECTED, longPath, VAL_NO_FILE_SELECTED, "unchanged", true},
    };
    PopupRequest last;
    std::vector<PopupRequest> messages;
    for (const Case &c : cases) {
        messages.clear();
        PLATFORM_SetPopupResponder([&](PopupRequest &request) {
            if (request.kind != POPUP_FILE_SELECT) {
                messages.push_back(request);
                return 0;
            }
            last = request;
            request.path = c.path;
            return c.answer;
        });
        char path[MAX_PATHNAME_LEN] = "unchanged";
        EXPECT_EQ(c.expected, FileSelectPopupEx("/data", "*.csf", "*.csf", "Open Survey", VAL_LOAD_BUTTON, 0, 1, path));
        EXPECT_STREQ(c.expectedPath, path);
        ASSERT_EQ(c.refusal ? 1u : 0u, messages.size()) << c.path;
        if (c.refusal) {
            EXPECT_EQ("Open Survey", messages[0].title);
            EXPECT_EQ("The path chosen is too long: 265 bytes, where at most 259 fit.\r\r[" + c.path + "]",
                      messages[0].message);
        }
    }
    EXPECT_EQ(POPUP_FILE_SELECT, last.kind);
    EXPECT_EQ("/data", last.defaultDirectory);
    EXPECT_EQ("*.csf", last.fileTypeList);
    EXPECT_EQ(VAL_LOAD_BUTTON, last.buttonLabel);
    EXPECT_EQ(1, last.restrictExtension);
}

// The real dialog: it starts in the folder given as bytes, offers the
// default name given as bytes, and gives back the chosen path as the file
// system's bytes, whatever characters the names hold.
TEST_F(UiPopupsTest, FileDialogTakesAndGivesTheFileSystemsBytes)
{
    TempDir home;
    const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.path.c_str(), 1);
    const std::string bjorn = home.File("Bj\xC3\xB8rn");
    const std::string cyrillic = home.File("\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B");
    ASSERT_EQ(0, mkdir(bjorn.c_str(), 0700));
    ASSERT_EQ(0, mkdir(cyrillic.c_str(), 0700));
    std::ofstream(bjorn + "/old.csf") << "survey";
    struct Case {
        std::string start;          // as given
        std::string shownStart;     // where the dialog opens
        std::string defaultName;
        int button;
        std::string chosen;         // typed by the operator
        int expected;
    };
    const Case cases[] = {
        {bjorn, bjorn, "J\xC3\xB6rg_020419_1025.pdf", VAL_SAVE_BUTTON, bjorn + "/J\xC3\xB6rg.pdf",
         VAL_NEW_FILE_SELECTED},
        {cyrillic, cyrillic, "*.csf", VAL_SAVE_BUTTON, cyrillic + "/\xD0\x9E\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C.csf",
         VAL_NEW_FILE_SELECTED},
        {bjorn, bjorn, "*.csf", VAL_LOAD_BUTTON, bjorn + "/old.csf", VAL_EXISTING_FILE_SELECTED},
        // No folder, or one that is not there: the home folder, never the
        // folder the program was started in.
        {"", home.path, "*.csf", VAL_LOAD_BUTTON, bjorn + "/old.csf", VAL_EXISTING_FILE_SELECTED},
        {home.File("missing"), home.path, "*.csf", VAL_LOAD_BUTTON, bjorn + "/old.csf", VAL_EXISTING_FILE_SELECTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        std::string offeredFolder, offeredName;
        int ticks = 0;
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (++ticks > 100) {
                dialog->reject();  // it would not take the path: fail, never hang
                return;
            }
            if (!offeredFolder.empty())
                return;
            offeredFolder = dialog->directory().absolutePath().toUtf8().toStdString();
            const QStringList selected = dialog->selectedFiles();
            offeredName = selected.isEmpty() ? "" : QFileInfo(selected[0]).fileName().toUtf8().toStdString();
            EXPECT_EQ(UIE_NoError, PLATFORM_OperatorChooseFile(c.chosen.c_str()));
        });
        chooser.start(10);
        PLATFORM_SetPopupResponder([](PopupRequest &) { return POPUP_SHOW; });
        char path[MAX_PATHNAME_LEN] = "";
        const char *pattern = c.button == VAL_SAVE_BUTTON && c.defaultName.find('*') == std::string::npos ? "*.pdf"
                                                                                                         : "*.csf";
        EXPECT_EQ(c.expected, FileSelectPopupEx(c.start.c_str(), c.defaultName.c_str(), pattern, "Choose", c.button,
                                                0, 1, path));
        EXPECT_EQ(c.chosen, path);
        EXPECT_EQ(c.shownStart, offeredFolder);
        if (c.defaultName.find('*') == std::string::npos)
            EXPECT_EQ(c.defaultName, offeredName);
    }
    setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(UiPopupsTest, WorkersGoOnWhileAPopupIsOpen)
{
    int panel = Load("panel 1 P\ncontrol 2 N numeric\n", 1);
    ASSERT_GT(panel, 0);
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SetCtrlVal(panel, 2, 7.0);
        workerDone = true;
    });
    // Closes the real message box once the worker got through, or late.
    bool doneWhileOpen = false;
    double deadline = NowSeconds() + 5;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (box && (workerDone || NowSeconds() > deadline)) {
            doneWhileOpen = workerDone;
            box->done(0);
        }
    });
    closer.start(10);
    EXPECT_EQ(0, MessagePopup("Title", "Waiting"));
    PumpUntil([&] { return workerDone.load(); });
    worker.join();
    EXPECT_TRUE(doneWhileOpen) << "the worker's call waited for the popup to close";
    double value = 0;
    GetCtrlVal(panel, 2, &value);
    EXPECT_EQ(7.0, value);
}

// Once the program is asked to quit (a termination signal), every popup
// answers as cancelled at once, from any thread, neither shown nor handed to
// the responder, and a modal wait returns with its flag still clear: the
// main thread gets back to its main loop whatever a callback opens next.
TEST_F(UiPopupsTest, AfterAQuitRequestEveryPopupAnswersAsCancelled)
{
    int asked = 0;
    PLATFORM_SetPopupResponder([&](PopupRequest &) {
        ++asked;
        return 1;
    });
    char path[MAX_PATHNAME_LEN] = "kept";
    struct Case {
        const char *what;
        std::function<int()> popup;
        int cancelled;
    };
    const Case cases[] = {
        {"message", [] { return MessagePopup("TvxFMD", "Text"); }, 0},
        {"confirmation", [] { return ConfirmPopup("TvxFMD", "Set default values?"); }, 0},
        {"question with an Escape button",
         [] {
             return GenericMessagePopup("Un-Saved Survey", "Save?", "Save", "Don't Save", "Cancel", nullptr, 0, 0,
                                        VAL_GENERIC_POPUP_BTN1, VAL_GENERIC_POPUP_BTN1, VAL_GENERIC_POPUP_BTN3);
         },
         VAL_GENERIC_POPUP_BTN3},
        {"question without one",
         [] {
             return GenericMessagePopup("Q", "Go on?", "__Yes", "__No", nullptr, nullptr, 0, 0, VAL_GENERIC_POPUP_BTN1,
                                        VAL_GENERIC_POPUP_BTN1, VAL_GENERIC_POPUP_NO_CTRL);
         },
         0},
        {"file selection",
         [&] { return FileSelectPopupEx("", "*.csf", "*.csf", "Save Survey File", VAL_SAVE_BUTTON, 0, 1, path); },
         VAL_NO_FILE_SELECTED},
    };
    PLATFORM_RequestQuit();
    EXPECT_TRUE(PLATFORM_QuitRequested());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.cancelled, c.popup());
        std::atomic<int> fromWorker{-1};
        std::thread worker([&] { fromWorker = c.popup(); });
        PumpUntil([&] { return fromWorker.load() != -1; });
        worker.join();
        EXPECT_EQ(c.cancelled, fromWorker.load());
    }
    EXPECT_EQ(0, asked);
    EXPECT_STREQ("kept", path);
    volatile int done = 0;
    PLATFORM_RunEventsUntil(&done);
    EXPECT_EQ(0, done);
    // A new run-time starts without the request.
    CloseCVIRTE();
    ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
    EXPECT_FALSE(PLATFORM_QuitRequested());
}

}  // namespace
