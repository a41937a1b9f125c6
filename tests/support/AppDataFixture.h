// A fresh application-data folder per test: XDG_DATA_HOME points into a
// temporary folder, so the settings, system-test and log files land there.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "tests/support/TempDir.h"

// While alive, no file descriptor is free, so every open fails: the way to
// make a save fail for root, whom no permission stops.
class NoFreeDescriptors
{
public:
    // dup(0) returns the lowest unused descriptor. Closing it and setting the soft limit to that
    // number leaves every lower descriptor taken, so any new open fails; e.g. with 0 to 4 open,
    // dup gives 5 and the limit becomes 5.
    NoFreeDescriptors()
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = dup(0);
        if (lowestFree >= 0)
            close(lowestFree);
        struct rlimit none = saved_;
        none.rlim_cur = rlim_t(lowestFree < 0 ? 0 : lowestFree);
        // When dup fails, setrlimit is never called and Active() reports false.
        active_ = lowestFree >= 0 && setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    // Restores the saved limit even when the constructor changed nothing, which puts back the same
    // values.
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool Active() const { return active_; }

private:
    struct rlimit saved_ {};
    bool active_ = false;
};

// Test base that gives each test its own data folder; SetUp must run before File, ReadBytes and
// the other helpers, since they all build paths from folder.
class AppDataFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before APPSETTINGS_Init, because the assertion below expects the data path to lie
        // under this variable's folder.
        setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);
        // With TZ set to UTC and tzset applied, local-time conversions in the code under test
        // match the UTC fields that tests compute.
        setenv("TZ", "UTC", 1);
        tzset();
        APPSETTINGS_Init();
        folder = tmp.path + "/Tarvex K7-FMD";
        ASSERT_EQ(folder, APPSETTINGS_GetLocalAppDataPath());
    }

    std::string File(const std::string &name) const { return folder + "/" + name; }

    std::vector<uint8_t> ReadBytes(const std::string &name) const
    {
        // A missing file gives an empty vector, since a failed stream yields no characters.
        std::ifstream in(File(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes) const
    {
        std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::string LogText() const
    {
        std::ifstream in(File("logfile.txt"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Truncates the log, or creates it empty when it does not exist.
    void ClearLog() const { std::ofstream(File("logfile.txt"), std::ios::trunc); }

    bool Exists(const std::string &name) const { return std::ifstream(File(name)).good(); }

    TempDir tmp;
    std::string folder;
};

// Little-endian fields of a file image.
inline int32_t LeI32(const std::vector<uint8_t> &b, size_t at)
{
    // at() throws std::out_of_range past the end. For example, the bytes 01 00 00 80 give
    // 0x80000001, read as -2147483647.
    return int32_t(uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
                   uint32_t(b.at(at + 3)) << 24);
}
inline int16_t LeI16(const std::vector<uint8_t> &b, size_t at)
{
    return int16_t(uint16_t(b.at(at) | b.at(at + 1) << 8));
}
inline void SetLeI32(std::vector<uint8_t> &b, size_t at, int32_t v)
{
    // Writes the lowest byte first, so 0x12345678 becomes 78 56 34 12.
    for (int k = 0; k < 4; ++k)
        b.at(at + k) = uint8_t(uint32_t(v) >> (8 * k));
}
