// While alive, another holder keeps an exclusive flock on a folder, as a
// copy of the program stopped in the middle of its save there, or a script
// running flock, would. flock belongs to the open folder, so this second
// open is another holder also inside the test's own process. The lock is
// meant to be let go only after the code under test has returned; a
// watchdog lets it go far beyond any wait the code may make, so that code
// waiting for it fails the test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class HeldFolderLock
{
public:
    HeldFolderLock(const std::string &folder, std::chrono::milliseconds watchdog)
    {
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
        watchdog_ = std::thread([this, watchdog] {
            std::unique_lock<std::mutex> hold(lock_);
            if (!done_.wait_for(hold, watchdog, [this] { return released_; })) {
                flock(fd_, LOCK_UN);
                heldToTheEnd_ = false;
            }
        });
    }
    ~HeldFolderLock()
    {
        Release();
        if (fd_ >= 0)
            close(fd_);
    }
    HeldFolderLock(const HeldFolderLock &) = delete;
    HeldFolderLock &operator=(const HeldFolderLock &) = delete;

    bool Held() const { return held_; }
    // Lets go; false when the watchdog had to let go first, because
    // something kept waiting for the lock.
    bool Release()
    {
        if (watchdog_.joinable()) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                released_ = true;
            }
            done_.notify_one();
            watchdog_.join();
            flock(fd_, LOCK_UN);
        }
        return heldToTheEnd_;
    }

private:
    int fd_ = -1;
    bool held_ = false;
    std::mutex lock_;
    std::condition_variable done_;
    bool released_ = false;
    bool heldToTheEnd_ = true;
    std::thread watchdog_;
};
