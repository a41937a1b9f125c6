// Memory over connect and disconnect cycles: the whole program (start-up,
// main window, state machine, link threads) against the instrument simulator
// (tvxsim, a process of its own, so that its records of the commands it got
// are not counted) on a pseudo-terminal, driven through the Connect and
// Disconnect menu items as the operator would.
//
//   bench_connect_cycles [cycles=200]
//
// Prints the process's RSS and the bytes the allocator has handed out, after
// a few warm-up cycles and then every 25 cycles, with the growth per cycle
// over the whole run and over its second half (a cache levels off, a leak
// does not).
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/SystemTest.h"
#include "platform/Timing.h"
#include "platform/UiTesting.h"
#include "platform/UiTestingWidgets.h"
#include "platform/UserInterface.h"
#include "tests/support/Pty.h"
#include "tools/benchmarks/BenchProgram.h"
#include "MainWindowUI.h"

namespace {

constexpr int kPort = 11;
constexpr int kWarmUpCycles = 10;
constexpr int kReportEvery = 25;
constexpr double kStateWait = 10.0;

// Bytes the allocator holds for the program: what it has handed out and not
// had back, plus what its per-thread caches keep. Moves with the caches.
long AllocatorBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return long(m.uordblks + m.hblkhd);
}

}  // namespace

// Live heap bytes exactly: every allocation of the process goes through
// these, which count the usable size of each block.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {
std::atomic<long> gLiveBytes{0};
void *Counted(void *block)
{
    if (block)
        gLiveBytes += long(malloc_usable_size(block));
    return block;
}
void Uncount(void *block)
{
    if (block)
        gLiveBytes -= long(malloc_usable_size(block));
}
}  // namespace

extern "C" {
void *malloc(size_t size) { return Counted(__libc_malloc(size)); }
void *calloc(size_t n, size_t size) { return Counted(__libc_calloc(n, size)); }
void *realloc(void *block, size_t size)
{
    Uncount(block);
    void *moved = __libc_realloc(block, size);
    if (!moved && block && size)
        return Counted(block);  // the old block stays
    return Counted(moved);
}
void free(void *block)
{
    Uncount(block);
    __libc_free(block);
}
void *memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
void *aligned_alloc(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *block = __libc_memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *out = Counted(block);
    return 0;
}
void *valloc(size_t size) { return Counted(__libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size)); }
}

namespace {

long HeapBytes() { return gLiveBytes.load(); }

// The main loop's passes until the state is reached.
bool RunUntilState(int state)
{
    const double end = Timer() + kStateWait;
    while (APPLOGIC_GetSystemState() != state) {
        if (Timer() > end)
            return false;
        ProcessSystemEvents();
        PLATFORM_WaitForEvents(0.05);
    }
    return true;
}

void Run(double seconds)
{
    const double end = Timer() + seconds;
    while (Timer() < end) {
        ProcessSystemEvents();
        PLATFORM_WaitForEvents(0.05);
    }
}

std::string ProgramBeside(const char *self, const char *name)
{
    char path[PATH_MAX] = "";
    if (readlink("/proc/self/exe", path, sizeof path - 1) <= 0)
        snprintf(path, sizeof path, "%s", self);
    std::string folder(path);
    return folder.substr(0, folder.rfind('/') + 1) + name;
}

bool Cycle(int n)
{
    if (PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_CONNECT) != 0 ||
        !RunUntilState(FMD_SYSTEM_STATE__FMDTEST_READY)) {
        fprintf(stderr, "cycle %d: not ready (state %d)\n", n, APPLOGIC_GetSystemState());
        return false;
    }
    if (PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_DISCONNECT) != 0 ||
        !RunUntilState(FMD_SYSTEM_STATE__WAITING_CONNECTION)) {
        fprintf(stderr, "cycle %d: not disconnected (state %d)\n", n, APPLOGIC_GetSystemState());
        return false;
    }
    return true;
}

struct Sample {
    int cycle;
    long rssKb;
    long heap;
    long allocator;
};

