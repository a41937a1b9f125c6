// Throughput of the frame receiver and the decoder on the stream a busy
// instrument sends: STATUS frames with FMD_RESULTS among them, delivered in
// serial-read-sized chunks. The line carries 11,520 bytes/s at 115200 baud.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "link/RxMessageHandler.h"
#include "link/SerBufIF.h"
#include "tools/simulator/SimFrame.h"

namespace {

std::vector<uint8_t> MakeStream()
{
    sim::Bytes status(87, 0);
    sim::PutU32(status, 11, 1234);
    sim::PutU32(status, 31, 0x106);
    sim::Bytes cycle(839, 0);
    sim::PutU16(cycle, 19, 0x0011);
    for (int i = 0; i < 640; ++i)
        cycle[35 + i] = static_cast<uint8_t>(i);
    const sim::Bytes statusFrame = sim::MakeFrameFromImage(0x0301, 87, status);
    const sim::Bytes cycleFrame = sim::MakeFrameFromImage(0x0302, 839, cycle);

    // Ten STATUS frames per second and three cycles per test: roughly one
    // cycle result to every four STATUS frames during testing.
    std::vector<uint8_t> stream;
    for (int k = 0; k < 64; ++k) {
        for (int s = 0; s < 4; ++s)
            stream.insert(stream.end(), statusFrame.begin(), statusFrame.end());
        stream.insert(stream.end(), cycleFrame.begin(), cycleFrame.end());
    }
    return stream;
}

void BM_ReceiveAndDecode(benchmark::State &state)
{
    const std::vector<uint8_t> stream = MakeStream();
    const size_t chunk = static_cast<size_t>(state.range(0));
    SerBufReceiver rx;
    SERBUFIF_RxReset(&rx);
    size_t frames = 0;
    double now = 0;
    for (auto _ : state) {
        size_t pos = 0;
        while (pos < stream.size()) {
            size_t n = std::min(chunk, stream.size() - pos);
            n = SERBUFIF_RxAdd(&rx, stream.data() + pos, n);
            pos += n;
            for (;;) {
                SerBufRxResult r;
                SERBUFIF_RxTake(&rx, now, &r);
                if (r.kind != SERBUF_RX__FRAME)
                    break;
                RXMSGHANDLER_ProcessRxMessage(r.frame, r.length);
                ++frames;
            }
            now += 0.01;
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
    state.counters["frames"] = static_cast<double>(frames);
}

}  // namespace

// Chunk sizes: one 10 ms pass at line rate (~115 bytes), and a full read.
BENCHMARK(BM_ReceiveAndDecode)->Arg(115)->Arg(4096);

BENCHMARK_MAIN();
