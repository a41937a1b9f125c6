// Whole-file replacement: saves of one file racing each other, readers that
// must only ever see a whole file, a save that leaves in place the file
// another program saved while it wrote, and the clean-up of temporary files
// that killed saves left.
#include "platform/SafeFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two writers save different contents of one size into one file (two
// program instances, or a dialog's save and the shut-down save) while a
// reader keeps opening it: every read finds one whole content.
TEST(SafeFile, RacingSavesNeverShowAReaderAPartFile)
{
    TempDir tmp;
    const std::string path = tmp.File("appdata.dat");
    const std::string contents[2] = {std::string(2271, 'a'), std::string(2271, 'b')};
    ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), contents[0].data(), contents[0].size()));

    std::atomic<bool> stop{false};
    std::atomic<int> failedSaves{0};
    std::vector<std::thread> writers;
    for (const std::string &content : contents)
        writers.emplace_back([&, content] {
            while (!stop)
                if (PLATFORM_WriteFileReplacing(path.c_str(), content.data(), content.size()) != SAFEFILE_OK)
                    ++failedSaves;
        });
    int reads = 0, partial = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        const std::string seen = ReadAll(path);
        partial += (seen != contents[0] && seen != contents[1]) ? 1 : 0;
        ++reads;
    }
    stop = true;
    for (std::thread &w : writers)
        w.join();

    EXPECT_EQ(0, partial) << "of " << reads << " reads";
    EXPECT_EQ(0, failedSaves.load());
    EXPECT_EQ(std::vector<std::string>{"appdata.dat"}, Names(tmp.path)) << "temporary files left";
}

TEST(SafeFile, SavedFileKeepsTheOldPermissions)
{
    TempDir tmp;
    const std::string path = tmp.File("report.dat");
    ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "1", 1));
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777) << "a new file is readable by others";
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "22", 2));
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);
    EXPECT_EQ("22", ReadAll(path));
}

// Another program's save lands where this save has its content on disk and
// has not yet renamed it over the file.
struct ReplaceHookScope {
    explicit ReplaceHookScope(std::function<void(const char *)> hook) { PLATFORM_SetReplaceHook(std::move(hook)); }
    ~ReplaceHookScope() { PLATFORM_SetReplaceHook({}); }
};

// A save that knows the file it replaces looks at it again just before the
// rename: a file another copy saved, or another program rewrote, while this
// one wrote stays as they left it, with no temporary file left beside it. A
// file deleted meanwhile, or one nobody touched, is replaced, and so is
// anything for a caller that knows no file.
TEST(SafeFile, ASaveLeavesInPlaceAFileAnotherSavedWhileItWrote)
{
    const auto saveTheirs = [](const std::string &path) {
        EXPECT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "theirs", 6));
    };
    const struct {
        const char *how;
        std::function<void(const std::string &path)> meanwhile;
        bool expecting;  // the caller knows the file it replaces
        int result;
    } cases[] = {
        {"nobody touches it", [](const std::string &) {}, true, SAFEFILE_OK},
        {"another copy saves over it", saveTheirs, true, SAFEFILE_CHANGED},
        {"another program rewrites it in place",
         [](const std::string &path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << "theirs"; }, true,
         SAFEFILE_CHANGED},
        {"another program deletes it", [](const std::string &path) { ASSERT_EQ(0, unlink(path.c_str())); }, true,
         SAFEFILE_OK},
        {"a caller that knows no file", saveTheirs, false, SAFEFILE_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        TempDir tmp;
        const std::string path = tmp.File("survey.csf");
        FileIdentity known;
        ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "old", 3, &known));
        bool landed = false;  // the other save passes the hook too
        ReplaceHookScope hook([&](const char *) {
            if (!landed) {
                landed = true;
                c.meanwhile(path);
            }
        });
        FileIdentity written;
        EXPECT_EQ(c.result,
                  PLATFORM_WriteFileReplacing(path.c_str(), "ours", 4, &written, c.expecting ? &known : nullptr));
        EXPECT_TRUE(landed);
        EXPECT_EQ(c.result == SAFEFILE_OK ? "ours" : "theirs", ReadAll(path));
        EXPECT_EQ(std::vector<std::string>{"survey.csf"}, Names(tmp.path)) << "temporary files left";
        if (c.result == SAFEFILE_OK) {
            FileIdentity now;
            ASSERT_EQ(0, PLATFORM_FileIdentityAt(path.c_str(), &now));
            EXPECT_TRUE(now == written) << "the identity of the file saved";
        }
    }
}

