// Whole-file replacement: saves of one file racing each other, readers that
// must only ever see a whole file, a save that leaves in place the file
// another program saved while it wrote, a symbolic link there (to nothing,
// or looping), judged alike by the last look and the rename, the folder lock
// another process holds, and the clean-up of temporary files that killed
// saves left, also while saves run beside it. Where it matters, each case
// runs with unnamed temporary files and with named ones, as on file systems
// without them.
#include "platform/SafeFile.h"
#include "tests/support/HeldFolderLock.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryKinds.h"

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

FileExpectation ThisFile(const FileIdentity &identity) { return FileExpectation{EXPECT_THIS_FILE, identity}; }
const FileExpectation kNoFile{EXPECT_NO_FILE, {}};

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
    for (const TemporaryKind &kind : kTemporaryKinds) {
        SCOPED_TRACE(kind.name);
        UnnamedTemporariesScope unnamed(kind.unnamed);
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
        EXPECT_EQ(std::vector<std::string>{"report.dat"}, Names(tmp.path)) << "temporary files left";
    }
}

// Another program's save lands where this save has its content on disk and
// has not yet renamed it over the file.
struct ReplaceHookScope {
    explicit ReplaceHookScope(std::function<void(const char *)> hook) { PLATFORM_SetReplaceHook(std::move(hook)); }
    ~ReplaceHookScope() { PLATFORM_SetReplaceHook({}); }
};

// A save that knows what it replaces looks at it again just before the
// rename: a file another copy saved, or another program rewrote, while this
// one wrote stays as they left it, with no temporary file left beside it; so
// does a file another program puts where this save expects none. A file
// deleted meanwhile, or one nobody touched, is replaced, and so is anything
// for a caller that expects nothing.
TEST(SafeFile, ASaveLeavesInPlaceAFileAnotherSavedWhileItWrote)
{
    const auto saveTheirs = [](const std::string &path) {
        EXPECT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "theirs", 6));
    };
    const auto nobody = [](const std::string &) {};
    const auto expectKnown = [](const FileIdentity &known) { return ThisFile(known); };
    const auto expectNone = [](const FileIdentity &) { return kNoFile; };
    const auto expectAny = [](const FileIdentity &) { return FileExpectation{}; };
    const struct {
        const char *how;
        bool oldFile;  // a file is there before the save
        std::function<FileExpectation(const FileIdentity &known)> expecting;
        std::function<void(const std::string &path)> meanwhile;
        int result;
        const char *left;  // the file's content after the save
    } cases[] = {
        {"nobody touches the file expected", true, expectKnown, nobody, SAFEFILE_OK, "ours"},
        {"another copy saves over the file expected", true, expectKnown, saveTheirs, SAFEFILE_CHANGED, "theirs"},
        {"another program rewrites it in place", true, expectKnown,
         [](const std::string &path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << "theirs"; },
         SAFEFILE_CHANGED, "theirs"},
        {"another program deletes it", true, expectKnown,
         [](const std::string &path) { ASSERT_EQ(0, unlink(path.c_str())); }, SAFEFILE_OK, "ours"},
        {"another program deletes it and saves a new one", true, expectKnown,
         [&](const std::string &path) {
             ASSERT_EQ(0, unlink(path.c_str()));
             saveTheirs(path);
         },
         SAFEFILE_CHANGED, "theirs"},
        {"nobody puts a file where none is expected", false, expectNone, nobody, SAFEFILE_OK, "ours"},
        {"another copy saves where none is expected", false, expectNone, saveTheirs, SAFEFILE_CHANGED, "theirs"},
        {"a file is already there where none is expected", true, expectNone, nobody, SAFEFILE_CHANGED, "old"},
        {"a caller that expects nothing", true, expectAny, saveTheirs, SAFEFILE_OK, "ours"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        TempDir tmp;
        const std::string path = tmp.File("survey.csf");
        FileIdentity known;
        if (c.oldFile)
            ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "old", 3, &known));
        bool landed = false;  // the other save passes the hook too
        ReplaceHookScope hook([&](const char *) {
            if (!landed) {
                landed = true;
                c.meanwhile(path);
            }
        });
        const FileExpectation expected = c.expecting(known);
        FileIdentity written;
        EXPECT_EQ(c.result, PLATFORM_WriteFileReplacing(path.c_str(), "ours", 4, &written, &expected));
        EXPECT_TRUE(landed);
        EXPECT_EQ(c.left, ReadAll(path));
        EXPECT_EQ(std::vector<std::string>{"survey.csf"}, Names(tmp.path)) << "temporary files left";
        if (c.result == SAFEFILE_OK) {
            FileIdentity now;
            ASSERT_EQ(0, PLATFORM_FileIdentityAt(path.c_str(), &now));
            EXPECT_TRUE(now == written) << "the identity of the file saved";
        }
    }
}

