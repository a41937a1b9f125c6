// tvxshots [output folder] [scene filter]: starts the program against the
// instrument simulator on the offscreen platform, connects, and runs every
// registered scene (Shots*.cpp) whose name contains the filter, in name
// order; each saves pictures of panels into the output folder. The
// application data live in a temporary folder removed at the end. Exit status
// 0 when every scene saved its pictures.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "core/AppLogic.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/FMDTest.h"
#include "core/SystemTest.h"
#include "link/Connection.h"
#include "link/RxMessageHandler.h"
#include "platform/Timing.h"
#include "ui/MainWindow.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tools/screenshots/Shots.h"
#include "tools/simulator/Simulator.h"
#include "MainWindowUI.h"

namespace {

// Port number the program is told to use. main writes it into the port map as COM11, next to the
// simulator's pty slave path.
constexpr int kComPort = 11;
// Upper bound for each wait on a system state or on a finished test.
constexpr double kWaitSeconds = 10.0;

// A function-local static is built on first use, so it exists even when SHOTS_Register runs from
// another file's static initializer. std::map keeps the names sorted, which gives the order in
// which main runs scenes, and a repeated name replaces the earlier scene.
std::map<std::string, ShotsScene> &Scenes()
{
    static std::map<std::string, ShotsScene> scenes;
    return scenes;
}

// A system test of the simulated instrument that passed a minute ago, so the
// program goes straight to the ready state.
void StorePassedSystemTest(int32_t serialNumber)
{
    // Stores a passed record with the simulator's serial number and a time 60 seconds ago, and
    // writes it to file before the connection is made.
    SystemTestRecord *r = SYSTEMTEST_GetResults();
    r->size = SYSTEMTEST_RECORD_SIZE;
    r->version = SYSTEMTEST_RECORD_VERSION;
    r->verdict = SYSTEMTEST_RESULT__PASSED;
    r->serialNumber = serialNumber;
    r->potDiameter = 325;
    r->testTime = int32_t(time(nullptr)) - 60;
    SYSTEMTEST_SaveToFile();
}

}  // namespace

bool SHOTS_Register(const char *name, ShotsScene scene)
{
    Scenes()[name] = scene;
    return true;
}

// Checks done before every pass, so it returns true at once when the condition already holds.
// Otherwise it handles events and sleeps 10 ms per pass, and returns false once more than seconds
// have gone by.
bool SHOTS_PumpUntil(const std::function<bool()> &done, double seconds)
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

void SHOTS_Pump(double seconds)
{
    // done is never true, so this always runs the full time, and its false result means nothing.
    SHOTS_PumpUntil([] { return false; }, seconds);
}

bool SHOTS_WaitState(int state)
{
    return SHOTS_PumpUntil([state] { return APPLOGIC_GetSystemState() == state; }, kWaitSeconds);
}

bool SHOTS_RunTest(ShotsContext &context, sim::CycleKind kind, int32_t floodedMm)
{
    // Gives the simulator three identical cycles of the requested kind, so one start yields the
    // three cycles that the wait below counts.
    sim::Options options = context.simulator->GetOptions();
    sim::CycleSpec cycle;
    cycle.kind = kind;
    cycle.floodedDistanceMm = floodedMm;
    options.cycles = {cycle, cycle, cycle};
    context.simulator->SetOptions(options);

    gAppSettings.memberDiameter = 200;
    gAppSettings.memberType = MEMBER_TYPE__HORIZONTAL;
    gAppStatus.flags |= APPSTATUS_FLAG__MEMBER_CONFIRMED;
    MAINPANEL_UpdateFMDTestSettings();
    PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton);
    const bool finished = SHOTS_PumpUntil(
        [] {
            // Finished needs both the ready state and three received cycles, since the ready state
            // also holds before the test starts.
            return APPLOGIC_GetSystemState() == FMD_SYSTEM_STATE__FMDTEST_READY && FMDTEST_Get()->cyclesReceived == 3;
        },
        kWaitSeconds);
    SHOTS_Pump(0.3);  // a few more STATUS, as the operator would see it
    return finished;
}

