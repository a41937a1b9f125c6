// Time, size and page faults of the PDF survey report for surveys of 100,
// 300 and 1,000 tests of three cycles each, through the report worker as the
// menu runs it (progress popup included, the file question answered). The
// A-scans carry noise on every sample, so the graphs compress no better than
// real ones. Page faults are the process's minor faults while the report is
// made: each is a page of memory the system had to find and clear.
//
//   build/bin/bench_pdf_report [folder [tests]]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "core/AppSettings.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "report/ReportPDF.h"

namespace {

// The generator is seeded with 1234, so every run builds the same tests: every fifth test is
// flooded, and the test times fall one minute apart.
std::vector<FmdTestRecord> MakeTests(int n)
{
    std::mt19937 random(1234);
    std::vector<FmdTestRecord> tests(static_cast<size_t>(n), FmdTestRecord{});
    for (int i = 0; i < n; ++i) {
        FmdTestRecord &r = tests[size_t(i)];
        r.result = i % 5 == 0 ? FMD_RESULT__FLOODED : FMD_RESULT__DRY;
        r.testTime = 1554200700 + 60 * i;
        const time_t when = r.testTime;
        struct tm t {};
        gmtime_r(&when, &t);
        // Fields in the order seconds up to day of the year, followed by a ninth entry of zero.
        const int fields[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, 0};
        std::copy(fields, fields + 9, r.testTimeLocal);
        // Diameters run from 300 to 790 in steps of 10; for i = 7 the diameter is 370 and the
        // flooded position is 185.
        r.memberDiameter = 300 + 10 * (i % 50);
        r.maxFloodedPosition = r.memberDiameter / 2;
        r.memberType = i % 3;
        r.clockPosition = 1 + i % 12;
        r.surfacePreparation = uint16_t(i % 8);
        r.surfaceCondition = i % 5;
        r.cyclesReceived = 3;
        snprintf(r.location, sizeof r.location, "Node %d", i / 10);
        snprintf(r.testId, sizeof r.testId, "T%d", i + 1);
        snprintf(r.positionAlongMember, sizeof r.positionAlongMember, "%d m from node", i % 9);
        snprintf(r.notes, sizeof r.notes, "%s", i % 4 == 0 ? "Marine growth removed before the test." : "");
        for (int c = 0; c < 3; ++c) {
            FmdCycleResult &cycle = r.cycles[c];
            cycle.cycleIndex = int16_t(c);
            cycle.gainDb = int16_t(20 + 10 * c);
            // The echo starts somewhere from sample 120 to 519. The first 25 samples are 240 and
            // the rest are noise from 0 to 17, except the 12 echo samples, which fall from 200–219
            // down to 68–87.
            const int echo = 120 + int(random() % 400);
            for (int s = 0; s < ASCAN_SAMPLES; ++s) {
                int v = s < 25 ? 240 : int(random() % 18);
                if (s >= echo && s < echo + 12)
                    v = 200 - 12 * (s - echo) + int(random() % 20);
                cycle.aScan[s] = uint8_t(v);
            }
        }
    }
    return tests;
}

struct Run {
    double seconds;
    long bytes;
    long pageFaults;
};

long MinorFaults()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

Run Measure(int n, const std::string &path)
{
    std::vector<FmdTestRecord> tests = MakeTests(n);
    static const char *texts[REPORTPDF_HEADER_TEXTS] = {"Benchmark Survey", "Client",     "Field",     "Asset",
                                                        "Company",          "01/04/2019", "05/04/2019", "R-1",
                                                        "Surveyor",         "Notes"};
    ReportPdfSurvey survey{};
    survey.fileName = "bench.csf";
    survey.fileNameWidth = 256;
    for (int k = 0; k < REPORTPDF_HEADER_TEXTS; ++k) {
        survey.texts[k] = texts[k];
        // Each width is the length of its text.
        survey.widths[k] = strlen(texts[k]);
    }
    survey.tests = tests.data();
    survey.numberOfTests = n;
    survey.total = n;
    survey.serialNumber = 1234;
    // For 100 tests this counts 20 flooded and 80 dry.
    for (const FmdTestRecord &r : tests)
        (r.result == FMD_RESULT__FLOODED ? survey.flooded : survey.dry) += 1;

    // The file question gets the path; any other popup is printed to stderr and answered with 1.
    PLATFORM_SetPopupResponder([&](PopupRequest &request) {
        if (request.kind != POPUP_FILE_SELECT) {
            fprintf(stderr, "message: %s: %s\n", request.title.c_str(), request.message.c_str());
            return 1;
        }
        request.path = path;
        return int(VAL_NEW_FILE_SELECTED);
    });
    // Removes any earlier file so that the stat afterwards sees only this run's output, or reports
    // -1 if none was written.
    remove(path.c_str());
    std::atomic<bool> done{false};
    const long faults = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    // Runs the report on its own thread, as the menu's worker does, so that its popups can be
    // served from the main thread below.
    std::thread worker([&] {
        REPORTPDF_CreateReport(&survey);
        done = true;
    });
    // The main thread serves the popups as the program's main loop would,
    // without taking a core from the worker.
    while (!done) {
        ProcessSystemEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // ru_minflt counts from the start of the process and covers every thread, so the difference
    // gives the faults of both the worker and the main thread during the report.
    const long pageFaults = MinorFaults() - faults;
    struct stat st {};
    const long bytes = stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
    return {seconds, bytes, pageFaults};
}

}  // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The first argument is the output folder (default /tmp); the second is a single test count
    // that replaces 100, 300 and 1000.
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    if (InitCVIRTEEx(argc, argv, nullptr) != 1)
        return 1;
    APPSETTINGS_SetDefaultValues();
    printf("%8s %10s %10s %14s %14s %12s\n", "tests", "seconds", "MB", "ms per test", "KB per test", "page faults");
    std::vector<int> sizes = {100, 300, 1000};
    if (argc > 2)
        sizes = {atoi(argv[2])};
    for (int n : sizes) {
        const Run r = Measure(n, folder + "/bench_report_" + std::to_string(n) + ".pdf");
        // For example, 2,097,152 bytes for 100 tests prints 2.00 MB and 20.5 KB per test.
        printf("%8d %10.2f %10.2f %14.2f %14.1f %12ld\n", n, r.seconds, r.bytes / 1048576.0, 1000.0 * r.seconds / n,
               r.bytes / 1024.0 / n, r.pageFaults);
        // Flushes so that each row appears as soon as its size is done.
        fflush(stdout);
    }
    CloseCVIRTE();
    return 0;
}
