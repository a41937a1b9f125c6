// Work-plan import: a CSV file of 10,000 planned points read into a new
// work-plan survey, the survey table refilled and drawn and the live member
// set, on the program's own main window (offscreen), its table built with
// its columns as at start-up.
//
//   bench_workplan_import [lines=10000] [runs=5]
//
// Each run reads another plan of the same size. Prints the first, fastest,
// median and slowest run in milliseconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "survey/Surveys.h"
#include "survey/WorkPackageImportPanel.h"
#include "tools/benchmarks/BenchProgram.h"

int main(int argc, char *argv[])
{
    const int lines = argc > 1 ? atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    std::string dir;
    if (!BENCH_StartProgram("bench_workplan_import", &dir))
        return 1;

    // One plan per run, each with other IDs and sizes, so no run shows the
    // rows of the run before.
    std::vector<std::string> plans;
    for (int r = 0; r < runs; ++r) {
        plans.push_back(dir + "/plan" + std::to_string(r) + ".csv");
        std::ofstream out(plans.back(), std::ios::binary);
        const char *orientations[] = {"VM", "HM", "DIAGONAL", "HDM", "VDM"};
        out << "Location,ID,Size,Orientation\r\n";
        for (int k = 0; k < lines; ++k)
            out << "Jacket Leg " << (k % 40) << " Elevation -" << (k % 120) << "m,N" << r << "-" << (100000 + k)
                << "," << 200 + (k * 37 + r) % 4301 << "," << orientations[(k + r) % 5] << "\r\n";
    }
    WorkPackageImportSettings &o = *WORKPACKAGEIMPORT_GetSettings();
    o.useLocation = o.useId = o.useSize = o.useOrientation = o.fixedWorkPlan = o.skipFirstLine = 1;
    o.locationColumn = 1;
    o.idColumn = 2;
    o.sizeColumn = 3;
    o.orientationColumn = 4;

    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        snprintf(o.csvPath, sizeof o.csvPath, "%s", plans[r].c_str());
        // The plan before was saved, so no unsaved-survey question waits for an answer.
        SURVEY_Get()->unsaved = 0;
        const double start = Timer();
        const int result = WORKPACKAGEIMPORT_Import();
        BENCH_Settle();
        ms.push_back((Timer() - start) * 1000.0);
        if (result != 0 || SURVEYS_NumberOfTestResults() != lines) {
            fprintf(stderr, "import gave %d, %d points\n", result, SURVEYS_NumberOfTestResults());
            return 1;
        }
    }
    const double first = ms.front();
    std::sort(ms.begin(), ms.end());
    printf("work-plan import of %d lines, survey table refilled: first %.1f ms, fastest %.1f ms, median %.1f ms, "
           "slowest %.1f ms over %d runs\n",
           lines, first, ms.front(), ms[ms.size() / 2], ms.back(), runs);

    BENCH_StopProgram(dir);
    return 0;
}
