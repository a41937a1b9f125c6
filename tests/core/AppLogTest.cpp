// The log file: line format, whole lines from several threads, the start-up
// size check and its dated name, and silence while the folder is unknown.
#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/ResultCode.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Size limit for the start-up check: a log of exactly 1048576 bytes stays put, and one byte more
// is moved aside.
constexpr long kLimit = 1048576;
// Prefix of every log line: "> ", a date as three two-digit fields split by '/', a time as three
// two-digit fields split by ':', then " : ".
const char kLinePattern[] = R"(> \d\d/\d\d/\d\d \d\d:\d\d:\d\d : )";

// Binary mode keeps each CR LF as written. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Points the application-data folder at a fresh temporary folder.
class AppLogTest : public ::testing::Test
{
protected:
    // Saves XDG_DATA_HOME so TearDown can restore or unset it. The application's data folder then
    // resolves inside the fresh temporary folder, so each test starts with no log.
    void SetUp() override
    {
        const char *old = std::getenv("XDG_DATA_HOME");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("XDG_DATA_HOME", tmp_.path.c_str(), 1);
        // An ASSERT in SetUp stops the test before its body runs when the folder cannot be set up.
        ASSERT_EQ(APPSETTINGS_InitLocalAppDataPath(), 0);
        ASSERT_EQ(APPSETTINGS_CheckAppDataFolderExists(), 0);
        folder_ = tmp_.path + "/Tarvex K7-FMD";
        log_ = folder_ + "/logfile.txt";
    }
    void TearDown() override
    {
        if (hadOld_)
            setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // Whole lines: the last one ends in CR LF.
    void WriteLogOfSize(long size)
    {
        // (size - 2) 'x' bytes plus CR LF give exactly size bytes. For example, 1048577 gives
        // 1048575 x's and then "\r\n". size must be at least 2.
        std::ofstream out(log_, std::ios::binary);
        out << std::string(static_cast<size_t>(size - 2), 'x') << "\r\n";
    }

    std::vector<std::string> DatedLogs()
    {
        // Matches the name the check gives a moved log: six digits, '_', six digits. The strftime
        // format further down builds names of the same shape.
        static const std::regex dated(R"(logfile_\d{6}_\d{6}\.txt)");
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_))
            if (std::regex_match(entry.path().filename().string(), dated))
                names.push_back(entry.path().string());
        return names;
    }

    TempDir tmp_;
    std::string folder_;
    std::string log_;
    bool hadOld_ = false;
    std::string old_;
};

// The fresh log is empty, so the anchored pattern requires exactly these two lines and nothing
// else. The 5000-byte message must still come out as one whole line.
TEST_F(AppLogTest, LinesAreTimeStampedAndEndInCrLf)
{
    EXPECT_STREQ(APPLOG_GetFilenameIncPath(), log_.c_str());

    EXPECT_EQ(LogPrintf("AppStart %s | %04X | %d", "TvxFMD", 0xBEEF, -3), 0);
    const std::string longMessage(5000, 'm');  // longer than any stdio buffer
    LogPrintf("%s", longMessage.c_str());

    std::string expected = std::string("^") + kLinePattern + R"(AppStart TvxFMD \| BEEF \| -3\r\n)" + kLinePattern +
                           longMessage + "\r\n$";
    EXPECT_TRUE(std::regex_search(ReadAll(log_), std::regex(expected))) << ReadAll(log_).substr(0, 200);
}

