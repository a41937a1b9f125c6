// The log file. Owns the log path, rebuilt only when the application-data
// folder changes (once per run), and the lock that keeps every line whole:
// the log is written from the main thread and from every worker thread.
#include "core/AppLog.h"

#include "core/AppSettings.h"
#include "core/ResultCode.h"
#include "platform/SafeFile.h"
#include "platform/Timing.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

constexpr long kMaxLogSize = 1048576;
constexpr std::size_t kPathSize = 260;
constexpr std::size_t kStampSize = 255;
const char kLogName[] = "logfile.txt";

struct AppLogState
{
    std::mutex lock;
    char folder[kPathSize];  // the folder the path was built from
    char path[kPathSize];    // empty while the folder is unknown
};
AppLogState s;

// Joins folder and name into out; false (out empty) when it does not fit.
bool JoinPath(char (&out)[kPathSize], const char *folder, const char *name)
{
    int n = std::snprintf(out, kPathSize, "%s/%s", folder, name);
    if (n < 0 || static_cast<std::size_t>(n) >= kPathSize) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// Caller holds s.lock. Never yields a path in the root or current folder.
const char *CurrentPath()
{
    const char *folder = APPSETTINGS_GetLocalAppDataPath();
    if (!folder)
        folder = "";
    if (std::strncmp(folder, s.folder, kPathSize) == 0)
        return s.path;
    std::snprintf(s.folder, kPathSize, "%s", folder);
    s.path[0] = '\0';
    if (folder[0] != '\0' && std::strlen(folder) < kPathSize)
        JoinPath(s.path, folder, kLogName);
    return s.path;
}

std::string LocalTimeText(const char *format)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[kStampSize];
    std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

std::string FormatMessage(const char *format, va_list args)
{
    if (!format)
        return "";
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return "";
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Moves the log to its dated name, never over a log moved aside earlier in
// the same second. The rename itself refuses to replace, so no placeholder
// is made that a kill could leave behind empty.
int MoveAside(const char *path)
{
    char target[kPathSize];
    if (!JoinPath(target, s.folder, LocalTimeText("logfile_%d%m%y_%H%M%S.txt").c_str()))
        return ERROR__FILE_WRITE;
    return PLATFORM_RenameNoReplace(path, target) == 0 ? ERROR__SUCCESS : ERROR__FILE_WRITE;
}

// A kill in the middle of a line leaves the log without its CR LF: it is
// ended here, so the next line starts on a line of its own.
void EndTornLastLine(const char *path)
{
    FILE *f = std::fopen(path, "rb+");
    if (!f)
        return;
    char tail[2] = {'\0', '\0'};
    long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    if (size > 0 && std::fseek(f, size >= 2 ? -2 : -1, SEEK_END) == 0) {
        const size_t got = std::fread(tail + (size >= 2 ? 0 : 1), 1, size >= 2 ? 2 : 1, f);
        const bool whole = got > 0 && tail[0] == '\r' && tail[1] == '\n';
        if (!whole && std::fseek(f, 0, SEEK_END) == 0)
            std::fputs(tail[1] == '\r' ? "\n" : "\r\n", f);
    }
    std::fclose(f);
}

} // namespace

int LogPrintf(const char *format, ...)
{
    int breakState = SetBreakOnLibraryErrors(0);
    va_list args;
    va_start(args, format);
    std::string message = FormatMessage(format, args);
    va_end(args);

    {
        std::lock_guard<std::mutex> guard(s.lock);
        const char *path = CurrentPath();
        if (path[0] != '\0') {
            std::string line = "> " + LocalTimeText("%x %X") + " : " + message + "\r\n";
            if (FILE *f = std::fopen(path, "ab")) {
                // Unbuffered: the whole line goes out in one write.
                std::setvbuf(f, nullptr, _IONBF, 0);
                std::fwrite(line.data(), 1, line.size(), f);
                std::fclose(f);
            }
        }
    }
    SetBreakOnLibraryErrors(breakState);
    return 0;
}

const char *APPLOG_GetFilenameIncPath(void)
{
    std::lock_guard<std::mutex> guard(s.lock);
    return CurrentPath();
}

int APPLOG_CheckFileSize(void)
{
    int breakState = SetBreakOnLibraryErrors(0);
    int result = ERROR__SUCCESS;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        const char *path = CurrentPath();
        long size = -1;
        if (path[0] != '\0') {
            if (FILE *f = std::fopen(path, "rb")) {
                if (std::fseek(f, 0, SEEK_END) == 0)
                    size = std::ftell(f);
                std::fclose(f);
            }
        }
        if (size > 0)
            EndTornLastLine(path);
        if (size > kMaxLogSize)
            result = MoveAside(path);
    }
    SetBreakOnLibraryErrors(breakState);
    return result;
}
