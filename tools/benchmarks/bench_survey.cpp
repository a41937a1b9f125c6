// Survey save and open of 10,000 tests (28 MB), side by side with copying
// the same bytes (`cp`, then `sync` on the copy, since the save syncs its
// file) and reading them (`cat` to /dev/null), on the program's own main
// window (offscreen):
//   - save: the file writer on a worker thread, with the progress popup;
//     the first save of the process apart from the later ones, which may
//     reuse memory the earlier ones freed; and File > Save As of 10,000
//     tests opened from a file, rounds + 1 times in a fresh process, the
//     first apart from the later ones;
//   - open, file layer: the file reader on a worker thread;
//   - Open command: the whole command (SURVEYS_Open) on the main thread, from
//     the file to the survey table filled; and until the window has been
//     drawn again after it;
//   - memory: what the Open command adds to the process's resident set,
//     survey table included, each round in a fresh process that has started
//     as the program does and opened a small survey first;
//   - memory given back: the resident set before File > Open of a survey of
//     50,000 tests, after it, and after File > New; before and after the
//     open of one of 20,000 tests, and after the open of 100 tests that
//     follows it; before and after the open of a damaged survey of 50,000
//     tests whose record 5,000 is bad; before and after the open of 10,000
//     tests, and after two File > Save As of them and File > New; before
//     and after the open of 10,000 tests, and after its PDF report, its
//     workbook and File > New. Each in a fresh process that has started as
//     the program does and opened a small survey first, through the menus,
//     as the operator would.
//
//   bench_survey [folder=.] [rounds=5]
//
// The folder should be on the disk the surveys live on (not a tmpfs).
// Prints the median of each and the ratios, and the first open apart.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/AppMain.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/ThreadsQueues.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "tests/support/PanelOperator.h"
#include "tests/survey/SurveyTestData.h"
#include "tools/benchmarks/BenchProgram.h"
#include "MainWindowUI.h"

extern char **environ;

namespace {

constexpr int kTests = 10000;
constexpr int kWarmUpTests = 100;
const char *const kMeasureOpen = "--measure-open";
const char *const kMeasureRelease = "--measure-release";
const char *const kMeasureSaves = "--measure-saves";
constexpr int kLargeTests = 50000;
constexpr int kMiddleTests = 20000;
constexpr int kDamagedRecord = 5000;

// The current survey becomes one of n tests.
void MakeSurvey(int n)
{
    SurveyHeader header = {};
    snprintf(header.title, sizeof header.title, "Benchmark");
    SURVEYS_Create(&header);
    for (int i = 0; i < n; ++i) {
        FmdTestRecord t = {};
        t.result = FMD_RESULT__DRY + i % 3;
        snprintf(t.testId, sizeof t.testId, "T%d", i + 1);
        for (auto &cycle : t.cycles)
            for (size_t k = 0; k < sizeof cycle.aScan; ++k)
                cycle.aScan[k] = uint8_t(k * 3 + i);
        SURVEYS_InsertTest(&t);
    }
}

// Seconds the call takes on a worker while this (main) thread handles events.
double OnWorker(const std::function<int()> &call, int *result)
{
    std::atomic<bool> done{false};
    const double start = Timer();
    std::thread worker([&] {
        *result = call();
        done = true;
    });
    while (!done) {
        ProcessSystemEvents();
        PLATFORM_WaitForEvents(0.001);
    }
    worker.join();
    return Timer() - start;
}

// The whole Open command: seconds until it returns, and until the window
// has been drawn after it.
double OpenCommand(const std::string &path, int *result, double *drawn = nullptr)
{
    SURVEY_Get()->unsaved = 0;  // nothing to ask about
    const double start = Timer();
    *result = SURVEYS_Open(path.c_str());
    const double command = Timer() - start;
    BENCH_Settle();
    if (drawn)
        *drawn = Timer() - start;
    return command;
}

// Runs a program with its arguments (stdout to outPath): seconds taken.
double Run(std::vector<const char *> args, const char *outPath = "/dev/null")
{
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const double start = Timer();
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, const_cast<char **>(args.data()), environ) != 0) {
        perror(args[0]);
        exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return Timer() - start;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The child of one memory round: prints the resident set before and after
// the Open command, in kB.
int MeasureOpen(const char *warmUp, const char *path)
{
    std::string data;
    if (!BENCH_StartProgram("bench_survey", &data))
        return 1;
    int result = -1;
    OpenCommand(warmUp, &result);
    const long before = BENCH_ResidentKb();
    OpenCommand(path, &result);
    const long after = BENCH_ResidentKb();
    printf("%ld %ld %d %d\n", before, after, result, SURVEYS_NumberOfTestResults());
    BENCH_StopProgram(data);
    return 0;
}

// The menu item, with path chosen in its file dialog.
void MenuWithFile(int item, const std::string &path)
{
    PLATFORM_SetPopupResponder([path](PopupRequest &request) {
        if (request.kind == POPUP_FILE_SELECT)
            request.path = path;
        return 1;
    });
    PLATFORM_OperatorMenuItem(ghMainPanel, item);
    BENCH_Settle();
}

// File > Open of path: true when it opened (a failed open clears the
// current path).
bool MenuOpen(const std::string &path)
{
    SURVEY_Get()->unsaved = 0;  // nothing to ask about
    MenuWithFile(MENU_FILE_OPEN, path);
    return path == SURVEYS_GetCurrentPath();
}

// File > New, with the details confirmed as they are offered.
void MenuNew()
{
    SURVEY_Get()->unsaved = 0;
    PanelOperator details([](int panel) {
        return PanelTitle(panel) == "Survey Details" &&
               PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton) >= 0;
    });
    PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_NEW);
    BENCH_Settle();
}

