// The simulator against the program's own protocol code: the test holds the
// slave side of the simulator's pseudo-terminal, reads it with the frame
// receiver and the decoder, and sends frames built by the command builders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "link/RxMessageHandler.h"
#include "link/SendToGauge.h"
#include "link/SerBufIF.h"
#include "tests/support/TempDir.h"
#include "tools/simulator/Simulator.h"

namespace {

using sim::Bytes;

// Starts the simulator on a pseudo-terminal and plays the program's side through Line. Line opens
// the slave path raw and non-blocking, feeds what it reads into a SerBufReceiver, and collects
// each result (a good frame or an error kind) until a predicate holds or the timeout passes. The
// fixture saves the global gain settings and sets its own, shortens the simulator's periods so
// frames arrive well within the timeouts, and builds commands with the SENDTOGAUGE fill functions.
// Answers are checked with the RXMSGHANDLER decoders and against what the simulator recorded:
// status contents, FMD cycles, params round trip, system test modes, calibration timing, injected
// faults, stalls, silence, hang-up and a late opener.
double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// kind is the receiver's result kind. frame holds a copy of the bytes, and is empty for results
// that carry no frame.
struct Got {
    int kind;
    Bytes frame;
};

// The program's side of the line, without the serial thread.
class Line {
public:
    Line() = default;
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;
    ~Line() { Close(); }
    // hungUp_ is cleared too, so a reopened Line does not report the previous hang-up.
    void Close()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        hungUp_ = false;
    }
    bool Open(const std::string &path)
    {
        // O_NOCTTY stops the terminal from becoming the process's controlling terminal. O_NONBLOCK
        // lets read return at once, so Collect does its waiting in poll.
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return false;
        struct termios tio {};
        tcgetattr(fd_, &tio);
        // Raw mode turns off echo, line editing and character translation, so binary frame bytes
        // pass through unchanged.
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
        // Clears any partial frame left from an earlier open, so old bytes cannot join the first
        // new frame.
        SERBUFIF_RxReset(&rx_);
        return true;
    }
    // A short or failed write fails the test through ASSERT_EQ, which works here because Send
    // returns void.
    void Send(const uint8_t *data, size_t size) { ASSERT_EQ(write(fd_, data, size), ssize_t(size)); }
    bool HungUp() const { return hungUp_; }

    // Reads until done() holds for what arrived, or the time runs out.
    std::vector<Got> Collect(double timeoutS, const std::function<bool(const std::vector<Got> &)> &done)
    {
        std::vector<Got> got;
        const double end = Seconds() + timeoutS;
        // The predicate is checked before each read, so it also sees what was taken after the
        // previous read.
        while (Seconds() < end && !done(got)) {
            struct pollfd p = {fd_, POLLIN, 0};
            // Waits at most 10 ms. The result is ignored, and the read below decides what
            // happened.
            poll(&p, 1, 10);
            uint8_t buf[4096];
            // Reads no more than the receiver has room for, so RxAdd is never handed bytes it
            // cannot keep.
            const ssize_t n = read(fd_, buf, SERBUFIF_RxSpace(&rx_));
            // End of file, or EIO on the pty, means the other end has closed. Collect records the
            // hang-up and stops.
            if (n == 0 || (n < 0 && errno == EIO)) {
                hungUp_ = true;
                break;
            }
            if (n > 0)
                SERBUFIF_RxAdd(&rx_, buf, static_cast<size_t>(n));
            for (;;) {
                SerBufRxResult r;
                // Takes results until none is left. It passes the current time so the receiver can
                // tell a body that stops arriving partway.
                SERBUFIF_RxTake(&rx_, Seconds(), &r);
                if (r.kind == SERBUF_RX__NONE)
                    break;
                // Results without a frame, such as BAD_CRC or STALLED, are kept with empty bytes
                // so their kind can still be counted.
                got.push_back({r.kind, r.frame ? Bytes(r.frame, r.frame + r.length) : Bytes{}});
            }
        }
        return got;
    }