// What another program left at the path by the last look before the
// rename, against each kind of expectation: the look and the rename judge
// it alike. A link that leads to no file holds nothing to lose: the link is
// replaced by the saved file, and nothing is created where it pointed. A
// link that cannot be followed (a loop) is judged by its own entry, so that
// the identity a look reports, once expected (the operator's Overwrite), is
// the one the rename finds and replaces; anything else there stays as it was.
TEST(SafeFile, TheLastLookAndTheRenameJudgeWhatIsThereAlike)
{
    const int none = FILE_LOOK_NONE, dangling = FILE_LOOK_DANGLING_LINK, expected = FILE_LOOK_EXPECTED,
              unexpected = FILE_LOOK_UNEXPECTED;
    const struct {
        const char *how;
        const char *linkTo;  // null: no link
        bool theirs;         // another program's regular file, where there is no link
        int looks[4];        // for each expectation below
    } cases[] = {
        {"nothing", nullptr, false, {none, none, none, none}},
        {"a link to a missing file", "missing.csf", false, {dangling, dangling, dangling, dangling}},
        {"a link into a missing folder", "gone/survey.csf", false, {dangling, dangling, dangling, dangling}},
        {"a link through a file", "plain/survey.csf", false, {dangling, dangling, dangling, dangling}},
        {"a link to itself", "survey.csf", false, {unexpected, expected, unexpected, expected}},
        {"a link to another program's file", "theirs.csf", false, {unexpected, expected, unexpected, expected}},
        {"another program's file", nullptr, true, {unexpected, expected, unexpected, expected}},
    };
    const char *const expectations[] = {"the file last saved", "what the look reported", "no file", "anything"};
    for (const auto &c : cases) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(std::string(c.how) + ", expecting " + expectations[kind]);
            TempDir tmp;
            const std::string path = tmp.File("survey.csf");
            std::ofstream(tmp.File("plain"), std::ios::binary) << "plain";
            std::ofstream(tmp.File("theirs.csf"), std::ios::binary) << "theirs";
            FileIdentity saved;
            ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "old", 3, &saved));
            ASSERT_EQ(0, unlink(path.c_str()));
            if (c.linkTo)
                ASSERT_EQ(0, symlink(c.linkTo, path.c_str()));
            if (c.theirs)
                std::ofstream(path, std::ios::binary) << "theirs";
            FileIdentity reported;
            PLATFORM_LookAtExpectedFile(path.c_str(), kNoFile, &reported);
            const FileExpectation expecting[] = {ThisFile(saved), ThisFile(reported), kNoFile, FileExpectation{}};

            FileIdentity found;
            EXPECT_EQ(c.looks[kind], PLATFORM_LookAtExpectedFile(path.c_str(), expecting[kind], &found));
            EXPECT_TRUE(found == reported) << "the same identity at each look";
            const bool replaces = c.looks[kind] != unexpected;
            FileIdentity written;
            EXPECT_EQ(replaces ? SAFEFILE_OK : SAFEFILE_CHANGED,
                      PLATFORM_WriteFileReplacing(path.c_str(), "ours", 4, &written, &expecting[kind]));

            struct stat entry {};
            ASSERT_EQ(0, lstat(path.c_str(), &entry));
            if (replaces) {
                EXPECT_TRUE(S_ISREG(entry.st_mode)) << "the link itself is replaced";
                EXPECT_EQ("ours", ReadAll(path));
                FileIdentity now;
                ASSERT_EQ(0, PLATFORM_FileIdentityAt(path.c_str(), &now));
                EXPECT_TRUE(now == written);
            } else if (c.linkTo) {
                ASSERT_TRUE(S_ISLNK(entry.st_mode)) << "the link is kept";
                EXPECT_EQ(c.linkTo, std::filesystem::read_symlink(path).string());
            } else {
                EXPECT_EQ("theirs", ReadAll(path));
            }
            EXPECT_EQ("plain", ReadAll(tmp.File("plain")));
            EXPECT_EQ("theirs", ReadAll(tmp.File("theirs.csf"))) << "what a link led to is never written";
            EXPECT_EQ((std::vector<std::string>{"plain", "survey.csf", "theirs.csf"}), Names(tmp.path))
                << "nothing made where a link pointed, no temporary file left";
        }
    }
}

