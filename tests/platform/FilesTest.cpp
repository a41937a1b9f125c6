// Files and folders: path joining and splitting, searches, copies, what a
// look at a path can tell, launching.
#include "platform/Files.h"
#include "platform/UserInterface.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()> &done, double seconds = 10.0)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Files, MakePathnameJoinsWithOneSlashAndRefusesOverflow)
{
    struct Case
    {
        std::string folder, name;
        int expectResult; // 0 or negative
        std::string expectPath;
    };
    const std::string folder250 = "/" + std::string(249, 'd');
    const std::vector<Case> cases = {
        {"/data/surveys", "a.csf", 0, "/data/surveys/a.csf"},
        {"/data/surveys/", "a.csf", 0, "/data/surveys/a.csf"},
        {"", "a.csf", 0, "a.csf"},
        {"/", "a.csf", 0, "/a.csf"},
        {folder250, std::string(8, 'n'), 0, folder250 + "/" + std::string(8, 'n')}, // 259 characters
        {folder250, std::string(9, 'n'), -1, ""},                                   // 260: no room for the end
        {folder250, std::string(500, 'n'), -1, ""},
    };
    for (const Case &c : cases) {
        char path[MAX_PATHNAME_LEN + 16];
        std::memset(path, 'x', sizeof path);
        int result = MakePathname(c.folder.c_str(), c.name.c_str(), path);
        SCOPED_TRACE(c.folder.substr(0, 20) + " + " + c.name.substr(0, 20));
        if (c.expectResult == 0)
            EXPECT_EQ(result, 0);
        else
            EXPECT_LT(result, 0);
        EXPECT_EQ(std::string(path), c.expectPath);
        EXPECT_EQ(path[MAX_PATHNAME_LEN], 'x'); // nothing written past the buffer's size
    }
}

TEST(Files, SplitPathGivesFolderWithItsSlashAndName)
{
    struct Case
    {
        const char *path, *folder, *name;
    };
    for (Case c : {Case{"/data/s/a.csf", "/data/s/", "a.csf"}, Case{"a.csf", "", "a.csf"},
                   Case{"/data/s/", "/data/s/", ""}, Case{"/a.csf", "/", "a.csf"}}) {
        char drive[8] = "x", folder[MAX_DIRNAME_LEN], name[MAX_FILENAME_LEN];
        EXPECT_EQ(SplitPath(c.path, drive, folder, name), 0) << c.path;
        EXPECT_STREQ(drive, "") << c.path;
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
}

struct SearchFolder : ::testing::Test
{
    TempDir dir;
    void SetUp() override
    {
        for (const char *name : {"a.csf", "noext", "b.csf", ".hidden.csf", "c.txt", "m.csf", "B.csf"})
            WriteText(dir.File(name), "x");
        ASSERT_EQ(mkdir(dir.File("d.csf").c_str(), 0700), 0);
    }

    std::vector<std::string> Search(const std::string &pattern, int normal, int hidden, int directory)
    {
        std::vector<std::string> found;
        char name[MAX_FILENAME_LEN];
        int result = GetFirstFile(dir.File(pattern.c_str()).c_str(), normal, 0, hidden, 0, 0, directory, name);
        while (result == 0) {
            found.push_back(name);
            result = GetNextFile(name);
        }
        EXPECT_EQ(result, -1) << pattern;
        return found;
    }
};

TEST_F(SearchFolder, FindsMatchingNamesInOrder)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Search("*.csf", 1, 0, 0), (V{"B.csf", "a.csf", "b.csf", "m.csf"}));
    EXPECT_EQ(Search("?.txt", 1, 0, 0), (V{"c.txt"}));
    EXPECT_EQ(Search("*.*", 1, 0, 0), (V{"B.csf", "a.csf", "b.csf", "c.txt", "m.csf", "noext"}));
    EXPECT_EQ(Search("*.csf", 1, 1, 0), (V{".hidden.csf", "B.csf", "a.csf", "b.csf", "m.csf"}));
    EXPECT_EQ(Search("*.csf", 0, 0, 1), (V{"d.csf"}));
    EXPECT_EQ(Search("*.pdf", 1, 0, 0), V{});
    EXPECT_EQ(Search("[ab].csf", 1, 0, 0), V{}); // only '*' and '?' are wildcards
}

