// Survey save and open of 10,000 tests (28 MB), side by side with copying
// the same bytes (`cp`, then `sync` on the copy, since the save syncs its
// file) and reading them (`cat` to /dev/null), on the program's own main
// window (offscreen):
//   - save: the file writer on a worker thread, with the progress popup;
//   - open, file layer: the file reader on a worker thread;
//   - Open command: the whole command (SURVEYS_Open) on the main thread, from
//     the file to the survey table filled; and until the window has been
//     drawn again after it;
//   - memory: what the Open command adds to the process's resident set,
//     survey table included, each round in a fresh process that has started
//     as the program does and opened a small survey first.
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
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "tools/benchmarks/BenchProgram.h"

extern char **environ;

namespace {

constexpr int kTests = 10000;
constexpr int kWarmUpTests = 100;
const char *const kMeasureOpen = "--measure-open";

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

}  // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && strcmp(argv[1], kMeasureOpen) == 0)
        return MeasureOpen(argv[2], argv[3]);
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
    unlink(path.c_str());
    unlink(copy.c_str());
    unlink(warmUp.c_str());

    printf("survey of %d tests, %ld kB, %d rounds (medians)\n", kTests, fileKb, rounds);
    printf("save         %.3f s   cp+sync %.3f s   ratio %.2f\n", Median(save), Median(cpSync),
           Median(save) / Median(cpSync));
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
    BENCH_StopProgram(data);
    return 0;
}
