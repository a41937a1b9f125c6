// The survey table on the program's own main window (offscreen), at 1,000
// and 10,000 tests:
//   - a full build of the table: columns, rows and info line, then drawn;
//   - logging one test through the logging command (as automatic logging
//     does after each finished test);
//   - deleting a test from the middle (confirmed).
// The command is timed alone, and again with the drawing of the window that
// follows it. Then the memory that logging costs a live survey: 10,000 tests
// logged one after the other into a new survey, as the growth of the
// process's resident set, against the 2839-byte record.
//
//   bench_survey_table [rounds=200]
//
// Prints medians and the slowest of each, in milliseconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/AppMain.h"
#include "core/FMDTest.h"
#include "platform/Timing.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "tools/benchmarks/BenchProgram.h"

namespace {

constexpr int kRecordSize = 2839;  // a test in a survey file
const int kResults[] = {2, 3, 4, 5, 2, 2, 6, 2};

FmdTestRecord MakeTest(int i)
{
    FmdTestRecord t = {};
    snprintf(t.location, sizeof t.location, "Leg %c%d", 'A' + i % 4, i % 20);
    snprintf(t.testId, sizeof t.testId, "T%d", i + 1);
    snprintf(t.notes, sizeof t.notes, "Note for test %d", i + 1);
    t.result = kResults[i % 8];
    t.memberDiameter = 300 + i % 700;
    t.flags = (i % 3 == 0) ? (uint32_t)FMDTEST_FLAG__UNITS_INCH : 0u;
    t.surfacePreparation = (uint16_t)(i % 8);
    t.testTimeLocal[5] = 119;
    return t;
}

// A new ordinary survey of n tests, shown.
void MakeSurvey(int n)
{
    SurveyHeader header = {};
    snprintf(header.title, sizeof header.title, "Benchmark %d", n);
    SURVEYS_Create(&header);
    for (int i = 0; i < n; ++i) {
        FmdTestRecord t = MakeTest(i);
        SURVEYS_InsertTest(&t);
    }
    SURVEYS_InsertCursor_Update();
    SURVEYGRID_RefreshCurrentSurvey();
    SURVEY_Get()->unsaved = 0;
    BENCH_Settle();
}

// A finished test waiting to be logged, as the live record holds it.
void FinishLiveTest(int i)
{
    FmdTestRecord *live = FMDTEST_Get();
    *live = MakeTest(i);
    live->flags |= FMDTEST_FLAG__FINAL;
    live->flags &= ~FMDTEST_FLAG__LOGGED;
}

// Seconds of each round: the command alone, and with the drawing after it.
struct Times {
    std::vector<double> command, drawn;

    template <typename F> void Time(F &&f)
    {
        const double start = Timer();
        f();
        const double done = Timer();
        BENCH_Settle();
        command.push_back(done - start);
        drawn.push_back(Timer() - start);
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2] * 1000.0;
}

double Slowest(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end()) * 1000.0;
}

void Print(const char *what, int n, const Times &t)
{
    printf("%-14s %7d %10.2f %10.2f %10.2f %10.2f\n", what, n, Median(t.command), Slowest(t.command),
           Median(t.drawn), Slowest(t.drawn));
}

}  // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 200;
    std::string data;
    if (!BENCH_StartProgram("bench_survey_table", &data))
        return 1;

    bool ok = true;
    printf("%-14s %7s %21s %21s\n", "", "", "command (ms)", "and drawn (ms)");
    printf("%-14s %7s %10s %10s %10s %10s\n", "", "tests", "median", "slowest", "median", "slowest");
    for (int n : {1000, 10000}) {
        MakeSurvey(n);
        Times build, log, remove;
        for (int r = 0; r < std::max(3, rounds / 10); ++r)
            build.Time([] {
                SURVEYGRID_CreateSurveyTreeView();
                SURVEYGRID_RefreshCurrentSurvey();
            });
        // Each round logs one test more: the survey grows by the rounds.
        for (int r = 0; r < rounds; ++r) {
            FinishLiveTest(SURVEYS_NumberOfTestResults());
            log.Time([&] { ok = ok && SURVEYS_LogCurrentTestIntoSurvey(0) == 0; });
        }
        // Each deleted test is logged again, so the size stays.
        for (int r = 0; r < std::max(3, rounds / 4); ++r) {
            const int before = SURVEYS_NumberOfTestResults();
            remove.Time([&] { SURVEYS_DeleteTestResults(before / 2); });
            ok = ok && SURVEYS_NumberOfTestResults() == before - 1;
            FinishLiveTest(before);
            ok = ok && SURVEYS_LogCurrentTestIntoSurvey(0) == 0;
            BENCH_Settle();
        }
        Print("full build", n, build);
        Print("log one test", n, log);
        Print("delete a row", n, remove);
    }

    // The memory of a live survey: tests logged one after the other.
    const int logged = 10000;
    MakeSurvey(0);
    const long before = BENCH_ResidentKb();
    for (int i = 0; i < logged; ++i) {
        FinishLiveTest(i);
        ok = ok && SURVEYS_LogCurrentTestIntoSurvey(0) == 0;
        ProcessSystemEvents();
    }
    BENCH_Settle();
    const long after = BENCH_ResidentKb();
    const double perTest = double(after - before) * 1024.0 / logged;
    printf("%d tests logged into a new survey: resident set +%ld kB, %.0f bytes a test = %.2f x the %d-byte "
           "record\n",
           logged, after - before, perTest, perTest / kRecordSize, kRecordSize);
    if (!ok)
        fprintf(stderr, "a log or a delete did not happen\n");
    BENCH_StopProgram(data);
    return ok ? 0 : 1;
}