// Another process holds the folder's lock. The first copy's save between
// its own look at the file and its rename, who lets go at once: a save that
// reaches its look meanwhile waits for it, and then finds the file that save
// put in place, and leaves it.
TEST(SafeFile, ASaveWaitsWhileAnotherSaveHoldsTheFolder)
{
    TempDir tmp;
    const std::string path = tmp.File("survey.csf");
    FileIdentity known;
    ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "old", 3, &known));
    // flock belongs to the open folder: a second open is another holder.
    const int folder = open(tmp.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(0, flock(folder, LOCK_EX));
    int waits = 0;
    PLATFORM_SetFolderBusyHook([&](const char *) {
        // The other copy puts its file in place and lets go.
        if (waits++ == 0) {
            std::ofstream(tmp.File("theirs.part"), std::ios::binary) << "theirs";
            EXPECT_EQ(0, rename(tmp.File("theirs.part").c_str(), path.c_str()));
            flock(folder, LOCK_UN);
        }
    });
    const FileExpectation expected = ThisFile(known);
    bool unlocked = true;
    EXPECT_EQ(SAFEFILE_CHANGED, PLATFORM_WriteFileReplacing(path.c_str(), "ours", 4, nullptr, &expected, &unlocked));
    PLATFORM_SetFolderBusyHook({});
    close(folder);

    EXPECT_GE(waits, 1) << "the save did not wait for the folder";
    EXPECT_FALSE(unlocked);
    EXPECT_EQ("theirs", ReadAll(path));
    EXPECT_EQ(std::vector<std::string>{"survey.csf"}, Names(tmp.path)) << "temporary files left";
}

// Another process holds the folder's lock and does not let go (a copy
// stopped there, a script running flock). A save that looks at the file
// waits only briefly, then looks and renames without the lock and says so,
// still leaving a file it does not expect; a save that expects nothing (the
// settings, the recent list) never waits. Each returns while the lock is
// still held.
TEST(SafeFile, ASaveNeverWaitsLongForTheFolderLock)
{
    const struct {
        const char *how;
        int expecting;
        bool theirsLands;  // another program saves there during this save
        int result;
        bool waits;
    } cases[] = {
        {"a save of the file last seen", EXPECT_THIS_FILE, false, SAFEFILE_OK, true},
        {"a save of the file last seen, replaced meanwhile", EXPECT_THIS_FILE, true, SAFEFILE_CHANGED, true},
        {"a save to a new name, taken meanwhile", EXPECT_NO_FILE, true, SAFEFILE_CHANGED, true},
        {"a save that expects nothing", EXPECT_ANY_FILE, false, SAFEFILE_OK, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        TempDir tmp;
        const std::string path = tmp.File("survey.csf");
        FileExpectation expected{c.expecting, {}};
        if (c.expecting != EXPECT_NO_FILE)
            ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), "old", 3, &expected.identity));
        ReplaceHookScope hook([&](const char *) {
            if (c.theirsLands) {
                std::ofstream(tmp.File("theirs.part"), std::ios::binary) << "theirs";
                EXPECT_EQ(0, rename(tmp.File("theirs.part").c_str(), path.c_str()));
            }
        });
        int waits = 0;
        PLATFORM_SetFolderBusyHook([&](const char *) { ++waits; });
        HeldFolderLock held(tmp.path, std::chrono::milliseconds(30 * SAFEFILE_FOLDER_LOCK_WAIT_MS));
        ASSERT_TRUE(held.Held());
        bool unlocked = false;
        const int result = PLATFORM_WriteFileReplacing(path.c_str(), "ours", 4, nullptr, &expected, &unlocked);
        const bool heldToTheEnd = held.Release();
        PLATFORM_SetFolderBusyHook({});

        EXPECT_TRUE(heldToTheEnd) << "the save waited for the lock to be let go";
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.waits, unlocked) << "told whether it went on without the lock";
        EXPECT_EQ(c.waits, waits > 0) << "waited for the lock";
        EXPECT_EQ(c.theirsLands ? "theirs" : "ours", ReadAll(path));
        EXPECT_EQ(std::vector<std::string>{"survey.csf"}, Names(tmp.path)) << "temporary files left";
    }
}

