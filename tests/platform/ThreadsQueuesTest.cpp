// Thread pool and thread-safe queues: write options, blocking, discard,
// callbacks on the thread that asked for them.
#include "platform/EventLoop.h"
#include "platform/ThreadsQueues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()> &done, double seconds = 10.0)
{
    // Checks done before the deadline, so a condition already true succeeds even with zero
    // seconds; otherwise polls every millisecond.
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The items of a queue of ints, oldest first, without taking them out.
std::vector<int> Contents(CmtTSQHandle q)
{
    // Room for the queue-size attribute's count of items; a peek with timeout 0 copies without
    // removing, and the vector keeps only the n items actually returned, or none on error.
    int size = 0;
    EXPECT_EQ(CmtGetTSQAttribute(q, ATTR_TSQ_QUEUE_SIZE, &size), 0);
    std::vector<int> items(static_cast<size_t>(size));
    int n = CmtReadTSQData(q, items.data(), items.size(), 0, OPT_TSQ_READ_PEEK);
    EXPECT_GE(n, 0);
    items.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return items;
}

// One write of value, the count it must return, the count it must report flushed, and the queue's
// contents afterwards.
struct WriteStep
{
    int value;
    int expectWritten;
    size_t expectFlushed;
    std::vector<int> expectContents;
};

struct OptionCase
{
    const char *name;
    unsigned int options;
    std::vector<WriteStep> steps;
};

// gtest prints the case by its name instead of its raw bytes in failure messages.
void PrintTo(const OptionCase &c, std::ostream *os)
{
    *os << c.name;
}

class TsqWriteOptions : public ::testing::TestWithParam<OptionCase>
{
};

TEST_P(TsqWriteOptions, ContentsAfterEachWriteToACapacityThreeQueue)
{
    const OptionCase &c = GetParam();
    CmtTSQHandle q = 0;
    // Capacity 3; each step writes one item with timeout 0, so a full queue never waits.
    ASSERT_EQ(CmtNewTSQ(3, sizeof(int), c.options, &q), 0);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const WriteStep &step = c.steps[i];
        SCOPED_TRACE(testing::Message() << c.name << " write #" << i + 1 << " of " << step.value);
        int value = step.value;
        // 999 is never a valid flushed count, so a write that fails to set it is caught.
        size_t flushed = 999;
        EXPECT_EQ(CmtWriteTSQData(q, &value, 1, 0, &flushed), step.expectWritten);
        EXPECT_EQ(flushed, step.expectFlushed);
        EXPECT_EQ(Contents(q), step.expectContents);
    }
    EXPECT_EQ(CmtDiscardTSQ(q), 0);
}

// With no option a fourth item is refused, returns 0 and keeps {1,2,3}; flush all empties the full
// queue first, so 4 leaves {4} with 3 flushed; flush exact drops only the oldest, so 4 leaves
// {2,3,4} with 1 flushed.
INSTANTIATE_TEST_SUITE_P(
    Options, TsqWriteOptions,
    ::testing::Values(
        OptionCase{"full queue refuses",
                   0,
                   {{1, 1, 0, {1}}, {2, 1, 0, {1, 2}}, {3, 1, 0, {1, 2, 3}}, {4, 0, 0, {1, 2, 3}},
                    {5, 0, 0, {1, 2, 3}}}},
        OptionCase{"flush all",
                   OPT_TSQ_AUTO_FLUSH_ALL,
                   {{1, 1, 0, {1}}, {2, 1, 0, {1, 2}}, {3, 1, 0, {1, 2, 3}}, {4, 1, 3, {4}}, {5, 1, 0, {4, 5}},
                    {6, 1, 0, {4, 5, 6}}, {7, 1, 3, {7}}}},
        OptionCase{"flush exact",
                   OPT_TSQ_AUTO_FLUSH_EXACT,
                   {{1, 1, 0, {1}}, {2, 1, 0, {1, 2}}, {3, 1, 0, {1, 2, 3}}, {4, 1, 1, {2, 3, 4}},
                    {5, 1, 1, {3, 4, 5}}, {6, 1, 1, {4, 5, 6}}}}),
    [](const ::testing::TestParamInfo<OptionCase> &info) {
        // Test names must be unique identifiers; any options besides 0 and flush all are named
        // FlushExact.
        switch (info.param.options) {
        case 0: return std::string("Option0");
        case OPT_TSQ_AUTO_FLUSH_ALL: return std::string("FlushAll");
        default: return std::string("FlushExact");
        }
    });

