// Per-thread mailboxes of pending tasks, and the thread ids that name them.
// A thread gets its id and mailbox on first use and loses them when it ends;
// tasks still queued then are dropped.
#include "platform/EventLoop.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

struct Task
{
    std::uint64_t seq;
    std::function<void()> run;
};

struct Mailbox
{
    std::mutex lock;
    std::deque<Task> tasks;
    std::uint64_t nextSeq = 1;
};

struct EventLoopState
{
    std::mutex lock;
    std::unordered_map<int, std::shared_ptr<Mailbox>> mailboxes;
    int nextThreadId = 1;
    std::atomic<int> mainThreadId{0};
    std::atomic<void (*)(void)> mainWakeHook{nullptr};
};

// Never destroyed: worker threads may still post while the process exits.
EventLoopState &State()
{
    static EventLoopState *state = new EventLoopState;
    return *state;
}

struct ThreadSlot
{
    int id = 0;
    std::shared_ptr<Mailbox> mailbox;

    ~ThreadSlot()
    {
        if (id == 0)
            return;
        EventLoopState &s = State();
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.mailboxes.erase(id);
        }
        std::deque<Task> dropped;
        {
            std::lock_guard<std::mutex> guard(mailbox->lock);
            dropped.swap(mailbox->tasks);
        }
        // `dropped` goes here, outside every lock: a dropped task may wake a
        // thread waiting for it.
    }
};

thread_local ThreadSlot tSlot;

ThreadSlot &CurrentSlot()
{
    if (tSlot.id == 0) {
        auto mailbox = std::make_shared<Mailbox>();
        EventLoopState &s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        tSlot.id = s.nextThreadId++;
        tSlot.mailbox = mailbox;
        s.mailboxes[tSlot.id] = mailbox;
    }
    return tSlot;
}

std::shared_ptr<Mailbox> FindMailbox(int threadId)
{
    EventLoopState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.mailboxes.find(threadId);
    return it == s.mailboxes.end() ? nullptr : it->second;
}

// Signals the waiter of PLATFORM_RunOnMainThread once the task is gone, whether
// it ran or was dropped with its thread's mailbox.
struct Completion
{
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
};

struct CompletionGuard
{
    std::shared_ptr<Completion> completion;
    ~CompletionGuard()
    {
        std::lock_guard<std::mutex> guard(completion->lock);
        completion->finished = true;
        completion->done.notify_all();
    }
};

} // namespace

int PLATFORM_CurrentThreadId(void)
{
    return CurrentSlot().id;
}

void PLATFORM_SetMainThread(void)
{
    State().mainThreadId = PLATFORM_CurrentThreadId();
}

int PLATFORM_MainThreadId(void)
{
    return State().mainThreadId;
}

bool PLATFORM_IsMainThread(void)
{
    int mainId = State().mainThreadId;
    return mainId != 0 && mainId == PLATFORM_CurrentThreadId();
}

bool PLATFORM_ThreadExists(int threadId)
{
    return FindMailbox(threadId) != nullptr;
}

bool PLATFORM_PostToThread(int threadId, std::function<void()> task)
{
    if (!task)
        return false;
    std::shared_ptr<Mailbox> mailbox = FindMailbox(threadId);
    if (!mailbox)
        return false;
    {
        std::lock_guard<std::mutex> guard(mailbox->lock);
        mailbox->tasks.push_back(Task{mailbox->nextSeq++, std::move(task)});
    }
    // The main thread may be asleep waiting for its next event.
    void (*wake)(void) = State().mainWakeHook.load();
    if (wake != nullptr && threadId == State().mainThreadId.load())
        wake();
    return true;
}

bool PLATFORM_HasThreadTasks(void)
{
    Mailbox &mailbox = *CurrentSlot().mailbox;
    std::lock_guard<std::mutex> guard(mailbox.lock);
    return !mailbox.tasks.empty();
}

void PLATFORM_SetMainThreadWakeHook(void (*wake)(void))
{
    State().mainWakeHook.store(wake);
}

int PLATFORM_RunThreadTasks(void)
{
    Mailbox &mailbox = *CurrentSlot().mailbox;
    std::uint64_t lastSeq;
    {
        std::lock_guard<std::mutex> guard(mailbox.lock);
        lastSeq = mailbox.nextSeq - 1;
    }
    // One task at a time, so a task that processes events itself (a modal
    // dialog inside a callback) still lets the rest of the queue run.
    int ran = 0;
    for (;;) {
        std::function<void()> run;
        {
            std::lock_guard<std::mutex> guard(mailbox.lock);
            if (mailbox.tasks.empty() || mailbox.tasks.front().seq > lastSeq)
                break;
            run = std::move(mailbox.tasks.front().run);
            mailbox.tasks.pop_front();
        }
        run();
        ++ran;
    }
    return ran;
}

void PLATFORM_RunOnMainThread(const std::function<void()> &task)
{
    int mainId = State().mainThreadId;
    if (mainId == 0 || mainId == PLATFORM_CurrentThreadId()) {
        task();
        return;
    }
    auto completion = std::make_shared<Completion>();
    {
        auto guard = std::make_shared<CompletionGuard>();
        guard->completion = completion;
        bool posted = PLATFORM_PostToThread(mainId, [&task, guard] { task(); });
        if (!posted) {
            // The main thread has ended; nobody else may run user-interface work.
            return;
        }
    }
    std::unique_lock<std::mutex> lock(completion->lock);
    completion->done.wait(lock, [&] { return completion->finished; });
}