    // The predicate holds once count good frames with that code have arrived.
    static std::function<bool(const std::vector<Got> &)> UntilCode(uint16_t code, size_t count = 1)
    {
        return [code, count](const std::vector<Got> &got) {
            return Count(got, code) >= count;
        };
    }
    // Counts only good frames. Error results carry no bytes to read a code from.
    static size_t Count(const std::vector<Got> &got, uint16_t code)
    {
        size_t n = 0;
        for (const Got &g : got)
            if (g.kind == SERBUF_RX__FRAME && sim::GetU16(g.frame, 3) == code)
                ++n;
        return n;
    }
    static size_t CountKind(const std::vector<Got> &got, int kind)
    {
        size_t n = 0;
        for (const Got &g : got)
            n += g.kind == kind;
        return n;
    }

private:
    int fd_ = -1;
    bool hungUp_ = false;
    SerBufReceiver rx_{};
};

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the gain table and diameters are set here. The saved copy is restored in TearDown.
        saved_ = gAppSettings;
        APPSETTINGS_SetDefaultFMDGainSettings(gAppSettings.gainTable);
        gAppSettings.memberDiameter = 1275;
        gAppSettings.systemTest.potDiameter = 325;
        gAppSettings.systemTest.gainDb = 41;
        // Intervals of 50 ms make STATUS, cycle and run answers arrive well within the 5 s
        // collection windows.
        options_.statusPeriodS = 0.05;
        options_.cycleDelayS = 0.05;
        options_.systemTestRunDelayS = 0.05;
    }
    void TearDown() override
    {
        simulator_.Stop();
        gAppSettings = saved_;
    }
    void StartAndOpen()
    {
        // Options are applied only at start, so each test changes options_ before calling this.
        simulator_.SetOptions(options_);
        // The simulator makes the terminal reachable at this path, and the line opens the same
        // path.
        ASSERT_TRUE(simulator_.Start(dir_.File("instrument"))) << simulator_.Error();
        ASSERT_TRUE(line_.Open(dir_.File("instrument")));
    }
    void SendFmd(int mode, uint8_t start)
    {
        uint8_t f[SET_MODE_FMD_LENGTH];
        // Uses the current time as the frame's clock. A null ack pointer means nothing is learned
        // about acknowledgement.
        ASSERT_EQ(SENDTOGAUGE_FillSetModeFMD(f, mode, start, time(nullptr), nullptr), ERROR__SUCCESS);
        line_.Send(f, sizeof f);
    }
    void SendSystemTest(int mode)
    {
        uint8_t f[SET_MODE_SYSTEMTEST_LENGTH];
        SENDTOGAUGE_FillSetModeSystemTest(f, mode, 1, nullptr);
        line_.Send(f, sizeof f);
    }

    TempDir dir_;
    sim::Options options_;
    sim::Simulator simulator_;
    Line line_;
    AppSettings saved_{};
};

// nth is decremented only for frames that match, because && stops early. So nth 1 returns the
// second frame with that code, and nullptr comes back when there are fewer.
const Got *Find(const std::vector<Got> &got, uint16_t code, size_t nth = 0)
{
    for (const Got &g : got)
        if (g.kind == SERBUF_RX__FRAME && sim::GetU16(g.frame, 3) == code && nth-- == 0)
            return &g;
    return nullptr;
}

TEST_F(SimulatorTest, SendsStatusWithItsSettingsThroughTheLink)
{
    options_.serialNumber = 4711;
    options_.versionFV = 12;
    options_.versionMV = 34;
    options_.statusBits = STATUS_BIT__PROBE_CONNECTED | STATUS_BIT__EXTENDED;
    StartAndOpen();
    // Three STATUS frames show the simulator keeps repeating them at statusPeriodS and not just
    // once.
    const auto got = line_.Collect(5.0, Line::UntilCode(0x0301, 3));
    ASSERT_GE(Line::Count(got, 0x0301), 3u);
    // Every result must be a good frame, with no CRC, header or stall errors among them.
    EXPECT_EQ(Line::CountKind(got, SERBUF_RX__FRAME), got.size()) << "only good frames";
    StatusRecord s;
    const Got *g = Find(got, 0x0301);
    ASSERT_EQ(RXMSGHANDLER_DecodeStatus(g->frame.data(), g->frame.size(), &s), ERROR__SUCCESS);
    EXPECT_EQ(s.serialNumber, 4711);
    EXPECT_EQ(s.versionFV, 12);
    EXPECT_EQ(s.versionMV, 34);
    EXPECT_EQ(s.statusBits, STATUS_BIT__PROBE_CONNECTED | STATUS_BIT__EXTENDED);
}