TEST(Tsq, ExactFlushKeepsTheNewestWhenManyItemsAreWrittenAtOnce)
{
    CmtTSQHandle q = 0;
    ASSERT_EQ(CmtNewTSQ(3, sizeof(int), OPT_TSQ_AUTO_FLUSH_EXACT, &q), 0);
    int items[5] = {1, 2, 3, 4, 5};
    size_t flushed = 0;
    // Five items into room for three: 5 - 3 = 2 oldest (1 and 2) are dropped, yet all 5 count as
    // written.
    EXPECT_EQ(CmtWriteTSQData(q, items, 5, 0, &flushed), 5);
    EXPECT_EQ(flushed, 2u);
    EXPECT_EQ(Contents(q), (std::vector<int>{3, 4, 5}));
    CmtDiscardTSQ(q);
}

TEST(Tsq, ReadRemovesPeekLeavesFlushEmpties)
{
    struct Item
    {
        char text[20];
    };
    CmtTSQHandle q = 0;
    ASSERT_EQ(CmtNewTSQ(4, sizeof(Item), 0, &q), 0);
    Item in{};
    for (char c : {'a', 'b', 'c'}) {
        in = Item{};
        in.text[0] = c;
        // Setting the last byte shows the whole 20-byte item is copied, not just the start.
        in.text[19] = c; // the whole item travels, not just a prefix
        ASSERT_EQ(CmtWriteTSQData(q, &in, 1, 0, nullptr), 1);
    }
    in.text[0] = 'z'; // the queue holds copies

    Item out{};
    // Peek returns the oldest item and leaves the count at 3.
    EXPECT_EQ(CmtReadTSQData(q, &out, 1, 0, OPT_TSQ_READ_PEEK), 1);
    EXPECT_EQ(out.text[0], 'a');
    int items = 0;
    CmtGetTSQAttribute(q, ATTR_TSQ_ITEMS_IN_QUEUE, &items);
    EXPECT_EQ(items, 3);

    Item two[2]{};
    // Reading 2 with remove takes a then b, whole items, in order.
    EXPECT_EQ(CmtReadTSQData(q, two, 2, 0, TSQ_READ_REMOVE), 2);
    EXPECT_EQ(two[0].text[0], 'a');
    EXPECT_EQ(two[1].text[0], 'b');
    EXPECT_EQ(two[1].text[19], 'b');

    int flushed = -1;
    // Flushing reports the one item left, c.
    EXPECT_EQ(CmtFlushTSQ(q, TSQ_FLUSH_ALL, &flushed), 0);
    EXPECT_EQ(flushed, 1);
    out = Item{};
    out.text[0] = 'x';
    // Reading an empty queue with timeout 0 returns 0 and leaves the buffer untouched, still x.
    EXPECT_EQ(CmtReadTSQData(q, &out, 1, 0, TSQ_READ_REMOVE), 0);
    EXPECT_EQ(out.text[0], 'x');
    CmtDiscardTSQ(q);
}

TEST(Tsq, ItemsWrapAroundTheRingInOrder)
{
    CmtTSQHandle q = 0;
    ASSERT_EQ(CmtNewTSQ(3, sizeof(int), 0, &q), 0);
    int next = 0, expected = 0;
    // Two in, two out for 10 rounds on 3 slots, so the positions wrap the ring several times and
    // every value must still come out in order.
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 2; ++i, ++next)
            ASSERT_EQ(CmtWriteTSQData(q, &next, 1, 0, nullptr), 1);
        for (int i = 0; i < 2; ++i, ++expected) {
            int value = -1;
            // Options 0 reads with removal, so each read takes the next value.
            ASSERT_EQ(CmtReadTSQData(q, &value, 1, 0, 0), 1);
            ASSERT_EQ(value, expected);
        }
    }
    CmtDiscardTSQ(q);
}

