// Whole-file replacement through a temporary file, fsync and rename, and the
// clean-up of temporary files a killed process left. A save holds an
// exclusive lock on its temporary file from before the file has its name
// until the rename is done, which is how the clean-up tells a live save from
// a dead one; a file made by name that a clean-up took before it was locked
// is made again. Its last look at the file it replaces and the rename are
// done under a lock on the folder, waited for only briefly.
#include "platform/SafeFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char kTempMark[] = ".tmp-";
const size_t kTempMarkLen = sizeof kTempMark - 1;
// Where a temporary file must be created by name, it is made under this
// mark and takes kTempMark once locked. A clean-up takes either kind when
// no save holds it, so a save must see whether its file was taken in the
// moment before its lock.
const char kNewMark[] = ".new-";
static_assert(sizeof kNewMark == sizeof kTempMark, "the clean-up reads both marks alike");
const size_t kUniqueLen = 6;  // the XXXXXX that mkstemp fills
const int kNameAttempts = 100;
const auto kFolderLockPoll = std::chrono::milliseconds(5);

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

// The file name of a path: what follows its last '/'.
std::string NameOf(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
std::function<void(const char *)> s_temporaryNamedHook;
std::function<void(const char *)> s_temporaryCreatedHook;
std::function<void(const char *)> s_folderBusyHook;
std::atomic<bool> s_unnamedAllowed{true};

void RunHook(const std::function<void(const char *)> &which, const char *path)
{
    std::function<void(const char *)> hook;
    {
        std::lock_guard<std::mutex> hold(s_hookLock);
        hook = which;
    }
    if (hook)
        hook(path);
}

// The folder's descriptor, exclusively locked: the last look at a file and
// its rename take it, so another save never falls between the two. The
// lock cannot be on the file, which the rename replaces, and a lock file
// would stay in the operator's folder. -1 when the folder cannot be opened;
// a folder that cannot be locked (some network file systems) is used
// unlocked. Another process may hold the lock for long (a copy stopped
// there, a script): after SAFEFILE_FOLDER_LOCK_WAIT_MS the folder is used
// unlocked too, and *busy tells so.
int LockFolderOf(const std::string &path, bool *busy)
{
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fd;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(SAFEFILE_FOLDER_LOCK_WAIT_MS);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
            return fd;
        if (std::chrono::steady_clock::now() >= end) {
            *busy = true;
            return fd;
        }
        RunHook(s_folderBusyHook, path.c_str());
        std::this_thread::sleep_for(kFolderLockPoll);
    }
}

// Renames from to to unless to exists: atomically where the file system
// can, by a rename that refuses or by a hard link; where it can do neither
// (no hard links), after a look, while the folder lock keeps other copies'
// saves out. False with errno set (EEXIST when to exists).
bool RenameIfFree(const char *from, const char *to)
{
    if (PLATFORM_RenameNoReplace(from, to) == 0)
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        return false;
    struct stat there {};
    if (lstat(to, &there) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from, to) == 0;
}