Sample Take(int cycle) { return Sample{cycle, BENCH_ResidentKb(), HeapBytes(), AllocatorBytes()}; }

double PerCycle(long from, long to, int cycles) { return cycles ? double(to - from) / cycles : 0.0; }

void Print(const Sample &s, const Sample &first)
{
    const int cycles = s.cycle - first.cycle;
    printf("%8d %10ld %12ld %14ld %12.1f %14.1f %16.1f\n", s.cycle, s.rssKb, s.heap, s.allocator,
           PerCycle(first.rssKb * 1024, s.rssKb * 1024, cycles), PerCycle(first.heap, s.heap, cycles),
           PerCycle(first.allocator, s.allocator, cycles));
}

}  // namespace

int main(int argc, char *argv[])
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int cycles = argc > 1 ? atoi(argv[1]) : 200;
    if (cycles < 2)
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char tmpl[] = "/tmp/bench_connect_cycles-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        return 1;
    setenv("XDG_DATA_HOME", dir, 1);
    setenv("HOME", dir, 1);
    setenv("TVX_COMPORTS", (std::string(dir) + "/comports").c_str(), 1);

    // Probe connected, in contact, calibrated.
    const std::string link = std::string(dir) + "/tvxsim-port";
    const std::string simulatorPath = ProgramBeside(argv[0], "tvxsim");
    const char *simArgs[] = {simulatorPath.c_str(), "--link", link.c_str(), "--serial", "1234", "--status-bits", "6",
                             "--period-ms", "50", nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t simulator = 0;
    const int spawned = posix_spawn(&simulator, simArgs[0], &quiet, nullptr, const_cast<char **>(simArgs), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        fprintf(stderr, "cannot start %s\n", simArgs[0]);
        return 1;
    }
    for (int i = 0; i < 200 && access(link.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    TEST_MapComPort(kPort, link);

    static char arg0[] = "tvxfmd";
    char *args[] = {arg0, nullptr};
    if (APPMAIN_StartUp(1, args) != 1)
        return 1;
    APPSETTINGS_SetSubseaConnectionSettings(kPort, 115200, FMD_GAUGE_TYPE);
    // A passed system test of this instrument: connecting ends in readiness
    // without a popup.
    SystemTestRecord *stored = SYSTEMTEST_GetResults();
    stored->verdict = SYSTEMTEST_RESULT__PASSED;
    stored->serialNumber = 1234;
    stored->testTime = int32_t(time(nullptr));
    SYSTEMTEST_SaveToFile();
    // The waiting state's entry, at the next event, enables Connect.
    if (!RunUntilState(FMD_SYSTEM_STATE__WAITING_CONNECTION))
        return 1;
    Run(1.5);

    for (int n = 1; n <= kWarmUpCycles; ++n)
        if (!Cycle(n))
            return 1;
    Run(0.5);
    printf("%8s %10s %12s %14s %12s %14s %16s\n", "cycles", "RSS (kB)", "live heap (B)", "allocator (B)",
           "RSS B/cycle", "heap B/cycle", "allocator B/cycle");
    const Sample first = Take(0);
    Print(first, first);
    Sample half = first;
    Sample last = first;
    for (int n = 1; n <= cycles; ++n) {
        if (!Cycle(kWarmUpCycles + n))
            return 1;
        if (n % kReportEvery == 0 || n == cycles) {
            Run(0.2);
            last = Take(n);
            Print(last, first);
        }
        if (n == cycles / 2)
            half = Take(n);
    }
    const int second = last.cycle - half.cycle;
    printf("second half: RSS %.1f B/cycle, live heap %.1f B/cycle, allocator %.1f B/cycle\n",
           PerCycle(half.rssKb * 1024, last.rssKb * 1024, second), PerCycle(half.heap, last.heap, second),
           PerCycle(half.allocator, last.allocator, second));

    LogPrintf("ShutdownApp");
    ShutdownApp();
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
    return 0;
}
