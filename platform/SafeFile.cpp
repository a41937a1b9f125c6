// Whole-file replacement through a temporary file, fsync and rename, and the
// clean-up of temporary files a killed process left. A save holds an
// exclusive lock on its temporary file until the rename is done, which is
// how the clean-up tells a live save from a dead one. Its last look at the
// file it replaces and the rename are done under a lock on the folder.
#include "platform/SafeFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kTempMark[] = ".tmp-";
const size_t kTempMarkLen = sizeof kTempMark - 1;
const size_t kUniqueLen = 6;  // the XXXXXX that mkstemp fills
const int kCreateAttempts = 8;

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

// Writes what next() produces until its end; *stopped tells a stop by next()
// from a failed write.
bool WriteProduced(int fd, SafeFileProducer next, void *context, bool *stopped)
{
    for (;;) {
        const void *data = nullptr;
        size_t size = 0;
        const int more = next(context, &data, &size);
        if (more == 0)
            return true;
        if (more < 0 || (!data && size > 0)) {
            *stopped = true;
            return false;
        }
        if (!WriteAll(fd, static_cast<const unsigned char *>(data), size))
            return false;
    }
}

// The whole content at once, for PLATFORM_WriteFileReplacing.
struct WholeContent
{
    const void *data;
    size_t size;
    bool given;
};

int GiveWholeContent(void *context, const void **data, size_t *size)
{
    WholeContent &content = *static_cast<WholeContent *>(context);
    if (content.given)
        return 0;
    content.given = true;
    *data = content.data;
    *size = content.size;
    return 1;
}

std::string FolderOf(const std::string &path)
{
    std::string::size_type slash = path.rfind('/');
    return (slash == std::string::npos) ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Makes the rename itself durable; a failure here does not undo the save.
void SyncFolderOf(const std::string &path)
{
    int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::mutex s_hookLock;
std::function<void(const char *)> s_replaceHook;

void RunReplaceHook(const char *path)
{
    std::function<void(const char *)> hook;
    {
        std::lock_guard<std::mutex> hold(s_hookLock);
        hook = s_replaceHook;
    }
    if (hook)
        hook(path);
}

// The folder's descriptor, exclusively locked: every save's look at the file
// and its rename take it, so another save never falls between the two. The
// lock cannot be on the file, which the rename replaces, and a lock file
// would stay in the operator's folder. -1 when the folder cannot be opened;
// a folder that cannot be locked (some network file systems) is used
// unlocked.
int LockFolderOf(const std::string &path)
{
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    return fd;
}

// Another save has put a file of its own at path since expected was seen
// there; a file gone since holds nothing to lose.
bool ChangedSince(const char *path, const FileIdentity *expected)
{
    FileIdentity now;
    return expected && PLATFORM_FileIdentityAt(path, &now) == 0 && now != *expected;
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

// Creates and locks path + ".tmp-XXXXXX"; the descriptor, or -1. A clean-up
// may remove the file between its creation and the lock: then a new one is
// made.
int CreateLockedTemporary(const std::string &path, std::string *temp)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = path + kTempMark + std::string(kUniqueLen, 'X');
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat st {};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) {
            *temp = name;
            return fd;
        }
        close(fd);
    }
    return -1;
}

// The name a save gives its temporary files: "<name>.tmp-" and six letters
// or digits.
bool IsTemporaryName(const char *name)
{
    const size_t length = strlen(name);
    if (length <= kTempMarkLen + kUniqueLen)
        return false;
    const char *unique = name + length - kUniqueLen;
    if (strncmp(unique - kTempMarkLen, kTempMark, kTempMarkLen) != 0)
        return false;
    for (size_t i = 0; i < kUniqueLen; ++i)
        if (!isalnum(static_cast<unsigned char>(unique[i])))
            return false;
    return true;
}

// Removes from folder the temporary files that no live save holds: every
// one, or only those of the file called name ("<name>.tmp-XXXXXX").
int RemoveDeadTemporaries(const std::string &folder, const std::string &name)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    const int dirFd = dirfd(dir);
    while (struct dirent *entry = readdir(dir)) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        if (!name.empty() && (strlen(entry->d_name) != name.size() + kTempMarkLen + kUniqueLen ||
                              name.compare(0, name.size(), entry->d_name, name.size()) != 0))
            continue;
        int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A live save holds the lock; a dead one's file is free to take.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

}  // namespace

