// Files and folders, file searches (one search per thread), starting programs.
#include "platform/Files.h"

#include "platform/UserInterface.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The environment handed to posix_spawnp in LaunchExecutableArgs, so started programs inherit this
// program's environment variables.
extern char **environ;

namespace {

// One search's results: GetFirstFile collects and sorts the matching names, and NextFoundName
// hands out names[next] and advances next, one name per call.
struct FileSearch
{
    std::vector<std::string> names;
    size_t next = 0;
};

// Each thread has its own search, so searches on different threads do not disturb each other. A
// new GetFirstFile on the same thread drops whatever the previous search had left.
thread_local FileSearch tSearch;

// The lock guards opener between PLATFORM_SetDefaultProgramOpener and
// PLATFORM_OpenWithDefaultProgram; while opener is empty, paths are opened with xdg-open.
struct DefaultProgramState {
    std::mutex lock;
    std::function<int(const char *)> opener;  // test equipment
};

DefaultProgramState &DefaultProgram()
{
    // A function-local static is built on first use, so it exists even when called during the
    // start-up of other statics.
    static DefaultProgramState state;
    return state;
}

// Maps an errno value to a FILES_ERR_ status; any errno not listed becomes FILES_ERR_IO.
int FromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return FILES_ERR_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return FILES_ERR_ACCESS_DENIED;
    case ENOMEM: return FILES_ERR_OUT_OF_MEMORY;
    case ENOSPC:
    case EDQUOT: return FILES_ERR_DISK_FULL;
    case ENAMETOOLONG:
    case EINVAL: return FILES_ERR_BAD_PATH;
    case EEXIST:
    case EISDIR: return FILES_ERR_FILE_EXISTS;
    default: return FILES_ERR_IO;
    }
}

bool IsEmpty(const char *text)
{
    return !text || !*text;
}