TEST(Tsq, BlockedWriterProceedsWhenAReaderMakesRoom)
{
    CmtTSQHandle q = 0;
    ASSERT_EQ(CmtNewTSQ(1, sizeof(int), 0, &q), 0);
    int first = 1;
    ASSERT_EQ(CmtWriteTSQData(q, &first, 1, 0, nullptr), 1);
    // The queue of capacity 1 is full, so this write blocks until a slot frees or its 20 seconds
    // pass.
    auto writer = std::async(std::launch::async, [q] {
        int second = 2;
        return CmtWriteTSQData(q, &second, 1, 20000, nullptr);
    });
    int value = 0;
    ASSERT_TRUE(WaitUntil([&] { return CmtReadTSQData(q, &value, 1, 0, 0) == 1; }));
    EXPECT_EQ(value, 1);
    // Removing the first item lets the blocked write finish and report 1 written.
    EXPECT_EQ(writer.get(), 1);
    EXPECT_EQ(CmtReadTSQData(q, &value, 1, 5000, 0), 1);
    EXPECT_EQ(value, 2);
    CmtDiscardTSQ(q);
}

TEST(Tsq, WriteToAFullQueueGivesUpAfterItsTimeout)
{
    CmtTSQHandle q = 0;
    ASSERT_EQ(CmtNewTSQ(1, sizeof(int), 0, &q), 0);
    int value = 1;
    ASSERT_EQ(CmtWriteTSQData(q, &value, 1, 0, nullptr), 1);
    auto start = Clock::now();
    EXPECT_EQ(CmtWriteTSQData(q, &value, 1, 100, nullptr), 0);
    // 90 and not 100 milliseconds leaves room for timer granularity; the refused write leaves the
    // contents as they were.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
    EXPECT_EQ(Contents(q), std::vector<int>{1});
    CmtDiscardTSQ(q);
}

