// Failures that the operator must hear about, end to end against the
// instrument simulator: a Connect that cannot start, a link lost in the
// middle of a test, and a system-test result that cannot be stored.
#include "tests/ui/EndToEndFixture.h"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/SystemTestMontorPanel.h"
#include "core/SystemTestPanel.h"
#include "survey/Surveys.h"
#include "tests/support/FileSizeLimit.h"
#include "MainWindowUI.h"

namespace e2e {
namespace {

class EndToEndSilentFailuresTest : public EndToEndFixture
{
protected:
    // The Connect menu item, as the operator chooses it.
    static void ChooseConnect() { ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_CONNECT)); }

    // Messages that begin with start.
    std::vector<std::string> PopupsStarting(const std::string &start) const
    {
        std::vector<std::string> found;
        for (const ShownPopup &p : popups)
            if (p.message.rfind(start, 0) == 0)
                found.push_back(p.message);
        return found;
    }
};

// A first start: no instrument stored. Connect says where to find one.
TEST_F(EndToEndSilentFailuresTest, ConnectWithNoInstrumentStoredSaysToUseAutoDetect)
{
    StartApp();
    APPSETTINGS_SetSubseaConnectionSettings(0, 115200, 0);
    // Connect is usable once the waiting state's entry has run.
    ASSERT_TRUE(PumpUntil([] { return Text(MAINPANEL_SystemStatusLine) == "Not Connected to Subsea Instrument"; },
                          kWait));
    ChooseConnect();
    ChooseConnect();
    Pump(0.3);
    ASSERT_EQ(2u, popups.size()) << Join(PopupMessages());
    for (const ShownPopup &p : popups) {
        EXPECT_EQ("TvxFMD", p.title);
        EXPECT_NE(std::string::npos, p.message.find("Use Connect > Auto Detect")) << p.message;
    }
    EXPECT_EQ(FMD_SYSTEM_STATE__WAITING_CONNECTION, State());
    EXPECT_TRUE(simulator.Commands().empty());
}

// A port that cannot be opened: one message per Connect, naming the COM
// number, its device and the system's reason; the log keeps its line.
TEST_F(EndToEndSilentFailuresTest, PortThatCannotBeOpenedIsNamedWithTheReasonOncePerConnect)
{
    struct Case {
        const char *name;
        std::string device;
        const char *reason;
    };
    StartApp();
    const Case cases[] = {
        {"no such device", tmp.File("no-such-device"), "No such file or directory"},
        {"held by another program", simulator.SlavePath(), "held by another program"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TEST_MapComPort(kComPort, c.device);
        // Another program holds the device as this program would.
        const int holder = open(simulator.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(0, flock(holder, LOCK_EX | LOCK_NB));
        popups.clear();
        const int logged = CountLogLines("SerialComsThread_OpenPort :: Failed, Port 11, Err ");

        for (int press = 1; press <= 2; ++press) {
            ASSERT_TRUE(PumpUntil([] { return Text(MAINPANEL_SystemStatusLine) == "Not Connected to Subsea Instrument"; },
                                  kWait));
            ChooseConnect();
            ASSERT_TRUE(PumpUntil([&] { return popups.size() >= size_t(press); }, kWait)) << "press " << press;
            ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait)) << "state " << State();
        }
        Pump(0.5);
        close(holder);
        ASSERT_EQ(2u, popups.size()) << Join(PopupMessages());
        for (const ShownPopup &p : popups)
            EXPECT_EQ(std::string("Could not open the COM Port of the Subsea Instrument.\r\rCOM11 (") + c.device +
                          "): " + c.reason,
                      p.message);
        EXPECT_EQ(logged + 2, CountLogLines("SerialComsThread_OpenPort :: Failed, Port 11, Err "));
        EXPECT_FALSE(gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
    }
    TEST_MapComPort(kComPort, simulator.SlavePath());
    ConnectToReady();
}

// The link ends while a test runs: the log says which test was abandoned
// and why; the verdict rules are untouched (nothing is logged as a result).
TEST_F(EndToEndSilentFailuresTest, TestUnderWayWhenTheLinkEndsIsLoggedAsAbandoned)
{
    options.cycleDelayS = 0.5;
    options.systemTestRunDelayS = 2.0;
    StartApp();
    ConnectToReady();

    // The instrument's side closes after the first cycle, as a pulled cable.
    simulator.SetFaults(sim::FAULT_CLOSE_MID_TEST);
    PressStart(500, MEMBER_TYPE__VERTICAL);
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait)) << "state " << State() << LogText();
    EXPECT_EQ(1, CountLogLines("APPLOGIC_EventUpdate :: FMD Test Abandoned : Link Lost")) << LogText();
    EXPECT_EQ(0, SURVEYS_NumberOfTestResults());

    // The program is closed while a system test runs.
    simulator.Stop();
    simulator.SetFaults(sim::FAULT_NONE);
    ASSERT_TRUE(simulator.Start()) << simulator.Error();
    TEST_MapComPort(kComPort, simulator.SlavePath());
    Connect();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    RunSystemTest();
    ASSERT_TRUE(PumpUntil([&] { return CountCommands("SYSTEMTEST mode=2 start=1") == 1; }, kWait))
        << Join(CommandList());
    LogPrintf("ShutdownApp");
    ShutdownApp();
    started = false;
    EXPECT_TRUE(InOrder(LogLines(), {"APPLOGIC_EventUpdate :: System Test Started", "ShutdownApp",
                                     "APPLOGIC_EventUpdate :: System Test Abandoned : Disconnected"}))
        << LogText();
    EXPECT_EQ(0, CountLogLines("FMD Test Abandoned : Disconnected"));
}