bool SHOTS_SavePanel(ShotsContext &context, int panel, const std::string &name)
{
    // A failed grab is reported on stderr and fails the scene. Each saved path goes to stdout, one
    // per line.
    const std::string path = context.outDir + "/" + name + ".png";
    if (PLATFORM_GrabPanelImage(panel, path.c_str()) != 0) {
        fprintf(stderr, "tvxshots: cannot save %s\n", path.c_str());
        return false;
    }
    printf("%s\n", path.c_str());
    return true;
}

int main(int argc, char *argv[])
{
    // Both arguments are optional: the output folder defaults to the current folder, and an empty
    // filter selects every scene.
    const std::string outDir = argc > 1 ? argv[1] : ".";
    const std::string only = argc > 2 ? argv[2] : "";
    // Overwrite flag 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's name.
    char pattern[] = "/tmp/tvxshots-XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("tvxshots: mkdtemp");
        return 1;
    }
    const std::string dataDir = pattern;
    // The program's data and the port map both live in the temporary folder, which is removed at
    // the end.
    setenv("XDG_DATA_HOME", dataDir.c_str(), 1);
    const std::string portMap = dataDir + "/comports";
    setenv("TVX_COMPORTS", portMap.c_str(), 1);

    sim::Simulator simulator;
    sim::Options options = simulator.GetOptions();
    options.statusPeriodS = 0.05;
    options.statusBits = (1u << 1) | (1u << 2);  // probe connected and in contact, sensor calibrated
    options.cycleDelayS = 0.1;
    simulator.SetOptions(options);
    if (!simulator.Start()) {
        fprintf(stderr, "tvxshots: simulator: %s\n", simulator.Error().c_str());
        return 1;
    }
    // The map names COM11 as the simulator's slave path. It can be written only after Start has
    // opened the pty, and it is in place before the program starts.
    std::ofstream(portMap) << "COM" << kComPort << " " << simulator.SlavePath() << "\n";

    static char arg0[] = "tvxfmd";
    char *appArgv[] = {arg0, nullptr};
    // The program gets only a name as argv[0]. Any result other than 1 stops the run.
    if (APPMAIN_StartUp(1, appArgv) != 1) {
        fprintf(stderr, "tvxshots: the program did not start\n");
        return 1;
    }
    PLATFORM_SetPopupResponder([](PopupRequest &request) {
        fprintf(stderr, "tvxshots: popup: %s\n", request.message.c_str());
        return 1;
    });
    APPSETTINGS_SetSubseaConnectionSettings(kComPort, 115200, FMD_GAUGE_TYPE);
    StorePassedSystemTest(options.serialNumber);

    // The connect event is sent only once the program is waiting for a connection. Each of the two
    // waits has kWaitSeconds to reach its state.
    bool ok = SHOTS_WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION);
    if (ok) {
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__CONNECT, nullptr);
        ok = SHOTS_WaitState(FMD_SYSTEM_STATE__FMDTEST_READY);
    }
    if (!ok)
        fprintf(stderr, "tvxshots: no connection (state %d)\n", APPLOGIC_GetSystemState());
    std::filesystem::create_directories(outDir);
    ShotsContext context;
    context.simulator = &simulator;
    context.outDir = outDir;
    context.dataDir = dataDir;
    context.comPort = kComPort;
    // A failed connection, or the first failed scene, ends the loop. A non-empty filter runs only
    // the names that contain it as a substring.
    for (const auto &[name, scene] : Scenes()) {
        if (!ok)
            break;
        if (!only.empty() && name.find(only) == std::string::npos)
            continue;
        ok = scene(context);
        if (!ok)
            fprintf(stderr, "tvxshots: scene %s failed\n", name.c_str());
    }

    // Shutdown stops the link and the program before the simulator. The temporary data folder is
    // removed last, with its errors ignored.
    PLATFORM_SetPopupResponder({});
    CONNECTION_StopLink();
    ShutdownApp();
    simulator.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
    return ok ? 0 : 1;
}