// A report of the current survey from its menu item, into path; returns
// once its worker has ended.
bool MenuReport(int item, const std::string &path)
{
    PLATFORM_SetDefaultProgramOpener([](const char *) { return 0; });
    MenuWithFile(item, path);
    const bool ended = PLATFORM_WaitForThreadPoolIdle(-1) == 0;
    BENCH_Settle();
    struct stat info;
    const bool written = stat(path.c_str(), &info) == 0 && info.st_size > 0;
    unlink(path.c_str());
    return ended && written;
}

// The child of the memory-given-back rounds: prints the resident set in kB
// before the first open of one scenario ("new", "small", "damaged", "saved"
// or "report"), after it, after the work done on the survey (the saves, the
// reports; none in the others) and after the last step, the number of tests
// the survey holds at the end, and 1 when every step went as it should.
int MeasureRelease(const char *scenario, const char *small, const char *large, const char *middle,
                   const char *damaged, const char *saved, const char *reported)
{
    std::string data;
    if (!BENCH_StartProgram("bench_survey", &data))
        return 1;
    bool ok = MenuOpen(small);
    const long before = BENCH_ResidentKb();
    long opened = 0, worked = 0, after = 0;
    if (strcmp(scenario, "new") == 0) {
        ok = MenuOpen(large) && ok;
        opened = worked = BENCH_ResidentKb();
        MenuNew();
        after = BENCH_ResidentKb();
    } else if (strcmp(scenario, "small") == 0) {
        ok = MenuOpen(middle) && ok;
        opened = worked = BENCH_ResidentKb();
        ok = MenuOpen(small) && ok;
        after = BENCH_ResidentKb();
    } else if (strcmp(scenario, "saved") == 0) {
        ok = MenuOpen(saved) && ok;
        opened = BENCH_ResidentKb();
        const std::string copy = std::string(saved) + ".copy.csf";
        MenuWithFile(MENU_FILE_SAVE_AS, copy);
        MenuWithFile(MENU_FILE_SAVE_AS, copy);
        worked = BENCH_ResidentKb();
        unlink(copy.c_str());
        MenuNew();
        after = BENCH_ResidentKb();
    } else if (strcmp(scenario, "report") == 0) {
        ok = MenuOpen(reported) && ok;
        opened = BENCH_ResidentKb();
        ok = MenuReport(MENU_FILE_REPORT_PDF, std::string(reported) + ".pdf") && ok;
        ok = MenuReport(MENU_FILE_REPORT_EXCEL, std::string(reported) + ".xlsx") && ok;
        worked = BENCH_ResidentKb();
        MenuNew();
        after = BENCH_ResidentKb();
    } else {
        ok = !MenuOpen(damaged) && ok;
        opened = worked = after = BENCH_ResidentKb();
    }
    printf("%ld %ld %ld %ld %d %d\n", before, opened, worked, after, SURVEYS_NumberOfTestResults(), ok ? 1 : 0);
    BENCH_StopProgram(data);
    return 0;
}

// One memory-given-back round in a fresh process: the resident set in kB at
// its four steps and the tests held at the end; false when it failed.
bool ReleaseRound(const std::string &measured, const char *scenario, const std::vector<std::string> &files,
                  long kb[4], int *tests)
{
    std::vector<const char *> args = {"/proc/self/exe", kMeasureRelease, scenario};
    for (const std::string &file : files)
        args.push_back(file.c_str());
    Run(args, measured.c_str());
    FILE *in = fopen(measured.c_str(), "r");
    int ok = 0;
    const int got = in ? fscanf(in, "%ld %ld %ld %ld %d %d", &kb[0], &kb[1], &kb[2], &kb[3], tests, &ok) : 0;
    if (in)
        fclose(in);
    return got == 6 && ok == 1;
}

