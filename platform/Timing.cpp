// The seconds timer, delays and the debug trace.
#include "platform/Timing.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

// State shared by every thread. The atomics are read without locking, and debugLock keeps whole
// traces from mixing on stderr.
struct TimingState
{
    std::atomic<int> debugOutput{-1}; // -1: not decided yet, read TVX_DEBUG
    std::atomic<int> breakOnLibraryErrors{1};
    std::mutex debugLock;
};

// Never destroyed: worker threads may still trace while the process exits.
TimingState &State()
{
    // Allocated once and never deleted, so no static destructor runs while other threads still use
    // it.
    static TimingState *state = new TimingState;
    return *state;
}

// Reads TVX_DEBUG only while the setting is still -1. An unset or empty variable gives 0, any
// other value gives 1.
bool DebugEnabled()
{
    TimingState &s = State();
    int enabled = s.debugOutput.load();
    if (enabled < 0) {
        const char *env = std::getenv("TVX_DEBUG");
        int fromEnv = (env && *env) ? 1 : 0;
        // A PLATFORM_SetDebugOutput made meanwhile wins.
        s.debugOutput.compare_exchange_strong(enabled, fromEnv);
        // The compare-exchange replaces only -1, so if another thread set the flag first, this
        // reload returns that thread's value.
        enabled = s.debugOutput.load();
    }
    return enabled > 0;
}

} // namespace

double Timer(void)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Delay(double seconds)
{
    if (!(seconds > 0.0)) // also NaN
        return;
    // The cap keeps the conversion to time_t in range.
    if (seconds > 1e9)
        seconds = 1e9;
    timespec request{};
    request.tv_sec = static_cast<time_t>(seconds);
    // This takes the fraction of a second: 2.25 gives tv_sec 2 and tv_nsec 250000000. Rounding
    // could reach 1e9, which nanosleep rejects, so the value is clamped below that.
    request.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    if (request.tv_nsec > 999999999L)
        request.tv_nsec = 999999999L;
    timespec remaining{};
    // After a signal, sleeping resumes with only the time that was left.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

void DebugPrintf(const char *format, ...)
{
    if (!format || !DebugEnabled())
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures the length, on a copy, because vsnprintf consumes the va_list
    // it is given.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(args);
        return;
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);

    // One write per text, so lines from several threads never interleave.
    std::lock_guard<std::mutex> guard(State().debugLock);
    size_t done = 0;
    // Partial writes continue from where they stopped, EINTR retries, and any other failure drops
    // the rest of the text.
    while (done < static_cast<size_t>(length)) {
        ssize_t n = write(STDERR_FILENO, text.data() + done, static_cast<size_t>(length) - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

void PLATFORM_SetDebugOutput(int enabled)
{
    State().debugOutput = enabled ? 1 : 0;
}

int SetBreakOnLibraryErrors(int newState)
{
    return State().breakOnLibraryErrors.exchange(newState);
}
