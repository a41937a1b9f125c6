// A worker thread held at a point of the test's choosing (a hook it runs)
// until the test has done what it needs there: the moment stays put however
// slow or fast the machine is.
#pragma once

#include <condition_variable>
#include <mutex>

class WorkerHold
{
public:
    ~WorkerHold() { Release(); }

    // On the worker: marks the worker held and waits for Release.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    bool Held()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return held;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
};
