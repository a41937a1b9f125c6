// Path splitting. Owns one 260-byte result buffer per operation; callers copy
// the text before the next call (main thread only).
#include "core/MyFileUtils.h"

#include <cstring>

namespace {

constexpr std::size_t kPathBufferSize = 260;
constexpr std::size_t kShortestPath = 4;

struct MyFileUtilsState
{
    char path[kPathBufferSize];
    char filename[kPathBufferSize];
};
MyFileUtilsState s;

// Index of the last '/' at index 1 or later; index 0 is never a split point.
// -1 when there is none or the path is too short to split.
long FindSplit(const char *path, std::size_t len)
{
    if (len < kShortestPath)
        return -1;
    for (std::size_t i = len - 1; i >= 1; --i)
        if (path[i] == '/')
            return static_cast<long>(i);
    return -1;
}

// Copies len bytes into a result buffer, or leaves it empty when they do not fit.
const char *Store(char (&dst)[kPathBufferSize], const char *src, std::size_t len)
{
    dst[0] = '\0';
    if (len >= kPathBufferSize)
        return dst;
    std::memcpy(dst, src, len);
    dst[len] = '\0';
    return dst;
}

} // namespace

const char *MYFILEUTILS_ExtractPath(const char *path)
{
    s.path[0] = '\0';
    if (!path)
        return s.path;
    std::size_t len = std::strlen(path);
    long p = FindSplit(path, len);
    if (p < 0)
        return s.path;
    return Store(s.path, path, static_cast<std::size_t>(p));
}

const char *MYFILEUTILS_ExtractFilename(const char *path)
{
    s.filename[0] = '\0';
    if (!path)
        return s.filename;
    std::size_t len = std::strlen(path);
    long p = FindSplit(path, len);
    if (p < 0)
        return s.filename;
    return Store(s.filename, path + p + 1, len - static_cast<std::size_t>(p) - 1);
}
