// Link latency: from the last byte of a STATUS frame written to the
// pseudo-terminal to its record reaching the state machine on the main
// thread, through the real serial thread, receive thread and delivery queue.
//
//   bench_latency [frames=1000]
//
// The main thread waits for its events as the program's main loop does.
// Prints p50, p99 and the maximum in milliseconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/AppLogic.h"
#include "core/AppSettings.h"
#include "link/Connection.h"
#include "link/RxMessageHandler.h"
#include "link/RxMessageQueue.h"
#include "platform/EventLoop.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "tests/support/Pty.h"
#include "tools/simulator/SimFrame.h"

namespace {

constexpr int kPort = 7;
constexpr int kWarmUpFrames = 20;

struct Arrival {
    int serial = -1;
    double time = 0;
    int portOpened = 0;
};
Arrival gArrival;

// The link's application events come here instead of the state machine.
void RecordArrival(int event, void *record)
{
    if (event == APPLOGIC_EVENT__COMMS_PORT_OPEN)
        gArrival.portOpened = 1;
    if (event == APPLOGIC_EVENT__RX_STATUS && record != nullptr) {
        gArrival.serial = static_cast<StatusRecord *>(record)->serialNumber;
        gArrival.time = Timer();
    }
}

// One pass of the main loop, waiting at most maxWait for the next event.
void PumpOnce(double maxWait)
{
    ProcessSystemEvents();
    PLATFORM_WaitForEvents(maxWait);
}

// The main loop until done: the wake-up for the frame only ends the wait,
// and the frame is handled by the event processing after it, so done is
// asked between the two, before waiting again.
bool PumpUntil(bool (*done)(int), int arg, double timeoutSeconds)
{
    const double end = Timer() + timeoutSeconds;
    for (;;) {
        ProcessSystemEvents();
        if (done(arg))
            return true;
        const double left = end - Timer();
        if (left <= 0)
            return false;
        PLATFORM_WaitForEvents(std::min(left, 0.5));
    }
}

sim::Bytes StatusFrame(int serial)
{
    sim::Bytes payload(MSG_LENGTH__STATUS - 9, 0);
    sim::PutU32(payload, 11 - 7, static_cast<uint32_t>(serial));
    return sim::MakeFrame(MSG_CODE__STATUS, payload);
}

double Percentile(std::vector<double> sorted, double p)
{
    size_t index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    Pty pty;
    if (!pty.Open()) {
        fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    TEST_MapComPort(kPort, pty.SlavePath());
    static char name[] = "bench_latency";
    static char *args[] = {name, nullptr};
    if (!InitCVIRTEEx(1, args, nullptr)) {
        fprintf(stderr, "no user-interface run-time\n");
        return 1;
    }
    CONNECTION_SetAppEventSink(RecordArrival);
    if (CONNECTION_Initialise() != 0 || RXMSGQUEUES_Create() != 0) {
        fprintf(stderr, "queues not created\n");
        return 1;
    }
    SubseaConnectionSettings settings{};
    settings.comPort = kPort;
    settings.baudRate = 115200;
    settings.gaugeType = FMD_GAUGE_TYPE;
    if (CONNECTION_ConnectToGauge(&settings) != 0 ||
        !PumpUntil([](int) { return gArrival.portOpened != 0; }, 0, 5.0)) {
        fprintf(stderr, "link did not start\n");
        return 1;
    }

    std::mt19937 random(12345);
    std::uniform_real_distribution<double> pause(0.0, 0.012);
    std::vector<double> latencies;
    latencies.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < kWarmUpFrames + frames; i++) {
        const sim::Bytes frame = StatusFrame(i);
        if (pty.Write(frame.data(), frame.size()) != static_cast<int>(frame.size())) {
            fprintf(stderr, "write failed\n");
            return 1;
        }
        const double written = Timer();
        if (!PumpUntil([](int serial) { return gArrival.serial == serial; }, i, 2.0)) {
            fprintf(stderr, "frame %d not delivered\n", i);
            return 1;
        }
        if (i >= kWarmUpFrames)
            latencies.push_back(gArrival.time - written);
        // Land the next frame anywhere in the threads' 10 ms passes.
        const double until = Timer() + pause(random);
        for (double now = Timer(); now < until; now = Timer())
            PumpOnce(until - now);
    }
    CONNECTION_DisconnectFromGauge();

    std::sort(latencies.begin(), latencies.end());
    printf("frames %zu\n", latencies.size());
    printf("latency p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", Percentile(latencies, 0.50) * 1000.0,
           Percentile(latencies, 0.99) * 1000.0, latencies.back() * 1000.0);
    return 0;
}