// Copies text into an output of `size` bytes; false (output emptied) when it
// does not fit.
bool CopyOut(char *out, size_t size, const std::string &text)
{
    // With no output there is nothing to copy, which counts as fitting.
    if (!out)
        return true;
    // The terminating zero needs a byte too: "abc" needs size 4, so with size 3 the output becomes
    // "" and the result is false.
    if (text.size() + 1 > size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// '*' matches any run of characters, '?' exactly one; nothing else is special.
bool WildcardMatch(const char *pattern, const char *name)
{
    // Backtracking match: starPattern is the pattern just after the latest '*', and starName is
    // where that star's run of characters ends so far. On a mismatch the star takes one more
    // character and matching resumes. For "*.c" against "a.b.c", the star grows to "a.b" before
    // ".c" matches the end.
    const char *starPattern = nullptr;
    const char *starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the pattern match the empty rest, so "ab*" matches "ab".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// "report.xlsx" gives ".", "/report.xlsx" gives "/", and "out/r/report.xlsx" gives "out/r".
std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

int NextFoundName(char fileName[])
{
    // Once the names run out, the search is reset, which frees them, and every later call returns
    // FILES_ERR_NOT_FOUND until a new GetFirstFile.
    if (tSearch.next >= tSearch.names.size()) {
        tSearch = FileSearch{};
        return FILES_ERR_NOT_FOUND;
    }
    const std::string &name = tSearch.names[tSearch.next++];
    CopyOut(fileName, MAX_FILENAME_LEN, name);
    return 0;
}

bool WriteAll(int fd, const char *data, size_t size)
{
    // write may take only part of the data or be interrupted by a signal, so the loop resumes
    // where it stopped; an error or a zero-byte write gives false.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads fd to its end, handing each chunk to take(chunk, size): 0, or the
// failed read's result, or the first nonzero result of take.
template <typename Take> int ReadChunks(int fd, Take &&take)
{
    // The 64 KiB buffer lives on the stack. An interrupted read is retried, and a read of 0 bytes
    // is the end of the file.
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FromErrno(errno);
        if (n == 0)
            return 0;
        if (const int result = take(buffer, static_cast<size_t>(n)); result != 0)
            return result;
    }
}

// Opens a regular file for reading; 0 with the descriptor, or a result.
// Without O_NONBLOCK the open of a named pipe would wait for a writer.
int OpenRegularFile(const char *path, int *fd)
{
    *fd = -1;
    if (IsEmpty(path))
        return FILES_ERR_BAD_PATH;
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
    // from becoming the controlling terminal.
    int opened = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0)
        return FromErrno(errno);
    struct stat st{};
    if (fstat(opened, &st) != 0) {
        int result = FromErrno(errno);
        close(opened);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        close(opened);
        return FILES_ERR_NOT_A_FILE;
    }
    // The open is done, so O_NONBLOCK is cleared again and later reads wait for data as usual.
    const int flags = fcntl(opened, F_GETFL);
    if (flags < 0 || fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(opened);
        return FILES_ERR_IO;
    }
    *fd = opened;
    return 0;
}

} // namespace

int MakeDir(const char *path)
{
    if (IsEmpty(path))
        return FILES_ERR_BAD_PATH;
    // The folder gets 0777 as reduced by the process umask.
    if (mkdir(path, 0777) == 0)
        return 0;
    int error = errno;
    if (error == EEXIST) {
        struct stat st{};
        // A file of that name is in the way: not the same as "already there".
        return (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? FILES_ERR_FOLDER_EXISTS : FILES_ERR_FILE_EXISTS;
    }
    return FromErrno(error);
}

int GetFirstFile(const char *searchPath, int normal, int readOnly, int hidden, int system, int archive,
                 int directory, char fileName[])
{
    // Clearing first means a failed call leaves no names from an earlier search for GetNextFile to
    // return.
    tSearch = FileSearch{};
    if (fileName)
        fileName[0] = '\0';
    if (IsEmpty(searchPath) || !fileName)
        return FILES_ERR_BAD_PATH;

    std::string path = searchPath;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern == "*.*")
        pattern = "*"; // the usual "every file", names without a dot included

    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return FromErrno(errno);
    try {
        while (dirent *entry = readdir(dir)) {
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            // Names starting with '.' are listed only when hidden is nonzero.
            if (name[0] == '.' && !hidden)
                continue;
            if (!WildcardMatch(pattern.c_str(), name))
                continue;
            struct stat st{};
            // Flags 0 follows symbolic links, so a link to a file counts as a file. Entries that
            // vanish in the meantime, and dangling links, are skipped.
            if (fstatat(dirfd(dir), name, &st, 0) != 0)
                continue;
            // Only regular files (when normal is set) and folders (when directory is set) are
            // collected; pipes, devices and sockets never are.
            bool wanted = (S_ISREG(st.st_mode) && normal) || (S_ISDIR(st.st_mode) && directory);
            if (wanted)
                tSearch.names.emplace_back(name);
        }
    } catch (const std::bad_alloc &) {
        closedir(dir);
        tSearch = FileSearch{};
        return FILES_ERR_OUT_OF_MEMORY;
    }
    closedir(dir);
    // Sorting gives the names in byte order, whatever order readdir returned them in.
    std::sort(tSearch.names.begin(), tSearch.names.end());
    return NextFoundName(fileName);
}

int GetNextFile(char fileName[])
{
    if (!fileName)
        return FILES_ERR_BAD_PATH;
    fileName[0] = '\0';
    return NextFoundName(fileName);
}

// Copies source over target; only a regular source is accepted.
int CopyFile(const char *source, const char *target)
{
    if (IsEmpty(source) || IsEmpty(target))
        return FILES_ERR_BAD_PATH;
    int in = -1;
    if (int opened = OpenRegularFile(source, &in); opened < 0)
        return opened;
    struct stat st{};
    if (fstat(in, &st) != 0) {
        close(in);
        return FILES_ERR_IO;
    }

    // Copy beside the target and rename over it, so the target is never half written.
    std::string tempName = FolderOf(target) + "/.tvxcopy-XXXXXX";
    std::vector<char> tempPath(tempName.begin(), tempName.end());
    tempPath.push_back('\0');
    int out = mkostemp(tempPath.data(), O_CLOEXEC);
    if (out < 0) {
        int result = FromErrno(errno);
        close(in);
        return result;
    }

    int result = ReadChunks(in, [out](const char *chunk, size_t size) {
        return WriteAll(out, chunk, size) ? 0 : FromErrno(errno);
    });
    close(in);
    // Only the source's permission bits are copied (mask 0777). fsync puts the data on disk before
    // the rename makes target name it.
    if (result == 0 && (fchmod(out, st.st_mode & 0777) != 0 || fsync(out) != 0))
        result = FromErrno(errno);
    // A failing close can report a delayed write error, so it counts too.
    if (close(out) != 0 && result == 0)
        result = FromErrno(errno);
    if (result == 0 && rename(tempPath.data(), target) != 0)
        result = FromErrno(errno);
    // After any failure the temporary file is removed and target keeps its old content.
    if (result != 0)
        unlink(tempPath.data());
    return result;
}

// The same checks as OpenRegularFile, wrapped in a stdio stream; if fdopen fails, the descriptor
// is closed and its errno reported. result may be null.
FILE *PLATFORM_OpenRegularFile(const char *path, int *result)
{
    int fd = -1;
    int opened = OpenRegularFile(path, &fd);
    FILE *file = opened == 0 ? fdopen(fd, "rb") : nullptr;
    if (opened == 0 && !file) {
        opened = FromErrno(errno);
        close(fd);
    }
    if (result)
        *result = opened;
    return file;
}

namespace {

// Device and inode name the file itself; size and modification time, down to nanoseconds, change
// when it is rewritten.
void TakeIdentity(const struct stat &st, FileIdentity *identity)
{
    identity->device = st.st_dev;
    identity->inode = st.st_ino;
    identity->size = st.st_size;
    identity->modifiedSeconds = st.st_mtim.tv_sec;
    identity->modifiedNanoseconds = st.st_mtim.tv_nsec;
}

}  // namespace

int PLATFORM_FileIdentityOf(int fd, FileIdentity *identity)
{
    struct stat st{};
    if (!identity || fd < 0)
        return FILES_ERR_BAD_PATH;
    if (fstat(fd, &st) != 0)
        return FromErrno(errno);
    TakeIdentity(st, identity);
    return 0;
}

int PLATFORM_FileIdentityAt(const char *path, FileIdentity *identity)
{
    struct stat st{};
    if (!identity || IsEmpty(path))
        return FILES_ERR_BAD_PATH;
    if (stat(path, &st) != 0)
        return FromErrno(errno);
    TakeIdentity(st, identity);
    return 0;
}

// First follows links with stat. If that fails, the path's own entry is looked at with lstat.
// FILE_LOOK_NONE is returned only when both report not found; any other lstat failure gives
// FILE_LOOK_FAILED. A link whose target is missing gives FILE_LOOK_DANGLING_LINK with the link's
// own identity.
int PLATFORM_LookAtExpectedFile(const char *path, const FileExpectation &expected, FileIdentity *found)
{
    FileIdentity now;
    const int seen = PLATFORM_FileIdentityAt(path, &now);
    int look = FILE_LOOK_EXPECTED;
    if (seen != 0) {
        // Where the path leads nowhere, or cannot be followed (a link loop),
        // its own entry is what is there: the rename replaces that entry.
        struct stat entry {};
        if (IsEmpty(path) || lstat(path, &entry) != 0) {
            // At this point errno is lstat's unless the path is empty.
            const bool none = seen == FILES_ERR_NOT_FOUND && FromErrno(errno) == FILES_ERR_NOT_FOUND;
            if (found)
                *found = FileIdentity{};
            return none ? FILE_LOOK_NONE : FILE_LOOK_FAILED;
        }
        TakeIdentity(entry, &now);
        if (seen == FILES_ERR_NOT_FOUND && S_ISLNK(entry.st_mode))
            look = FILE_LOOK_DANGLING_LINK;
    }
    if (found)
        *found = now;
    // EXPECT_ANY_FILE accepts whatever exists, and EXPECT_THIS_FILE needs an identical identity;
    // any other kind turns an existing file into FILE_LOOK_UNEXPECTED. A dangling link is never
    // reclassified.
    if (look == FILE_LOOK_EXPECTED && expected.kind != EXPECT_ANY_FILE &&
        (expected.kind != EXPECT_THIS_FILE || now != expected.identity))
        look = FILE_LOOK_UNEXPECTED;
    return look;
}

namespace {

// The folder and the name of a path.
std::pair<std::string, std::string> FolderAndName(const char *path)
{
    // "a/b" gives {"a", "b"}, "/x" gives {"/", "x"}, "x" gives {".", "x"}, and "dir/" gives an
    // empty name.
    const std::string text = path;
    const std::string::size_type slash = text.rfind('/');
    if (slash == std::string::npos)
        return {".", text};
    return {slash == 0 ? "/" : text.substr(0, slash), text.substr(slash + 1)};
}

}  // namespace

// Only the folders are identified on disk, so two paths to a file not yet created still compare:
// the names must be equal, and the folders must be the same folder by device and inode.
// "./out/r.xlsx" and "out/r.xlsx" match. If either folder cannot be found, the folder texts are
// compared instead.
bool PLATFORM_SameFilePlace(const char *a, const char *b)
{
    if (IsEmpty(a) || IsEmpty(b))
        return false;
    if (strcmp(a, b) == 0)
        return true;
    const auto [folderA, nameA] = FolderAndName(a);
    const auto [folderB, nameB] = FolderAndName(b);
    if (nameA != nameB || nameA.empty())
        return false;
    struct stat stA {}, stB {};
    if (stat(folderA.c_str(), &stA) != 0 || stat(folderB.c_str(), &stB) != 0)
        return folderA == folderB;
    return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

int PLATFORM_ReadRegularFile(const char *path, size_t maxSize, std::string *content)
{
    if (!content)
        return FILES_ERR_BAD_PATH;
    content->clear();
    int fd = -1;
    if (int opened = OpenRegularFile(path, &fd); opened < 0)
        return opened;
    int result = 0;
    try {
        // The limit is checked before each append, so content never exceeds maxSize. With maxSize
        // 100, a first 65,536-byte chunk already gives FILES_ERR_TOO_LARGE.
        result = ReadChunks(fd, [content, maxSize](const char *chunk, size_t size) {
            if (content->size() + size > maxSize)
                return int(FILES_ERR_TOO_LARGE);
            content->append(chunk, size);
            return 0;
        });
    } catch (const std::bad_alloc &) {
        result = FILES_ERR_OUT_OF_MEMORY;
    }
    close(fd);
    // A failed read leaves content empty rather than partial.
    if (result != 0)
        content->clear();
    return result;
}

const char *PLATFORM_FilesErrorText(int result)
{
    switch (result) {
    case 0: return "No error";
    case FILES_ERR_NOT_FOUND: return "Not found";
    case FILES_ERR_OUT_OF_MEMORY: return "Out of memory";
    case FILES_ERR_FILE_EXISTS: return "A file is in the way";
    case FILES_ERR_ACCESS_DENIED: return "Access denied";
    case FILES_ERR_BAD_PATH: return "Bad path";
    case FILES_ERR_DISK_FULL: return "Disk full";
    case FILES_ERR_FOLDER_EXISTS: return "The folder exists already";
    case FILES_ERR_NOT_A_FILE: return "Not a file";
    case FILES_ERR_TOO_LARGE: return "File too large";
    case FILES_ERR_QUITTING: return "The program is ending";
    default: return "Input or output error";
    }
}

// Decodes UTF-8 into code points. A byte that does not start a complete, shortest-form sequence
// for a scalar value is taken as one Latin-1 character, and decoding resumes at the next byte. So
// C3 A9 and a lone E9 both give U+00E9, but the latter clears wellFormed.
std::u32string PLATFORM_Utf8Characters(const char *bytes, size_t size, bool *wellFormed)
{
    std::u32string text;
    bool allWell = true;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = p + (bytes ? size : 0);
    while (p < end) {
        const unsigned char lead = *p;
        // Length and smallest code point of the sequence this byte starts.
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        size_t i = 1;
        // Stops at the end of input or at the first byte that is not a continuation byte; i ==
        // length then tells whether the sequence was complete.
        for (; i < length && p + i < end && (p[i] & 0xC0) == 0x80; ++i)
            c = (c << 6) | (p[i] & 0x3F);
        // The smallest check rejects overlong forms, such as C0 80 for U+0000; surrogates and
        // values past U+10FFFF are rejected too.
        const bool valid = length > 0 && i == length && c >= smallest[length] && c <= 0x10FFFF &&
                           (c < 0xD800 || c > 0xDFFF);
        if (valid) {
            text += c;
            p += length;
        } else {
            text += char32_t(lead);  // a Latin-1 byte
            allWell = false;
            ++p;
        }
    }
    if (wellFormed)
        *wellFormed = allWell;
    return text;
}

std::u32string PLATFORM_PathCharacters(const char *path)
{
    return PLATFORM_Utf8Characters(path, path ? strlen(path) : 0, nullptr);
}

// Gives Latin-1 text: a character above U+00FF becomes '?', so a path holding "€" shows '?' in its
// place.
std::string PLATFORM_PathDisplayText(const char *path)
{
    std::string text;
    for (char32_t c : PLATFORM_PathCharacters(path))
        text += c <= 0xFF ? static_cast<char>(c) : '?';
    return text;
}

int DeleteFile(const char *path)
{
    if (IsEmpty(path))
        return FILES_ERR_BAD_PATH;
    // unlink removes a link to a file, never a folder.
    return unlink(path) == 0 ? 0 : FromErrno(errno);
}

// The folder of the running executable, read from the /proc/self/exe link.
int GetProjectDir(char directory[])
{
    if (!directory)
        return FILES_ERR_BAD_PATH;
    directory[0] = '\0';
    char exe[4096];
    // readlink adds no terminating zero, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return FILES_ERR_IO;
    exe[n] = '\0';
    return CopyOut(directory, MAX_PATHNAME_LEN, FolderOf(exe)) ? 0 : FILES_ERR_BAD_PATH;
}

int MakePathname(const char *directory, const char *fileName, char pathName[])
{
    if (!pathName)
        return FILES_ERR_BAD_PATH;
    pathName[0] = '\0';
    if (!directory || !fileName)
        return FILES_ERR_BAD_PATH;
    std::string path = directory;
    // A '/' is added only when missing, and an empty directory gives just the file name: "/data"
    // and "r.xlsx" give "/data/r.xlsx".
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += fileName;
    return CopyOut(pathName, MAX_PATHNAME_LEN, path) ? 0 : FILES_ERR_BAD_PATH;
}

// There are no drives, so drive is always empty. The directory keeps its trailing slash:
// "/a/b.txt" gives "/a/" and "b.txt". A part that does not fit its output comes out empty.
int SplitPath(const char *path, char drive[], char directory[], char fileName[])
{
    if (drive)
        drive[0] = '\0';
    if (directory)
        directory[0] = '\0';
    if (fileName)
        fileName[0] = '\0';
    if (!path || std::strlen(path) + 1 > MAX_PATHNAME_LEN)
        return FILES_ERR_BAD_PATH;
    std::string text = path;
    size_t split = text.rfind('/');
    split = split == std::string::npos ? 0 : split + 1;
    CopyOut(directory, MAX_DIRNAME_LEN, text.substr(0, split));
    CopyOut(fileName, MAX_FILENAME_LEN, text.substr(split));
    return 0;
}

// 1 for anything stat can reach, folders included; a size is given only for regular files, 0 for
// others and -1 when nothing is there.
int FileExists(const char *path, long *fileSize)
{
    if (fileSize)
        *fileSize = -1;
    struct stat st{};
    if (IsEmpty(path) || stat(path, &st) != 0)
        return 0;
    if (fileSize)
        *fileSize = S_ISREG(st.st_mode) ? static_cast<long>(st.st_size) : 0;
    return 1;
}

// posix_spawnp searches PATH when argv[0] holds no slash; the call returns as soon as the program
// has started.
int LaunchExecutableArgs(const char *const argv[])
{
    if (!argv || IsEmpty(argv[0]))
        return FILES_ERR_BAD_PATH;
    // A worker that finishes during the shut-down leaves nothing running
    // behind the program.
    if (PLATFORM_QuitRequested())
        return FILES_ERR_QUITTING;

    // The child starts with no blocked signals, whatever thread starts it.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return FILES_ERR_OUT_OF_MEMORY;
    sigset_t none;
    sigemptyset(&none);
    // The mask is applied only with POSIX_SPAWN_SETSIGMASK set as well.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno.
    int error = posix_spawnp(&pid, argv[0], nullptr, &attr, const_cast<char *const *>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (error != 0)
        return FromErrno(error);

    // Not awaited, but reaped when it ends so it leaves no zombie.
    try {
        // Each started program gets a detached thread that waits for it, so the caller never
        // blocks. A failure to create the thread leaves the launch reported as successful.
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &) {
    }
    return 0;
}

// A test opener, when set, takes the place of xdg-open. It runs with the lock held, so a
// concurrent PLATFORM_SetDefaultProgramOpener waits for it.
int PLATFORM_OpenWithDefaultProgram(const char *path)
{
    if (IsEmpty(path))
        return FILES_ERR_BAD_PATH;
    if (PLATFORM_QuitRequested())
        return FILES_ERR_QUITTING;
    {
        DefaultProgramState &state = DefaultProgram();
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.opener)
            return state.opener(path);
    }
    // A name starting with '-' would be read as an option.
    std::string argument = path[0] == '-' ? std::string("./") + path : std::string(path);
    // "-report.xlsx" is passed as "./-report.xlsx"; absolute paths start with '/' and pass
    // unchanged.
    const char *argv[] = {"xdg-open", argument.c_str(), nullptr};
    return LaunchExecutableArgs(argv);
}

// Setting an empty function brings back xdg-open.
void PLATFORM_SetDefaultProgramOpener(std::function<int(const char *path)> opener)
{
    DefaultProgramState &state = DefaultProgram();
    std::lock_guard<std::mutex> guard(state.lock);
    state.opener = std::move(opener);
}
