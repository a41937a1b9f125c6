// Whole-file replacement through a temporary file, fsync and rename.
#include "platform/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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