TEST_F(SimulatorTest, FmdTestAnswersEachCycleAndRecordsTheCommand)
{
    // A default cycle, a flooded one at position 850 and a noisy one at gain 60.
    options_.cycles = {sim::CycleSpec{}, sim::CycleSpec{sim::CycleKind::Flooded, 850, 0},
                       sim::CycleSpec{sim::CycleKind::Noisy, 0, 60}};
    StartAndOpen();
    line_.Collect(5.0, Line::UntilCode(0x0301));  // the link is up
    SendFmd(FMD_MODE__TEST, 1);
    const auto got = line_.Collect(5.0, Line::UntilCode(0x0302, 3));
    ASSERT_EQ(Line::Count(got, 0x0302), 3u);

    // The decoder is given an all-zero previous STATUS and time 0.
    const StatusRecord last{};
    struct Expect {
        int16_t index;
        int16_t gain;
        int32_t position;
        uint32_t bits;
    };
    // The first two gains come from the table point at 1275 (27 and 54). The third comes from its
    // CycleSpec, and only the last cycle is marked FINAL.
    const Expect expect[3] = {{0, 27, 0, CYCLE_BIT__VALID},
                              {1, 54, 850, CYCLE_BIT__VALID | CYCLE_BIT__FLOODED},
                              {2, 60, 0, CYCLE_BIT__NOISY | CYCLE_BIT__FINAL}};
    for (size_t i = 0; i < 3; ++i) {
        const Got *g = Find(got, 0x0302, i);
        FmdCycleResult c;
        ASSERT_EQ(RXMSGHANDLER_DecodeFmdResults(g->frame.data(), g->frame.size(), &last, 0, &c),
                  ERROR__SUCCESS);
        EXPECT_EQ(c.cycleIndex, expect[i].index);
        EXPECT_EQ(c.gainDb, expect[i].gain) << i;
        EXPECT_EQ(c.floodedPosition, expect[i].position) << i;
        EXPECT_EQ(c.statusBits, expect[i].bits) << i;
        EXPECT_EQ(c.memberDiameter, 1275);
    }

    // Waits until the simulator has logged one 0x8301 command, because the cycle answers can
    // arrive before the record is read.
    ASSERT_TRUE(simulator_.WaitForCommands(1, 2.0, 0x8301));
    const auto commands = simulator_.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands[0].crcOk);
    EXPECT_EQ(commands[0].bytes.size(), 58u);
    // The earlier STATUS wait makes sure at least one STATUS went out before the command.
    EXPECT_GE(commands[0].statusSentBefore, 1);
    EXPECT_GT(commands[0].timeS, 0.0);
    EXPECT_LE(commands[0].timeS, simulator_.Now());
}

TEST_F(SimulatorTest, ParamsAreAnsweredAndRecorded)
{
    StartAndOpen();
    FmdParams params{};
    for (int i = 0; i < 12; ++i)
        params.param[i] = static_cast<int16_t>(-100 * i);
    uint8_t set[SET_PARAMS_FMD_LENGTH];
    SENDTOGAUGE_FillSetParamsFMD(set, &params);
    line_.Send(set, sizeof set);
    uint8_t get[GET_PARAMS_FMD_LENGTH];
    SENDTOGAUGE_FillGetParamsFMD(get);
    line_.Send(get, sizeof get);

    // Both commands go out before collecting, so the 0x0306 answer must reflect the params just
    // set.
    const auto got = line_.Collect(5.0, Line::UntilCode(0x0306));
    const Got *g = Find(got, 0x0306);
    ASSERT_NE(g, nullptr);
    FmdParams back;
    ASSERT_EQ(RXMSGHANDLER_DecodeParamsFMD(g->frame.data(), g->frame.size(), &back), ERROR__SUCCESS);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(back.param[i], -100 * i) << i;
    // The simulator keeps the twelve params it received, and they match what was sent.
    EXPECT_EQ(simulator_.Params(), std::vector<int16_t>(params.param, params.param + 12));
}

