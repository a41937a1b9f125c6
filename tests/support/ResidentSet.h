// The memory the process holds (its resident set), for the tests of memory
// given back to the system. They compare it before and after by tens of
// megabytes, far beyond what the rest of the process moves meanwhile.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// VmRSS in kB, -1 when unknown.
inline long TEST_ResidentKb(void)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6);
    return -1;
}

// A test's bar for memory given back: within this of what the process held
// before.
constexpr long kTestResidentSlackKb = 10 * 1024;

// Under a sanitizer the allocator is the sanitizer's: it holds freed memory
// in quarantine and its own caches, so the resident set says nothing of what
// the program gives back.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TEST_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEST_SANITIZED_ALLOCATOR 1
#endif
#ifdef TEST_SANITIZED_ALLOCATOR
constexpr bool kTestResidentSetTellsWhatIsFreed = false;
#else
constexpr bool kTestResidentSetTellsWhatIsFreed = true;
#endif
