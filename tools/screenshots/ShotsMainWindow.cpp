// The main window after a flooded and after a dry FMD test.
#include "tools/screenshots/Shots.h"

#include "core/AppMain.h"

namespace {

bool FloodedAndDry(ShotsContext &context)
{
    return SHOTS_RunTest(context, sim::CycleKind::Flooded, 180) && SHOTS_SavePanel(context, ghMainPanel, "flooded") &&
           SHOTS_RunTest(context, sim::CycleKind::Valid, 0) && SHOTS_SavePanel(context, ghMainPanel, "dry");
}

}  // namespace

TVXSHOTS_SCENE("10-main-window", FloodedAndDry);
