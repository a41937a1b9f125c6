// Whole-file replacement through a temporary file, fsync and rename.
#include "platform/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a failure here does not undo the save.
void SyncFolderOf(const std::string &path)
{
    std::string::size_type slash = path.rfind('/');
    std::string folder = (slash == std::string::npos) ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The process's file-creation mask, read without changing it.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    return 022;
}

bool SyncFile(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    return (close(fd) == 0) && ok;
}

}  // namespace

int PLATFORM_WriteFileReplacing(const char *path, const void *data, size_t size)
{
    if (!path || !*path || (!data && size > 0))
        return SAFEFILE_OPEN_FAILED;
    std::string temp = std::string(path) + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return SAFEFILE_OPEN_FAILED;
    bool ok = WriteAll(fd, static_cast<const unsigned char *>(data), size);
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), path) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return SAFEFILE_WRITE_FAILED;
    }
    SyncFolderOf(path);
    return SAFEFILE_OK;
}

int PLATFORM_ReplaceFileThrough(const char *path, int (*write)(const char *tempPath, void *context), void *context)
{
    if (!path || !*path || !write)
        return SAFEFILE_OPEN_FAILED;
    std::string pattern = std::string(path) + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return SAFEFILE_OPEN_FAILED;
    // mkstemp makes the file private; the finished file gets the mode a
    // newly created file would have.
    bool ok = fchmod(fd, 0666 & ~CurrentUmask()) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && write(temp.data(), context) == 0;
    ok = ok && SyncFile(temp.data());
    ok = ok && rename(temp.data(), path) == 0;
    if (!ok) {
        unlink(temp.data());
        return SAFEFILE_WRITE_FAILED;
    }
    SyncFolderOf(path);
    return SAFEFILE_OK;
}
