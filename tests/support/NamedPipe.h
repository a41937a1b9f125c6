// A named pipe for tests of code that must never wait on one. Should a
// reader still be stuck opening or reading it after a few seconds, the pipe
// opens its other end and closes it again, so the reader gets an end of
// file and the test fails on Rescued() instead of hanging.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class NamedPipe
{
public:
    explicit NamedPipe(std::string path);
    ~NamedPipe();
    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;

    bool Made() const { return made_; }
    // Stops the guard: true when a reader had to be freed.
    bool Rescued();

    const std::string path;

private:
    void Guard();

    bool made_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> rescued_{false};
    std::thread guard_;
};
