// Results output: the line of a finished test built from its record and
// handed through the line queue to the reader's side, as the output thread
// takes it. The port itself (about 200 lines a second) is not measured.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/ThreadsQueues.h"
#include "report/ResultsOutput.h"

namespace {

FmdTestRecord Record()
{
    FmdTestRecord r{};
    strcpy(r.location, "PLATFORM-A JACKET LEG B2");
    strcpy(r.testId, "NODE-1234-BRACE-07");
    strcpy(r.positionAlongMember, "1250mm");
    r.memberType = 2;
    r.result = 3;
    r.memberDiameter = 1270;
    r.maxFloodedPosition = 1105;
    r.surfaceCondition = 2;
    r.surfacePreparation = 5;
    const int32_t t[9] = {31, 42, 13, 16, 11, 126, 3, 349, 0};
    memcpy(r.testTimeLocal, t, sizeof t);
    return r;
}

void BM_BuildAndHandOver(benchmark::State &state)
{
    ResultsOutputSettings a;
    RESULTSOUTPUT_SetDefaults(&a);
    for (int32_t *f : {&a.sendPosition, &a.sendPreparation, &a.sendSurfaceCondition, &a.sendSerialNumber})
        *f = 1;
    const FmdTestRecord r = Record();
    CmtTSQHandle queue = 0;
    CmtNewTSQ(a.queueDepth, size_t(a.lineSize), OPT_TSQ_AUTO_FLUSH_EXACT, &queue);
    char line[255];
    char taken[255];
    for (auto _ : state) {
        memset(line, 0, sizeof line);
        size_t length = 0;
        RESULTSOUTPUT_BuildLine(&a, &r, 123456, line, sizeof line, &length);
        CmtWriteTSQData(queue, line, 1, 100, nullptr);
        CmtReadTSQData(queue, taken, 1, 0, TSQ_READ_REMOVE);
        benchmark::DoNotOptimize(taken);
    }
    state.SetItemsProcessed(state.iterations());
    CmtDiscardTSQ(queue);
}
BENCHMARK(BM_BuildAndHandOver);

}  // namespace

BENCHMARK_MAIN();
