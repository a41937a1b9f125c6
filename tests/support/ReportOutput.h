// What a report test watches besides the report itself: the files a finished
// report opens with the desktop's program, recorded instead of launched, and
// the bytes of an older report that a cancelled one must leave as they were.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Files.h"

// Binary, so that any change to it shows.
inline std::string OlderReportBytes()
{
    std::string bytes = "an older report of this name\r\n";
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    return bytes;
}

// Records the files handed to the desktop's program while it lives.
class OpenedFiles
{
public:
    OpenedFiles()
    {
        PLATFORM_SetDefaultProgramOpener([this](const char *path) {
            std::lock_guard<std::mutex> guard(lock);
            paths.push_back(path);
            return 0;
        });
    }
    ~OpenedFiles() { PLATFORM_SetDefaultProgramOpener({}); }
    OpenedFiles(const OpenedFiles &) = delete;
    OpenedFiles &operator=(const OpenedFiles &) = delete;

    std::vector<std::string> Paths()
    {
        std::lock_guard<std::mutex> guard(lock);
        return paths;
    }

private:
    std::mutex lock;
    std::vector<std::string> paths;
};
