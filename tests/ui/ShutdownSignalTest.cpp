// A logout (SIGTERM) or Ctrl+C (SIGINT) ends the program through its normal
// shut-down: the link stopped, the port freed, the settings written, and a
// line in the log for an unsaved survey that nobody could be asked about.
#include "tests/ui/EndToEndFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <iterator>

#include "platform/Files.h"
#include "platform/SerialPorts.h"
#include "survey/Surveys.h"

namespace e2e {
namespace {

using ShutdownSignalTest = EndToEndFixture;

TEST_F(ShutdownSignalTest, SigtermWhileConnectedWithAnUnsavedSurvey)
{
    StartApp();
    ConnectToReady();
    FmdTestRecord test = {};
    test.result = FMD_RESULT__DRY;
    ASSERT_EQ(0, SURVEYS_InsertTest(&test));

    const double start = Timer();
    ASSERT_EQ(0, raise(SIGTERM));
    EXPECT_EQ(0, APPMAIN_MainLoop());
    started = false;
    EXPECT_LT(Timer() - start, 2.0);

    EXPECT_TRUE(InOrder(LogLines(), {"ShutdownApp :: signal 15", "Un-Saved Survey 'New Survey' discarded",
                                     "ShutdownApp"}))
        << LogText();
    EXPECT_EQ(0, OpenComConfig(kComPort, "", 115200, 0, 8, 1, 512, 512)) << "port still held";
    CloseCom(kComPort);
    long size = 0;
    EXPECT_EQ(1, FileExists((tmp.path + "/Tarvex K7-FMD/appdata.dat").c_str(), &size));
}

TEST_F(ShutdownSignalTest, CtrlCEndsTheProgramNormally)
{
    char self[PATH_MAX] = "";
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string program = std::string(self).substr(0, std::string(self).rfind('/')) + "/tvxfmd";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), (char *)nullptr);
        _exit(127);
    }
    const std::string log = tmp.path + "/Tarvex K7-FMD/logfile.txt";
    // Started once the main window is up and the start line written.
    const bool running = PumpUntil(
        [&] {
            long size = 0;
            return FileExists(log.c_str(), &size) == 1 && size > 0;
        },
        kWait);
    Delay(0.5);
    kill(child, SIGINT);
    int status = -1;
    for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i)
        Delay(0.01);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "still running 5 s after SIGINT";
    }
    ASSERT_TRUE(running);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("ShutdownApp :: signal 2\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("ShutdownApp\r\n")) << text;
    long size = 0;
    EXPECT_EQ(1, FileExists((tmp.path + "/Tarvex K7-FMD/appdata.dat").c_str(), &size));
}

}  // namespace
}  // namespace e2e