// 6 threads each write 150 long lines at the same time. Any interleaving inside a line breaks the
// per-line regex below.
TEST_F(AppLogTest, LinesFromSeveralThreadsStayWhole)
{
    constexpr int kThreads = 6;
    constexpr int kLines = 150;
    const std::string padding(300, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i)
                LogPrintf("T%d L%d %s end", t, i, padding.c_str());
        });
    for (std::thread &th : threads)
        th.join();

    const std::string text = ReadAll(log_);
    const std::regex line(std::string("^") + kLinePattern + "T(\\d) L(\\d+) " + padding + " end$");
    std::vector<int> perThread(kThreads, 0);
    size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "last line not terminated";
        std::smatch m;
        const std::string one = text.substr(start, end - start);
        ASSERT_TRUE(std::regex_match(one, m, line)) << "broken line: " << one.substr(0, 80);
        // m[1] is the thread digit. Counting per thread catches lines that were lost or doubled
        // even when the total looks right.
        ++perThread[std::stoi(m[1])];
        ++lines;
        start = end + 2;
    }
    EXPECT_EQ(lines, kThreads * kLines);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(perThread[t], kLines) << t;
}

// Uses the sizes kLimit - 1, kLimit and kLimit + 1. Only the size strictly over the limit is
// moved.
TEST_F(AppLogTest, OnlyALogOverTheLimitIsMovedAside)
{
    struct Case
    {
        long size;
        bool moved;
    } cases[] = {{kLimit - 1, false}, {kLimit, false}, {kLimit + 1, true}};
    for (const Case &c : cases) {
        // Removes the previous case's dated log, so DatedLogs sees only what this case's check
        // made.
        for (const std::string &old : DatedLogs())
            fs::remove(old);
        WriteLogOfSize(c.size);
        EXPECT_EQ(APPLOG_CheckFileSize(), ERROR__SUCCESS) << c.size;
        std::vector<std::string> dated = DatedLogs();
        if (c.moved) {
            ASSERT_EQ(dated.size(), 1u) << c.size;
            // The moved file keeps every byte of the old log.
            EXPECT_EQ(static_cast<long>(fs::file_size(dated[0])), c.size);
            EXPECT_FALSE(fs::exists(log_));
            LogPrintf("AppStart");
            // After the move, the next line starts a new log that holds only that line.
            EXPECT_TRUE(std::regex_match(ReadAll(log_), std::regex(std::string(kLinePattern) + "AppStart\r\n")));
        } else {
            EXPECT_TRUE(dated.empty()) << c.size;
            EXPECT_EQ(static_cast<long>(fs::file_size(log_)), c.size);
        }
    }
}

TEST_F(AppLogTest, MoveNeverReplacesAnEarlierMovedLog)
{
    // Claim the dated names of the coming seconds, as a second start within
    // the same second would find them.
    std::time_t now = std::time(nullptr);
    // Takes every dated name from one second before now to 60 seconds after. Whichever second the
    // check runs in, its name is already in use, so the check must fail with ERROR__FILE_WRITE and
    // overwrite nothing.
    for (int ahead = -1; ahead <= 60; ++ahead) {
        std::time_t when = now + ahead;
        std::tm local{};
        localtime_r(&when, &local);
        char name[64];
        std::strftime(name, sizeof name, "logfile_%d%m%y_%H%M%S.txt", &local);
        std::ofstream(folder_ + "/" + name) << "earlier";
    }
    WriteLogOfSize(kLimit + 1);
    EXPECT_EQ(APPLOG_CheckFileSize(), ERROR__FILE_WRITE);
    EXPECT_EQ(static_cast<long>(fs::file_size(log_)), kLimit + 1);
    for (const std::string &dated : DatedLogs())
        EXPECT_EQ(ReadAll(dated), "earlier") << dated;

    LogPrintf("grows");
    // The over-limit log is left in place and logging still appends to it.
    EXPECT_GT(static_cast<long>(fs::file_size(log_)), kLimit + 1);
}

