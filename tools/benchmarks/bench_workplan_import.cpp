// Work-plan import: a CSV file of 10,000 planned points read into a new
// work-plan survey, the survey table refilled and the live member set, on
// the main window offscreen.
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
#include "MainWindowUI.h"

int main(int argc, char *argv[])
{
    const int lines = argc > 1 ? atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/bench-workplan-XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    setenv("XDG_DATA_HOME", dir.c_str(), 1);

    static char arg0[] = "bench_workplan_import";
    char *args[] = {arg0, nullptr};
    if (InitCVIRTEEx(1, args, nullptr) != 1)
        return 1;
    APPSETTINGS_Init();
    APPSETTINGS_SetDefaultValues();
    ghMainPanel = LoadPanel(0, "MainWindowUI.uir", MAINPANEL);
    if (ghMainPanel <= 0) {
        fprintf(stderr, "cannot load the main window\n");
        return 1;
    }
    DisplayPanel(ghMainPanel);
    SURVEYS_Init();

    // One plan per run, each with other IDs and sizes, so every run refills
    // every row of the table.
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
        ProcessDrawEvents();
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

    DiscardPanel(ghMainPanel);
    CloseCVIRTE();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