// Only a save's temporary files go, and only when no live save holds them.
TEST(SafeFile, CleanUpRemovesOnlyTheTemporariesOfDeadSaves)
{
    TempDir tmp;
    const char *const dead[] = {"appdata.dat.tmp-Ab12Z9", "SystemTestResults.dat.tmp-000000", "x.tmp-zzzzzz",
                                "appdata.dat.new-Ab12Z9"};
    const char *const kept[] = {"appdata.dat", "appdata.dat.tmp", "appdata.dat.tmp-12345", "a.tmp-1234567",
                                "a.tmp-12 456", ".tmp-ABCDEF", "test.tmp", "live.dat.tmp-LIVE01",
                                "appdata.dat.new-12345", "a.new-12 456", ".new-ABCDEF", "live.dat.new-LIVE02"};
    for (const char *name : dead)
        std::ofstream(tmp.File(name)) << "half";
    for (const char *name : kept)
        std::ofstream(tmp.File(name)) << "keep";
    std::filesystem::create_directory(tmp.File("folder.tmp-ABCDEF"));
    std::filesystem::create_directory(tmp.File("folder.new-ABCDEF"));
    // A save still writing holds the lock on its temporary file; one made by
    // name holds it already under its first name.
    std::vector<int> live;
    for (const char *name : {"live.dat.tmp-LIVE01", "live.dat.new-LIVE02"}) {
        live.push_back(open(tmp.File(name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(live.back(), 0);
        ASSERT_EQ(0, flock(live.back(), LOCK_EX));
    }

    EXPECT_EQ(4, PLATFORM_RemoveLeftoverTemporaries(tmp.path.c_str()));
    for (int fd : live)
        close(fd);

    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back("folder.tmp-ABCDEF");
    expected.push_back("folder.new-ABCDEF");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Names(tmp.path));
    EXPECT_EQ(0, PLATFORM_RemoveLeftoverTemporaries(tmp.File("missing").c_str()));
    EXPECT_EQ(0, PLATFORM_RemoveLeftoverTemporaries(""));
}

// The clean-up of one file takes only that file's own dead temporaries; the
// one for files named apart (reports by the minute) those of every file
// with the same extension in the folder. Neither takes a live save's.
TEST(SafeFile, CleanUpOfOneFileOrOfFilesAlikeTakesOnlyTheirDeadTemporaries)
{
    const struct {
        const char *how;
        int (*cleanUp)(const char *path);
        const char *path;
        std::vector<const char *> dead, kept;
        std::vector<const char *> live;  // a save still writing holds the lock on each
    } cases[] = {
        {"one file", PLATFORM_RemoveLeftoverTemporariesOf, "Jacket A.csf",
         {"Jacket A.csf.tmp-Ab12Z9", "Jacket A.csf.tmp-000000"},
         {"Jacket A.csf", "Jacket A.csf.tmp-LIVE01", "Jacket B.csf.tmp-Ab12Z9", "Jacket A.csf.tmp-12345",
          "Jacket A.csf.tmp-1234567", "Jacket A.csf.tmp-12 456", "xJacket A.csf.tmp-Ab12Z9", "Jacket A.tmp-Ab12Z9",
          "Jacket A.csf.pdf.tmp-Ab12Z9"},
         {"Jacket A.csf.tmp-LIVE01"}},
        {"files alike", PLATFORM_RemoveLeftoverTemporariesAlike, "Jacket A_171226_1706.xlsx",
         {"Jacket A_171226_1700.xlsx.tmp-Ab12Z9", "Jacket A_171226_1706.xlsx.tmp-000000", "b.xlsx.tmp-ZZZZZZ"},
         {"Jacket A_171226_1700.xlsx", "Jacket A_171226_1700.xlsx.tmp-LIVE01", "Jacket A.csf.tmp-Ab12Z9",
          "Jacket A_171226_1700.pdf.tmp-Ab12Z9", ".xlsx.tmp-Ab12Z9", "report.xlsx.5MNKJN", "a.xlsx.tmp-12345",
          "a.xlsxx.tmp-Ab12Z9"},
         {"Jacket A_171226_1700.xlsx.tmp-LIVE01"}},
        // Where temporary files are made by name, a save killed as it made
        // one leaves it under its first name.
        {"one file, files made by name", PLATFORM_RemoveLeftoverTemporariesOf, "Jacket A.csf",
         {"Jacket A.csf.new-Ab12Z9", "Jacket A.csf.new-000000"},
         {"Jacket A.csf", "Jacket A.csf.new-LIVE02", "Jacket B.csf.new-Ab12Z9", "Jacket A.csf.new-12345",
          "Jacket A.csf.new-1234567", "Jacket A.csf.new-12 456", "xJacket A.csf.new-Ab12Z9", "Jacket A.new-Ab12Z9",
          "Jacket A.csf.5MNKJN", "Jacket A.csf.old-Ab12Z9"},
         {"Jacket A.csf.new-LIVE02"}},
        {"files alike, files made by name", PLATFORM_RemoveLeftoverTemporariesAlike, "report 1706.pdf",
         {"report 1700.pdf.new-Ab12Z9", "report 1700.pdf.tmp-Ab12Z9", "b.pdf.new-ZZZZZZ"},
         {"report 1700.pdf", "report 1700.pdf.new-LIVE02", "report 1700.pdf.tmp-LIVE01", "report.pdf.5MNKJN",
          "report.pdf.new-5MNKJ", "report 1700.xlsx.new-Ab12Z9", ".pdf.new-Ab12Z9", "a.pdff.new-Ab12Z9"},
         {"report 1700.pdf.new-LIVE02", "report 1700.pdf.tmp-LIVE01"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        TempDir tmp;
        for (const char *name : c.dead)
            std::ofstream(tmp.File(name)) << "half";
        for (const char *name : c.kept)
            std::ofstream(tmp.File(name)) << "keep";
        std::vector<int> live;
        for (const char *name : c.live) {
            live.push_back(open(tmp.File(name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_GE(live.back(), 0);
            ASSERT_EQ(0, flock(live.back(), LOCK_EX));
        }

        EXPECT_EQ(int(c.dead.size()), c.cleanUp(tmp.File(c.path).c_str()));
        for (int fd : live)
            close(fd);

        std::vector<std::string> expected(c.kept.begin(), c.kept.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, Names(tmp.path));
        EXPECT_EQ(0, c.cleanUp(tmp.File("missing/a.csf").c_str()));
        EXPECT_EQ(0, c.cleanUp((tmp.path + "/").c_str()));
        EXPECT_EQ(0, c.cleanUp(""));
    }
}

// A clean-up at start-up may run while another instance saves: the save
// still lands whole.
TEST(SafeFile, SavesSurviveACleanUpRunningBesideThem)
{
    for (const TemporaryKind &kind : kTemporaryKinds) {
        SCOPED_TRACE(kind.name);
        UnnamedTemporariesScope unnamed(kind.unnamed);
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
        EXPECT_EQ(std::vector<std::string>{"appdata.dat"}, Names(tmp.path)) << "temporary files left";
    }
}

// The moment a save's temporary file can first be seen under its name
// ("<name>.tmp-XXXXXX"), a clean-up finds it locked and leaves it.
TEST(SafeFile, ACleanUpNeverTakesTheTemporaryFileOfALiveSave)
{
    for (const TemporaryKind &kind : kTemporaryKinds) {
        SCOPED_TRACE(kind.name);
        UnnamedTemporariesScope unnamed(kind.unnamed);
        TempDir tmp;
        const std::string path = tmp.File("Jacket A.csf");
        std::vector<std::string> seen;
        int taken = 0;
        PLATFORM_SetTemporaryNamedHook([&](const char *temp) {
            seen.push_back(temp);
            taken += PLATFORM_RemoveLeftoverTemporariesOf(path.c_str());
            taken += PLATFORM_RemoveLeftoverTemporaries(tmp.path.c_str());
        });
        const int result = PLATFORM_WriteFileReplacing(path.c_str(), "ours", 4);
        PLATFORM_SetTemporaryNamedHook({});

        EXPECT_EQ(SAFEFILE_OK, result);
        EXPECT_EQ(0, taken);
        ASSERT_EQ(1u, seen.size()) << "one temporary file, named once";
        const std::string name = seen[0].substr(tmp.path.size() + 1);
        EXPECT_EQ("Jacket A.csf.tmp-", name.substr(0, name.size() - 6));
        EXPECT_EQ("ours", ReadAll(path));
        EXPECT_EQ(std::vector<std::string>{"Jacket A.csf"}, Names(tmp.path)) << "temporary files left";
    }
}

// Where temporary files are made by name, a clean-up may take a save's file
// in the moment before the save has locked it, as it takes a killed save's:
// the save makes another and lands, whichever clean-up took it and however
// often, whether it writes the file itself or a library does.
TEST(SafeFile, ASaveWhoseNewFileACleanUpTookBeforeItsLockMakesAnother)
{
    UnnamedTemporariesScope named(false);
    TempDir tmp;
    const std::string path = tmp.File("Jacket A.csf");
    const std::function<int()> cleanUps[] = {
        [&] { return PLATFORM_RemoveLeftoverTemporariesOf(path.c_str()); },
        [&] { return PLATFORM_RemoveLeftoverTemporariesAlike(path.c_str()); },
        [&] { return PLATFORM_RemoveLeftoverTemporaries(tmp.path.c_str()); },
    };
    const struct {
        const char *how;
        std::function<int()> save;
        const char *content;
    } saves[] = {
        {"written here", [&] { return PLATFORM_WriteFileReplacing(path.c_str(), "ours", 4); }, "ours"},
        {"written by a library",
         [&] {
             return PLATFORM_ReplaceFileThrough(
                 path.c_str(),
                 [](const char *temp, void *) {
                     std::ofstream(temp, std::ios::binary | std::ios::trunc) << "through";
                     return 0;
                 },
                 nullptr);
         },
         "through"},
    };
    for (const auto &s : saves) {
        SCOPED_TRACE(s.how);
        std::vector<std::string> made;
        int taken = 0;
        PLATFORM_SetTemporaryCreatedHook([&](const char *temp) {
            made.push_back(temp);
            if (made.size() <= std::size(cleanUps))
                taken += cleanUps[made.size() - 1]();
        });
        const int result = s.save();
        PLATFORM_SetTemporaryCreatedHook({});

        EXPECT_EQ(SAFEFILE_OK, result);
        EXPECT_EQ(3, taken);
        EXPECT_EQ(4u, made.size()) << "a new file for each one taken";
        for (const std::string &temp : made)
            EXPECT_EQ(tmp.File("Jacket A.csf.new-"), temp.substr(0, temp.size() - 6));
        EXPECT_EQ(s.content, ReadAll(path));
        EXPECT_EQ(std::vector<std::string>{"Jacket A.csf"}, Names(tmp.path)) << "temporary files left";
    }
}

}  // namespace
