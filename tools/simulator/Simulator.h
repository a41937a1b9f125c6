// Instrument simulator: the subsea instrument's side of the link on a
// pseudo-terminal. It sends STATUS periodically, answers the four commands,
// and can misbehave in the ways a real line does. Test equipment: one thread,
// one mutex, no cleverness.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/simulator/SimFrame.h"

namespace sim {

enum class CycleKind { Valid, Flooded, LostContact, Noisy };
enum class AScanShape { Flat, Echo, Ramp, Noise };

struct CycleSpec {
    CycleKind kind = CycleKind::Valid;
    int32_t floodedDistanceMm = 0;
    int16_t gainDb = 0;  // 0: the gain the command asked for (A, B, then B)
    AScanShape shape = AScanShape::Echo;
    bool final = false;  // the last cycle of a test is marked final anyway
};

// Ways to misbehave; combine as a mask.
enum Fault : uint32_t {
    FAULT_NONE = 0,
    FAULT_SILENCE = 1u << 0,             // send nothing at all
    FAULT_BAD_CRC = 1u << 1,             // corrupt the CRC of frames
    FAULT_GARBAGE = 1u << 2,             // a few junk bytes before frames
    FAULT_WRONG_LENGTH = 1u << 3,        // STATUS one byte long (88, good CRC)
    FAULT_UNKNOWN_CODE = 1u << 4,        // an extra frame of code 0x0307
    FAULT_STALLED_BODY = 1u << 5,        // half a frame, a pause, the rest
    FAULT_SPLIT_FRAMES = 1u << 6,        // each frame in three writes
    FAULT_SEVERAL_PER_WRITE = 1u << 7,   // STATUS twice in one write
    FAULT_INTERFACE_SIGNATURE = 1u << 8, // the RS-232/RS-485 signature instead of STATUS
    FAULT_IGNORE_COMMANDS = 1u << 9,     // record commands, act on none
    FAULT_CLOSE_MID_TEST = 1u << 10,     // close the port after the first FMD cycle
};

// Fault names for the command line ("bad-crc", ...); 0 for an unknown name.
uint32_t FaultFromName(const std::string &name);

struct Options {
    double statusPeriodS = 0.1;
    int32_t serialNumber = 1234;
    uint16_t versionFV = 101;
    uint16_t versionMV = 202;
    uint32_t statusBits = (1u << 1) | (1u << 2) | (1u << 8);  // probe connected, in contact, PPS not calibrated
    int16_t rangeIndex = 1;
    // Probe position sensor calibration: bit 8 clears after this many STATUS
    // frames following SET_MODE_FMD mode 4.
    int calibrationStatusFrames = 5;
    // FMD test: one FMD_RESULTS per cycle, cycleDelayS apart.
    std::vector<CycleSpec> cycles = {CycleSpec{}, CycleSpec{}, CycleSpec{}};
    double cycleDelayS = 0.2;
    // Cycles actually sent of those planned: fewer loses the rest of the test.
    size_t cyclesSent = 3;
    int32_t reportedMemberDiameterMm = 0;  // 0: the one the command carried
    // System test.
    int16_t monitorSignalLevel = 80;
    bool monitorContact = true;
    int8_t systemTestResultCode = 3;  // passed
    int16_t systemTestSignalPercent = 75;
    int16_t systemTestNoisePercent = 5;
    int32_t systemTestRingdownNs = 1500;
    int32_t systemTestAScanRange = 400;
    double systemTestRunDelayS = 0.3;
    // PARAMS_FMD answer; SET_PARAMS_FMD replaces param.
    int16_t params[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    int16_t paramsExtra[6] = {1, 2, 3, 4, 5, 6};
    // Faults and how often a per-frame fault strikes (every n-th frame).
    uint32_t faults = FAULT_NONE;
    int faultEvery = 1;
    double stallS = 1.5;
};

// A command frame received from the program.
struct ReceivedCommand {
    uint16_t code = 0;
    Bytes bytes;
    bool crcOk = false;
    double timeS = 0;        // seconds since the simulator started
    int statusSentBefore = 0;  // STATUS frames written before it arrived
};

class Simulator {
public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Opens a pseudo-terminal (and, when linkPath is given, a symlink to its
    // slave) and starts the thread afresh (commands and counts cleared).
    // False with a reason in Error().
    bool Start(const std::string &linkPath = "");
    void Stop();
    bool Running() const;
    // Path of the slave side the program opens.
    std::string SlavePath() const;
    std::string Error() const;

    Options GetOptions() const;
    void SetOptions(const Options &options);
    void SetFaults(uint32_t faults, int every = 1);
    void SetStatusBits(uint32_t bits);

    // Writes raw bytes / one frame now, ahead of anything scheduled.
    void SendRaw(const Bytes &bytes);
    void SendFrame(uint16_t code, const Bytes &payload);
    // Closes the master side now, as a pulled cable would.
    void ClosePort();

    std::vector<ReceivedCommand> Commands() const;
    void ClearCommands();
    // Waits until at least n commands (of code, or any when 0) were received.
    bool WaitForCommands(size_t n, double timeoutS, uint16_t code = 0) const;
    int StatusSent() const;
    int FramesSent() const;
    // Last SET_PARAMS_FMD values (the options' params until one arrives).
    std::vector<int16_t> Params() const;
    // 0 idle, else the mode of the running test as the program set it.
    int SystemTestMode() const;
    // Puts the instrument in a system-test mode as an earlier link may have
    // left it: mode 1 streams monitor status until it hears the mode OFF.
    void SetSystemTestMode(int mode);
    double Now() const;  // seconds since the simulator started

private:
    enum { PENDING_OTHER = -1, PENDING_SYSTEMTEST = -2 };
    struct Pending {
        double due;
        Bytes frame;
        int cycle;  // FMD cycle number, or PENDING_...
    };
    // One write to the port, made outside the lock.
    struct Chunk {
        Bytes bytes;
        double pauseAfterS = 0;
        bool closeAfter = false;
    };

    void Run();
    void Pass(double now);
    void ReadCommands(double now);
    void Act(const ParsedFrame &frame, double now);
    void StartFmdTest(const Bytes &cmd, double now);
    void SendStatus(double now);
    void Emit(const Bytes &frame, bool isStatus);
    void WriteAll(const uint8_t *data, size_t count);
    void CloseMaster();
    Bytes BuildStatus() const;
    Bytes BuildCycle(size_t index, int16_t commandGainA, int16_t commandGainB, int32_t diameter) const;
    Bytes BuildSystemTestStatus() const;
    Bytes BuildSystemTestResults() const;
    Bytes BuildParams() const;
    bool FaultNow(uint32_t fault);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::thread thread_;
    bool stop_ = false;
    bool running_ = false;
    int masterFd_ = -1;
    bool slaveOpen_ = false;
    std::string slavePath_;
    std::string linkPath_;
    std::string error_;
    Options options_;
    FrameParser parser_;
    std::vector<ReceivedCommand> commands_;
    std::vector<Pending> pending_;
    std::vector<Chunk> out_;
    bool closeRequested_ = false;
    bool madeLink_ = false;
    double start_ = 0;
    double nextStatus_ = 0;
    double nextMonitor_ = 0;
    int statusSent_ = 0;
    int framesSent_ = 0;
    int faultCounter_ = 0;
    int calibrationCountdown_ = -1;
    int systemTestMode_ = 0;
    std::vector<int16_t> params_;
    Bytes systemTestCommand_;  // the last SET_MODE_SYSTEMTEST run command
};

}  // namespace sim
