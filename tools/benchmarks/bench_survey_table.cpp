// Time to rebuild the survey table and its info line, as after every change
// of the survey (a logged test rebuilds the whole table), on the real main
// window offscreen. Prints seconds per rebuild and per test at each size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "MainWindowUI.h"

namespace {

void MakeSurvey(int n)
{
    SurveyHeader header = {};
    snprintf(header.title, sizeof header.title, "Benchmark %d", n);
    SURVEYS_Create(&header);
    const int results[] = {2, 3, 4, 5, 2, 2, 6, 0};
    for (int i = 0; i < n; ++i) {
        FmdTestRecord t = {};
        snprintf(t.location, sizeof t.location, "Leg %c%d", 'A' + i % 4, i % 20);
        snprintf(t.testId, sizeof t.testId, "T%d", i + 1);
        snprintf(t.notes, sizeof t.notes, "Note for test %d", i + 1);
        t.result = results[i % 8];
        t.memberDiameter = 300 + i % 700;
        t.flags = (i % 3 == 0) ? FMDTEST_FLAG__UNITS_INCH : 0;
        t.surfacePreparation = (uint16_t)(i % 8);
        t.testTimeLocal[5] = 119;
        ListInsertItem(SURVEYS_GetTestList(), &t, END_OF_LIST);
    }
}

double Refill(void)
{
    const double start = Timer();
    SURVEYGRID_PopulateTable(SURVEYS_GetTestList());
    SURVEYGRID_UpdateInfoMessage(SURVEY_Get());
    return Timer() - start;
}

// Every row built from nothing: the first fill, or after the columns changed.
double FullBuild(int repeats)
{
    double total = 0;
    for (int r = 0; r < repeats; ++r) {
        SURVEYGRID_CreateSurveyTreeView();
        total += Refill();
    }
    return total / repeats;
}

// The refill after a test was logged (appended) or deleted (the last one).
double RefillAfterChange(int repeats)
{
    FmdTestRecord logged = {};
    logged.result = 3;
    double total = 0;
    for (int r = 0; r < repeats; ++r) {
        if (r % 2 == 0)
            ListInsertItem(SURVEYS_GetTestList(), &logged, END_OF_LIST);
        else
            ListRemoveItem(SURVEYS_GetTestList(), nullptr, END_OF_LIST);
        total += Refill();
    }
    return total / repeats;
}

}  // namespace

int main(int argc, char *argv[])
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char tmpl[] = "/tmp/bench_survey_table-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        return 1;
    setenv("XDG_DATA_HOME", dir, 1);
    if (!InitCVIRTEEx(argc, argv, nullptr))
        return 1;
    APPSETTINGS_Init();
    APPSETTINGS_SetDefaultValues();
    SURVEYGRID_SetDefaultColumnSetup(gAppSettings.surveyGridColumns);
    ghMainPanel = LoadPanel(0, "MainWindowUI.uir", MAINPANEL);
    if (ghMainPanel <= 0)
        return 1;
    DisplayPanel(ghMainPanel);
    SURVEYS_Init();
    SURVEYGRID_CreateSurveyTreeView();

    printf("%8s %16s %14s %18s %14s\n", "tests", "full build (s)", "per test (us)", "after change (s)",
           "per test (us)");
    for (int n : {1000, 10000}) {
        MakeSurvey(n);
        const int repeats = n > 1000 ? 5 : 20;
        const double full = FullBuild(repeats);
        const double change = RefillAfterChange(repeats * 2);
        printf("%8d %16.4f %14.2f %18.4f %14.2f\n", n, full, full * 1e6 / n, change, change * 1e6 / n);
    }
    DiscardPanel(ghMainPanel);
    CloseCVIRTE();
    return 0;
}