TEST(Tsq, DiscardedHandleIsRefusedAndReleasesBlockedThreads)
{
    CmtTSQHandle full = 0, empty = 0;
    ASSERT_EQ(CmtNewTSQ(1, sizeof(int), 0, &full), 0);
    ASSERT_EQ(CmtNewTSQ(1, sizeof(int), 0, &empty), 0);
    int value = 7;
    ASSERT_EQ(CmtWriteTSQData(full, &value, 1, 0, nullptr), 1);

    // Counts threads that have reached their call; the 50 ms sleep lets them block, and if one has
    // not, the call still meets a discarded handle and returns the same error.
    std::atomic<int> started{0};
    auto writer = std::async(std::launch::async, [&] {
        int v = 8;
        ++started;
        return CmtWriteTSQData(full, &v, 1, 30000, nullptr);
    });
    auto reader = std::async(std::launch::async, [&] {
        int v = 0;
        ++started;
        return CmtReadTSQData(empty, &v, 1, 30000, 0);
    });
    // Long time-outs rather than none, so a discard that fails to wake them
    // shows as a failure instead of a hang.
    ASSERT_TRUE(WaitUntil([&] { return started == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let both block
    EXPECT_EQ(CmtDiscardTSQ(full), 0);
    EXPECT_EQ(CmtDiscardTSQ(empty), 0);
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(writer.get(), CMT_ERR_INVALID_HANDLE);
    EXPECT_EQ(reader.get(), CMT_ERR_INVALID_HANDLE);

    // Every call with a discarded handle, a second discard included, returns the handle error, as
    // does handle 0.
    int out = 0, flushed = 0;
    EXPECT_EQ(CmtWriteTSQData(full, &value, 1, 0, nullptr), CMT_ERR_INVALID_HANDLE);
    EXPECT_EQ(CmtReadTSQData(full, &out, 1, 0, 0), CMT_ERR_INVALID_HANDLE);
    EXPECT_EQ(CmtFlushTSQ(full, TSQ_FLUSH_ALL, &flushed), CMT_ERR_INVALID_HANDLE);
    EXPECT_EQ(CmtGetTSQAttribute(full, ATTR_TSQ_ITEMS_IN_QUEUE, &out), CMT_ERR_INVALID_HANDLE);
    EXPECT_EQ(CmtDiscardTSQ(full), CMT_ERR_INVALID_HANDLE);
    EXPECT_EQ(CmtDiscardTSQ(0), CMT_ERR_INVALID_HANDLE);
}

TEST(Tsq, BadCreationArgumentsAreRefused)
{
    struct Case
    {
        int items;
        size_t itemSize;
        unsigned int options;
    };
    // Zero or negative item counts, zero item size and an unknown option bit are refused.
    for (Case c : {Case{0, 4, 0}, Case{-1, 4, 0}, Case{2, 0, 0}, Case{2, 4, 64}}) {
        CmtTSQHandle q = -5;
        EXPECT_EQ(CmtNewTSQ(c.items, c.itemSize, c.options, &q), CMT_ERR_INVALID_ARGUMENT)
            << c.items << " items of " << c.itemSize << ", options " << c.options;
        // A refused creation leaves the caller's handle untouched.
        EXPECT_EQ(q, -5);
    }
    EXPECT_EQ(CmtNewTSQ(2, 4, 0, nullptr), CMT_ERR_INVALID_ARGUMENT);
}

// The callback side of a queue: records what it saw and drains the queue.
struct CallbackLog
{
    // lock guards both vectors; calls is atomic so a test can read it without the lock.
    std::mutex lock;
    std::vector<int> threadIds;
    std::vector<int> values;
    std::atomic<int> calls{0};
};

// Drains every waiting item with timeout 0, so one call may take several items; event and value
// are not used.
void DrainingCallback(CmtTSQHandle q, unsigned int event, int value, void *data)
{
    auto *log = static_cast<CallbackLog *>(data);
    std::lock_guard<std::mutex> guard(log->lock);
    log->threadIds.push_back(PLATFORM_CurrentThreadId());
    int item = 0;
    while (CmtReadTSQData(q, &item, 1, 0, 0) == 1)
        log->values.push_back(item);
    ++log->calls;
}

TEST(TsqCallback, RunsOnTheNamedThreadAndNeverOnTheWriter)
{
    // The worker runs its thread's pending tasks every millisecond until stop, which is where
    // callbacks aimed at it run.
    std::atomic<bool> stop{false};
    std::promise<int> workerId;
    std::thread worker([&] {
        workerId.set_value(PLATFORM_CurrentThreadId());
        while (!stop) {
            PLATFORM_RunThreadTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int target = workerId.get_future().get();
    ASSERT_NE(target, PLATFORM_CurrentThreadId());

    CmtTSQHandle q = 0;
    ASSERT_EQ(CmtNewTSQ(5, sizeof(int), 0, &q), 0);
    CallbackLog log;
    int callbackId = 0;
    // Threshold 1 fires the callback whenever the queue holds at least one item, and it runs on
    // the worker, not here.
    ASSERT_EQ(CmtInstallTSQCallback(q, EVENT_TSQ_ITEMS_IN_QUEUE, 1, DrainingCallback, &log, target, &callbackId), 0);

    std::vector<int> sent;
    for (int i = 1; i <= 20; ++i) {
        // Capacity is 5 and 20 items are sent, so writes may wait for the callback to drain; the
        // pauses every 4 items spread the callbacks out.
        ASSERT_EQ(CmtWriteTSQData(q, &i, 1, 10000, nullptr), 1);
        sent.push_back(i);
        if (i % 4 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool allArrived = WaitUntil([&] {
        std::lock_guard<std::mutex> guard(log.lock);
        return log.values.size() == sent.size();
    });
    PLATFORM_RunThreadTasks(); // the writer's own events must not run the callback
    stop = true;
    worker.join();

    EXPECT_TRUE(allArrived);
    // The drained values must equal the sent ones in order, with none lost or repeated.
    EXPECT_EQ(log.values, sent);
    ASSERT_FALSE(log.threadIds.empty());
    // Every call, however many there were, must have run on the worker.
    for (int id : log.threadIds)
        EXPECT_EQ(id, target);
    EXPECT_EQ(CmtUninstallTSQCallback(q, callbackId), 0);
    CmtDiscardTSQ(q);
}

TEST(TsqCallback, WaitsForEventProcessingAndIsDroppedWithItsQueue)
{
    PLATFORM_RunThreadTasks(); // start from an empty mailbox
    int me = PLATFORM_CurrentThreadId();
    CallbackLog log;
    CmtTSQHandle q = 0;
    ASSERT_EQ(CmtNewTSQ(2, sizeof(int), 0, &q), 0);
    // Aimed at this thread, so the callback runs only when this thread runs its tasks.
    ASSERT_EQ(CmtInstallTSQCallback(q, EVENT_TSQ_ITEMS_IN_QUEUE, 1, DrainingCallback, &log, me, nullptr), 0);

    int value = 3;
    ASSERT_EQ(CmtWriteTSQData(q, &value, 1, 0, nullptr), 1);
    EXPECT_EQ(log.calls, 0); // not inside the write
    PLATFORM_RunThreadTasks();
    // One run of the tasks delivers one call, which drains the single item.
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.values, std::vector<int>{3});

    ASSERT_EQ(CmtWriteTSQData(q, &value, 1, 0, nullptr), 1);
    // Discarding with a notification still pending must cancel it; calls stays at 1.
    ASSERT_EQ(CmtDiscardTSQ(q), 0);
    PLATFORM_RunThreadTasks(); // the pending notification must not touch the dead queue
    EXPECT_EQ(log.calls, 1);
}

TEST(TsqCallback, UninstalledCallbackNoLongerRuns)
{
    PLATFORM_RunThreadTasks();
    CallbackLog log;
    CmtTSQHandle q = 0;
    ASSERT_EQ(CmtNewTSQ(2, sizeof(int), 0, &q), 0);
    int id = 0;
    ASSERT_EQ(CmtInstallTSQCallback(q, EVENT_TSQ_ITEMS_IN_QUEUE, 1, DrainingCallback, &log,
                                    PLATFORM_CurrentThreadId(), &id),
              0);
    int value = 1;
    ASSERT_EQ(CmtWriteTSQData(q, &value, 1, 0, nullptr), 1);
    // Uninstalling before the tasks run drops the notification the write queued.
    EXPECT_EQ(CmtUninstallTSQCallback(q, id), 0);
    PLATFORM_RunThreadTasks();
    EXPECT_EQ(log.calls, 0);
    // A second uninstall of the same id is refused.
    EXPECT_EQ(CmtUninstallTSQCallback(q, id), CMT_ERR_INVALID_ARGUMENT);
    CmtDiscardTSQ(q);
}

TEST(TsqCallback, InstallRefusesUnknownThreadsAndEvents)
{
    CmtTSQHandle q = 0;
    ASSERT_EQ(CmtNewTSQ(2, sizeof(int), 0, &q), 0);
    int me = PLATFORM_CurrentThreadId();
    // Refused in turn: an unknown thread id, an event callbacks cannot use, a threshold of 0, and
    // a null callback.
    EXPECT_EQ(CmtInstallTSQCallback(q, EVENT_TSQ_ITEMS_IN_QUEUE, 1, DrainingCallback, nullptr, 999999, nullptr),
              CMT_ERR_NO_SUCH_THREAD);
    EXPECT_EQ(CmtInstallTSQCallback(q, EVENT_TSQ_QUEUE_SIZE, 1, DrainingCallback, nullptr, me, nullptr),
              CMT_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CmtInstallTSQCallback(q, EVENT_TSQ_ITEMS_IN_QUEUE, 0, DrainingCallback, nullptr, me, nullptr),
              CMT_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CmtInstallTSQCallback(q, EVENT_TSQ_ITEMS_IN_QUEUE, 1, nullptr, nullptr, me, nullptr),
              CMT_ERR_INVALID_ARGUMENT);
    CmtDiscardTSQ(q);
    // After the discard the handle itself is refused.
    EXPECT_EQ(CmtInstallTSQCallback(q, EVENT_TSQ_ITEMS_IN_QUEUE, 1, DrainingCallback, nullptr, me, nullptr),
              CMT_ERR_INVALID_HANDLE);
}

// Thread pool.

std::atomic<bool> gReleaseBlocker{false};

// Spins on gReleaseBlocker, so a test controls exactly when the pool function ends.
int BlockUntilReleased(void *)
{
    while (!gReleaseBlocker)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

TEST(ThreadPool, WaitTimesOutWhileTheFunctionRunsThenSucceeds)
{
    // Reset before scheduling, since an earlier test may have left the flag set.
    gReleaseBlocker = false;
    CmtThreadFunctionID id = 0;
    ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, BlockUntilReleased, nullptr, &id), 0);
    EXPECT_GT(id, 0);
    // A wait of 50 ms and a wait of 0 both time out while the function still runs.
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id, 0, 50), CMT_ERR_TIMEOUT);
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id, 0, 0), CMT_ERR_TIMEOUT);
    gReleaseBlocker = true;
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id, 0, 20000), 0);
    // Releasing the id retires it: waiting on it or releasing it again both fail.
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), 0);
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id, 0, 0), CMT_ERR_INVALID_HANDLE);
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), CMT_ERR_INVALID_HANDLE);
}