int PLATFORM_WriteFileReplacing(const char *path, const void *data, size_t size, FileIdentity *written,
                                const FileIdentity *expected)
{
    if (!data && size > 0)
        return SAFEFILE_OPEN_FAILED;
    WholeContent content = {data, size, false};
    return PLATFORM_WriteFileReplacingFrom(path, GiveWholeContent, &content, written, expected);
}

int PLATFORM_WriteFileReplacingFrom(const char *path, SafeFileProducer next, void *context, FileIdentity *written,
                                    const FileIdentity *expected)
{
    if (!path || !*path || !next)
        return SAFEFILE_OPEN_FAILED;
    std::string temp;
    int fd = CreateLockedTemporary(path, &temp);
    if (fd < 0)
        return SAFEFILE_OPEN_FAILED;
    // mkstemp makes the file private; the saved file keeps the old one's
    // permissions, or gets the usual ones.
    struct stat old {};
    mode_t mode = stat(path, &old) == 0 ? (old.st_mode & 07777) : 0644;
    // The first step that fails tells the caller why, through errno.
    int error = 0;
    auto step = [&error](bool done) {
        if (!done && error == 0)
            error = errno != 0 ? errno : EIO;
        return done && error == 0;
    };
    errno = 0;
    bool ok = step(fchmod(fd, mode) == 0);
    bool stopped = false;
    ok = ok && step(WriteProduced(fd, next, context, &stopped));
    ok = ok && step(fsync(fd) == 0);
    // The file as it is renamed into place: the rename keeps it whole.
    FileIdentity identity;
    ok = ok && step(PLATFORM_FileIdentityOf(fd, &identity) == 0);
    // The lock stays on a second descriptor until the rename is done, so
    // that a clean-up never takes this file for a dead save's.
    int lockHolder = dup(fd);
    ok = step(lockHolder >= 0) && ok;
    ok = step(close(fd) == 0) && ok;
    if (ok)
        RunReplaceHook(path);
    // Another copy may have saved the file while this one was written: it is
    // looked at again, and replaced, with no other save in between.
    const int folder = ok ? LockFolderOf(path) : -1;
    const bool changed = ok && ChangedSince(path, expected);
    ok = ok && !changed && step(rename(temp.c_str(), path) == 0);
    if (folder >= 0)
        flock(folder, LOCK_UN);
    if (!ok)
        unlink(temp.c_str());
    if (lockHolder >= 0)
        close(lockHolder);
    if (!ok) {
        if (folder >= 0)
            close(folder);
        errno = error;
        return changed ? SAFEFILE_CHANGED : stopped ? SAFEFILE_STOPPED : SAFEFILE_WRITE_FAILED;
    }
    // Makes the rename itself durable; a failure here does not undo the save.
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    } else {
        SyncFolderOf(path);
    }
    if (written)
        *written = identity;
    return SAFEFILE_OK;
}

void PLATFORM_SetReplaceHook(std::function<void(const char *path)> hook)
{
    std::lock_guard<std::mutex> hold(s_hookLock);
    s_replaceHook = std::move(hook);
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
    const int written = ok ? write(temp.data(), context) : SAFEFILE_WRITE_FAILED;
    ok = ok && written == 0;
    ok = ok && SyncFile(temp.data());
    if (ok)
        RunReplaceHook(path);
    ok = ok && rename(temp.data(), path) == 0;
    if (!ok) {
        unlink(temp.data());
        return written == SAFEFILE_STOPPED ? SAFEFILE_STOPPED : SAFEFILE_WRITE_FAILED;
    }
    SyncFolderOf(path);
    return SAFEFILE_OK;
}

int PLATFORM_RemoveLeftoverTemporaries(const char *folder)
{
    if (!folder || !*folder)
        return 0;
    return RemoveDeadTemporaries(folder, "");
}

int PLATFORM_RemoveLeftoverTemporariesOf(const char *path)
{
    if (!path || !*path)
        return 0;
    const std::string file = path;
    const std::string::size_type slash = file.rfind('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (name.empty())
        return 0;
    return RemoveDeadTemporaries(FolderOf(file), name);
}

int PLATFORM_RenameNoReplace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // link refuses an existing name as well; the file has both names only
    // until the unlink.
    if (link(from, to) != 0)
        return -1;
    if (unlink(from) != 0) {
        const int error = errno;
        unlink(to);
        errno = error;
        return -1;
    }
    return 0;
}
