// Per-thread event processing.
//
// Every thread owns a mailbox of pending tasks. Thread-safe-queue callbacks,
// and user-interface calls made from worker threads, are posted to the
// mailbox of the thread that must run them; they run only when that thread
// processes its events (ProcessSystemEvents). The main thread is the thread
// that started the user-interface run-time (InitCVIRTEEx).
#pragma once

#include <functional>
#include <type_traits>

// Small positive number naming the calling thread; stable for its lifetime.
int PLATFORM_CurrentThreadId(void);

// Marks the calling thread as the main (user-interface) thread.
void PLATFORM_SetMainThread(void);
int PLATFORM_MainThreadId(void);
bool PLATFORM_IsMainThread(void);

// True while the thread with the given id is running and has a mailbox.
bool PLATFORM_ThreadExists(int threadId);

// Queues a task for the thread with the given id. Returns false when no such
// thread is known.
bool PLATFORM_PostToThread(int threadId, std::function<void()> task);

// True when tasks wait for the calling thread.
bool PLATFORM_HasThreadTasks(void);

// Called (from any thread) after a task is queued for the main thread, so a
// main thread that sleeps until its next event wakes up for it.
void PLATFORM_SetMainThreadWakeHook(void (*wake)(void));

// Runs the tasks that were queued for the calling thread when the call began.
// Returns how many ran. Tasks posted while it runs wait for the next call.
int PLATFORM_RunThreadTasks(void);

// Runs the task on the main thread and waits for it to finish. On the main
// thread it runs at once. From a worker it is queued for the main thread's
// next event processing.
void PLATFORM_RunOnMainThread(const std::function<void()> &task);

// Result of a user-interface operation, computed on the main thread.
template <typename F>
auto PLATFORM_OnMainThread(F &&f) -> decltype(f())
{
    if (PLATFORM_IsMainThread())
        return f();
    if constexpr (std::is_void_v<decltype(f())>) {
        PLATFORM_RunOnMainThread([&] { f(); });
    } else {
        decltype(f()) result{};
        PLATFORM_RunOnMainThread([&] { result = f(); });
        return result;
    }
}
