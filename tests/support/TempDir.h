// A temporary folder that lives as long as the object; removed with its contents.
#pragma once
#include <string>

struct TempDir
{
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string path;
    std::string File(const char *name) const; // path + "/" + name
};
