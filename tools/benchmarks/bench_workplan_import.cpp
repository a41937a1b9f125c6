// Work-plan import: a CSV file of 10,000 planned points read into a new
// work-plan survey, the survey table refilled and the live member set, on
// the main window offscreen.
//
//   bench_workplan_import [lines=10000] [runs=5]
//
// Prints the fastest and the median run in milliseconds.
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

int SURVEYGRID_PopulateTable(ListType testList) __attribute__((weak));  // weak until SurveyGrid lands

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

    const std::string csv = dir + "/plan.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        const char *orientations[] = {"VM", "HM", "DIAGONAL", "HDM", "VDM"};
        out << "Location,ID,Size,Orientation\r\n";
        for (int k = 0; k < lines; ++k)
            out << "Jacket Leg " << (k % 40) << " Elevation -" << (k % 120) << "m,N-" << (100000 + k) << ","
                << 200 + (k * 37) % 4301 << "," << orientations[k % 5] << "\r\n";
    }
    WorkPackageImportSettings &o = *WORKPACKAGEIMPORT_GetSettings();
    snprintf(o.csvPath, sizeof o.csvPath, "%s", csv.c_str());
    o.useLocation = o.useId = o.useSize = o.useOrientation = o.fixedWorkPlan = o.skipFirstLine = 1;
    o.locationColumn = 1;
    o.idColumn = 2;
    o.sizeColumn = 3;
    o.orientationColumn = 4;

    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const double start = Timer();
        const int result = WORKPACKAGEIMPORT_Import();
        ProcessDrawEvents();
        ms.push_back((Timer() - start) * 1000.0);
        if (result != 0 || SURVEYS_NumberOfTestResults() != lines) {
            fprintf(stderr, "import gave %d, %d points\n", result, SURVEYS_NumberOfTestResults());
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    printf("work-plan import of %d lines (%s): fastest %.1f ms, median %.1f ms over %d runs\n", lines,
           SURVEYGRID_PopulateTable ? "survey table refilled" : "no survey table yet", ms.front(), ms[ms.size() / 2],
           runs);

    DiscardPanel(ghMainPanel);
    CloseCVIRTE();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
