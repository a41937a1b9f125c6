// Popups answered by the test responder, from the main thread and from
// workers.
#include "platform/Files.h"
#include "tests/platform/UiFixture.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <atomic>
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

TEST_F(UiPopupsTest, FileSelectionPaths)
{
    struct Case {
        int answer;
        std::string path;
        int expected;
        const char *expectedPath;
    };
    const std::string longPath = "/" + std::string(MAX_PATHNAME_LEN, 'x') + ".csf";
    const Case cases[] = {
        {VAL_EXISTING_FILE_SELECTED, "/data/a.csf", VAL_EXISTING_FILE_SELECTED, "/data/a.csf"},
        {VAL_NEW_FILE_SELECTED, "/data/new.csf", VAL_NEW_FILE_SELECTED, "/data/new.csf"},
        // Cancelled: the caller's path stays as it was.
        {VAL_NO_FILE_SELECTED, "", VAL_NO_FILE_SELECTED, "unchanged"},
        // Too long for the buffer: refused rather than cut into another name.
        {VAL_NEW_FILE_SELECTED, longPath, VAL_NO_FILE_SELECTED, "unchanged"},
    };
    PopupRequest last;
    for (const Case &c : cases) {
        PLATFORM_SetPopupResponder([&](PopupRequest &request) {
            last = request;
            request.path = c.path;
            return c.answer;
        });
        char path[MAX_PATHNAME_LEN] = "unchanged";
        EXPECT_EQ(c.expected, FileSelectPopupEx("/data", "*.csf", "*.csf", "Open Survey", VAL_LOAD_BUTTON, 0, 1, path));
        EXPECT_STREQ(c.expectedPath, path);
    }
    EXPECT_EQ(POPUP_FILE_SELECT, last.kind);
    EXPECT_EQ("/data", last.defaultDirectory);
    EXPECT_EQ("*.csf", last.fileTypeList);
    EXPECT_EQ(VAL_LOAD_BUTTON, last.buttonLabel);
    EXPECT_EQ(1, last.restrictExtension);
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
