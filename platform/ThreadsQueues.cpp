// The thread pool and the thread-safe queues.
// Pool threads are started on demand and kept for later functions, so any
// number of long-running functions can run at once. Queues are fixed rings of
// fixed-size items; their callbacks are posted to the mailbox of the thread
// that installed them (EventLoop) and run inside its event processing.
#include "platform/ThreadsQueues.h"

#include "platform/EventLoop.h"
#include "platform/UserInterface.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One scheduled call. It is shared between the pending deque, the worker that runs it and, when an
// ID was requested, jobsById. A waiter can therefore still read finished after the worker has
// dropped its reference; finished is only read or written under poolLock.
struct PoolJob
{
    ThreadFunctionPtr function = nullptr;
    void *data = nullptr;
    bool finished = false;
};

// One installed callback. It is shared between the queue's list and any notification posted to its
// thread's mailbox. pending and removed are read and written only under the owning queue's lock.
struct TsqCallback
{
    int id = 0;
    int threshold = 1;
    CmtTSQCallbackPtr function = nullptr;
    void *data = nullptr;
    int threadId = 0;
    bool pending = false; // a notification waits in the thread's mailbox
    // Set by uninstall or discard, so that a notification already sitting in the mailbox returns
    // without calling the function.
    bool removed = false;
};

// A ring of capacity slots, each itemSize bytes. The live items are count slots starting at head,
// wrapping at capacity, with count never above capacity. Every field is guarded by lock, and
// changed wakes both blocked readers and blocked writers.
struct Tsq
{
    std::mutex lock;
    std::condition_variable changed;
    size_t capacity = 0;
    size_t itemSize = 0;
    unsigned int options = 0;
    std::vector<unsigned char> ring;
    size_t head = 0;
    size_t count = 0;
    // Set once by CmtDiscardTSQ. Anyone still holding the shared_ptr from before sees it and
    // returns CMT_ERR_INVALID_HANDLE.
    bool discarded = false;
    std::vector<std::shared_ptr<TsqCallback>> callbacks;
};

struct ThreadsQueuesState
{
    std::mutex poolLock;
    std::condition_variable workAvailable;
    std::condition_variable jobFinished;
    // Jobs not yet taken by a worker; workers take them from the front.
    std::deque<std::shared_ptr<PoolJob>> pendingJobs;
    // Only jobs whose caller asked for an ID are kept here. An entry stays after the job finishes,
    // until CmtReleaseThreadPoolFunctionID erases it.
    std::unordered_map<int, std::shared_ptr<PoolJob>> jobsById;
    int nextFunctionId = 1;
    // Workers currently blocked waiting for work. The scheduler compares this with the pending
    // jobs to decide whether to start a new thread.
    size_t idleWorkers = 0;
    size_t unfinishedJobs = 0;  // scheduled and not yet returned

    // Guards only the queue map and the two counters. In this code it is always released before a
    // queue's own lock is taken, so the two are never held together.
    std::mutex queueLock;
    std::unordered_map<int, std::shared_ptr<Tsq>> queues;
    int nextQueueHandle = 1;
    int nextCallbackId = 1;
};

// Never destroyed: pool threads outlive main().
ThreadsQueuesState &State()
{
    // Built on the first call (static initialisation is thread-safe) and deliberately leaked, so
    // no destructor runs while detached workers still use it.
    static ThreadsQueuesState *state = new ThreadsQueuesState;
    return *state;
}

// Per thread, so a pool worker knows whether the function it just ran raised the priority and the
// next function needs a reset.
thread_local bool tPriorityRaised = false;

// With PRIO_PROCESS and a thread ID from gettid, setpriority on Linux changes only the calling
// thread. The flag changes only on success, so a refused -10 leaves both the priority and the flag
// as they were.
void SetNice(int niceValue)
{
    // Best effort: raising priority needs privileges the user may not have.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceValue) == 0)
        tPriorityRaised = niceValue != 0;
}