// The last look at path and the rename of temp over it, as expected allows.
// *changed when path holds a file it does not allow: nothing is renamed.
bool RenameAsExpected(const std::string &temp, const char *path, const FileExpectation &expected, bool *changed)
{
    switch (PLATFORM_LookAtExpectedFile(path, expected, nullptr)) {
    case FILE_LOOK_EXPECTED:
    // A link to nothing holds nothing to lose. The rename replaces the link
    // itself, as the look judged it; a rename that refuses an existing name
    // would refuse the link.
    case FILE_LOOK_DANGLING_LINK:
        return rename(temp.c_str(), path) == 0;
    case FILE_LOOK_NONE:
        // Nothing there: neither may anything that arrives from now on be
        // replaced unseen.
        if (RenameIfFree(temp.c_str(), path))
            return true;
        *changed = errno == EEXIST;
        return false;
    case FILE_LOOK_FAILED:
        // Nothing could be told of the path: a failed save, not another
        // program's file. errno tells why.
        return false;
    default:
        *changed = true;
        return false;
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

// Six letters or digits, as mkstemp makes them.
std::string UniqueLetters()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::string letters(kUniqueLen, 'X');
    for (char &letter : letters)
        letter = kLetters[random() % (sizeof kLetters - 1)];
    return letters;
}

// A save's temporary file: open and locked; named beside the target either
// at once (where the file system cannot make it unnamed) or only when it is
// complete.
struct Temporary {
    int fd = -1;
    std::string name;  // empty while the file has none
};

void LockForGood(int fd)
{
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// "/proc/self/fd/N": the way to give an unnamed file a name without
// privileges.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in path's folder, locked; -1 where the file system (or
// the kernel) cannot make one, or the name cannot be given later, with
// errno EOPNOTSUPP.
int CreateUnnamed(const std::string &path)
{
    if (!s_unnamedAllowed) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EISDIR || errno == EINVAL)
            errno = EOPNOTSUPP;
        return -1;
    }
    LockForGood(fd);
    struct stat own {}, named {};
    if (fstat(fd, &own) != 0 || stat(DescriptorPath(fd).c_str(), &named) != 0 || own.st_dev != named.st_dev ||
        own.st_ino != named.st_ino) {
        close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

// Gives the unnamed temporary file its name (path + ".tmp-XXXXXX"): true,
// or false with errno set.
bool NameUnnamed(Temporary *temp, const std::string &path)
{
    const std::string file = DescriptorPath(temp->fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = path + kTempMark + UniqueLetters();
        if (linkat(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp->name = std::move(name);
            RunHook(s_temporaryNamedHook, temp->name.c_str());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A file made under path + ".new-XXXXXX" (*made) and locked: its
// descriptor, or -1 with errno set. A clean-up may take the file in the
// moment before the lock; then the name no longer leads to it and another
// file is made.
int CreateLockedNew(const std::string &path, std::string *made)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        *made = path + kNewMark + std::string(kUniqueLen, 'X');
        const int fd = mkostemp(made->data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        RunHook(s_temporaryCreatedHook, made->c_str());
        LockForGood(fd);
        struct stat own {}, named {};
        const bool looked = fstat(fd, &own) == 0 && lstat(made->c_str(), &named) == 0;
        if (looked && own.st_dev == named.st_dev && own.st_ino == named.st_ino)
            return fd;
        const int error = errno;
        close(fd);
        if (!looked && error != ENOENT) {
            errno = error;
            return -1;
        }
    }
    errno = EAGAIN;
    return -1;
}

// Where no unnamed file can be made: created under path + ".new-XXXXXX",
// locked, and only then given its name (path + ".tmp-XXXXXX"). False with
// errno set.
bool CreateNamed(Temporary *temp, const std::string &path)
{
    std::string made;
    const int fd = CreateLockedNew(path, &made);
    if (fd < 0)
        return false;
    std::string letters = made.substr(made.size() - kUniqueLen);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, letters = UniqueLetters()) {
        std::string name = path + kTempMark + letters;
        if (RenameIfFree(made.c_str(), name.c_str())) {
            temp->fd = fd;
            temp->name = std::move(name);
            RunHook(s_temporaryNamedHook, temp->name.c_str());
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    unlink(made.c_str());
    close(fd);
    errno = error;
    return false;
}

// The temporary file for a save of path, locked before any clean-up can see
// it. False with errno set.
bool CreateLockedTemporary(const std::string &path, Temporary *temp)
{
    temp->fd = CreateUnnamed(path);
    if (temp->fd >= 0)
        return true;
    if (errno != EOPNOTSUPP)
        return false;
    return CreateNamed(temp, path);
}

// The names a save gives its temporary files: "<name>.tmp-" or
// "<name>.new-", and six letters or digits.
bool IsTemporaryName(const char *name)
{
    const size_t length = strlen(name);
    if (length <= kTempMarkLen + kUniqueLen)
        return false;
    const char *unique = name + length - kUniqueLen;
    if (strncmp(unique - kTempMarkLen, kTempMark, kTempMarkLen) != 0 &&
        strncmp(unique - kTempMarkLen, kNewMark, kTempMarkLen) != 0)
        return false;
    for (size_t i = 0; i < kUniqueLen; ++i)
        if (!isalnum(static_cast<unsigned char>(unique[i])))
            return false;
    return true;
}

// Which files' temporaries a clean-up takes: the one file called name's,
// or those of the files whose names end in name (every file's, when name is
// empty).
enum class Whose { Named, EndingIn };

// Removes from folder the temporary files ("<file>.tmp-XXXXXX" and
// "<file>.new-XXXXXX") that no live save holds, of the files that whose
// picks.
int RemoveDeadTemporaries(const std::string &folder, const std::string &name, Whose whose)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    const int dirFd = dirfd(dir);
    while (struct dirent *entry = readdir(dir)) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        const size_t fileLength = strlen(entry->d_name) - kTempMarkLen - kUniqueLen;
        if (whose == Whose::Named &&
            (fileLength != name.size() || name.compare(0, name.size(), entry->d_name, fileLength) != 0))
            continue;
        if (whose == Whose::EndingIn &&
            (fileLength <= name.size() ||
             name.compare(0, name.size(), entry->d_name + fileLength - name.size(), name.size()) != 0))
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
                                const FileExpectation *expected, bool *unlocked)
{
    if (unlocked)
        *unlocked = false;
    if (!data && size > 0)
        return SAFEFILE_OPEN_FAILED;
    WholeContent content = {data, size, false};
    return PLATFORM_WriteFileReplacingFrom(path, GiveWholeContent, &content, written, expected, unlocked);
}

int PLATFORM_WriteFileReplacingFrom(const char *path, SafeFileProducer next, void *context, FileIdentity *written,
                                    const FileExpectation *expected, bool *unlocked)
{
    if (unlocked)
        *unlocked = false;
    if (!path || !*path || !next)
        return SAFEFILE_OPEN_FAILED;
    Temporary temp;
    if (!CreateLockedTemporary(path, &temp))
        return SAFEFILE_OPEN_FAILED;
    // The temporary file is private; the saved file keeps the old one's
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
    bool ok = step(fchmod(temp.fd, mode) == 0);
    bool stopped = false;
    ok = ok && step(WriteProduced(temp.fd, next, context, &stopped));
    ok = ok && step(fsync(temp.fd) == 0);
    // The file as it is renamed into place: the rename keeps it whole.
    FileIdentity identity;
    ok = ok && step(PLATFORM_FileIdentityOf(temp.fd, &identity) == 0);
    // Complete: it gets its name beside the target for the rename.
    ok = ok && (!temp.name.empty() || step(NameUnnamed(&temp, path)));
    // The lock stays on a second descriptor until the rename is done, so
    // that a clean-up never takes this file for a dead save's.
    int lockHolder = dup(temp.fd);
    ok = step(lockHolder >= 0) && ok;
    ok = step(close(temp.fd) == 0) && ok;
    if (ok)
        RunHook(s_replaceHook, path);
    // Another copy may have saved the file while this one was written: it is
    // looked at again, and replaced, with no other save in between.
    const bool looks = expected && expected->kind != EXPECT_ANY_FILE;
    bool busy = false;
    const int folder = ok && looks ? LockFolderOf(path, &busy) : -1;
    bool changed = false;
    if (ok && looks)
        ok = step(RenameAsExpected(temp.name, path, *expected, &changed));
    else if (ok)
        ok = step(rename(temp.name.c_str(), path) == 0);
    if (folder >= 0)
        flock(folder, LOCK_UN);
    if (!ok && !temp.name.empty())
        unlink(temp.name.c_str());
    if (lockHolder >= 0)
        close(lockHolder);
    if (unlocked)
        *unlocked = busy;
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

void PLATFORM_SetTemporaryNamedHook(std::function<void(const char *tempPath)> hook)
{
    std::lock_guard<std::mutex> hold(s_hookLock);
    s_temporaryNamedHook = std::move(hook);
}

void PLATFORM_SetTemporaryCreatedHook(std::function<void(const char *tempPath)> hook)
{
    std::lock_guard<std::mutex> hold(s_hookLock);
    s_temporaryCreatedHook = std::move(hook);
}

void PLATFORM_SetFolderBusyHook(std::function<void(const char *path)> hook)
{
    std::lock_guard<std::mutex> hold(s_hookLock);
    s_folderBusyHook = std::move(hook);
}

void PLATFORM_AllowUnnamedTemporaries(bool allowed) { s_unnamedAllowed = allowed; }

int PLATFORM_ReplaceFileThrough(const char *path, int (*write)(const char *tempPath, void *context), void *context)
{
    if (!path || !*path || !write)
        return SAFEFILE_OPEN_FAILED;
    Temporary temp;
    if (!CreateLockedTemporary(path, &temp))
        return SAFEFILE_OPEN_FAILED;
    // write() opens the file by name: an unnamed one through its descriptor,
    // which reaches the same file, so that a killed write leaves no name.
    const std::string writePath = temp.name.empty() ? DescriptorPath(temp.fd) : temp.name;
    const int written = write(writePath.c_str(), context);
    bool ok = written == 0;
    // The temporary file is private; the finished file gets the mode a newly
    // created file would have.
    ok = ok && fchmod(temp.fd, 0666 & ~CurrentUmask()) == 0;
    ok = ok && fsync(temp.fd) == 0;
    // Complete: it gets its name beside the target for the rename.
    ok = ok && (!temp.name.empty() || NameUnnamed(&temp, path));
    if (ok)
        RunHook(s_replaceHook, path);
    ok = ok && rename(temp.name.c_str(), path) == 0;
    if (!ok && !temp.name.empty())
        unlink(temp.name.c_str());
    // The lock goes only once the file has left its temporary name.
    close(temp.fd);
    if (!ok)
        return written == SAFEFILE_STOPPED ? SAFEFILE_STOPPED : SAFEFILE_WRITE_FAILED;
    SyncFolderOf(path);
    return SAFEFILE_OK;
}

int PLATFORM_RemoveLeftoverTemporaries(const char *folder)
{
    if (!folder || !*folder)
        return 0;
    return RemoveDeadTemporaries(folder, "", Whose::EndingIn);
}

int PLATFORM_RemoveLeftoverTemporariesOf(const char *path)
{
    const std::string name = path ? NameOf(path) : "";
    if (name.empty())
        return 0;
    return RemoveDeadTemporaries(FolderOf(path), name, Whose::Named);
}

int PLATFORM_RemoveLeftoverTemporariesAlike(const char *path)
{
    const std::string name = path ? NameOf(path) : "";
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return PLATFORM_RemoveLeftoverTemporariesOf(path);
    return RemoveDeadTemporaries(FolderOf(path), name.substr(dot), Whose::EndingIn);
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
