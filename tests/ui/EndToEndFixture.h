// The whole program in this process: the real start-up, state machine, main
// window, link threads and popups, against the instrument simulator on a
// pseudo-terminal. Popups are answered and recorded instead of shown; the
// test thread is the main thread and pumps events like the main loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/FMDTest.h"
#include "core/SystemTest.h"
#include "core/SystemTestPanel.h"
#include "link/Connection.h"
#include "link/RxMessageHandler.h"
#include "platform/EventLoop.h"
#include "platform/ThreadsQueues.h"
#include "platform/Timing.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tests/support/PanelOperator.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"
#include "tools/simulator/Simulator.h"
#include "MainWindowUI.h"
#include "SystemTestUI.h"
#include "WorkPackageUI.h"

namespace e2e {

constexpr int kComPort = 11;
constexpr int32_t kSerial = 1234;  // the simulator's serial number
constexpr uint32_t kProbeReady = STATUS_BIT__PROBE_CONNECTED | STATUS_BIT__PROBE_IN_CONTACT;
// Raw instrument STATUS bits (the simulator's): probe connected, in contact,
// position sensor not calibrated.
constexpr uint32_t kSimProbeReady = (1u << 1) | (1u << 2);
constexpr uint32_t kSimNotCalibrated = 1u << 8;
constexpr uint32_t kSimStatusMark = 1u << 12;  // a STATUS bit the program passes by
constexpr double kWait = 5.0;         // a path that should be quick
constexpr double kTimeoutWait = 15.0;  // a path through one of the program's time-outs

constexpr uint16_t kSetModeFmd = 0x8301;
constexpr uint16_t kSetModeSystemTest = 0x8304;

struct ShownPopup {
    std::string title;
    std::string message;
};

// "FMD mode=0 start=1", "SYSTEMTEST mode=1 start=1", or the code in hex.
inline std::string Describe(const sim::ReceivedCommand &c)
{
    char text[64];
    if (c.code == kSetModeFmd && c.bytes.size() > 8)
        snprintf(text, sizeof text, "FMD mode=%d start=%d", c.bytes[8], c.bytes[7]);
    else if (c.code == kSetModeSystemTest && c.bytes.size() > 8)
        snprintf(text, sizeof text, "SYSTEMTEST mode=%d start=%d", c.bytes[8], c.bytes[7]);
    else
        snprintf(text, sizeof text, "0x%04X", c.code);
    return text;
}

// True when expected appears in actual in order, other items allowed between.
inline bool InOrder(const std::vector<std::string> &actual, const std::vector<std::string> &expected)
{
    size_t next = 0;
    for (const std::string &a : actual)
        if (next < expected.size() && a.find(expected[next]) != std::string::npos)
            ++next;
    return next == expected.size();
}

inline std::string Join(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += "  " + item + "\n";
    return text;
}

class EndToEndFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);
        setenv("HOME", tmp.path.c_str(), 1);
        setenv("TVX_COMPORTS", tmp.File("comports").c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();

        // Quick by default; a test changes what it needs before StartApp.
        options = simulator.GetOptions();
        // The program sends an unanswered command again after four STATUS
        // frames, and a resent start restarts the instrument's test. Four
        // periods must outlast the cycle and system-test delays below by far
        // more than a loaded machine can hold the program back.
        options.statusPeriodS = 0.25;
        options.statusBits = kSimProbeReady;
        options.cycleDelayS = 0.1;
        options.systemTestRunDelayS = 0.2;
        options.calibrationStatusFrames = 5;
    }

    void TearDown() override
    {
        PLATFORM_SetPopupResponder({});
        StopOperator();
        if (started) {
            // A connection attempt still under way has no connected flag.
            CONNECTION_StopLink();
            ShutdownApp();
        }
        simulator.Stop();
        giFullModeSystem = 0;
        giDemoModeSystem = 0;
    }

    // Starts the simulator and the program (mode: the first argument, or
    // none) and waits for the state machine to leave its reset state.
    void StartApp(const char *mode = nullptr)
    {
        simulator.SetOptions(options);
        ASSERT_TRUE(simulator.Start()) << simulator.Error();
        TEST_MapComPort(kComPort, simulator.SlavePath());

        static char arg0[] = "tvxfmd";
        char arg1[32] = "";
        if (mode)
            snprintf(arg1, sizeof arg1, "%s", mode);
        char *argv[] = {arg0, arg1, nullptr};
        giDemoModeSystem = 0;
        giFullModeSystem = 0;
        ASSERT_EQ(1, APPMAIN_StartUp(mode ? 2 : 1, argv));
        started = true;
        APPSETTINGS_SetSubseaConnectionSettings(kComPort, 115200, FMD_GAUGE_TYPE);

        PLATFORM_SetPopupResponder([this](PopupRequest &request) {
            popups.push_back({request.title, request.message});
            if (onPopup)
                onPopup(request);
            return 1;
        });
        // The first event (at the latest the idle tick) moves the reset on.
        ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait));
    }

    // A passed system test of this instrument, ageSeconds old, as if stored
    // by an earlier run.
    static void StoreSystemTest(int verdict, int ageSeconds, int failureReason = SYSTEMTEST_FAILURE__NONE)
    {
        SystemTestRecord *r = SYSTEMTEST_GetResults();
        r->size = SYSTEMTEST_RECORD_SIZE;
        r->version = SYSTEMTEST_RECORD_VERSION;
        r->verdict = verdict;
        r->failureReason = failureReason;
        r->serialNumber = kSerial;
        r->potDiameter = 325;
        r->testTime = int32_t(time(nullptr)) - ageSeconds;
        ASSERT_EQ(0, SYSTEMTEST_SaveToFile());
    }

    // The Connect menu command.
    static void Connect() { APPLOGIC_EventUpdate(APPLOGIC_EVENT__CONNECT, nullptr); }

    // Connects with a valid system test stored and waits for readiness.
    void ConnectToReady()
    {
        StoreSystemTest(SYSTEMTEST_RESULT__PASSED, 60);
        Connect();
        ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    }

    // The operator confirms the member (as the test-setup dialog does) and
    // presses Start.
    static void PressStart(int32_t diameterMm, int32_t memberType)
    {
        gAppSettings.memberDiameter = diameterMm;
        gAppSettings.memberType = memberType;
        gAppStatus.flags |= APPSTATUS_FLAG__MEMBER_CONFIRMED;
        ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton), 0);
    }

    // The operator acts on the next popup panel once it is open, from inside
    // its modal loop: a helper thread keeps asking the main thread until a
    // panel other than the main window is active.
    void OperatePopup(std::function<void(int panel)> act)
    {
        StopOperator();
        operatorDone = std::make_shared<std::atomic<bool>>(false);
        auto done = operatorDone;
        const int mainThread = PLATFORM_MainThreadId();
        operatorThread = std::thread([done, act, mainThread] {
            for (int i = 0; i < 400 && !*done; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                PLATFORM_PostToThread(mainThread, [done, act] {
                    const int panel = GetActivePanel();
                    if (*done || panel <= 0 || panel == ghMainPanel)
                        return;
                    *done = true;
                    act(panel);
                });
            }
        });
    }

    void StopOperator()
    {
        if (operatorDone)
            *operatorDone = true;
        if (operatorThread.joinable())
            operatorThread.join();
        ProcessSystemEvents();  // the calls it posted last
    }

    // Levels the open monitor popup has shown; -1 while none is open.
    static int MonitorLevels(int *panel = nullptr)
    {
        const int monitor = GetActivePanel();
        char count[32] = "";
        if (monitor <= 0 || monitor == ghMainPanel ||
            PLATFORM_GetCtrlValText(monitor, SYSTESTMONITOR_MonitorMessageCount, count, sizeof count) < 0)
            return -1;
        if (panel)
            *panel = monitor;
        return atoi(count);
    }

    // The monitor popup once the instrument has answered the monitor command
    // (the monitorCommandsBefore+1-th): two levels after that command
    // arrived. Levels of an earlier monitor still on their way may come
    // before it, and Start is refused until the command is answered.
    // 0 when that does not happen.
    int WaitForMonitorAnswer(int monitorCommandsBefore)
    {
        if (!PumpUntil([&] { return CountCommands("SYSTEMTEST mode=1 start=1") > monitorCommandsBefore; }, kWait))
            return 0;
        const int shown = MonitorLevels();
        int monitor = 0;
        return PumpUntil([&] { return MonitorLevels(&monitor) >= shown + 2; }, kWait) ? monitor : 0;
    }

    // From the ready state through the start and monitor popups to the run.
    void RunSystemTest()
    {
        const int monitorCommands = CountCommands("SYSTEMTEST mode=1 start=1");
        OperatePopup([](int panel) { PLATFORM_OperatorCommit(panel, SYSTESTSTART_SystemTestStartButton); });
        ASSERT_EQ(0, SystemTestStart_LoadPanel());
        const int monitor = WaitForMonitorAnswer(monitorCommands);
        ASSERT_GT(monitor, 0) << "no monitor popup with levels\n" << Join(CommandList());
        ASSERT_GE(PLATFORM_OperatorCommit(monitor, SYSTESTMONITOR_MonitorStartButton), 0);
        ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__SYSTEMTEST_TESTING, kWait)) << "state " << State();
    }

    // File > Import Work Package through the import window with its
    // first-use columns (Location, ID, Size, Orientation; a heading line);
    // the popup responder chooses the file. whileOpen runs in the window
    // before Browse and Import; the window is closed if it stays open.
    void ImportThroughTheWindow(const std::function<void()> &whileOpen = {})
    {
        PanelOperator import([&](int panel) {
            if (PanelTitle(panel) != "Work Package Import")
                return false;
            if (whileOpen)
                whileOpen();
            PLATFORM_OperatorCommit(panel, WORKPACKAGE_BrowseButton);
            PLATFORM_OperatorCommit(panel, WORKPACKAGE_ImportButton);
            int visible = 0;
            if (GetPanelAttribute(panel, ATTR_VISIBLE, &visible) >= 0 && visible)
                PLATFORM_OperatorCommit(panel, WORKPACKAGE_CancelButton);
            return true;
        });
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_IMPORT_WORK_PACKAGE));
        ASSERT_TRUE(import.Done());
    }

    static int State() { return APPLOGIC_GetSystemState(); }

    // Waits until the program has handled a STATUS frame sent after this
    // call began, and with it every event before: whatever the state machine
    // does at its next event has been done. The frames from here on carry a
    // bit the program passes by, flipped at each call.
    ::testing::AssertionResult AStatusHandled()
    {
        statusMark ^= kSimStatusMark;
        const uint32_t mark = statusMark;
        simulator.SetStatusBits(options.statusBits | mark);
        if (PumpUntil([mark] { return (gAppStatus.status.statusBits & kSimStatusMark) == mark; }, kWait))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no STATUS handled; state " << State();
    }

    // Waits for the FMD test under way to end, all its cycles in and the
    // program ready again; on failure tells where it stopped.
    ::testing::AssertionResult WaitForTestEnd(int cycles, double seconds = kWait) const
    {
        if (PumpUntil([cycles] { return State() == FMD_SYSTEM_STATE__FMDTEST_READY && FMDTEST_Get()->cyclesReceived == cycles; },
                      seconds))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "state " << State() << ", " << FMDTEST_Get()->cyclesReceived
                                             << " cycles\n" << Join(CommandList()) << LogText();
    }

    static void Pump(double seconds)
    {
        const double end = Timer() + seconds;
        do {
            ProcessSystemEvents();
            Delay(0.01);
        } while (Timer() < end);
    }

    static bool PumpUntil(const std::function<bool()> &done, double seconds)
    {
        const double end = Timer() + seconds;
        while (!done()) {
            if (Timer() > end)
                return false;
            ProcessSystemEvents();
            Delay(0.01);
        }
        return true;
    }

    static bool WaitState(int state, double seconds)
    {
        return PumpUntil([state] { return State() == state; }, seconds);
    }

    std::vector<std::string> CommandList() const
    {
        std::vector<std::string> list;
        for (const sim::ReceivedCommand &c : simulator.Commands())
            list.push_back(Describe(c) + (c.crcOk ? "" : " (bad CRC)"));
        return list;
    }

    int CountCommands(const std::string &description) const
    {
        int n = 0;
        for (const std::string &c : CommandList())
            n += c == description;
        return n;
    }

    static std::string LogText()
    {
        std::ifstream in(APPLOG_GetFilenameIncPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        std::stringstream text(LogText());
        std::string line;
        while (std::getline(text, line))
            lines.push_back(line);
        return lines;
    }

    static int CountLogLines(const std::string &part)
    {
        int n = 0;
        for (const std::string &line : LogLines())
            n += line.find(part) != std::string::npos;
        return n;
    }

    int CountPopups(const std::string &start) const
    {
        int n = 0;
        for (const ShownPopup &p : popups)
            n += p.message.rfind(start, 0) == 0;
        return n;
    }

    std::vector<std::string> PopupMessages() const
    {
        std::vector<std::string> list;
        for (const ShownPopup &p : popups)
            list.push_back(p.message);
        return list;
    }

    static std::string Text(int control)
    {
        char text[2048] = "";
        EXPECT_GE(PLATFORM_GetCtrlValText(ghMainPanel, control, text, sizeof text), 0) << "control " << control;
        return text;
    }
    static int Value(int control)
    {
        int value = -1;
        EXPECT_GE(GetCtrlVal(ghMainPanel, control, &value), 0) << "control " << control;
        return value;
    }
    static int Attribute(int control, int attribute)
    {
        int value = -1;
        EXPECT_GE(GetCtrlAttribute(ghMainPanel, control, attribute, &value), 0) << "control " << control;
        return value;
    }
    static bool Dimmed(int control) { return Attribute(control, ATTR_DIMMED) != 0; }
    // An LED's colour as shown: its on colour when on, -1 when off.
    static int Led(int control) { return Value(control) ? Attribute(control, ATTR_ON_COLOR) : -1; }

    // "Tested 16-Dec-26 12:31" of the live test.
    static std::string TestedLine()
    {
        const time_t when = FMDTEST_Get()->testTime;
        struct tm local = {};
        localtime_r(&when, &local);
        char text[64];
        strftime(text, sizeof text, "Tested %d-%b-%y %H:%M", &local);
        return text;
    }

    TempDir tmp;
    sim::Simulator simulator;
    sim::Options options;
    std::vector<ShownPopup> popups;
    std::function<void(PopupRequest &)> onPopup;
    uint32_t statusMark = 0;
    bool started = false;
    std::thread operatorThread;
    std::shared_ptr<std::atomic<bool>> operatorDone;
};

}  // namespace e2e
