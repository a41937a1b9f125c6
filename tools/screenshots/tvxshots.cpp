// tvxshots [output folder]: starts the program against the instrument
// simulator on the offscreen platform, connects, runs a flooded and a dry FMD
// test and saves a picture of the main window after each ("flooded.png",
// "dry.png"). The application data live in a temporary folder removed at
// the end. Exit status 0 when both pictures were saved.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "tools/simulator/Simulator.h"
#include "MainWindowUI.h"

namespace {

constexpr int kComPort = 11;
constexpr double kWaitSeconds = 10.0;

bool PumpUntil(const std::function<bool()> &done, double seconds)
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

void Pump(double seconds)
{
    PumpUntil([] { return false; }, seconds);
}

bool WaitState(int state)
{
    return PumpUntil([state] { return APPLOGIC_GetSystemState() == state; }, kWaitSeconds);
}

// A system test of the simulated instrument that passed a minute ago, so the
// program goes straight to the ready state.
void StorePassedSystemTest(int32_t serialNumber)
{
    SystemTestRecord *r = SYSTEMTEST_GetResults();
    r->size = SYSTEMTEST_RECORD_SIZE;
    r->version = SYSTEMTEST_RECORD_VERSION;
    r->verdict = SYSTEMTEST_RESULT__PASSED;
    r->serialNumber = serialNumber;
    r->potDiameter = 325;
    r->testTime = int32_t(time(nullptr)) - 60;
    SYSTEMTEST_SaveToFile();
}

// One FMD test of three cycles of the given kind; true when it finished.
bool RunTest(sim::Simulator &simulator, sim::CycleKind kind, int32_t floodedMm)
{
    sim::Options options = simulator.GetOptions();
    sim::CycleSpec cycle;
    cycle.kind = kind;
    cycle.floodedDistanceMm = floodedMm;
    options.cycles = {cycle, cycle, cycle};
    simulator.SetOptions(options);

    gAppSettings.memberDiameter = 200;
    gAppSettings.memberType = MEMBER_TYPE__HORIZONTAL;
    gAppStatus.flags |= APPSTATUS_FLAG__MEMBER_CONFIRMED;
    MAINPANEL_UpdateFMDTestSettings();
    PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton);
    const bool finished = PumpUntil(
        [] {
            return APPLOGIC_GetSystemState() == FMD_SYSTEM_STATE__FMDTEST_READY && FMDTEST_Get()->cyclesReceived == 3;
        },
        kWaitSeconds);
    Pump(0.3);  // a few more STATUS, as the operator would see it
    return finished;
}

bool Save(const std::string &path)
{
    if (PLATFORM_GrabPanelImage(ghMainPanel, path.c_str()) != 0) {
        fprintf(stderr, "tvxshots: cannot save %s\n", path.c_str());
        return false;
    }
    printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    const std::string outDir = argc > 1 ? argv[1] : ".";
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    char pattern[] = "/tmp/tvxshots-XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("tvxshots: mkdtemp");
        return 1;
    }
    const std::string dataDir = pattern;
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
    std::ofstream(portMap) << "COM" << kComPort << " " << simulator.SlavePath() << "\n";

    static char arg0[] = "tvxfmd";
    char *appArgv[] = {arg0, nullptr};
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

    bool ok = WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION);
    if (ok) {
        APPLOGIC_EventUpdate(APPLOGIC_EVENT__CONNECT, nullptr);
        ok = WaitState(FMD_SYSTEM_STATE__FMDTEST_READY);
    }
    if (!ok)
        fprintf(stderr, "tvxshots: no connection (state %d)\n", APPLOGIC_GetSystemState());
    std::filesystem::create_directories(outDir);
    ok = ok && RunTest(simulator, sim::CycleKind::Flooded, 180) && Save(outDir + "/flooded.png");
    ok = ok && RunTest(simulator, sim::CycleKind::Valid, 0) && Save(outDir + "/dry.png");

    PLATFORM_SetPopupResponder({});
    CONNECTION_StopLink();
    ShutdownApp();
    simulator.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
    return ok ? 0 : 1;
}