TEST_F(SearchFolder, MissingFolderFindsNothing)
{
    char name[MAX_FILENAME_LEN] = "stale";
    EXPECT_EQ(GetFirstFile(dir.File("none/*.csf").c_str(), 1, 0, 0, 0, 0, 0, name), -1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(GetNextFile(name), -1);
}

TEST_F(SearchFolder, SearchesOnOtherThreadsDoNotDisturbThisOne)
{
    char name[MAX_FILENAME_LEN];
    ASSERT_EQ(GetFirstFile(dir.File("*.csf").c_str(), 1, 0, 0, 0, 0, 0, name), 0);
    EXPECT_STREQ(name, "B.csf");
    std::thread([&] {
        char other[MAX_FILENAME_LEN];
        EXPECT_EQ(GetFirstFile(dir.File("*.txt").c_str(), 1, 0, 0, 0, 0, 0, other), 0);
        EXPECT_EQ(GetNextFile(other), -1);
    }).join();
    EXPECT_EQ(GetNextFile(name), 0);
    EXPECT_STREQ(name, "a.csf");
}

TEST(Files, MakeDirTellsAnExistingFolderFromOtherFailures)
{
    TempDir dir;
    EXPECT_EQ(MakeDir(dir.File("new").c_str()), 0);
    EXPECT_EQ(MakeDir(dir.File("new").c_str()), -9);
    WriteText(dir.File("file"), "x");
    int fileInTheWay = MakeDir(dir.File("file").c_str());
    EXPECT_LT(fileInTheWay, 0);
    EXPECT_NE(fileInTheWay, -9);
    int noParent = MakeDir(dir.File("missing/child").c_str());
    EXPECT_LT(noParent, 0);
    EXPECT_NE(noParent, -9);
}

TEST(Files, CopyFileReplacesTheTargetWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 + 7);
    WriteText(dir.File("source.jpg"), content);
    WriteText(dir.File("target.jpg"), "old");

    EXPECT_EQ(CopyFile(dir.File("source.jpg").c_str(), dir.File("target.jpg").c_str()), 0);
    EXPECT_EQ(ReadText(dir.File("target.jpg")), content);
    EXPECT_EQ(CopyFile(dir.File("source.jpg").c_str(), dir.File("new.jpg").c_str()), 0);
    EXPECT_EQ(ReadText(dir.File("new.jpg")), content);
    ASSERT_EQ(DeleteFile(dir.File("new.jpg").c_str()), 0);
    EXPECT_EQ(FolderEntries(dir.path), (std::vector<std::string>{"source.jpg", "target.jpg"}));

    // A missing source leaves the target as it was.
    EXPECT_LT(CopyFile(dir.File("missing.jpg").c_str(), dir.File("target.jpg").c_str()), 0);
    EXPECT_EQ(ReadText(dir.File("target.jpg")), content);
    // A folder as the target is refused and cleaned up after.
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
    EXPECT_LT(CopyFile(dir.File("source.jpg").c_str(), dir.File("folder").c_str()), 0);
    EXPECT_EQ(FolderEntries(dir.path), (std::vector<std::string>{"folder", "source.jpg", "target.jpg"}));
}

