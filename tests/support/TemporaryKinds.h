// The two ways a save makes its temporary file: unnamed, or by name where
// the file system cannot make it unnamed. Tests that care run in both.
#pragma once

#include "platform/SafeFile.h"

struct TemporaryKind {
    const char *name;
    bool unnamed;
};
inline const TemporaryKind kTemporaryKinds[] = {{"unnamed temporary files", true}, {"named temporary files", false}};

// While alive, saves make their temporary files the given way.
struct UnnamedTemporariesScope {
    explicit UnnamedTemporariesScope(bool allowed) { PLATFORM_AllowUnnamedTemporaries(allowed); }
    ~UnnamedTemporariesScope() { PLATFORM_AllowUnnamedTemporaries(true); }
    UnnamedTemporariesScope(const UnnamedTemporariesScope &) = delete;
    UnnamedTemporariesScope &operator=(const UnnamedTemporariesScope &) = delete;
};
