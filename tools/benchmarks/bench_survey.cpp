// Survey save and open of 10,000 tests (28 MB) on a worker thread with the
// progress popup, side by side with copying the same bytes (`cp`, then
// `sync` on the copy, since the save syncs its file) and reading them
// (`cat` to /dev/null); and the memory the open adds, against the file size.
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
#include <malloc.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "survey/Surveys.h"

extern char **environ;

namespace {

constexpr int kTests = 10000;

void MakeSurvey()
{
    SurveyHeader header = {};
    snprintf(header.title, sizeof header.title, "Benchmark");
    SURVEYS_Create(&header);
    for (int i = 0; i < kTests; ++i) {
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

// Runs a program with its arguments (stdout to /dev/null): seconds taken.
double Run(std::vector<const char *> args)
{
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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

long StatusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return atol(line.c_str() + strlen(field));
    return -1;
}

// Bytes the allocator has handed out and not had back.
size_t InUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    const std::string folder = argc > 1 ? argv[1] : ".";
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (InitCVIRTEEx(argc, argv, nullptr) != 1)
        return 2;
    SURVEYS_Init();
    const std::string path = folder + "/bench_survey.csf";
    const std::string copy = folder + "/bench_survey_copy.csf";

    std::vector<double> save, cpSync, open, cat, addedKb, rssAddedKb;
    long fileKb = 0;
    for (int r = 0; r < rounds; ++r) {
        MakeSurvey();
        int result = -1;
        save.push_back(OnWorker([&] { return SURVEYS_SaveToFile(path.c_str()); }, &result));
        if (result != 0) {
            fprintf(stderr, "save failed: %d\n", result);
            return 1;
        }
        struct stat info;
        stat(path.c_str(), &info);
        fileKb = long(info.st_size / 1024);
        cpSync.push_back(Run({"cp", path.c_str(), copy.c_str()}) + Run({"sync", copy.c_str()}));

        // The open's memory: the survey it replaces is an empty one.
        SurveyHeader empty = {};
        SURVEYS_Create(&empty);
        // Memory freed by the last round stays with the process, so what the
        // open adds is counted in bytes allocated; the list is sized once
        // from the file, so nothing is freed on the way.
        const long rssBefore = StatusKb("VmRSS:");
        const size_t before = InUse();
        open.push_back(OnWorker([&] { return SURVEYS_ReadFromFile(path.c_str()); }, &result));
        addedKb.push_back(double(InUse() - before) / 1024.0);
        rssAddedKb.push_back(double(StatusKb("VmRSS:") - rssBefore));
        if (result != 0 || SURVEYS_NumberOfTestResults() != kTests) {
            fprintf(stderr, "open failed: %d\n", result);
            return 1;
        }
        cat.push_back(Run({"cat", path.c_str()}));
    }
    unlink(path.c_str());
    unlink(copy.c_str());

    printf("survey of %d tests, %ld kB, %d rounds (medians)\n", kTests, fileKb, rounds);
    printf("save %.3f s   cp+sync %.3f s   ratio %.2f\n", Median(save), Median(cpSync), Median(save) / Median(cpSync));
    printf("open %.3f s   cat     %.3f s   ratio %.2f\n", Median(open), Median(cat), Median(open) / Median(cat));
    // The first open of a process fills memory the process never had; the
    // later rounds may reuse what the last round freed.
    printf("first open %.3f s   cat %.3f s   ratio %.2f\n", open[0], cat[0], open[0] / cat[0]);
    printf("open adds %.0f kB allocated = %.2f x the file (resident set grew by %.0f kB)\n", Median(addedKb),
           Median(addedKb) / double(fileKb), Median(rssAddedKb));
    CloseCVIRTE();
    return 0;
}
