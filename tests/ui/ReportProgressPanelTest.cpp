// The progress popup: what it shows, Cancel reaching the worker that owns
// the popup and no other, and popups of two workers at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/EventLoop.h"
#include "platform/Timing.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tests/support/MainPanelFixture.h"
#include "tests/support/OperatorKeys.h"
#include "ui/ReportProgressPanel.h"
#include "ReportUI.h"

namespace {

// Helpers read the popup's controls back. The pump runs the main thread's events while a worker
// drives a popup.
class ReportProgressPanelTest : public MainWindowFixture
{
protected:
    // The label is read into a 256-byte buffer, so longer labels would not fit here.
    static std::string Label(int popup)
    {
        char text[256] = "";
        GetCtrlAttribute(popup, PROGRESSPANEL_ProgressBar, ATTR_LABEL_TEXT, text);
        return text;
    }
    static int Shown(int popup) { return Value(popup, PROGRESSPANEL_ProgressBar); }
    static std::string Title(int popup)
    {
        char text[256] = "";
        GetPanelAttribute(popup, ATTR_TITLE, text);
        return text;
    }
    // Reading an attribute of a removed panel fails with a negative status; that failure is taken
    // as the panel no longer existing.
    static bool Exists(int popup)
    {
        int visible = 0;
        return GetPanelAttribute(popup, ATTR_VISIBLE, &visible) >= 0;
    }
    // Runs main-thread events until done() or a few seconds passed.
    template <typename F> static bool PumpUntil(F done)
    {
        // A five-second deadline. done() is asked once more at the end, so a condition met on the
        // last pass still counts.
        const double until = Timer() + 5.0;
        while (!done() && Timer() < until) {
            // Handling events here lets tasks that workers queue for the main thread run while the
            // test waits.
            ProcessSystemEvents();
            Delay(0.001);
        }
        return done();
    }
};

TEST_F(ReportProgressPanelTest, ShowsStepsAndTexts)
{
    // No popup exists yet, so handle 0 names none. The title is dropped and the popup later shows
    // its default "Progress".
    PROGRESSPANEL_SetTitle(0, "Too Early");
    const int popup = PROGRESSPANEL_DisplayPanel();
    ASSERT_GT(popup, 0);
    EXPECT_EQ("Progress", Title(popup)) << "a title given before the popup is lost";
    PROGRESSPANEL_SetTitle(popup, "Save Survey");
    EXPECT_EQ("Save Survey", Title(popup));
    PROGRESSPANEL_SetMaximum(popup, 10);
    // Each update adds its step to the bar's value: 1 then 1 gives 2, and each new text replaces
    // the label.
    PROGRESSPANEL_UpdateProgress(popup, 1, "one");
    PROGRESSPANEL_UpdateProgress(popup, 1, "two");
    EXPECT_EQ(2, Shown(popup));
    EXPECT_EQ("two", Label(popup));
    // A step of 0 changes only the label.
    PROGRESSPANEL_UpdateProgress(popup, 0, "only the text");
    EXPECT_EQ(2, Shown(popup));
    EXPECT_EQ("only the text", Label(popup));
    // A null text keeps the label and still advances the bar, from 2 to 3.
    PROGRESSPANEL_UpdateProgress(popup, 1, nullptr);
    EXPECT_EQ(3, Shown(popup));
    EXPECT_EQ("only the text", Label(popup));

    // Closing the window neither cancels the operation nor removes the popup. Only RemovePanel
    // does that.
    PLATFORM_OperatorClosePanel(popup);
    ProcessSystemEvents();
    EXPECT_EQ(0, PROGRESSPANEL_GetUserCancelled(popup));
    EXPECT_EQ("Save Survey", Title(popup)) << "closing the window does nothing";
    PROGRESSPANEL_RemovePanel(popup);
    EXPECT_FALSE(Exists(popup));
    // The handle is stale here; the call must not disturb the test.
    PROGRESSPANEL_UpdateProgress(popup, 1, "after");  // names nothing any more
}

TEST_F(ReportProgressPanelTest, CancelReachesTheWorkerThatOwnsThePopup)
{
    // These atomics are shared between the worker and the main thread, which reads them in its
    // pump conditions.
    std::atomic<int> popup{0};
    std::atomic<int> steps{0};
    std::atomic<bool> finished{false};
    std::atomic<int> afterRemoval{-1};
    // The worker owns its popup from start to end: it creates it, publishes the handle and steps.
    // After each step it asks whether Cancel was pressed, and it removes the popup itself.
    std::thread worker([&] {
        const int mine = PROGRESSPANEL_DisplayPanel();
        PROGRESSPANEL_SetTitle(mine, "Open Survey");
        PROGRESSPANEL_SetMaximum(mine, 1000000);
        popup = mine;
        while (steps < 1000000) {
            PROGRESSPANEL_UpdateProgress(mine, 1, "Reading");
            ++steps;
            if (PROGRESSPANEL_GetUserCancelled(mine))
                break;
            Delay(0.0005);
        }
        PROGRESSPANEL_RemovePanel(mine);
        afterRemoval = PROGRESSPANEL_GetUserCancelled(mine);
        finished = true;
    });
    // Waiting for a few steps makes the Cancel below land while the worker's loop is running.
    ASSERT_TRUE(PumpUntil([&] { return popup > 0 && steps > 3; }));
    EXPECT_EQ("Open Survey", Title(popup));
    // The press is made on the main thread. The worker sees it at its next cancelled check and
    // leaves the loop well before a million steps.
    PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton);
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_LT(steps, 1000000);
    // Read after removal, the flag is 0, so it does not outlive its popup.
    EXPECT_EQ(0, afterRemoval) << "the flag goes with its popup";
    ProcessSystemEvents();
    EXPECT_FALSE(Exists(popup)) << "no popup left behind";
}