// A passed system test on a full disk: the window shows the pass as always,
// and one message says that the result could not be stored, and why.
TEST_F(EndToEndSilentFailuresTest, PassedSystemTestThatCannotBeStoredIsTold)
{
    options.systemTestRunDelayS = 0.5;
    StartApp();
    Connect();
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__SYSTEMTEST_REQUIRED, kWait)) << "state " << State();
    ASSERT_TRUE(PumpUntil([&] { return !popups.empty(); }, kWait));
    popups.clear();
    const std::string stored = std::string(APPSETTINGS_GetLocalAppDataPath()) + "/SystemTestResults.dat";

    // No file may grow past a few bytes from the run on, as on a full disk;
    // the window is read when the message comes up, and the disk freed.
    std::unique_ptr<FileSizeLimit> fullDisk;
    std::string resultBox;
    int lamp = -2;
    onPopup = [&](PopupRequest &request) {
        if (request.message.find("could not be stored") != std::string::npos) {
            resultBox = Text(MAINPANEL_ResultBox);
            lamp = Led(MAINPANEL_ResultLamp);
            fullDisk.reset();
        }
    };
    OperatePopup([](int panel) { PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestStartButton); });
    ASSERT_EQ(0, SystemTestStart_LoadPanel());
    const int monitor = WaitForMonitorAnswer(1);
    ASSERT_GT(monitor, 0) << "no monitor popup with levels\n" << Join(CommandList());
    fullDisk = std::make_unique<FileSizeLimit>(16);
    ASSERT_TRUE(fullDisk->Active());
    ASSERT_GE(PLATFORM_OperatorCommit(monitor, SYSTESTMONITOR_MonitorStartButton), 0);

    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    fullDisk.reset();
    Pump(0.3);
    const std::vector<std::string> told = PopupsStarting("The System Test result could not be stored!");
    ASSERT_EQ(1u, told.size()) << Join(PopupMessages());
    EXPECT_EQ("The System Test result could not be stored!\r\r" + stored + "\r" + strerror(EFBIG) +
                  "\r\rIt is kept only until the program ends.",
              told[0]);
    EXPECT_EQ(1u, popups.size()) << Join(PopupMessages());
    EXPECT_EQ("System Test\nPassed", resultBox);
    EXPECT_EQ(0x00FF00, lamp);
    EXPECT_EQ(0u, Text(MAINPANEL_SystemStatusLine).rfind("System Test done on ", 0)) << Text(MAINPANEL_SystemStatusLine);
    EXPECT_FALSE(std::filesystem::exists(stored));
    EXPECT_EQ(SYSTEMTEST_RESULT__PASSED, SYSTEMTEST_GetResults()->verdict);
}

}  // namespace
}  // namespace e2e