double Mb(long kb) { return kb / 1024.0; }

// The child of the saves round: opens the survey at path from the menu, then
// saves it to copy with File > Save As n times; prints the seconds each save
// took, from the menu item to the file renamed into place.
int MeasureSaves(const char *small, const char *path, const char *copy, int n)
{
    std::string data;
    if (!BENCH_StartProgram("bench_survey", &data))
        return 1;
    if (!MenuOpen(small) || !MenuOpen(path))
        return 1;
    for (int i = 0; i < n; ++i) {
        PLATFORM_SetPopupResponder([copy](PopupRequest &request) {
            if (request.kind == POPUP_FILE_SELECT)
                request.path = copy;
            return 1;
        });
        const double start = Timer();
        PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS);
        printf("%.4f ", Timer() - start);
        BENCH_Settle();
    }
    printf("\n");
    unlink(copy);
    BENCH_StopProgram(data);
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && strcmp(argv[1], kMeasureOpen) == 0)
        return MeasureOpen(argv[2], argv[3]);
    if (argc == 9 && strcmp(argv[1], kMeasureRelease) == 0)
        return MeasureRelease(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argv[8]);
    if (argc == 6 && strcmp(argv[1], kMeasureSaves) == 0)
        return MeasureSaves(argv[2], argv[3], argv[4], atoi(argv[5]));
    const std::string folder = argc > 1 ? argv[1] : ".";
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    std::string data;
    if (!BENCH_StartProgram("bench_survey", &data))
        return 2;
    const std::string path = folder + "/bench_survey.csf";
    const std::string copy = folder + "/bench_survey_copy.csf";
    const std::string warmUp = folder + "/bench_survey_small.csf";
    const std::string measured = data + "/measured.txt";
    MakeSurvey(kWarmUpTests);
    if (SURVEYS_SaveToFile(warmUp.c_str()) != 0) {
        fprintf(stderr, "save failed\n");
        return 1;
    }

    std::vector<double> save, cpSync, open, command, drawn, cat, rssAddedKb;
    long fileKb = 0;
    for (int r = 0; r < rounds; ++r) {
        int result = -1;
        MakeSurvey(kTests);
        save.push_back(OnWorker([&] { return SURVEYS_SaveToFile(path.c_str()); }, &result));
        if (result != 0) {
            fprintf(stderr, "save failed: %d\n", result);
            return 1;
        }
        struct stat info;
        stat(path.c_str(), &info);
        fileKb = long(info.st_size / 1024);
        cpSync.push_back(Run({"cp", path.c_str(), copy.c_str()}) + Run({"sync", copy.c_str()}));

        // The file layer alone, into an empty survey, then the whole command.
        SurveyHeader empty = {};
        SURVEYS_Create(&empty);
        open.push_back(OnWorker([&] { return SURVEYS_ReadFromFile(path.c_str()); }, &result));
        if (result != 0 || SURVEYS_NumberOfTestResults() != kTests) {
            fprintf(stderr, "open failed: %d\n", result);
            return 1;
        }
        cat.push_back(Run({"cat", path.c_str()}));
        double shown = 0;
        command.push_back(OpenCommand(path, &result, &shown));
        drawn.push_back(shown);
        if (result != 0 || SURVEYS_NumberOfTestResults() != kTests) {
            fprintf(stderr, "Open command failed: %d\n", result);
            return 1;
        }

        Run({"/proc/self/exe", kMeasureOpen, warmUp.c_str(), path.c_str()}, measured.c_str());
        long before = 0, after = 0;
        int opened = -1, tests = 0;
        FILE *in = fopen(measured.c_str(), "r");
        const int got = in ? fscanf(in, "%ld %ld %d %d", &before, &after, &opened, &tests) : 0;
        if (in)
            fclose(in);
        if (got != 4 || opened != 0 || tests != kTests) {
            fprintf(stderr, "the memory round failed\n");
            return 1;
        }
        rssAddedKb.push_back(double(after - before));
    }
    unlink(copy.c_str());

    // Memory given back: one round of each scenario.
    const std::string large = folder + "/bench_survey_large.csf";
    const std::string middle = folder + "/bench_survey_middle.csf";
    const std::string damaged = folder + "/bench_survey_damaged.csf";
    // The reported survey's tests have every field set and three A-scans
    // each, as the report draws them.
    const std::string reported = folder + "/bench_survey_reported.csf";
    if (!survey_test::WriteSurveyFile(large, kLargeTests) || !survey_test::WriteSurveyFile(middle, kMiddleTests) ||
        !survey_test::WriteSurveyFile(damaged, kLargeTests, kDamagedRecord) ||
        !survey_test::WriteSurveyFile(reported, kTests)) {
        fprintf(stderr, "the large surveys could not be written\n");
        return 1;
    }
    const std::vector<std::string> files = {warmUp, large, middle, damaged, path, reported};
    long afterNew[4], afterSmall[4], afterDamaged[4], afterSaved[4], afterReport[4];
    int testsNew = -1, testsSmall = -1, testsDamaged = -1, testsSaved = -1, testsReport = -1;
    const bool released = ReleaseRound(measured, "new", files, afterNew, &testsNew) &&
                          ReleaseRound(measured, "small", files, afterSmall, &testsSmall) &&
                          ReleaseRound(measured, "damaged", files, afterDamaged, &testsDamaged) &&
                          ReleaseRound(measured, "saved", files, afterSaved, &testsSaved) &&
                          ReleaseRound(measured, "report", files, afterReport, &testsReport);
    // Saves from the menu: the first and the later ones of a fresh process.
    std::vector<double> menuSaves;
    const std::string saves = std::to_string(rounds + 1);
    Run({"/proc/self/exe", kMeasureSaves, warmUp.c_str(), reported.c_str(), copy.c_str(), saves.c_str()},
        measured.c_str());
    if (FILE *in = fopen(measured.c_str(), "r")) {
        double seconds;
        while (fscanf(in, "%lf", &seconds) == 1)
            menuSaves.push_back(seconds);
        fclose(in);
    }
    for (const std::string &file : files)
        unlink(file.c_str());
    if (menuSaves.size() != size_t(rounds + 1)) {
        fprintf(stderr, "the saves round failed\n");
        return 1;
    }
    if (!released || testsNew != 0 || testsSmall != kWarmUpTests || testsDamaged != kDamagedRecord - 1 ||
        testsSaved != 0 || testsReport != 0) {
        fprintf(stderr, "the memory-given-back rounds failed\n");
        return 1;
    }

    printf("survey of %d tests, %ld kB, %d rounds (medians)\n", kTests, fileKb, rounds);
    printf("save         %.3f s   cp+sync %.3f s   ratio %.2f\n", Median(save), Median(cpSync),
           Median(save) / Median(cpSync));
    // The first save of the process fills memory it never had; the later
    // ones may reuse what the earlier ones freed.
    const std::vector<double> laterSaves(save.begin() + 1, save.end());
    if (!laterSaves.empty())
        printf("first save   %.3f s   later saves %.3f s (median of %zu)\n", save[0], Median(laterSaves),
               laterSaves.size());
    printf("File > Save As, fresh process: first %.3f s   later %.3f s (median of %d)\n", menuSaves[0],
           Median(std::vector<double>(menuSaves.begin() + 1, menuSaves.end())), rounds);
    printf("open (file)  %.3f s   cat     %.3f s   ratio %.2f\n", Median(open), Median(cat),
           Median(open) / Median(cat));
    printf("Open command %.3f s   cat     %.3f s   ratio %.2f\n", Median(command), Median(cat),
           Median(command) / Median(cat));
    printf("  and drawn  %.3f s   cat     %.3f s   ratio %.2f\n", Median(drawn), Median(cat),
           Median(drawn) / Median(cat));
    // The first open of a process fills memory the process never had; the
    // later rounds may reuse what the last round freed.
    printf("first open (file) %.3f s   cat %.3f s   ratio %.2f\n", open[0], cat[0], open[0] / cat[0]);
    printf("Open command adds %.0f kB to the resident set = %.2f x the file\n", Median(rssAddedKb),
           Median(rssAddedKb) / double(fileKb));
    printf("resident set (MB), before the open / after it / after the saves or reports / after the last step\n");
    const auto print = [](const char *what, const long kb[4]) {
        printf("  %-46s %7.1f %7.1f %7.1f %7.1f  (%+.1f)\n", what, Mb(kb[0]), Mb(kb[1]), Mb(kb[2]), Mb(kb[3]),
               Mb(kb[3] - kb[0]));
    };
    char what[80];
    snprintf(what, sizeof what, "open %d tests, then New", kLargeTests);
    print(what, afterNew);
    snprintf(what, sizeof what, "open %d tests, then %d tests", kMiddleTests, kWarmUpTests);
    print(what, afterSmall);
    snprintf(what, sizeof what, "open %d tests, record %d bad (%d kept)", kLargeTests, kDamagedRecord,
             testsDamaged);
    print(what, afterDamaged);
    snprintf(what, sizeof what, "open %d tests, 2 x Save As, New", kTests);
    print(what, afterSaved);
    snprintf(what, sizeof what, "open %d tests, PDF, workbook, New", kTests);
    print(what, afterReport);
    BENCH_StopProgram(data);
    return 0;
}