// True while a thread or process waits for a flock on the file st describes.
bool SomeoneWaitsToLock(const struct stat &st)
{
    char file[64];
    snprintf(file, sizeof file, "%02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
             static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
        if (line.find(" -> FLOCK ") != std::string::npos && line.find(file) != std::string::npos)
            return true;
    return false;
}

// Another copy's save, between its own look at the file and its rename,
// holds the folder's lock: a save that reaches its look meanwhile waits for
// it, and then finds the file that save put in place, and leaves it.
TEST(SafeFile, ASaveWaitsWhileAnotherSaveHoldsTheFolder)
{
    TempDir tmp;
    const std::string path = tmp.File("survey.csf");
    FileIdentity known;
    ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "old", 3, &known));
    struct stat folderStat {};
    ASSERT_EQ(0, stat(tmp.path.c_str(), &folderStat));
    const int folder = open(tmp.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(0, flock(folder, LOCK_EX));

    std::atomic<bool> done{false};
    std::atomic<int> result{1};
    std::thread saver([&] {
        result = PLATFORM_WriteFileReplacing(path.c_str(), "ours", 4, nullptr, &known);
        done = true;
    });
    while (!done && !SomeoneWaitsToLock(folderStat))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(done) << "the save replaced the file while another save held the folder";
    // The other copy puts its file in place and lets go.
    std::ofstream(tmp.File("theirs.part"), std::ios::binary) << "theirs";
    EXPECT_EQ(0, rename(tmp.File("theirs.part").c_str(), path.c_str()));
    flock(folder, LOCK_UN);
    close(folder);
    saver.join();

    EXPECT_EQ(SAFEFILE_CHANGED, result.load());
    EXPECT_EQ("theirs", ReadAll(path));
    EXPECT_EQ(std::vector<std::string>{"survey.csf"}, Names(tmp.path)) << "temporary files left";
}

// Only a save's temporary files go, and only when no live save holds them.
TEST(SafeFile, CleanUpRemovesOnlyTheTemporariesOfDeadSaves)
{
    TempDir tmp;
    const char *const dead[] = {"appdata.dat.tmp-Ab12Z9", "SystemTestResults.dat.tmp-000000", "x.tmp-zzzzzz"};
    const char *const kept[] = {"appdata.dat", "appdata.dat.tmp", "appdata.dat.tmp-12345", "a.tmp-1234567",
                                "a.tmp-12 456", ".tmp-ABCDEF", "test.tmp", "live.dat.tmp-LIVE01"};
    for (const char *name : dead)
        std::ofstream(tmp.File(name)) << "half";
    for (const char *name : kept)
        std::ofstream(tmp.File(name)) << "keep";
    std::filesystem::create_directory(tmp.File("folder.tmp-ABCDEF"));
    // A save still writing holds the lock on its temporary file.
    const int live = open(tmp.File("live.dat.tmp-LIVE01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(0, flock(live, LOCK_EX));

    EXPECT_EQ(3, PLATFORM_RemoveLeftoverTemporaries(tmp.path.c_str()));
    close(live);

    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back("folder.tmp-ABCDEF");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Names(tmp.path));
    EXPECT_EQ(0, PLATFORM_RemoveLeftoverTemporaries(tmp.File("missing").c_str()));
    EXPECT_EQ(0, PLATFORM_RemoveLeftoverTemporaries(""));
}

// The clean-up of one file takes only that file's own dead temporaries.
TEST(SafeFile, CleanUpOfOneFileTakesOnlyItsOwnTemporaries)
{
    TempDir tmp;
    const std::string survey = tmp.File("Jacket A.csf");
    const char *const dead[] = {"Jacket A.csf.tmp-Ab12Z9", "Jacket A.csf.tmp-000000"};
    const char *const kept[] = {"Jacket A.csf",           "Jacket A.csf.tmp-LIVE01", "Jacket B.csf.tmp-Ab12Z9",
                                "Jacket A.csf.tmp-12345", "Jacket A.csf.tmp-1234567", "Jacket A.csf.tmp-12 456",
                                "xJacket A.csf.tmp-Ab12Z9", "Jacket A.tmp-Ab12Z9",   "Jacket A.csf.pdf.tmp-Ab12Z9"};
    for (const char *name : dead)
        std::ofstream(tmp.File(name)) << "half";
    for (const char *name : kept)
        std::ofstream(tmp.File(name)) << "keep";
    // A save still writing holds the lock on its temporary file.
    const int live = open(tmp.File("Jacket A.csf.tmp-LIVE01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(0, flock(live, LOCK_EX));

    EXPECT_EQ(2, PLATFORM_RemoveLeftoverTemporariesOf(survey.c_str()));
    close(live);

    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Names(tmp.path));
    EXPECT_EQ(0, PLATFORM_RemoveLeftoverTemporariesOf(tmp.File("missing/a.csf").c_str()));
    EXPECT_EQ(0, PLATFORM_RemoveLeftoverTemporariesOf((tmp.path + "/").c_str()));
    EXPECT_EQ(0, PLATFORM_RemoveLeftoverTemporariesOf(""));
}

// A clean-up at start-up may run while another instance saves: the save
// still lands whole.
TEST(SafeFile, SavesSurviveACleanUpRunningBesideThem)
{
    TempDir tmp;
    const std::string path = tmp.File("appdata.dat");
    const std::string content(2271, 'c');
    std::atomic<bool> stop{false};
    std::thread cleaner([&] {
        while (!stop)
            PLATFORM_RemoveLeftoverTemporaries(tmp.path.c_str());
    });
    int failed = 0;
    for (int i = 0; i < 2000; ++i)
        failed += PLATFORM_WriteFileReplacing(path.c_str(), content.data(), content.size()) != SAFEFILE_OK;
    stop = true;
    cleaner.join();
    EXPECT_EQ(0, failed);
    EXPECT_EQ(content, ReadAll(path));
}

}  // namespace
