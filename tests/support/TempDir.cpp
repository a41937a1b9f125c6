/*
 * Creates a uniquely named folder under $TMPDIR, or /tmp when that is unset or empty, and removes
 * it with its contents on destruction. The file helpers report failure as empty results rather
 * than by throwing.
 */
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = (base && *base) ? base : "/tmp";
    pattern += "/tvxtest-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp rewrites the X's in place, hence the writable copy; failure throws, so no object
    // exists with an empty path.
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
}

std::string TempDir::File(const char *name) const
{
    return path + "/" + name;
}

std::string ReadFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> FolderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder sets ec and gives an empty list.
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
