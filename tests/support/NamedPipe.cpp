#include "tests/support/NamedPipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr std::chrono::seconds kPatience{10};
constexpr std::chrono::milliseconds kRetry{20};

}  // namespace

NamedPipe::NamedPipe(std::string pipePath) : path(std::move(pipePath))
{
    made_ = mkfifo(path.c_str(), 0600) == 0;
    if (made_)
        guard_ = std::thread([this] { Guard(); });
}

NamedPipe::~NamedPipe() { Rescued(); }

bool NamedPipe::Rescued()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (guard_.joinable())
        guard_.join();
    return rescued_;
}

void NamedPipe::Guard()
{
    std::unique_lock<std::mutex> hold(lock_);
    if (wake_.wait_for(hold, kPatience, [this] { return stop_; }))
        return;
    // Someone is still waiting: each open of the writing end that finds a
    // reader lets that reader go on to an end of file.
    while (!stop_) {
        hold.unlock();
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            rescued_ = true;
            close(fd);
        }
        hold.lock();
        wake_.wait_for(hold, kRetry, [this] { return stop_; });
    }
}
