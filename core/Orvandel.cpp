// The user's folders, found from the XDG settings and the home folder. Holds
// no state, so the queries are safe on any thread.
//
// The home folder fallback needs the password database, which is why this
// module, unlike the rest of core/, includes OS headers.
#include "core/Orvandel.h"

#include "core/AppLog.h"
#include "platform/Timing.h"
#include "platform/UserAccount.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Failure statuses for the log line.
constexpr long kStatusNotFound = -1;
constexpr long kStatusTooLong = -2;

bool IsAbsolute(const char *path)
{
    return path && path[0] == '/';
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string Join(const std::string &folder, const std::string &name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string HomeFromPasswordDatabase()
{
    std::string home = PLATFORM_HomeFromPasswordDatabase();
    if (!IsAbsolute(home.c_str()))
        return "";
    return WithoutTrailingSlash(home.c_str());
}

// Empty when no home folder can be found.
std::string HomeFolder()
{
    const char *home = std::getenv("HOME");
    if (IsAbsolute(home))
        return WithoutTrailingSlash(home);
    return HomeFromPasswordDatabase();
}

std::string LocalAppDataFolder()
{
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (IsAbsolute(dataHome))
        return WithoutTrailingSlash(dataHome);
    std::string home = HomeFolder();
    return home.empty() ? "" : Join(home, ".local/share");
}

// Reads one line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/..." or an
// absolute path in double quotes, with backslash escapes. False for any other
// line or a value that is neither form.
bool ParseDocumentsLine(const std::string &line, const std::string &home, std::string *folder)
{
    static const char kKey[] = "XDG_DOCUMENTS_DIR";
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, sizeof kKey - 1, kKey) != 0)
        return false;
    i = line.find_first_not_of(" \t", i + sizeof kKey - 1);
    if (i == std::string::npos || line[i] != '=')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"')
        return false;

    std::string value;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            value += line[++i];
        } else if (line[i] == '"') {
            closed = true;
            break;
        } else {
            value += line[i];
        }
    }
    if (!closed)
        return false;

    static const char kHome[] = "$HOME";
    if (value.compare(0, sizeof kHome - 1, kHome) == 0 &&
        (value.size() == sizeof kHome - 1 || value[sizeof kHome - 1] == '/')) {
        if (home.empty())
            return false;
        *folder = WithoutTrailingSlash(home + value.substr(sizeof kHome - 1));
        return true;
    }
    if (!IsAbsolute(value.c_str()))
        return false;
    *folder = WithoutTrailingSlash(value);
    return true;
}

std::string DocumentsFromUserDirs(const std::string &home)
{
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    std::string config;
    if (IsAbsolute(configHome))
        config = configHome;
    else if (!home.empty())
        config = Join(home, ".config");
    else
        return "";

    std::ifstream in(Join(config, "user-dirs.dirs"));
    std::string line;
    std::string folder;
    // The file is shell syntax: a later entry overrides an earlier one.
    while (std::getline(in, line)) {
        std::string parsed;
        if (ParseDocumentsLine(line, home, &parsed))
            folder = parsed;
    }
    return folder;
}

std::string DocumentsFolder()
{
    const char *documents = std::getenv("XDG_DOCUMENTS_DIR");
    if (IsAbsolute(documents))
        return WithoutTrailingSlash(documents);
    std::string home = HomeFolder();
    std::string folder = DocumentsFromUserDirs(home);
    return folder.empty() ? home : folder;
}

int Deliver(const std::string &folder, const std::string &result, char *dst, std::size_t dstSize)
{
    long status = 0;
    const char *description = "";
    if (folder.empty()) {
        status = kStatusNotFound;
        description = "Folder not found";
    } else if (!dst || result.size() >= dstSize) {
        status = kStatusTooLong;
        description = "Path too long";
    }
    if (status != 0) {
        // The same line for both queries, as operators and support know it.
        DebugPrintf("ORVANDEL_GetLocalAppDataPath::CDotNetInvokeGenericMember=%ld %s %s\r\n", status, description,
                    folder.c_str());
        LogPrintf("ORVANDEL_GetLocalAppDataPath::CDotNetInvokeGenericMember=%ld %s %s", status, description,
                  folder.c_str());
        return 1;
    }
    std::memcpy(dst, result.c_str(), result.size() + 1);
    return 0;
}

} // namespace

int ORVANDEL_Init(void)
{
    return 0;
}

int ORVANDEL_GetLocalAppDataPath(char *dst, std::size_t dstSize, const char *subFolder)
{
    std::string folder = LocalAppDataFolder();
    std::string result = Join(folder, subFolder ? subFolder : "");
    return Deliver(folder, result, dst, dstSize);
}

int ORVANDEL_GetMyDocumentsPath(char *dst, std::size_t dstSize)
{
    std::string folder = DocumentsFolder();
    return Deliver(folder, folder, dst, dstSize);
}
