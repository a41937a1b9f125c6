// A temporary folder that lives as long as the object; removed with its contents.
#pragma once
#include <string>
#include <vector>

struct TempDir
{
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string path;
    std::string File(const char *name) const; // path + "/" + name
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFileText(const std::string &path);
// Names in a folder, "." and ".." left out, sorted.
std::vector<std::string> FolderEntries(const std::string &folder);