// Escape is Cancel; the popup has no button for Enter.
TEST_F(ReportProgressPanelTest, EscapeCancelsAndEnterDoesNot)
{
    struct Case {
        int key;
        int cancelled;
    };
    // Return is tried first, then Escape. Only Escape sets the cancelled flag, and in both cases
    // the popup stays until it is removed.
    for (const Case &c : {Case{Qt::Key_Return, 0}, Case{Qt::Key_Escape, 1}}) {
        const int popup = PROGRESSPANEL_DisplayPanel();
        ASSERT_GT(popup, 0);
        ASSERT_TRUE(OperatorKey(popup, c.key));
        EXPECT_EQ(c.cancelled, PROGRESSPANEL_GetUserCancelled(popup)) << "key " << c.key;
        EXPECT_TRUE(Exists(popup)) << "the worker removes it";
        PROGRESSPANEL_RemovePanel(popup);
    }
}

// Cancel is taken away from a worker's popup before a step that cannot be
// stopped: a press that came first wins and the worker stops; after it the
// button is dimmed, and neither a click, Escape, nor a press already on its
// way counts.
TEST_F(ReportProgressPanelTest, CancelTakenAwayTakesNoPressAndAPressBeforeItWins)
{
    // The withdrawal answers 1 when a press came before it and 0 otherwise.
    const struct {
        const char *name;
        std::function<void(int popup)> before;  // the operator, before the withdrawal
        int withdrawn;                          // what the withdrawal answers
    } cases[] = {
        {"no press", [](int) {}, 0},
        {"Cancel clicked first", [](int p) { PLATFORM_OperatorCommit(p, PROGRESSPANEL_CancelButton); }, 1},
        {"Escape first", [](int p) { OperatorKey(p, Qt::Key_Escape); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int popup = PROGRESSPANEL_DisplayPanel();
        ASSERT_GT(popup, 0);
        c.before(popup);
        // -1 marks that the withdrawal has not answered yet. The worker's call finishes only while
        // the main thread handles events, hence the pump.
        int answer = -1;
        std::thread worker([&] { answer = PROGRESSPANEL_WithdrawCancel(popup); });
        ASSERT_TRUE(PumpUntil([&] { return answer >= 0; }));
        worker.join();
        EXPECT_EQ(c.withdrawn, answer);
        int dimmed = -1;
        GetCtrlAttribute(popup, PROGRESSPANEL_CancelButton, ATTR_DIMMED, &dimmed);
        // The button is dimmed exactly when the withdrawal answered 0. After a press that came
        // first it stays usable.
        EXPECT_EQ(c.withdrawn == 0, dimmed == 1);
        if (c.withdrawn == 0) {
            // A commit on a dimmed button is refused with a negative status.
            EXPECT_LT(PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton), 0) << "a dimmed button";
            EXPECT_TRUE(OperatorKey(popup, Qt::Key_Escape));
            // Calling the button's callback directly stands for a press already on its way before
            // the dimming. The flag must still stay 0.
            cbReportProgressControls(popup, PROGRESSPANEL_CancelButton, EVENT_COMMIT, nullptr, 0, 0);
        }
        EXPECT_EQ(c.withdrawn, PROGRESSPANEL_GetUserCancelled(popup));
        PROGRESSPANEL_RemovePanel(popup);
    }
    // With handle 0 there is no popup, so there is nothing to stop and the answer is 0.
    EXPECT_EQ(0, PROGRESSPANEL_WithdrawCancel(0)) << "no popup: nothing to stop";
}

TEST_F(ReportProgressPanelTest, TwoOperationsAtOnceKeepTheirOwnPopups)
{
    // Two popups are open at once, each with its own handle, maximum, value and cancelled flag.
    const int first = PROGRESSPANEL_DisplayPanel();
    const int second = PROGRESSPANEL_DisplayPanel();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_NE(first, second);
    PROGRESSPANEL_SetMaximum(first, 10);
    PROGRESSPANEL_SetMaximum(second, 10);
    PROGRESSPANEL_UpdateProgress(first, 4, "first");
    PROGRESSPANEL_UpdateProgress(second, 1, "second");
    EXPECT_EQ(4, Shown(first));
    EXPECT_EQ(1, Shown(second));

    PLATFORM_OperatorCommit(second, PROGRESSPANEL_CancelButton);
    EXPECT_EQ(1, PROGRESSPANEL_GetUserCancelled(second));
    EXPECT_EQ(0, PROGRESSPANEL_GetUserCancelled(first));
    // Handle 0 means an operation without a popup, which never reads as cancelled.
    EXPECT_EQ(0, PROGRESSPANEL_GetUserCancelled(0)) << "an operation without a popup";

    PROGRESSPANEL_RemovePanel(second);
    // Removing the second popup leaves the first one's label as it was.
    EXPECT_EQ("first", Label(first));
    PROGRESSPANEL_RemovePanel(first);
    EXPECT_FALSE(Exists(first));

    // A fresh popup starts uncancelled at 0; nothing carries over from the popups removed above.
    const int again = PROGRESSPANEL_DisplayPanel();
    EXPECT_EQ(0, PROGRESSPANEL_GetUserCancelled(again));
    EXPECT_EQ(0, Shown(again));
    PROGRESSPANEL_RemovePanel(again);
}

// Built in one go, as a task of its own: title, range and text set before
// it shows, and no event handled meanwhile (a task queued before it still
// waits), whether called on the main thread or from a worker.
TEST_F(ReportProgressPanelTest, BuildsThePopupInOneGoWithoutHandlingEvents)
{
    for (bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "from a worker" : "on the main thread");
        std::atomic<int> popup{0};
        bool queuedRan = false;
        // This task is queued before the build. On the main thread it must not have run when the
        // build returns, which shows that no events were handled during the build.
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [&] { queuedRan = true; });
        if (fromWorker) {
            // From a worker the build runs as a main-thread task, so the test pumps events until
            // the handle arrives.
            std::thread worker([&] { popup = PROGRESSPANEL_BuildPanel("Open Survey", 40, "Reading Header"); });
            ASSERT_TRUE(PumpUntil([&] { return popup != 0; }));
            worker.join();
        } else {
            popup = PROGRESSPANEL_BuildPanel("Open Survey", 40, "Reading Header");
            EXPECT_FALSE(queuedRan);
        }
        ASSERT_GT(popup, 0);
        // The built popup is already shown and active when the build returns.
        EXPECT_EQ(popup, GetActivePanel());
        EXPECT_EQ("Open Survey", Title(popup));
        EXPECT_EQ("Reading Header", Label(popup));
        EXPECT_EQ(0, Shown(popup));
        int max = 0;
        GetCtrlAttribute(popup, PROGRESSPANEL_ProgressBar, ATTR_MAX_VALUE, &max);
        EXPECT_EQ(40, max);
        // The bar starts at 0, so a single step of 30 shows 30 out of the maximum of 40.
        PROGRESSPANEL_UpdateProgress(popup, 30, "Reading Record 30/40");
        EXPECT_EQ(30, Shown(popup));
        PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton);
        EXPECT_EQ(1, PROGRESSPANEL_GetCancelPressed(popup));
        PROGRESSPANEL_RemovePanel(popup);
        EXPECT_FALSE(Exists(popup));
        // Only now are events handled, and the task queued before the build finally runs.
        ProcessSystemEvents();
        EXPECT_TRUE(queuedRan);
    }
}

}  // namespace
