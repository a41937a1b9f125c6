/*
 * Tests of the application's start-up code. TitleFor runs the command-line mode parser from
 * cleared mode flags and reads back the window title, so each case shows which arguments switch on
 * demo or expert mode. A second test checks that the title is cut to the buffer it is given. The
 * last test copies the built program into a temporary folder that has no panel file and runs it as
 * a child process with stderr sent to a file. It then checks the exit status, the error message
 * and that no settings file appears.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppMain.h"
#include "tests/support/TempDir.h"

extern char **environ;

namespace {

// One argument list and the full title the parser must produce for it.
struct ModeCase {
    std::vector<const char *> args;  // after the program name
    const char *expectedTitle;
};

std::string TitleFor(std::vector<const char *> args)
{
    // argv[0] is a fixed program name so the case's arguments follow it, and the list ends with a
    // null pointer as main's argv does.
    std::vector<char *> argv{const_cast<char *>("tvxfmd")};
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    // Both mode globals are reset so a flag set by an earlier case cannot carry into this case's
    // title.
    giDemoModeSystem = 0;
    giFullModeSystem = 0;
    // argc leaves out the trailing null: {"x", "demo"} gives argc 3.
    APPMAIN_ReadCommandLineMode((int)argv.size() - 1, argv.data());
    char title[256];
    APPMAIN_GetAppTitle(title, sizeof title);
    return title;
}

TEST(AppMainTest, CommandLineModeGivesTitle)
{
    const char *plain = "TvxFMD | v1.1.15 | 02-Apr-2019";
    const std::string demo = std::string(plain) + " | Demo Mode";
    const std::string expert = std::string(plain) + " | Expert Mode";
    // Matching is case-sensitive, "expe" counts but "exp" does not, an empty argument gives the
    // plain title, and a mode word after another argument is not taken.
    const ModeCase cases[] = {
        {{}, plain},
        {{"demo"}, demo.c_str()},
        {{"demonstration"}, demo.c_str()},
        {{"full"}, expert.c_str()},
        {{"expert"}, expert.c_str()},
        {{"expe"}, expert.c_str()},
        {{"exp"}, plain},
        {{"DEMO"}, plain},
        {{"Full"}, plain},
        {{""}, plain},
        {{"x", "demo"}, plain},
    };
    for (const ModeCase &c : cases) {
        std::string joined;
        for (const char *a : c.args)
            joined += std::string(a) + " ";
        EXPECT_EQ(TitleFor(c.args), c.expectedTitle) << "arguments: " << joined;
    }
}

TEST(AppMainTest, TitleIsBoundedByItsBuffer)
{
    // Both flags are set to make the title as long as it can be, and the 'x' fill means the
    // terminator must come from the call. Ten bytes hold "TvxFMD | " (9 characters) plus the
    // terminator.
    giDemoModeSystem = 1;
    giFullModeSystem = 1;
    char small[10];
    memset(small, 'x', sizeof small);
    APPMAIN_GetAppTitle(small, sizeof small);
    EXPECT_EQ(std::string(small), "TvxFMD | ");
}

std::string ExecutableDir()
{
    char path[PATH_MAX];
    // readlink does not terminate its result, so one byte is kept back for the terminator. The
    // folder is everything before the last '/', and "." is returned if the link cannot be read.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string s(path);
    return s.substr(0, s.rfind('/'));
}

// The program started from a folder without its panel file stops start-up,
// names the file on stderr, writes no settings, and exits with 0.
TEST(AppMainTest, MissingPanelFileStopsStartUpWithAClearMessage)
{
    // The copy runs from a folder that holds only itself, so its panel file is absent.
    TempDir dir;
    const std::string program = dir.File("tvxfmd");
    {
        std::ifstream in(ExecutableDir() + "/tvxfmd", std::ios::binary);
        ASSERT_TRUE(in.good()) << "tvxfmd is not built beside the tests";
        std::ofstream out(program, std::ios::binary);
        out << in.rdbuf();
    }
    // The copy is written through ofstream, so it needs the execute bit set before it can be
    // spawned.
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string data = dir.File("data");
    const std::string errPath = dir.File("stderr.txt");

    // The child gets only these variables: an offscreen Qt platform, so no display is needed, and
    // data and home folders inside the temporary folder, so any settings would land where the test
    // can see them. envp points into env's strings, so env must outlive the spawn.
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + data, "HOME=" + dir.path};
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptor 2 is opened on errPath, so its stderr is captured in a file.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WIFEXITED is checked first, so a child killed by a signal fails here and not at the exit
    // code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::ifstream err(errPath);
    std::stringstream text;
    text << err.rdbuf();
    EXPECT_NE(text.str().find("MainWindowUI.uir"), std::string::npos) << text.str();
    EXPECT_NE(access((data + "/Tarvex K7-FMD/appdata.dat").c_str(), F_OK), 0)
        << "nothing may be saved when start-up stopped before the folder was known";
}

}  // namespace