// Runs forever and is never joined. It counts itself idle before waiting, so the scheduler knows a
// thread is free. It marks the job finished and lowers unfinishedJobs under the lock, then wakes
// every waiter so each can recheck its own job.
void PoolWorker()
{
    ThreadsQueuesState &s = State();
    for (;;) {
        std::shared_ptr<PoolJob> job;
        {
            std::unique_lock<std::mutex> lock(s.poolLock);
            ++s.idleWorkers;
            s.workAvailable.wait(lock, [&] { return !s.pendingJobs.empty(); });
            --s.idleWorkers;
            job = s.pendingJobs.front();
            s.pendingJobs.pop_front();
        }
        // Called without poolLock held, so a long function does not block scheduling or waiting.
        job->function(job->data);
        if (tPriorityRaised)
            SetNice(0); // the next function starts at normal priority
        {
            std::lock_guard<std::mutex> lock(s.poolLock);
            job->finished = true;
            --s.unfinishedJobs;
        }
        s.jobFinished.notify_all();
    }
}

// Returns a shared_ptr copy, which keeps the queue alive even if CmtDiscardTSQ removes it from the
// map afterwards. Callers must therefore check discarded under the queue's lock.
std::shared_ptr<Tsq> FindQueue(CmtTSQHandle handle)
{
    ThreadsQueuesState &s = State();
    std::lock_guard<std::mutex> guard(s.queueLock);
    auto it = s.queues.find(handle);
    return it == s.queues.end() ? nullptr : it->second;
}

// Waits on the queue's condition until `ready`, the queue is discarded or the
// time-out (negative: none) has passed. True when `ready` holds.
template <typename Ready>
bool WaitForQueue(Tsq &q, std::unique_lock<std::mutex> &lock, int timeoutMs, Clock::time_point deadline,
                  Ready ready)
{
    // discarded is part of the predicate so that the notify_all in CmtDiscardTSQ releases every
    // waiter.
    auto done = [&] { return q.discarded || ready(); };
    // A time-out of zero skips waiting entirely and just tests the condition once.
    if (timeoutMs < 0)
        q.changed.wait(lock, done);
    else if (timeoutMs > 0)
        q.changed.wait_until(lock, deadline, done);
    // Rechecked because wait_until can return at the deadline with the condition still false.
    return !q.discarded && ready();
}

unsigned char *ItemAt(Tsq &q, size_t index)
{
    // The index counts from the oldest item. With capacity 4, head 3 and index 2, the slot is
    // (3+2)%4 = 1, at byte offset 1*itemSize. Index count is the free slot just after the newest
    // item.
    return q.ring.data() + ((q.head + index) % q.capacity) * q.itemSize;
}

// Requires n <= count. It removes from the front only by advancing head, without touching the
// bytes: with capacity 4 and head 3, dropping 2 gives head 1.
void DropOldest(Tsq &q, size_t n)
{
    q.head = (q.head + n) % q.capacity;
    q.count -= n;
}

// Called with the queue locked, after items were added.
void NotifyCallbacks(const std::shared_ptr<Tsq> &q, CmtTSQHandle handle)
{
    for (const std::shared_ptr<TsqCallback> &cb : q->callbacks) {
        // A callback with a notification already pending is skipped, so at most one message per
        // callback is ever waiting in a mailbox.
        if (cb->removed || cb->pending || q->count < static_cast<size_t>(cb->threshold))
            continue;
        cb->pending = true;
        std::weak_ptr<Tsq> weakQueue = q;
        // The message holds the queue only weakly, so it does not keep a discarded queue alive. It
        // holds the callback strongly, so uninstalling never leaves it dangling.
        bool posted = PLATFORM_PostToThread(cb->threadId, [weakQueue, cb, handle] {
            std::shared_ptr<Tsq> queue = weakQueue.lock();
            if (!queue)
                return;
            int itemsNow;
            {
                std::lock_guard<std::mutex> guard(queue->lock);
                // pending is cleared before anything else, so writes after this point can post a
                // fresh notification. The user function then runs outside the lock, which lets it
                // read or write this queue without deadlocking.
                cb->pending = false;
                if (queue->discarded || cb->removed)
                    return;
                itemsNow = static_cast<int>(queue->count);
            }
            // An earlier notification's callback may have emptied it already.
            if (itemsNow >= cb->threshold)
                cb->function(handle, EVENT_TSQ_ITEMS_IN_QUEUE, itemsNow, cb->data);
        });
        if (!posted)
            cb->pending = false; // that thread has ended
    }
}

// Set by PLATFORM_RefuseThreadStarts. While true, scheduling fails with CMT_ERR_THREAD_START
// without attempting to create a thread.
std::atomic<bool> threadStartsRefused{false};

