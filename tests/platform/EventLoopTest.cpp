// Per-thread mailboxes, running work on the main thread, and timing.
#include "platform/EventLoop.h"
#include "platform/Timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Ids must be positive and the same on each call from one thread; std::launch::async runs the
// lambda on another thread, so its id must differ from this one.
TEST(EventLoop, ThreadIdsArePositiveStableAndDistinct)
{
    int me = PLATFORM_CurrentThreadId();
    EXPECT_GT(me, 0);
    EXPECT_EQ(PLATFORM_CurrentThreadId(), me);
    int other = std::async(std::launch::async, [] { return PLATFORM_CurrentThreadId(); }).get();
    EXPECT_GT(other, 0);
    EXPECT_NE(other, me);
}

TEST(EventLoop, RunsOnlyTasksQueuedBeforeTheCall)
{
    // Drains anything earlier tests left in this thread's mailbox, so the counts below start from
    // zero.
    PLATFORM_RunThreadTasks();
    int me = PLATFORM_CurrentThreadId();
    std::vector<std::string> ran;
    ASSERT_TRUE(PLATFORM_PostToThread(me, [&] {
        ran.push_back("first");
        PLATFORM_PostToThread(me, [&] { ran.push_back("posted by first"); });
    }));
    ASSERT_TRUE(PLATFORM_PostToThread(me, [&] { ran.push_back("second"); }));
    // A run takes only the tasks queued before it started, so this run counts 2. The task posted
    // by "first" waits for the next run, which counts 1, and the run after that counts 0.
    EXPECT_EQ(PLATFORM_RunThreadTasks(), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(PLATFORM_RunThreadTasks(), 1);
    EXPECT_EQ(ran.back(), "posted by first");
    EXPECT_EQ(PLATFORM_RunThreadTasks(), 0);
}

TEST(EventLoop, TaskThatProcessesEventsItselfLetsTheRestRun)
{
    // A modal dialog inside a callback loops on event processing; work
    // queued behind that callback must not wait for the dialog to close.
    PLATFORM_RunThreadTasks();
    int me = PLATFORM_CurrentThreadId();
    bool laterRanInside = false;
    bool later = false;
    PLATFORM_PostToThread(me, [&] {
        // Processing events inside a task runs the tasks still queued behind it, so the second
        // task runs here rather than after this one returns.
        PLATFORM_RunThreadTasks();
        laterRanInside = later;
    });
    PLATFORM_PostToThread(me, [&] { later = true; });
    // The nested run already ran the second task, so the outer run counts only the one task it ran
    // itself: 1, not 2.
    EXPECT_EQ(PLATFORM_RunThreadTasks(), 1);
    EXPECT_TRUE(laterRanInside);
}

TEST(EventLoop, EndedThreadCanNoLongerReceiveTasks)
{
    int ended = 0;
    // The thread has ended once join returns, so its id belongs to no living thread.
    std::thread([&] { ended = PLATFORM_CurrentThreadId(); }).join();
    ASSERT_GT(ended, 0);
    EXPECT_FALSE(PLATFORM_ThreadExists(ended));
    // Posting fails both to an ended thread and to id 0, while the caller's own thread still
    // exists.
    EXPECT_FALSE(PLATFORM_PostToThread(ended, [] {}));
    EXPECT_FALSE(PLATFORM_PostToThread(0, [] {}));
    EXPECT_TRUE(PLATFORM_ThreadExists(PLATFORM_CurrentThreadId()));
}

TEST(EventLoop, WorkerWorkRunsOnTheMainThreadInsideItsEventProcessing)
{
    // Marks the calling thread as the main one; every later main-thread check compares against its
    // id.
    PLATFORM_SetMainThread();
    ASSERT_TRUE(PLATFORM_IsMainThread());
    int mainId = PLATFORM_CurrentThreadId();
    EXPECT_EQ(PLATFORM_MainThreadId(), mainId);

    std::atomic<int> ranOn{0};
    std::atomic<bool> workerSawMain{true};
    // The worker blocks in PLATFORM_OnMainThread until the main thread runs the lambda and hands
    // back 42.
    auto worker = std::async(std::launch::async, [&] {
        workerSawMain = PLATFORM_IsMainThread();
        // The result must be back before the call returns.
        int value = PLATFORM_OnMainThread([&] {
            ranOn = PLATFORM_CurrentThreadId();
            return 42;
        });
        return value;
    });
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // Running this thread's tasks every millisecond is what lets the worker's request run. Without
    // it, the loop only ends at the ten-second deadline and the ASSERT below fails.
    while (worker.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && Clock::now() < deadline)
        PLATFORM_RunThreadTasks();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(worker.get(), 42);
    EXPECT_EQ(ranOn, mainId);
    EXPECT_FALSE(workerSawMain);

    int direct = 0;
    PLATFORM_RunOnMainThread([&] { direct = PLATFORM_CurrentThreadId(); }); // on main: at once
    EXPECT_EQ(direct, mainId);
}

TEST(Timing, TimerNeverGoesBackAndDelaySleeps)
{
    double start = Timer();
    Delay(0.05);
    double afterDelay = Timer();
    // Delay(0.05) must sleep at least 45 ms, a margin of 5 ms under the 50 ms asked.
    EXPECT_GE(afterDelay - start, 0.045);
    double previous = afterDelay;
    // A thousand reads in a row must never decrease; a clock set back during the run would break
    // this.
    for (int i = 0; i < 1000; ++i) {
        double now = Timer();
        ASSERT_GE(now, previous);
        previous = now;
    }
    Delay(-1.0); // returns at once rather than misbehaving
    Delay(0.0);
}

TEST(Timing, DebugOutputOnlyWhenSwitchedOn)
{
    // With output off, nothing at all reaches stderr. With it on, the formatted text arrives
    // exactly as written, \r\n included.
    PLATFORM_SetDebugOutput(0);
    testing::internal::CaptureStderr();
    DebugPrintf("hidden %d\r\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    PLATFORM_SetDebugOutput(1);
    testing::internal::CaptureStderr();
    DebugPrintf("shown %d %s\r\n", 2, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown 2 x\r\n");
    // Switched off again so that later tests print no debug text.
    PLATFORM_SetDebugOutput(0);
}

} // namespace