// A kill in the middle of a line leaves it without its CR LF; the start-up
// check ends it, so the first line of the next run stands on its own.
TEST_F(AppLogTest, StartUpEndsATornLastLine)
{
    // A last line without LF gets CR LF appended, and so does a lone CR, which becomes "\r\r\n". A
    // file ending in a bare LF also gains "\r\n". Whole lines and an empty file are left as they
    // are.
    struct Case
    {
        const char *before;
        const char *after;
    } const cases[] = {
        {"> line\r\n> torn li", "> line\r\n> torn li\r\n"},
        {"> line\r\n> torn\r", "> line\r\n> torn\r\n"},
        {"> line\n", "> line\n\r\n"},
        {"x", "x\r\n"},
        {"\r", "\r\n"},
        {"> whole\r\n", "> whole\r\n"},
        {"", ""},
    };
    for (const Case &c : cases) {
        std::ofstream(log_, std::ios::binary | std::ios::trunc) << c.before;
        EXPECT_EQ(APPLOG_CheckFileSize(), ERROR__SUCCESS);
        EXPECT_EQ(ReadAll(log_), c.after) << testing::PrintToString(std::string(c.before));
    }
    // With no log at all, the check succeeds and does not create one.
    fs::remove(log_);
    EXPECT_EQ(APPLOG_CheckFileSize(), ERROR__SUCCESS);
    EXPECT_FALSE(fs::exists(log_)) << "no log is made by the check";
}

// The log reaches its dated name in one step: there is never an empty file
// under that name that a kill at the wrong moment would leave behind.
TEST_F(AppLogTest, MovedLogNeverAppearsAsAnEmptyDatedFile)
{
    WriteLogOfSize(kLimit + 1);
    // Non-blocking, so the reads below end once the queued events are drained, rather than
    // waiting.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder_.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    ASSERT_EQ(APPLOG_CheckFileSize(), ERROR__SUCCESS);

    std::vector<std::string> events;
    // alignas lets each record in the buffer be read through an inotify_event pointer.
    alignas(inotify_event) char buffer[8192];
    ssize_t n;
    while ((n = read(watch, buffer, sizeof buffer)) > 0)
        for (char *p = buffer; p < buffer + n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(p);
            const std::string name = e->len ? e->name : "";
            if (name.rfind("logfile_", 0) == 0)
                events.push_back(std::string(e->mask & IN_MOVED_TO ? "moved to " : e->mask & IN_CREATE ? "created " : "written ") + name);
            // Each record is its header followed by e->len bytes of name.
            p += sizeof(inotify_event) + e->len;
        }
    close(watch);
    // Exactly one event for a dated name, and that event is a move. A create or close-write would
    // mean the file first appeared empty.
    ASSERT_EQ(1u, events.size()) << testing::PrintToString(events);
    EXPECT_EQ(0u, events[0].rfind("moved to ", 0)) << events[0];
    ASSERT_EQ(1u, DatedLogs().size());
    EXPECT_EQ(static_cast<long>(fs::file_size(DatedLogs()[0])), kLimit + 1);
}

// Runs in a fresh process, where the application-data folder was never set;
// 0 when neither the current folder nor the root got a log.
int LogWithoutFolder()
{
    // mkdtemp fills in the trailing XXXXXX in place, so it needs the string's writable buffer.
    std::string dir = (fs::temp_directory_path() / "tvxtest-cwd-XXXXXX").string();
    char *pattern = dir.data();
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        return 2;
    // Records whether a root log already existed, so a pre-existing file is not counted against
    // the code.
    const bool rootLogBefore = fs::exists("/logfile.txt");
    int result = 0;
    // Return codes 3, 4 and 5 say which check failed. 2 means the temporary folder could not be
    // made. The caller expects 0.
    if (APPLOG_GetFilenameIncPath()[0] != '\0')
        result = 3;
    LogPrintf("lost line");
    APPLOG_CheckFileSize();
    if (!fs::is_empty(pattern))
        result = 4;
    if (fs::exists("/logfile.txt") != rootLogBefore)
        result = 5;
    std::error_code ec;
    fs::remove_all(pattern, ec);
    return result;
}

TEST(AppLogNoFolder, NothingIsWrittenWhileTheFolderIsUnknown)
{
    // "threadsafe" re-runs the test binary for the child, so the child starts with the folder
    // never set. std::_Exit then passes the result straight out as the exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(LogWithoutFolder()), ::testing::ExitedWithCode(0), "");
}

} // namespace