TEST_F(SimulatorTest, SystemTestMonitorAndRun)
{
    options_.monitorSignalLevel = 66;
    options_.monitorContact = false;
    options_.systemTestResultCode = SYSTEMTEST_CODE__SIGNAL_LOW;
    StartAndOpen();
    SendSystemTest(SYSTEMTEST_MODE__MONITOR);
    // Two monitor frames show the monitor streams and does not answer just once.
    auto got = line_.Collect(5.0, Line::UntilCode(0x0305, 2));
    const Got *g = Find(got, 0x0305);
    ASSERT_NE(g, nullptr);
    SystemTestStatus st;
    ASSERT_EQ(RXMSGHANDLER_DecodeSystemTestStatus(g->frame.data(), g->frame.size(), &st), ERROR__SUCCESS);
    EXPECT_EQ(st.signalLevel, 66);
    // monitorContact false must leave the contact flag clear.
    EXPECT_EQ(st.flags & SYSTEMTEST_STATUS_FLAG__CONTACT, 0);

    SendSystemTest(SYSTEMTEST_MODE__RUN);
    got = line_.Collect(5.0, Line::UntilCode(0x0303));
    g = Find(got, 0x0303);
    ASSERT_NE(g, nullptr);
    SystemTestResult r;
    ASSERT_EQ(RXMSGHANDLER_DecodeSystemTestResults(g->frame.data(), g->frame.size(), 0, &r), ERROR__SUCCESS);
    EXPECT_EQ(r.resultCode, SYSTEMTEST_CODE__SIGNAL_LOW);
    EXPECT_EQ(r.potDiameter, 325);
    EXPECT_EQ(r.gainDb, 41);
    // The serial number is whatever the options default to, because it was not set here.
    EXPECT_EQ(r.serialNumber, options_.serialNumber);
}

// A monitor left running, as an earlier link may leave it, streams to the
// next program that opens the line, until the instrument hears the mode OFF.
TEST_F(SimulatorTest, MonitorLeftRunningStreamsToTheNextOpenerUntilSwitchedOff)
{
    StartAndOpen();
    // Sets the mode directly on the simulator without a command, as a link that ended without
    // switching the monitor off would leave it.
    simulator_.SetSystemTestMode(SYSTEMTEST_MODE__MONITOR);
    EXPECT_EQ(Line::Count(line_.Collect(5.0, Line::UntilCode(0x0305, 2)), 0x0305), 2u);
    // Closing and reopening the slave must not stop the stream.
    line_.Close();
    ASSERT_TRUE(line_.Open(dir_.File("instrument")));
    EXPECT_EQ(Line::Count(line_.Collect(5.0, Line::UntilCode(0x0305, 2)), 0x0305), 2u);

    SendSystemTest(SYSTEMTEST_MODE__OFF);
    // Waits until the simulator has taken the OFF command before judging what follows.
    ASSERT_TRUE(simulator_.WaitForCommands(1, 5.0, 0x8304));
    EXPECT_EQ(simulator_.SystemTestMode(), SYSTEMTEST_MODE__OFF);
    // What was on its way before may still come; after that, STATUS alone.
    const auto got = line_.Collect(5.0, Line::UntilCode(0x0301, 4));
    // Frames before the second STATUS may have been sent before OFF took effect. From that STATUS
    // on, no monitor frame may appear.
    const Got *second = Find(got, 0x0301, 1);
    ASSERT_NE(second, nullptr);
    // Find returns a pointer into got, so its distance from got.data() gives the index where the
    // checked range starts.
    EXPECT_EQ(Line::Count(std::vector<Got>(got.begin() + (second - got.data()), got.end()), 0x0305), 0u);
}