// A zero or negative time-out yields now. Callers treat negative as no limit by testing timeoutMs
// itself, never this deadline.
Clock::time_point DeadlineAfter(int timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
}

} // namespace

int CmtScheduleThreadPoolFunction(int poolHandle, ThreadFunctionPtr function, void *data,
                                  CmtThreadFunctionID *functionId)
{
    if (poolHandle != DEFAULT_THREAD_POOL_HANDLE)
        return CMT_ERR_INVALID_HANDLE;
    if (!function)
        return CMT_ERR_INVALID_ARGUMENT;
    if (threadStartsRefused)
        return CMT_ERR_THREAD_START;
    ThreadsQueuesState &s = State();
    try {
        auto job = std::make_shared<PoolJob>();
        job->function = function;
        job->data = data;
        std::lock_guard<std::mutex> lock(s.poolLock);
        // Starts a thread only when the pending jobs, including this one, would outnumber the idle
        // workers. With 2 idle and 1 pending, 2 > 2 is false, so none starts; with 2 pending, 3 >
        // 2, so one starts. If std::thread throws, the job is never queued.
        if (s.pendingJobs.size() + 1 > s.idleWorkers)
            std::thread(PoolWorker).detach();
        int id = 0;
        // Without functionId the job gets no entry in jobsById and cannot be waited on
        // individually.
        if (functionId) {
            id = s.nextFunctionId++;
            s.jobsById[id] = job;
        }
        s.pendingJobs.push_back(job);
        ++s.unfinishedJobs;
        s.workAvailable.notify_one();
        if (functionId)
            *functionId = id;
        return CMT_ERR_NONE;
    } catch (const std::system_error &) {
        return CMT_ERR_THREAD_START;
    } catch (const std::bad_alloc &) {
        return CMT_ERR_OUT_OF_MEMORY;
    }
}

void PLATFORM_RefuseThreadStarts(bool refuse) { threadStartsRefused = refuse; }

