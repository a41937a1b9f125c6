// The simulator's thread owns the pty master: each pass it reads and acts on
// commands, then sends what is due. Frames are built under the mutex and
// written after it is released, so a stalled or split write never blocks the
// test that inspects the simulator.
#include "tools/simulator/Simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

namespace sim {

namespace {

constexpr double kPassWaitS = 0.005;      // poll time-out of one pass
constexpr double kNoSlaveWaitS = 0.01;    // pause while no program holds the slave
constexpr double kSplitPauseS = 0.02;     // between the pieces of a split frame
constexpr double kWriteTimeoutS = 1.0;    // give up a write the program never drains
constexpr double kCloseDelayS = 0.2;      // lets the program read the last frame first
constexpr uint16_t kUnknownCode = 0x0307;

const uint8_t kInterfaceSignature[7] = {0x00, 0xBF, 0x55, 0x55, 0xF9, 0x51, 0xFF};
const uint8_t kGarbage[5] = {0xA5, 0x13, 0x00, 0xFF, 0x11};

// Steady clock, so schedule times never jump with the wall clock.
double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SleepSeconds(double s)
{
    if (s > 0)
        usleep(static_cast<useconds_t>(s * 1e6));
}

// Writes 640 A-scan samples. Echo puts a peak at sample (distanceMm / 10) % 600 + 20 for a
// positive distance and at 320 otherwise, so 1500 mm gives 170. Samples within 11 of the peak fall
// from 240 by 18 per step (42 at 11), and all others are 10. Noise comes from a linear
// congruential sequence seeded from the distance, so the same distance always gives the same
// trace. Ramp runs from 0 to 255 across the trace.
void FillAScan(uint8_t *out, AScanShape shape, int32_t distanceMm)
{
    uint32_t seed = 12345u + static_cast<uint32_t>(distanceMm);
    int peak = distanceMm > 0 ? static_cast<int>((distanceMm / 10) % 600) + 20 : 320;
    for (int i = 0; i < 640; ++i) {
        int v = 10;
        switch (shape) {
        case AScanShape::Flat: v = 10; break;
        case AScanShape::Ramp: v = i * 255 / 639; break;
        case AScanShape::Noise:
            seed = seed * 1103515245u + 12345u;
            v = static_cast<int>((seed >> 16) & 0xFF);
            break;
        case AScanShape::Echo: {
            const int d = i > peak ? i - peak : peak - i;
            v = d < 12 ? 240 - d * 18 : 10;
            break;
        }
        }
        out[i] = static_cast<uint8_t>(v);
    }
}

}  // namespace

// Maps an option name to its fault bit. An unknown name gives 0, which selects no fault.
uint32_t FaultFromName(const std::string &name)
{
    static const std::map<std::string, uint32_t> names = {
        {"silence", FAULT_SILENCE},
        {"bad-crc", FAULT_BAD_CRC},
        {"garbage", FAULT_GARBAGE},
        {"wrong-length", FAULT_WRONG_LENGTH},
        {"unknown-code", FAULT_UNKNOWN_CODE},
        {"stalled-body", FAULT_STALLED_BODY},
        {"split-frames", FAULT_SPLIT_FRAMES},
        {"several-per-write", FAULT_SEVERAL_PER_WRITE},
        {"interface-signature", FAULT_INTERFACE_SIGNATURE},
        {"ignore-commands", FAULT_IGNORE_COMMANDS},
        {"close-mid-test", FAULT_CLOSE_MID_TEST},
    };
    const auto it = names.find(name);
    return it == names.end() ? 0 : it->second;
}

// The parameter table starts as a copy of the 12 defaults in options_.
Simulator::Simulator() : start_(SteadySeconds())
{
    params_.assign(options_.params, options_.params + 12);
}

Simulator::~Simulator()
{
    Stop();
}

// A Start while already running returns true and changes nothing, so a linkPath passed then is
// ignored.
bool Simulator::Start(const std::string &linkPath)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
        return true;
    error_.clear();
    // The slave path from ptsname_r is what the program opens as its serial port.
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        error_ = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    char name[128] = {0};
    if (ptsname_r(fd, name, sizeof name) != 0) {
        error_ = "cannot name the pseudo-terminal slave";
        close(fd);
        return false;
    }
    // Frames carry XON/XOFF, CR and LF bytes: the line must be fully raw.
    struct termios tio {};
    // Raw mode at 115200 is applied only when the attributes can be read. A failure here does not
    // fail Start.
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(fd, TCSANOW, &tio);
    }
    // Non-blocking, so a read in a pass never waits. WriteAll retries on EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Until a slave has been opened once the master cannot tell whether anyone
    // listens; after one open and close it reads EIO until the program opens.
    const int slave = open(name, O_RDWR | O_NOCTTY);
    if (slave >= 0)
        close(slave);

    // An existing path is replaced only if it is a symbolic link. Anything else there fails Start,
    // and the master is closed.
    if (!linkPath.empty()) {
        struct stat st {};
        if (lstat(linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error_ = "not replacing " + linkPath + ": it is not a symbolic link";
                close(fd);
                return false;
            }
            unlink(linkPath.c_str());
        }
        if (symlink(name, linkPath.c_str()) != 0) {
            error_ = "cannot make link " + linkPath + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        // madeLink_ tells Stop to remove the link again.
        madeLink_ = true;
        linkPath_ = linkPath;
    }

    // A fresh start: nothing of an earlier run carries over.
    parser_ = FrameParser{};
    commands_.clear();
    pending_.clear();
    out_.clear();
    statusSent_ = 0;
    framesSent_ = 0;
    faultCounter_ = 0;
    calibrationCountdown_ = -1;
    systemTestMode_ = 0;
    masterFd_ = fd;
    slavePath_ = name;
    slaveOpen_ = false;
    closeRequested_ = false;
    stop_ = false;
    start_ = SteadySeconds();
    nextStatus_ = 0;
    nextMonitor_ = 0;
    running_ = true;
    // The thread starts while the mutex is still held, so Run's first pass waits until Start has
    // finished setting the state.
    thread_ = std::thread(&Simulator::Run, this);
    return true;
}