TEST_F(SimulatorTest, CalibrationClearsTheSensorBitAfterTheSetStatusCount)
{
    // The PPS_NOT_CALIBRATED bit must persist for three STATUS frames after the calibration
    // command.
    options_.calibrationStatusFrames = 3;
    StartAndOpen();
    std::vector<Got> got = line_.Collect(5.0, Line::UntilCode(0x0301));
    SendFmd(FMD_MODE__PPS_CALIBRATION, 1);
    ASSERT_TRUE(simulator_.WaitForCommands(1, 2.0));
    // The number of STATUS frames the simulator had sent when the command arrived.
    const int before = simulator_.Commands()[0].statusSentBefore;
    // Returns the one-based position of the first STATUS without the calibration bit, or 0 if
    // every one still has it. For example, with before = 2, STATUS 3 to 5 still carry the bit and
    // the 6th is the first clear one, which is before + 4.
    auto firstClear = [](const std::vector<Got> &g) {
        for (size_t i = 0; i < Line::Count(g, 0x0301); ++i) {
            StatusRecord s;
            const Got *f = Find(g, 0x0301, i);
            RXMSGHANDLER_DecodeStatus(f->frame.data(), f->frame.size(), &s);
            if (!(s.statusBits & STATUS_BIT__PPS_NOT_CALIBRATED))
                return static_cast<int>(i) + 1;
        }
        return 0;
    };
    // The new frames are joined to those already collected, so positions count from the first
    // STATUS received.
    const auto more = line_.Collect(5.0, [&](const std::vector<Got> &g) {
        std::vector<Got> all = got;
        all.insert(all.end(), g.begin(), g.end());
        return firstClear(all) > 0;
    });
    got.insert(got.end(), more.begin(), more.end());
    // The three STATUS after the command still carry the bit; the fourth not.
    EXPECT_EQ(firstClear(got), before + 4);
}

// Each fault as the program's receiver sees it.
TEST_F(SimulatorTest, FaultsAsTheReceiverSeesThem)
{
    struct Case {
        const char *name;
        uint32_t fault;
        int kind;         // what must arrive
        uint16_t code;    // for FRAME: its code
        uint16_t length;  // for FRAME: its length (0: any)
    };
    // A status frame is normally 87 bytes, as the split and several-per-write cases show.
    // wrong-length delivers 88, and the receiver still passes it as a frame with code 0x0301.
    const Case cases[] = {
        {"bad-crc", sim::FAULT_BAD_CRC, SERBUF_RX__BAD_CRC, 0, 0},
        {"garbage", sim::FAULT_GARBAGE, SERBUF_RX__BAD_HEADER, 0, 0},
        {"interface-signature", sim::FAULT_INTERFACE_SIGNATURE, SERBUF_RX__COMMS_MODE, 0, 0},
        {"wrong-length", sim::FAULT_WRONG_LENGTH, SERBUF_RX__FRAME, 0x0301, 88},
        {"unknown-code", sim::FAULT_UNKNOWN_CODE, SERBUF_RX__FRAME, 0x0307, 12},
        {"split-frames", sim::FAULT_SPLIT_FRAMES, SERBUF_RX__FRAME, 0x0301, 87},
        {"several-per-write", sim::FAULT_SEVERAL_PER_WRITE, SERBUF_RX__FRAME, 0x0301, 87},
    };
    for (const Case &c : cases) {
        options_.faults = c.fault;
        // Each case starts a fresh simulator and line, and both are stopped and closed at the end
        // of the loop so the next case can start.
        StartAndOpen();
        const auto got = line_.Collect(5.0, [&](const std::vector<Got> &g) {
            for (const Got &x : g)
                if (x.kind == c.kind &&
                    (c.kind != SERBUF_RX__FRAME ||
                     (sim::GetU16(x.frame, 3) == c.code && (!c.length || x.frame.size() == c.length))))
                    return true;
            return false;
        });
        bool seen = false;
        for (const Got &x : got)
            seen |= x.kind == c.kind;
        EXPECT_TRUE(seen) << c.name;
        // With these three faults the bytes are corrupted, so no good frame may get through.
        if (c.fault & (sim::FAULT_BAD_CRC | sim::FAULT_GARBAGE | sim::FAULT_INTERFACE_SIGNATURE)) {
            EXPECT_EQ(Line::CountKind(got, SERBUF_RX__FRAME), 0u) << c.name;
        }
        simulator_.Stop();
        line_.Close();
    }
}

