// Scenes of the screenshot tool. Each area of the program keeps its scenes in
// a file of its own here (Shots<Area>.cpp) and registers them with
// TVXSHOTS_SCENE; tvxshots starts the program against the simulator, connects,
// and runs every registered scene in name order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/simulator/Simulator.h"

struct ShotsContext {
    sim::Simulator *simulator = nullptr;
    std::string outDir;   // pictures go here
    std::string dataDir;  // the program's application-data folder (temporary)
    int comPort = 0;      // COM number of the simulator's port
};

// A scene saves its pictures and leaves the program as it found it (no
// dialog left open); true when every picture was saved.
using ShotsScene = bool (*)(ShotsContext &context);

bool SHOTS_Register(const char *name, ShotsScene scene);

// Processes events until done() or the time is up; false on time-out.
bool SHOTS_PumpUntil(const std::function<bool()> &done, double seconds);
void SHOTS_Pump(double seconds);
bool SHOTS_WaitState(int state);
// One FMD test of three cycles of the given kind; true when it finished.
bool SHOTS_RunTest(ShotsContext &context, sim::CycleKind kind, int32_t floodedMm);
// Saves a picture of a panel as outDir/<name>.png and prints the path.
bool SHOTS_SavePanel(ShotsContext &context, int panel, const std::string &name);

#define TVXSHOTS_CONCAT2(a, b) a##b
#define TVXSHOTS_CONCAT(a, b) TVXSHOTS_CONCAT2(a, b)
// TVXSHOTS_SCENE("20-survey", SceneFunction);
#define TVXSHOTS_SCENE(name, function) \
    static const bool TVXSHOTS_CONCAT(tvxshotsScene, __LINE__) = SHOTS_Register(name, function)