void Simulator::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return;
        stop_ = true;
    }
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    CloseMaster();
    if (madeLink_) {
        unlink(linkPath_.c_str());
        madeLink_ = false;
    }
    running_ = false;
}

bool Simulator::Running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

std::string Simulator::SlavePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slavePath_;
}

std::string Simulator::Error() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

Options Simulator::GetOptions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return options_;
}

void Simulator::SetOptions(const Options &options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = options;
    // faultEvery is kept at 1 or more because FaultNow takes the counter modulo it.
    if (options_.faultEvery < 1)
        options_.faultEvery = 1;
    // Re-seeds the parameter table from the options, dropping any values the program set with
    // SET_PARAMS_FMD.
    params_.assign(options_.params, options_.params + 12);
}

void Simulator::SetFaults(uint32_t faults, int every)
{
    std::lock_guard<std::mutex> lock(mutex_);
    options_.faults = faults;
    options_.faultEvery = every < 1 ? 1 : every;
    // Restarting the counter makes the every-th frame from now on the first one hit: with every =
    // 3, that is the third frame emitted.
    faultCounter_ = 0;
}

void Simulator::SetStatusBits(uint32_t bits)
{
    std::lock_guard<std::mutex> lock(mutex_);
    options_.statusBits = bits;
}

void Simulator::SendRaw(const Bytes &bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Raw bytes go out on the next pass exactly as given, with no faults applied and no counters
    // moved.
    out_.push_back(Chunk{bytes, 0, false});
}

void Simulator::SendFrame(uint16_t code, const Bytes &payload)
{
    SendRaw(MakeFrame(code, payload));
}

void Simulator::ClosePort()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // This only makes a request: the thread closes the master on its next pass. Nothing reopens
    // it, so the simulator then stays silent until Stop and Start.
    closeRequested_ = true;
}

std::vector<ReceivedCommand> Simulator::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void Simulator::ClearCommands()
{
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.clear();
}