TEST_F(SimulatorTest, StalledBodyIsCaughtAfterOneSecond)
{
    options_.faults = sim::FAULT_STALLED_BODY;
    // A 1.5 s stall is longer than the one second the receiver allows for a frame body.
    options_.stallS = 1.5;
    StartAndOpen();
    const auto got = line_.Collect(5.0, [](const std::vector<Got> &g) {
        return Line::CountKind(g, SERBUF_RX__STALLED) > 0;
    });
    // A single stalled body must give exactly one STALLED result, not one per poll.
    EXPECT_EQ(Line::CountKind(got, SERBUF_RX__STALLED), 1u);
}

TEST_F(SimulatorTest, SilenceAndIgnoredCommands)
{
    options_.faults = sim::FAULT_SILENCE;
    StartAndOpen();
    // The predicate never holds, so this reads for the full 0.5 s and must receive nothing.
    auto got = line_.Collect(0.5, [](const std::vector<Got> &) { return false; });
    EXPECT_TRUE(got.empty());

    // Replaces the fault mask while the simulator runs. Silence ends, and commands are now
    // received but not answered.
    simulator_.SetFaults(sim::FAULT_IGNORE_COMMANDS);
    uint8_t get[GET_PARAMS_FMD_LENGTH];
    SENDTOGAUGE_FillGetParamsFMD(get);
    line_.Send(get, sizeof get);
    // The command reached the simulator and was logged, even though no answer follows.
    ASSERT_TRUE(simulator_.WaitForCommands(1, 2.0, 0x8306));
    got = line_.Collect(0.5, Line::UntilCode(0x0306));
    EXPECT_EQ(Line::Count(got, 0x0306), 0u);
    // STATUS keeps coming, so ignoring commands suppresses only the answers.
    EXPECT_GT(Line::Count(got, 0x0301), 0u);
}

TEST_F(SimulatorTest, ClosesThePortInTheMiddleOfATest)
{
    options_.faults = sim::FAULT_CLOSE_MID_TEST;
    StartAndOpen();
    line_.Collect(5.0, Line::UntilCode(0x0301));
    SendFmd(FMD_MODE__TEST, 1);
    // The predicate never holds, so collection ends at the hang-up or when the time runs out.
    const auto got = line_.Collect(5.0, [](const std::vector<Got> &) { return false; });
    EXPECT_TRUE(line_.HungUp());
    // Exactly one cycle answer arrives before the port closes.
    EXPECT_EQ(Line::Count(got, 0x0302), 1u);
}

// The master reads EIO until a program opens the slave; the simulator waits
// for it and sends nothing stale.
TEST_F(SimulatorTest, WaitsForALateOpener)
{
    simulator_.SetOptions(options_);
    // Started without a path, so the line later opens SlavePath() instead.
    ASSERT_TRUE(simulator_.Start()) << simulator_.Error();
    // Leaves 300 ms with no program on the slave side.
    usleep(300 * 1000);
    EXPECT_TRUE(simulator_.Running());
    // Nothing may be sent while no program has the slave open, so no stale frames are waiting when
    // the line opens.
    EXPECT_EQ(simulator_.FramesSent(), 0);
    ASSERT_TRUE(line_.Open(simulator_.SlavePath()));
    const auto got = line_.Collect(5.0, Line::UntilCode(0x0301, 2));
    EXPECT_GE(Line::Count(got, 0x0301), 2u);
}

}  // namespace