// A survey's own file is recognised however its folder is written, also
// after another program replaced the file there.
TEST(Files, SameFilePlaceComparesTheFolderNotItsSpelling)
{
    TempDir tmp;
    std::filesystem::create_directory(tmp.File("surveys"));
    std::filesystem::create_directory_symlink(tmp.File("surveys"), tmp.File("link"));
    const std::string file = tmp.File("surveys/a.csf");
    std::ofstream(file) << "mine";
    struct InFolder {
        const std::filesystem::path before = std::filesystem::current_path();
        explicit InFolder(const std::string &folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(before); }
    } inTmp(tmp.path);
    const struct {
        std::string other;
        bool same;
    } cases[] = {
        {file, true},
        {tmp.File("surveys/../surveys/./a.csf"), true},
        {tmp.File("link/a.csf"), true},
        {"surveys/a.csf", true},
        {tmp.File("surveys/b.csf"), false},
        {tmp.File("a.csf"), false},
        {tmp.File("surveys/A.csf"), false},
        {tmp.File("missing/a.csf"), false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(c.same, PLATFORM_SameFilePlace(file.c_str(), c.other.c_str()));
        EXPECT_EQ(c.same, PLATFORM_SameFilePlace(c.other.c_str(), file.c_str()));
    }
    // Replaced by another program: still the same place.
    ASSERT_EQ(0, unlink(file.c_str()));
    std::ofstream(file) << "theirs";
    EXPECT_TRUE(PLATFORM_SameFilePlace(file.c_str(), tmp.File("link/a.csf").c_str()));
}

// A path whose entry cannot be looked at, by stat or lstat, for another
// reason than its absence is not taken for another program's file, nor for
// one expected, whatever is expected there: the look says it failed and
// reports no identity. A missing folder is simply no file.
TEST(Files, APathThatCannotBeLookedAtIsNeitherFoundNorMissing)
{
    TempDir tmp;
    ASSERT_EQ(0, symlink("loop", tmp.File("loop").c_str()));
    FileIdentity some;
    some.inode = 1;
    const struct {
        std::string path;
        int look;
    } cases[] = {
        {tmp.File("loop/survey.csf"), FILE_LOOK_FAILED},
        {tmp.File(std::string(NAME_MAX + 1, 'x').c_str()), FILE_LOOK_FAILED},
        {"", FILE_LOOK_FAILED},
        {tmp.File("missing/survey.csf"), FILE_LOOK_NONE},
    };
    const FileExpectation expectations[] = {{EXPECT_THIS_FILE, some}, {EXPECT_THIS_FILE, {}}, {EXPECT_NO_FILE, {}},
                                            {EXPECT_ANY_FILE, {}}};
    for (const auto &c : cases) {
        for (const FileExpectation &expected : expectations) {
            SCOPED_TRACE(c.path.substr(0, 80) + ", expecting kind " + std::to_string(expected.kind));
            FileIdentity found = some;
            EXPECT_EQ(c.look, PLATFORM_LookAtExpectedFile(c.path.c_str(), expected, &found));
            EXPECT_TRUE(found == FileIdentity{}) << "no identity taken";
        }
    }
}

TEST(Files, FileExistsAndDeleteFile)
{
    TempDir dir;
    WriteText(dir.File("a.dat"), "12345");
    long size = 0;
    EXPECT_EQ(FileExists(dir.File("a.dat").c_str(), &size), 1);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(DeleteFile(dir.File("a.dat").c_str()), 0);
    EXPECT_EQ(FileExists(dir.File("a.dat").c_str(), &size), 0);
    EXPECT_LT(DeleteFile(dir.File("a.dat").c_str()), 0);
}

// Only a regular file is opened or read, and a named pipe never holds the
// caller: it is refused at once, as a folder is.
TEST(Files, OnlyRegularFilesAreOpenedAndNothingWaits)
{
    TempDir dir;
    WriteText(dir.File("plan.csv"), "L1,P1,1200\r\n");
    WriteText(dir.File("big.jpg"), std::string(1001, 'x'));
    ASSERT_EQ(mkdir(dir.File("folder.csf").c_str(), 0700), 0);
    NamedPipe pipe(dir.File("pipe.csf"));
    ASSERT_TRUE(pipe.Made());
    const struct {
        std::string path;
        int opened;  // PLATFORM_OpenRegularFile's result
        int read;    // PLATFORM_ReadRegularFile's, with at most 1000 bytes
        std::string content;
    } cases[] = {
        {dir.File("plan.csv"), 0, 0, "L1,P1,1200\r\n"},
        {dir.File("big.jpg"), 0, FILES_ERR_TOO_LARGE, ""},
        {dir.File("missing.csv"), FILES_ERR_NOT_FOUND, FILES_ERR_NOT_FOUND, ""},
        {dir.File("folder.csf"), FILES_ERR_NOT_A_FILE, FILES_ERR_NOT_A_FILE, ""},
        {pipe.path, FILES_ERR_NOT_A_FILE, FILES_ERR_NOT_A_FILE, ""},
        {"/dev/null", FILES_ERR_NOT_A_FILE, FILES_ERR_NOT_A_FILE, ""},
        {"", FILES_ERR_BAD_PATH, FILES_ERR_BAD_PATH, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        int opened = 1;
        FILE *file = PLATFORM_OpenRegularFile(c.path.c_str(), &opened);
        EXPECT_EQ(c.opened, opened);
        EXPECT_EQ(c.opened == 0, file != nullptr);
        if (file)
            fclose(file);
        std::string content = "stale";
        EXPECT_EQ(c.read, PLATFORM_ReadRegularFile(c.path.c_str(), 1000, &content));
        EXPECT_EQ(c.content, content);
    }
    EXPECT_STREQ("Not a file", PLATFORM_FilesErrorText(FILES_ERR_NOT_A_FILE));
    // A copy from a pipe is refused the same way.
    EXPECT_EQ(FILES_ERR_NOT_A_FILE, CopyFile(pipe.path.c_str(), dir.File("copy.jpg").c_str()));
    EXPECT_FALSE(pipe.Rescued()) << "a reader waited on the pipe";
}

// Names are UTF-8 bytes; shown in a Latin-1 text each character Latin-1
// has is kept, any other is '?', and a byte outside a valid UTF-8 sequence
// is the Latin-1 character of that value.
TEST(Files, PathsAreShownWithTheirOwnCharacters)
{
    const struct {
        const char *path;
        std::u32string characters;
        const char *latin1;
    } cases[] = {
        {"/home/op/Survey 1.csf", U"/home/op/Survey 1.csf", "/home/op/Survey 1.csf"},
        {"/data/Bj\xC3\xB8rn/J\xC3\xB6rg.csf", U"/data/Bj\u00F8rn/J\u00F6rg.csf", "/data/Bj\xF8rn/J\xF6rg.csf"},
        {"/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82/a.csf", U"/\u041E\u0442\u0447\u0451\u0442/a.csf", "/?????/a.csf"},
        {"/data/J\xF6rg.csf", U"/data/J\u00F6rg.csf", "/data/J\xF6rg.csf"},     // written as Latin-1
        {"\xE2\x82\xAC \xF0\x9F\x8C\x8A", U"\u20AC \U0001F30A", "? ?"},         // three and four bytes
        {"\xC0\xAF\xED\xA0\x80\xC3", U"\u00C0\u00AF\u00ED\u00A0\u0080\u00C3", "\xC0\xAF\xED\xA0\x80\xC3"},
        {"", U"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(c.characters == PLATFORM_PathCharacters(c.path));
        EXPECT_EQ(c.latin1, PLATFORM_PathDisplayText(c.path));
    }
    EXPECT_EQ("", PLATFORM_PathDisplayText(nullptr));
}

TEST(Files, ProjectDirHoldsTheRunningProgram)
{
    char folder[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetProjectDir(folder), 0);
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::filesystem::path(folder) / exe.filename(), exe);
}

// Pids of this process's children that have ended but were not reaped.
std::vector<std::string> ZombieChildren(bool &known)
{
    std::vector<std::string> zombies;
    known = false;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return zombies;
    while (dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
        if (!children)
            continue;
        known = true;
        std::string pid;
        while (children >> pid) {
            std::string stat = ReadText("/proc/" + pid + "/stat");
            size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
                zombies.push_back(pid);
        }
    }
    closedir(tasks);
    return zombies;
}

// A stand-in program that appends each of its arguments, one per line, to a file.
std::string WriteRecorder(const TempDir &dir, const char *name, const std::string &record)
{
    std::string program = dir.File(name);
    WriteText(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n");
    EXPECT_EQ(chmod(program.c_str(), 0700), 0);
    return program;
}

TEST(Files, LaunchPassesArgumentsLiterallyAndReapsTheChild)
{
    TempDir dir;
    std::string record = dir.File("args.txt");
    std::string program = WriteRecorder(dir, "recorder", record);
    // A shell would split, expand and run these.
    const char *argv[] = {program.c_str(), "a b", "c;touch d", "$HOME", nullptr};
    ASSERT_EQ(LaunchExecutableArgs(argv), 0);
    EXPECT_TRUE(WaitUntil([&] { return ReadText(record) == "a b\nc;touch d\n$HOME\n"; })) << ReadText(record);

    bool known = false;
    EXPECT_TRUE(WaitUntil([&] { return ZombieChildren(known).empty(); }));

    const char *missing[] = {"tvx-no-such-program", nullptr};
    EXPECT_LT(LaunchExecutableArgs(missing), 0);
    const char *none[] = {nullptr};
    EXPECT_LT(LaunchExecutableArgs(none), 0);
}

TEST(Files, DefaultProgramGetsThePathAsOneArgumentNeverAsAnOption)
{
    TempDir dir;
    std::string record = dir.File("args.txt");
    WriteRecorder(dir, "xdg-open", record);
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.path + ":" + savedPath).c_str(), 1);

    int spaced = PLATFORM_OpenWithDefaultProgram("/tmp/My Report.pdf");
    bool first = WaitUntil([&] { return ReadText(record) == "/tmp/My Report.pdf\n"; });
    int dashed = PLATFORM_OpenWithDefaultProgram("--help.pdf");
    bool second = WaitUntil([&] { return ReadText(record) == "/tmp/My Report.pdf\n./--help.pdf\n"; });
    setenv("PATH", savedPath.c_str(), 1);

    EXPECT_EQ(spaced, 0);
    EXPECT_EQ(dashed, 0);
    EXPECT_TRUE(first) << ReadText(record);
    EXPECT_TRUE(second) << ReadText(record);
    EXPECT_LT(PLATFORM_OpenWithDefaultProgram(""), 0);
}

// Once the program is asked to quit, a worker that finishes starts nothing
// behind it: neither a program nor the default program of a file. A new run
// of the user-interface run-time starts without the request.
TEST(Files, NothingStartsOnceTheProgramIsAskedToQuit)
{
    TempDir dir;
    std::string record = dir.File("args.txt");
    std::string program = WriteRecorder(dir, "recorder", record);
    const char *during[] = {program.c_str(), "during", nullptr};
    const char *after[] = {program.c_str(), "after", nullptr};
    int opened = 0;
    PLATFORM_SetDefaultProgramOpener([&opened](const char *) {
        ++opened;
        return 0;
    });

    ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
    PLATFORM_RequestQuit();
    EXPECT_EQ(FILES_ERR_QUITTING, LaunchExecutableArgs(during));
    EXPECT_EQ(FILES_ERR_QUITTING, PLATFORM_OpenWithDefaultProgram("/tmp/report.xlsx"));
    EXPECT_EQ(0, opened);
    CloseCVIRTE();
    ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
    EXPECT_EQ(0, LaunchExecutableArgs(after));
    EXPECT_EQ(0, PLATFORM_OpenWithDefaultProgram("/tmp/report.xlsx"));
    CloseCVIRTE();
    PLATFORM_SetDefaultProgramOpener({});

    EXPECT_EQ(1, opened);
    EXPECT_TRUE(WaitUntil([&] { return ReadText(record) == "after\n"; })) << ReadText(record);
}

} // namespace