bool Simulator::WaitForCommands(size_t n, double timeoutS, uint16_t code) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto enough = [&] {
        size_t count = 0;
        for (const auto &c : commands_)
            if (code == 0 || c.code == code)
                ++count;
        return count >= n;
    };
    // Waits on changed_, which ReadCommands notifies after each recorded frame. Code 0 counts
    // every frame, bad CRC included. It returns false if fewer than n have arrived when timeoutS
    // runs out.
    return changed_.wait_for(lock, std::chrono::duration<double>(timeoutS), enough);
}

int Simulator::StatusSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statusSent_;
}

int Simulator::FramesSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return framesSent_;
}

std::vector<int16_t> Simulator::Params() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return params_;
}

int Simulator::SystemTestMode() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return systemTestMode_;
}

void Simulator::SetSystemTestMode(int mode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    systemTestMode_ = mode;
}

double Simulator::Now() const
{
    // Seconds since the last Start or since construction. Schedule times and recorded command
    // times all use this clock.
    return SteadySeconds() - start_;
}

// ---- Thread -------------------------------------------------------------------

void Simulator::CloseMaster()
{
    // Called with the mutex held. Clearing slaveOpen_ stops Pass from sending, and with masterFd_
    // at -1 no later read can set it again.
    if (masterFd_ >= 0)
        close(masterFd_);
    masterFd_ = -1;
    slaveOpen_ = false;
}

void Simulator::Run()
{
    // Each pass does its bookkeeping under the lock and takes the queued chunks for itself. The
    // writes and pauses happen after the lock is released.
    for (;;) {
        std::vector<Chunk> out;
        bool haveSlave = false;
        int fd = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_)
                break;
            // A requested close takes effect before the pass, so ReadCommands finds no master and
            // nothing more is queued.
            if (closeRequested_) {
                CloseMaster();
                closeRequested_ = false;
            }
            Pass(Now());
            // The swap empties out_ in one step, so chunks queued during the writes wait for the
            // next pass.
            out.swap(out_);
            haveSlave = slaveOpen_;
            fd = masterFd_;
        }
        for (const Chunk &chunk : out) {
            // Chunks taken while no slave was open are dropped unwritten, though their pauses
            // still apply.
            if (haveSlave)
                WriteAll(chunk.bytes.data(), chunk.bytes.size());
            SleepSeconds(chunk.pauseAfterS);
            // After a closing chunk, the rest of this batch is discarded, and fd is cleared so the
            // loop sleeps instead of polling.
            if (chunk.closeAfter) {
                // Closing the master drops what the slave has not read yet.
                SleepSeconds(kCloseDelayS);
                std::lock_guard<std::mutex> lock(mutex_);
                CloseMaster();
                fd = -1;
                break;
            }
        }
        // poll only paces the loop: it returns early when the program has written, and its result
        // is not read.
        if (fd >= 0 && haveSlave) {
            struct pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(kPassWaitS * 1000));
        } else {
            SleepSeconds(kNoSlaveWaitS);
        }
    }
}

void Simulator::WriteAll(const uint8_t *data, size_t count)
{
    // Re-reads masterFd_ under the lock before each write, so a close from another thread ends the
    // write. Between tries it waits up to 10 ms for room, and it gives up after kWriteTimeoutS if
    // the program never drains the pty.
    const double deadline = SteadySeconds() + kWriteTimeoutS;
    size_t done = 0;
    while (done < count) {
        int fd;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fd = masterFd_;
        }
        if (fd < 0)
            return;
        const ssize_t n = write(fd, data + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A return of 0, EAGAIN or EINTR falls through to the deadline check and a retry.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;  // EIO: the program let go of the port
        if (SteadySeconds() > deadline)
            return;
        struct pollfd p = {fd, POLLOUT, 0};
        poll(&p, 1, 10);
    }
}