TEST(ThreadPool, ManyLongRunningFunctionsRunAtOnce)
{
    // Every function waits until all have started: a pool that caps the
    // number of threads would never get them all going.
    static std::atomic<int> started{0};
    // Statics because the lambda passed as a function pointer cannot capture; giveUp and the 10
    // second limit let the functions end if not all start.
    static std::atomic<bool> giveUp{false};
    constexpr int count = 20;
    started = 0;
    giveUp = false;
    auto waitForAll = [](void *) -> int {
        ++started;
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (started < count && !giveUp && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    };
    std::vector<CmtThreadFunctionID> ids(count);
    for (auto &id : ids)
        ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, waitForAll, nullptr, &id), 0);
    EXPECT_TRUE(WaitUntil([] { return started == count; }));
    giveUp = true;
    for (auto id : ids) {
        EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id, 0, 20000), 0);
        CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
    }
}

TEST(ThreadPool, EventProcessingWaitRunsWorkTheFunctionSendsToTheMainThread)
{
    // Marks this thread as the main one, so the function's work is sent here.
    PLATFORM_SetMainThread();
    struct Shared
    {
        std::atomic<int> ranOn{0};
    } shared;
    auto function = [](void *data) -> int {
        auto *s = static_cast<Shared *>(data);
        // Blocks until the main thread runs it: without event processing in
        // the wait this would deadlock.
        PLATFORM_RunOnMainThread([s] { s->ranOn = PLATFORM_CurrentThreadId(); });
        // Runs on a pool thread; it returns only after the main thread has run the sent work.
        return 0;
    };
    CmtThreadFunctionID id = 0;
    ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, function, &shared, &id), 0);
    // The wait option runs sent work while waiting, so the function can finish and ranOn records
    // this thread's id.
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id,
                                                       OPT_TP_PROCESS_EVENTS_WHILE_WAITING, 20000),
              0);
    EXPECT_EQ(shared.ranOn, PLATFORM_CurrentThreadId());
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
}

TEST(ThreadPool, EventProcessingWaitAlsoTimesOut)
{
    gReleaseBlocker = false;
    CmtThreadFunctionID id = 0;
    ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, BlockUntilReleased, nullptr, &id), 0);
    // Running events does not stop the wait from timing out at 50 ms while the function is still
    // blocked.
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id,
                                                       OPT_TP_PROCESS_EVENTS_WHILE_WAITING, 50),
              CMT_ERR_TIMEOUT);
    gReleaseBlocker = true;
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id,
                                                       OPT_TP_PROCESS_EVENTS_WHILE_WAITING, 20000),
              0);
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
}

TEST(ThreadPool, BadArgumentsAreRefused)
{
    CmtThreadFunctionID id = 0;
    // A null function is an argument error, while pool 7 and function id 0 are unknown handles.
    EXPECT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, nullptr, nullptr, &id),
              CMT_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CmtScheduleThreadPoolFunction(7, BlockUntilReleased, nullptr, &id), CMT_ERR_INVALID_HANDLE);
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, 0, 0, 0), CMT_ERR_INVALID_HANDLE);
}

} // namespace
