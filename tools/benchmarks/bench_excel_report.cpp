// The spreadsheet survey report of surveys of three-cycle tests: from the
// command to the file written, the progress popup shown and updated.
//
//   QT_QPA_PLATFORM=offscreen bench_excel_report [tests...]   (default: 100 1000)
//
// Prints, per survey size, the time to the file, the cost per test and the
// file's size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Files.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "report/ReportEXCEL.h"

namespace {

// Builds a survey of the given number of tests, each with three cycles, entirely in memory; the
// same count always gives the same contents, so runs of a size can be compared.
SurveySnapshot MakeSurvey(int tests)
{
    SurveySnapshot s = {};
    strcpy(s.header.fileName, "Benchmark.csf");
    strcpy(s.header.title, "Benchmark Survey");
    strcpy(s.header.client, "Client");
    for (int i = 0; i < tests; ++i) {
        FmdTestRecord t = {};
        snprintf(t.testId, sizeof t.testId, "T%d", i + 1);
        strcpy(t.location, "Jacket A Leg B2");
        strcpy(t.notes, "Routine flooded member detection of a vertical member near the splash zone");
        // Every third test, counting from the first (T1, T4, T7 and so on), is flooded, and its
        // cycles carry the flooded bit as well as the valid one.
        t.result = i % 3 == 0 ? FMD_RESULT__FLOODED : FMD_RESULT__DRY;
        t.memberDiameter = 450 + i % 200;
        t.cyclesReceived = 3;
        for (int j = 0; j < 3; ++j) {
            FmdCycleResult &c = t.cycles[j];
            c.cycleIndex = static_cast<int16_t>(j);
            c.gainDb = static_cast<int16_t>(40 + 6 * j);
            c.statusBits = CYCLE_BIT__VALID;
            if (t.result == FMD_RESULT__FLOODED)
                c.statusBits |= CYCLE_BIT__FLOODED;
            // A deterministic pattern that varies by sample, test and cycle: for example, sample 1
            // of the first cycle of the first test is 37.
            for (int k = 0; k < ASCAN_SAMPLES; ++k)
                c.aScan[k] = static_cast<uint8_t>((k * 37 + i * 11 + j * 5) % 256);
        }
        s.tests.push_back(t);
    }
    s.summary.total = tests;
    return s;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (InitCVIRTEEx(argc, argv, nullptr) != 1)
        return 1;
    std::vector<int> sizes;
    // Each argument is one survey size; with no arguments the sizes are 100 and 1000.
    for (int i = 1; i < argc; ++i)
        sizes.push_back(atoi(argv[i]));
    if (sizes.empty())
        sizes = {100, 1000};

    char folder[] = "/tmp/bench-excel-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path = std::string(folder) + "/report.xlsx";
    // Answers the report's file question with the fixed path and every other popup with 1. It
    // captures the path by reference, so it is cleared at the end while the path still exists.
    PLATFORM_SetPopupResponder([&](PopupRequest &request) {
        request.path = path;
        return request.kind == POPUP_FILE_SELECT ? static_cast<int>(VAL_NEW_FILE_SELECTED) : 1;
    });
    // Returns 0 so that no program is started to open the finished file.
    PLATFORM_SetDefaultProgramOpener([](const char *) { return 0; });

    printf("%8s %10s %14s %12s\n", "tests", "seconds", "ms per test", "file MB");
    for (int n : sizes) {
        const SurveySnapshot survey = MakeSurvey(n);
        // The timing covers the whole call, including the popups shown along the way.
        const auto start = std::chrono::steady_clock::now();
        const ResultCode result = REPORTEXCEL_CreateReport(&survey);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        struct stat st{};
        // If stat fails, st stays zeroed and the size prints as 0.0.
        stat(path.c_str(), &st);
        printf("%8d %10.2f %14.3f %12.1f%s\n", n, seconds, 1000.0 * seconds / n, st.st_size / 1e6,
               result == ERROR__SUCCESS ? "" : "  (failed)");
        // Removes the report so that the next size writes a new file.
        unlink(path.c_str());
    }
    rmdir(folder);
    PLATFORM_SetPopupResponder({});
    return 0;
}