void Simulator::ReadCommands(double now)
{
    if (masterFd_ < 0)
        return;
    uint8_t buf[1024];
    for (;;) {
        // Drains everything the pty holds in this pass. Any byte read, or EAGAIN, means a program
        // holds the slave. EIO, or a read of 0, means none does.
        const ssize_t n = read(masterFd_, buf, sizeof buf);
        if (n > 0) {
            slaveOpen_ = true;
            parser_.Add(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            slaveOpen_ = true;
            break;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EIO: no program holds the slave; try again next pass.
        slaveOpen_ = false;
        break;
    }
    ParsedFrame frame;
    // Every frame the parser returns is recorded, bad CRC included, together with the count of
    // status frames sent before it. Only frames with a good CRC are acted on, and none while
    // FAULT_IGNORE_COMMANDS is set.
    while (parser_.Next(frame)) {
        ReceivedCommand cmd;
        cmd.code = frame.code;
        cmd.bytes = frame.bytes;
        cmd.crcOk = frame.crcOk;
        cmd.timeS = now;
        cmd.statusSentBefore = statusSent_;
        commands_.push_back(cmd);
        changed_.notify_all();
        if (frame.crcOk && !(options_.faults & FAULT_IGNORE_COMMANDS))
            Act(frame, now);
    }
}

void Simulator::Act(const ParsedFrame &frame, double now)
{
    const Bytes &b = frame.bytes;
    // Each command must have its exact frame size, or it is ignored.
    switch (frame.code) {
    case 0x8301: {  // SET_MODE_FMD
        if (b.size() != 58)
            break;
        const uint8_t start = b[7];
        const uint8_t mode = b[8];
        // Offset 7 holds start and offset 8 the mode. Mode 0 with start 1 begins a test, mode 0
        // otherwise cancels queued cycles, and mode 4 with start 1 begins the calibration
        // countdown.
        if (mode == 0 && start == 1) {
            StartFmdTest(b, now);
        } else if (mode == 0) {
            // A cycle of 0 or more marks a test cycle, so system-test results and other replies
            // stay queued.
            std::erase_if(pending_, [](const Pending &p) { return p.cycle >= 0; });
        } else if (mode == 4 && start == 1) {
            calibrationCountdown_ = options_.calibrationStatusFrames;
        }
        break;
    }
    case 0x8304: {  // SET_MODE_SYSTEMTEST
        if (b.size() != 44)
            break;
        const uint8_t mode = b[8];
        // Any system-test result still queued is dropped before the new mode is taken. Mode 2
        // keeps the command, because the results frame built here echoes fields of it, and makes
        // the results due after systemTestRunDelayS.
        std::erase_if(pending_, [](const Pending &p) { return p.cycle == PENDING_SYSTEMTEST; });
        systemTestMode_ = mode;
        if (mode == 2) {
            systemTestCommand_ = b;
            pending_.push_back(Pending{now + options_.systemTestRunDelayS, BuildSystemTestResults(),
                                       PENDING_SYSTEMTEST});
        }
        nextMonitor_ = now;
        break;
    }
    case 0x8305:  // SET_PARAMS_FMD
        if (b.size() != 45)
            break;
        // Twelve signed 16-bit values from offset 7 replace the table that GET_PARAMS_FMD reports.
        for (int i = 0; i < 12; ++i)
            params_[i] = static_cast<int16_t>(GetU16(b, 7 + 2 * i));
        break;
    case 0x8306:  // GET_PARAMS_FMD
        if (b.size() == 13)
            pending_.push_back(Pending{now, BuildParams(), PENDING_OTHER});
        break;
    default:
        break;
    }
}

void Simulator::StartFmdTest(const Bytes &cmd, double now)
{
    std::erase_if(pending_, [](const Pending &p) { return p.cycle >= 0; });
    // gainA is read as 16 bits at offset 17. gainB is the low 16 bits of the 32-bit field at
    // offset 32. The diameter comes from offset 9 unless reportedMemberDiameterMm overrides it.
    const int16_t gainA = static_cast<int16_t>(GetU16(cmd, 17));
    const int16_t gainB = static_cast<int16_t>(GetU32(cmd, 32));
    const int32_t diameter = options_.reportedMemberDiameterMm
                                 ? options_.reportedMemberDiameterMm
                                 : static_cast<int32_t>(GetU32(cmd, 9));
    // Queues at most three cycles, also capped by cyclesSent and by the number configured, each
    // one cycleDelayS after the last: at 0.1 s they fall due at +0.1, +0.2 and +0.3 s. A cycle
    // marked final ends the run early.
    for (size_t i = 0; i < options_.cycles.size() && i < 3 && i < options_.cyclesSent; ++i) {
        pending_.push_back(Pending{now + options_.cycleDelayS * static_cast<double>(i + 1),
                                   BuildCycle(i, gainA, gainB, diameter), static_cast<int>(i)});
        if (options_.cycles[i].final)
            break;
    }
}

bool Simulator::FaultNow(uint32_t fault)
{
    if (!(options_.faults & fault))
        return false;
    // Every check in one Emit sees the same counter. With faultEvery = 2, every enabled fault
    // strikes the same even-numbered frames together.
    return faultCounter_ % options_.faultEvery == 0;
}

// Queues one frame for writing with the per-frame faults that strike it.
void Simulator::Emit(const Bytes &frame, bool isStatus)
{
    ++faultCounter_;
    Bytes bytes = frame;
    // Flips the byte two from the end, which is the CRC's low byte.
    if (FaultNow(FAULT_BAD_CRC) && bytes.size() >= 2)
        bytes[bytes.size() - 2] ^= 0x5A;
    // The garbage goes in front of the header, inside the same write.
    if (FaultNow(FAULT_GARBAGE))
        bytes.insert(bytes.begin(), kGarbage, kGarbage + sizeof kGarbage);
    // A status frame is doubled inside the same chunk and the copy counted, so two frames arrive
    // in one write.
    if (isStatus && FaultNow(FAULT_SEVERAL_PER_WRITE)) {
        const Bytes copy = bytes;
        bytes.insert(bytes.end(), copy.begin(), copy.end());
        ++statusSent_;
        ++framesSent_;
    }

    // A stall and a split never both apply, and the stall wins. A stall sends the first half,
    // pauses stallS, then sends the rest. A split sends thirds with kSplitPauseS between them: an
    // 87-byte status goes out as 29, 29 and 29 bytes.
    if (FaultNow(FAULT_STALLED_BODY)) {
        const size_t half = bytes.size() / 2;
        out_.push_back(Chunk{Bytes(bytes.begin(), bytes.begin() + half), options_.stallS, false});
        out_.push_back(Chunk{Bytes(bytes.begin() + half, bytes.end()), 0, false});
    } else if (FaultNow(FAULT_SPLIT_FRAMES) && bytes.size() >= 3) {
        const size_t third = bytes.size() / 3;
        out_.push_back(Chunk{Bytes(bytes.begin(), bytes.begin() + third), kSplitPauseS, false});
        out_.push_back(
            Chunk{Bytes(bytes.begin() + third, bytes.begin() + 2 * third), kSplitPauseS, false});
        out_.push_back(Chunk{Bytes(bytes.begin() + 2 * third, bytes.end()), 0, false});
    } else {
        out_.push_back(Chunk{bytes, 0, false});
    }
    ++framesSent_;
    if (isStatus)
        ++statusSent_;

    // The unknown-code frame follows the frame it is attached to, as a chunk of its own.
    if (FaultNow(FAULT_UNKNOWN_CODE))
        out_.push_back(Chunk{MakeFrame(kUnknownCode, Bytes{1, 2, 3}), 0, false});
}

void Simulator::SendStatus(double now)
{
    // Under this fault the 7 raw signature bytes replace the status. No counter, calibration step
    // or monitor frame moves.
    if (options_.faults & FAULT_INTERFACE_SIGNATURE) {
        out_.push_back(Chunk{Bytes(kInterfaceSignature, kInterfaceSignature + 7), 0, false});
        return;
    }
    Emit(BuildStatus(), true);
    // Each status sent counts the countdown down, and at 0 status bit 8 is cleared. With
    // calibrationStatusFrames = 3, the third status after the command is the last one with the bit
    // set. A countdown started at 0 or less never clears it.
    if (calibrationCountdown_ > 0 && --calibrationCountdown_ == 0) {
        options_.statusBits &= ~(1u << 8);
        calibrationCountdown_ = -1;
    }
    // In system-test mode 1, a monitor frame follows each status.
    if (systemTestMode_ == 1)
        Emit(BuildSystemTestStatus(), false);
}

void Simulator::Pass(double now)
{
    ReadCommands(now);
    // Replies stay queued while nobody listens. Setting nextStatus_ to now sends the first status
    // on the pass that finds the slave.
    if (masterFd_ < 0 || !slaveOpen_) {
        // Nobody listens: keep the schedule but send nothing.
        nextStatus_ = now;
        return;
    }

    // Commands are still read and the schedule still runs; only sending stops.
    if (options_.faults & FAULT_SILENCE) {
        // A silent instrument: whatever falls due is lost.
        nextStatus_ = now + options_.statusPeriodS;
        std::erase_if(pending_, [now](const Pending &p) { return p.due <= now; });
        return;
    }

    if (now >= nextStatus_) {
        SendStatus(now);
        // Advancing from the old due time keeps a steady period, and after a long gap it restarts
        // from now instead of sending a burst. With period 0.05 and due time 1.00, a pass at 1.20
        // gives 1.05, which is below 1.20, so the next due time becomes 1.25.
        nextStatus_ += options_.statusPeriodS;
        if (nextStatus_ < now)
            nextStatus_ = now + options_.statusPeriodS;
    }

    // Due entries go out in queue order. i advances only past entries not yet due, because an
    // erase shifts the next entry into place.
    for (size_t i = 0; i < pending_.size();) {
        if (pending_[i].due > now) {
            ++i;
            continue;
        }
        const Pending p = pending_[i];
        pending_.erase(pending_.begin() + static_cast<long>(i));
        Emit(p.frame, false);
        // Sending the system-test result ends the monitoring mode.
        if (p.cycle == PENDING_SYSTEMTEST)
            systemTestMode_ = 0;
        // Under the close fault, the chunk just queued for the first cycle closes the port once
        // written. That chunk is the last piece of a split frame, or the unknown-code frame when
        // that follows.
        if (p.cycle == 0 && (options_.faults & FAULT_CLOSE_MID_TEST))
            out_.back().closeAfter = true;
    }
}

// ---- Frames -------------------------------------------------------------------

Bytes Simulator::BuildStatus() const
{
    // The image is indexed by frame offset, so each Put writes at the field's offset in the frame,
    // and MakeFrameFromImage takes bytes 7 through 84. Fillers such as 51 at offset 51 equal their
    // own offset.
    Bytes img(87, 0);
    PutU16(img, 7, options_.versionFV);
    PutU16(img, 9, options_.versionMV);
    PutU32(img, 11, static_cast<uint32_t>(options_.serialNumber));
    PutU32(img, 16, 1600);
    PutU16(img, 20, 2000);
    PutU16(img, 22, 2200);
    PutU16(img, 24, static_cast<uint16_t>(options_.rangeIndex));
    PutU8(img, 26, 0);
    PutU32(img, 27, 2700);
    PutU32(img, 31, options_.statusBits);
    PutU32(img, 35, 3500);
    PutU32(img, 39, 3900);
    PutU16(img, 43, 12000);  // thousandths
    PutU16(img, 47, 4700);
    PutU16(img, 51, 51);
    PutU16(img, 53, 53);
    PutU16(img, 55, 5500);
    PutU32(img, 59, 59);
    PutU32(img, 63, 63);
    PutU16(img, 71, 71);
    PutU16(img, 73, 73);
    PutU16(img, 75, 75);
    PutU32(img, 77, 77);
    PutU32(img, 81, 81);
    // The wrong-length fault makes an 88-byte frame with a matching length field and a valid CRC,
    // one byte longer than the normal status.
    const uint16_t length = (options_.faults & FAULT_WRONG_LENGTH) ? 88 : 87;
    return MakeFrameFromImage(0x0301, length, img);
}

Bytes Simulator::BuildCycle(size_t index, int16_t commandGainA, int16_t commandGainB,
                            int32_t diameter) const
{
    const CycleSpec &c = options_.cycles[index];
    // The last cycle is the last one configured or the third, whichever comes first. It, like any
    // cycle marked final, gets flag bit 4.
    const bool last = index + 1 >= options_.cycles.size() || index == 2;
    uint16_t flags = 0;
    switch (c.kind) {
    case CycleKind::Valid: flags = 1u << 0; break;
    case CycleKind::Flooded: flags = (1u << 0) | (1u << 1); break;
    case CycleKind::LostContact: flags = 1u << 3; break;
    case CycleKind::Noisy: flags = 1u << 5; break;
    }
    if (c.final || last)
        flags |= 1u << 4;
    // A nonzero gainDb in the cycle spec wins. Otherwise cycle 0 reports the command's first gain
    // and later cycles the second.
    const int16_t gain = c.gainDb ? c.gainDb : (index == 0 ? commandGainA : commandGainB);
    // Only a flooded cycle reports a position, and the A-scan peak follows it: 1500 mm puts the
    // echo at sample 170.
    const int32_t position = c.kind == CycleKind::Flooded ? c.floodedDistanceMm : 0;

    Bytes img(839, 0);
    PutU32(img, 7, static_cast<uint32_t>(position));
    PutU32(img, 11, static_cast<uint32_t>(diameter));
    PutU32(img, 15, 1500 + static_cast<uint32_t>(index));
    PutU16(img, 19, flags);
    PutU16(img, 21, 21);
    PutU16(img, 23, static_cast<uint16_t>(index));  // GainMode
    PutU16(img, 25, static_cast<uint16_t>(gain));
    PutU16(img, 27, 27);
    PutU16(img, 29, 29);
    PutU32(img, 31, 31);
    FillAScan(img.data() + 35, c.shape, position);
    // 839 bytes: a 7-byte header, an 830-byte payload and a 2-byte CRC. The payload holds the
    // fields and the 640 samples at offsets 35 to 674.
    return MakeFrameFromImage(0x0302, 839, img);
}

Bytes Simulator::BuildSystemTestStatus() const
{
    Bytes img(28, 0);
    PutU32(img, 7, 7);
    PutU16(img, 11, 11);
    PutU16(img, 13, 13);
    PutU8(img, 15, 15);
    PutU32(img, 16, 16);
    PutU16(img, 20, static_cast<uint16_t>(options_.monitorSignalLevel));
    // Contact shows as bit 2 of the field at offset 22.
    PutU32(img, 22, options_.monitorContact ? (1u << 2) : 0u);
    return MakeFrameFromImage(0x0305, 28, img);
}

Bytes Simulator::BuildSystemTestResults() const
{
    const Bytes &cmd = systemTestCommand_;
    Bytes img(702, 0);
    PutU32(img, 7, static_cast<uint32_t>(options_.serialNumber));
    PutU8(img, 11, static_cast<uint8_t>(options_.systemTestResultCode));
    PutU32(img, 12, 12);
    // Echoes the command's field at offset 9 less 20, and its gain at offset 13. The command was
    // size-checked at 44 bytes, so both reads are in range.
    PutU32(img, 16, GetU32(cmd, 9) - 20);  // pot diameter back from the command
    PutU16(img, 20, GetU16(cmd, 13));       // gain
    PutU16(img, 22, 22);
    PutU32(img, 24, 24);
    PutU16(img, 28, static_cast<uint16_t>(options_.systemTestSignalPercent));
    PutU16(img, 30, static_cast<uint16_t>(options_.systemTestNoisePercent));
    PutU32(img, 32, static_cast<uint32_t>(options_.systemTestRingdownNs));
    for (int k = 0; k < 5; ++k)
        PutU32(img, 36 + 4 * k, 36 + 4 * k);
    PutU32(img, 56, static_cast<uint32_t>(options_.systemTestAScanRange));
    // With distance 0, the echo peak sits at sample 320.
    FillAScan(img.data() + 60, AScanShape::Echo, 0);
    return MakeFrameFromImage(0x0303, 702, img);
}

Bytes Simulator::BuildParams() const
{
    Bytes img(45, 0);
    // Twelve parameters start at offset 7, and six extras follow at offset 31, filling the 45-byte
    // frame up to the CRC at 43.
    for (int i = 0; i < 12; ++i)
        PutU16(img, 7 + 2 * i, static_cast<uint16_t>(params_[i]));
    for (int i = 0; i < 6; ++i)
        PutU16(img, 31 + 2 * i, static_cast<uint16_t>(options_.paramsExtra[i]));
    return MakeFrameFromImage(0x0306, 45, img);
}

}  // namespace sim