int CmtWaitForThreadPoolFunctionCompletionEx(int poolHandle, CmtThreadFunctionID functionId, int options,
                                             int timeoutMs)
{
    if (poolHandle != DEFAULT_THREAD_POOL_HANDLE)
        return CMT_ERR_INVALID_HANDLE;
    ThreadsQueuesState &s = State();
    std::shared_ptr<PoolJob> job;
    {
        std::lock_guard<std::mutex> lock(s.poolLock);
        // Released IDs, and IDs never handed out, both give CMT_ERR_INVALID_HANDLE.
        auto it = s.jobsById.find(functionId);
        if (it == s.jobsById.end())
            return CMT_ERR_INVALID_HANDLE;
        job = it->second;
    }
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    auto finished = [&] { return job->finished; };

    if (!(options & OPT_TP_PROCESS_EVENTS_WHILE_WAITING)) {
        std::unique_lock<std::mutex> lock(s.poolLock);
        if (timeoutMs < 0)
            s.jobFinished.wait(lock, finished);
        else
            s.jobFinished.wait_until(lock, deadline, finished);
        // The lock is still held here, so this read of finished is consistent with what the wait
        // saw.
        return job->finished ? CMT_ERR_NONE : CMT_ERR_TIMEOUT;
    }

    // The function may need this thread's events (a user-interface call made
    // from the worker), so keep running them while waiting.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(s.poolLock);
            if (job->finished)
                return CMT_ERR_NONE;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return CMT_ERR_TIMEOUT;
        ProcessSystemEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int CmtReleaseThreadPoolFunctionID(int poolHandle, CmtThreadFunctionID functionId)
{
    if (poolHandle != DEFAULT_THREAD_POOL_HANDLE)
        return CMT_ERR_INVALID_HANDLE;
    ThreadsQueuesState &s = State();
    std::lock_guard<std::mutex> lock(s.poolLock);
    // Only drops the ID's reference; a job that is still running is unaffected.
    return s.jobsById.erase(functionId) ? CMT_ERR_NONE : CMT_ERR_INVALID_HANDLE;
}

// Counts every scheduled job, with or without an ID, and processes this thread's events while
// waiting, as the event-processing wait above does.
int PLATFORM_WaitForThreadPoolIdle(int timeoutMs)
{
    ThreadsQueuesState &s = State();
    const Clock::time_point deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(s.poolLock);
            if (s.unfinishedJobs == 0)
                return CMT_ERR_NONE;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return CMT_ERR_TIMEOUT;
        ProcessSystemEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int CmtSetCurrentThreadPriority(int priority)
{
    switch (priority) {
    // Priorities map to nice values 0, -5 and -10. CMT_ERR_NONE is returned even when the system
    // refuses the change.
    case THREAD_PRIORITY_NORMAL: SetNice(0); break;
    case THREAD_PRIORITY_ABOVE_NORMAL: SetNice(-5); break;
    case THREAD_PRIORITY_HIGHEST: SetNice(-10); break;
    default: return CMT_ERR_INVALID_ARGUMENT;
    }
    return CMT_ERR_NONE;
}

int CmtGetCurrentThreadID(void)
{
    return PLATFORM_CurrentThreadId();
}

int CmtGetErrorMessage(int errorCode, char *message)
{
    if (!message)
        return CMT_ERR_INVALID_ARGUMENT;
    const char *text;
    switch (errorCode) {
    case CMT_ERR_NONE: text = "No error"; break;
    case CMT_ERR_INVALID_ARGUMENT: text = "Invalid argument"; break;
    case CMT_ERR_INVALID_HANDLE: text = "Invalid handle or function ID"; break;
    case CMT_ERR_OUT_OF_MEMORY: text = "Out of memory"; break;
    case CMT_ERR_TIMEOUT: text = "Time-out"; break;
    case CMT_ERR_THREAD_START: text = "Could not start a thread"; break;
    case CMT_ERR_NO_SUCH_THREAD: text = "No such thread"; break;
    default: text = "Unknown error"; break;
    }
    // The caller's buffer must hold 256 bytes; snprintf truncates to that length, including the
    // terminator.
    std::snprintf(message, 256, "%s", text);
    return CMT_ERR_NONE;
}

int CmtNewTSQ(int numberOfItems, size_t itemSize, unsigned int options, CmtTSQHandle *queueHandle)
{
    const unsigned int known = OPT_TSQ_DYNAMIC_SIZE | OPT_TSQ_AUTO_FLUSH_ALL | OPT_TSQ_AUTO_FLUSH_EXACT;
    // Option bits outside the known set are rejected. When both auto-flush bits are given, the
    // write path checks OPT_TSQ_AUTO_FLUSH_ALL first.
    if (!queueHandle || numberOfItems <= 0 || itemSize == 0 || (options & ~known))
        return CMT_ERR_INVALID_ARGUMENT;
    // Guards the multiplication capacity * itemSize done below against wrapping around size_t.
    if (itemSize > SIZE_MAX / static_cast<size_t>(numberOfItems))
        return CMT_ERR_OUT_OF_MEMORY;
    ThreadsQueuesState &s = State();
    try {
        auto q = std::make_shared<Tsq>();
        q->capacity = static_cast<size_t>(numberOfItems);
        q->itemSize = itemSize;
        q->options = options;
        q->ring.resize(q->capacity * itemSize);
        std::lock_guard<std::mutex> guard(s.queueLock);
        // Handles start at 1 and only increase, so a discarded handle is never reused during the
        // run.
        int handle = s.nextQueueHandle++;
        s.queues[handle] = q;
        *queueHandle = handle;
        return CMT_ERR_NONE;
    } catch (const std::bad_alloc &) {
        return CMT_ERR_OUT_OF_MEMORY;
    } catch (const std::length_error &) {
        return CMT_ERR_OUT_OF_MEMORY;
    }
}

int CmtDiscardTSQ(CmtTSQHandle queueHandle)
{
    ThreadsQueuesState &s = State();
    std::shared_ptr<Tsq> q;
    {
        std::lock_guard<std::mutex> guard(s.queueLock);
        auto it = s.queues.find(queueHandle);
        if (it == s.queues.end())
            return CMT_ERR_INVALID_HANDLE;
        q = it->second;
        // Removed from the map first, so no new call can find it. Callers that already hold it see
        // discarded once the lock is taken below.
        s.queues.erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->discarded = true;
        for (auto &cb : q->callbacks)
            cb->removed = true;
    }
    q->changed.notify_all(); // blocked readers and writers give up
    return CMT_ERR_NONE;
}

int CmtWriteTSQData(CmtTSQHandle queueHandle, const void *buffer, size_t count, int timeoutMs,
                    size_t *numberOfItemsFlushed)
{
    if (numberOfItemsFlushed)
        *numberOfItemsFlushed = 0;
    std::shared_ptr<Tsq> q = FindQueue(queueHandle);
    if (!q)
        return CMT_ERR_INVALID_HANDLE;
    if (!buffer && count > 0)
        return CMT_ERR_INVALID_ARGUMENT;

    const unsigned char *in = static_cast<const unsigned char *>(buffer);
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    size_t written = 0;
    size_t flushed = 0;
    std::unique_lock<std::mutex> lock(q->lock);
    while (written < count) {
        if (q->discarded)
            return CMT_ERR_INVALID_HANDLE;
        // When full, AUTO_FLUSH_ALL empties the ring and AUTO_FLUSH_EXACT drops one item per item
        // written. For example, writing 2 items to a full ring of capacity 3 reports 3 flushed
        // with ALL but 2 with EXACT.
        if (q->count == q->capacity) {
            if (q->options & OPT_TSQ_AUTO_FLUSH_ALL) {
                flushed += q->count;
                DropOldest(*q, q->count);
            } else if (q->options & OPT_TSQ_AUTO_FLUSH_EXACT) {
                flushed += 1;
                DropOldest(*q, 1);
            } else if (!WaitForQueue(*q, lock, timeoutMs, deadline, [&] { return q->count < q->capacity; })) {
                if (q->discarded)
                    return CMT_ERR_INVALID_HANDLE;
                // The return value is then the number of items written so far; with a time-out of
                // 0 and a full queue that is 0.
                break; // stayed full for the whole time-out
            }
            continue;
        }
        // The source offset is written*itemSize, so buffer must hold count*itemSize bytes.
        std::memcpy(ItemAt(*q, q->count), in + written * q->itemSize, q->itemSize);
        ++q->count;
        ++written;
    }
    // Readers and callbacks are notified once per call, after all the items are in, not once per
    // item.
    if (written > 0) {
        q->changed.notify_all();
        NotifyCallbacks(q, queueHandle);
    }
    if (numberOfItemsFlushed)
        *numberOfItemsFlushed = flushed;
    return static_cast<int>(written);
}

int CmtReadTSQData(CmtTSQHandle queueHandle, void *buffer, size_t count, int timeoutMs, unsigned int options)
{
    std::shared_ptr<Tsq> q = FindQueue(queueHandle);
    if (!q)
        return CMT_ERR_INVALID_HANDLE;
    if (!buffer && count > 0)
        return CMT_ERR_INVALID_ARGUMENT;

    unsigned char *out = static_cast<unsigned char *>(buffer);
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    std::unique_lock<std::mutex> lock(q->lock);

    if (options & OPT_TSQ_READ_PEEK) {
        // A peek waits for count items and copies up to count from the front without removing any.
        // After a time-out it copies whatever is present, possibly 0.
        WaitForQueue(*q, lock, timeoutMs, deadline, [&] { return q->count >= count; });
        if (q->discarded)
            return CMT_ERR_INVALID_HANDLE;
        size_t n = std::min(count, q->count);
        for (size_t i = 0; i < n; ++i)
            std::memcpy(out + i * q->itemSize, ItemAt(*q, i), q->itemSize);
        return static_cast<int>(n);
    }

    size_t read = 0;
    for (;;) {
        if (q->discarded)
            return CMT_ERR_INVALID_HANDLE;
        // Takes whatever is available, then waits for more until count items are read or the
        // time-out passes, so a partial count can be returned.
        while (read < count && q->count > 0) {
            std::memcpy(out + read * q->itemSize, ItemAt(*q, 0), q->itemSize);
            DropOldest(*q, 1);
            ++read;
        }
        if (read == count || !WaitForQueue(*q, lock, timeoutMs, deadline, [&] { return q->count > 0; }))
            break;
    }
    if (q->discarded)
        return CMT_ERR_INVALID_HANDLE;
    // Wakes writers blocked on a full queue. Reads never trigger callbacks, which fire only on
    // writes and installs.
    if (read > 0)
        q->changed.notify_all(); // room for blocked writers
    return static_cast<int>(read);
}

int CmtFlushTSQ(CmtTSQHandle queueHandle, int numberOfItemsToFlush, int *numberOfItemsFlushed)
{
    if (numberOfItemsFlushed)
        *numberOfItemsFlushed = 0;
    std::shared_ptr<Tsq> q = FindQueue(queueHandle);
    if (!q)
        return CMT_ERR_INVALID_HANDLE;
    // Values below TSQ_FLUSH_ALL are rejected. Any other count is capped at the items present:
    // asking for 8 with 5 queued flushes 5.
    if (numberOfItemsToFlush < TSQ_FLUSH_ALL)
        return CMT_ERR_INVALID_ARGUMENT;
    size_t n;
    {
        std::lock_guard<std::mutex> guard(q->lock);
        n = numberOfItemsToFlush == TSQ_FLUSH_ALL ? q->count
                                                  : std::min(q->count, static_cast<size_t>(numberOfItemsToFlush));
        DropOldest(*q, n);
    }
    if (n > 0)
        q->changed.notify_all();
    if (numberOfItemsFlushed)
        *numberOfItemsFlushed = static_cast<int>(n);
    return CMT_ERR_NONE;
}

int CmtGetTSQAttribute(CmtTSQHandle queueHandle, int attribute, void *value)
{
    std::shared_ptr<Tsq> q = FindQueue(queueHandle);
    if (!q)
        return CMT_ERR_INVALID_HANDLE;
    if (!value)
        return CMT_ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> guard(q->lock);
    int result;
    switch (attribute) {
    case ATTR_TSQ_ITEMS_IN_QUEUE: result = static_cast<int>(q->count); break;
    case ATTR_TSQ_QUEUE_SIZE: result = static_cast<int>(q->capacity); break;
    case ATTR_TSQ_ITEM_SIZE: result = static_cast<int>(q->itemSize); break;
    default: return CMT_ERR_INVALID_ARGUMENT;
    }
    // Always writes sizeof(int) bytes, so value must point to int-sized storage.
    std::memcpy(value, &result, sizeof result);
    return CMT_ERR_NONE;
}

int CmtInstallTSQCallback(CmtTSQHandle queueHandle, unsigned int event, int threshold, CmtTSQCallbackPtr callback,
                          void *callbackData, int threadId, int *callbackId)
{
    std::shared_ptr<Tsq> q = FindQueue(queueHandle);
    if (!q)
        return CMT_ERR_INVALID_HANDLE;
    if (event != EVENT_TSQ_ITEMS_IN_QUEUE || !callback || threshold < 1)
        return CMT_ERR_INVALID_ARGUMENT;
    // Callbacks are delivered through this thread's mailbox, so the thread must exist at install
    // time.
    if (!PLATFORM_ThreadExists(threadId))
        return CMT_ERR_NO_SUCH_THREAD;
    ThreadsQueuesState &s = State();
    auto cb = std::make_shared<TsqCallback>();
    {
        std::lock_guard<std::mutex> guard(s.queueLock);
        // The ID is taken under queueLock, which is released before the queue's own lock is taken
        // below.
        cb->id = s.nextCallbackId++;
    }
    cb->threshold = threshold;
    cb->function = callback;
    cb->data = callbackData;
    cb->threadId = threadId;
    {
        std::lock_guard<std::mutex> guard(q->lock);
        if (q->discarded)
            return CMT_ERR_INVALID_HANDLE;
        if (static_cast<size_t>(threshold) > q->capacity)
            return CMT_ERR_INVALID_ARGUMENT; // could never be reached
        q->callbacks.push_back(cb);
        // Items written before the callback existed are announced too.
        NotifyCallbacks(q, queueHandle);
    }
    if (callbackId)
        *callbackId = cb->id;
    return CMT_ERR_NONE;
}

int CmtUninstallTSQCallback(CmtTSQHandle queueHandle, int callbackId)
{
    std::shared_ptr<Tsq> q = FindQueue(queueHandle);
    if (!q)
        return CMT_ERR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(q->lock);
    for (auto it = q->callbacks.begin(); it != q->callbacks.end(); ++it) {
        if ((*it)->id == callbackId) {
            (*it)->removed = true;
            q->callbacks.erase(it);
            return CMT_ERR_NONE;
        }
    }
    // An ID not installed on this queue gives CMT_ERR_INVALID_ARGUMENT, not an invalid handle.
    return CMT_ERR_INVALID_ARGUMENT;
}
