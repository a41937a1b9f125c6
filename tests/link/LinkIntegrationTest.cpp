// The link end to end over a pseudo-terminal: the real serial thread,
// connection manager, receive thread and delivery queues against the
// instrument simulator, with this test thread acting as the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/AppSettings.h"
#include "core/ResultCode.h"
#include "link/Connection.h"
#include "link/RxMessageHandler.h"
#include "link/RxMessageQueue.h"
#include "link/SendToGauge.h"
#include "link/SerialComsThread.h"
#include "platform/EventLoop.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"
#include "tools/simulator/Simulator.h"

namespace {

constexpr int kPort = 7;

// What reached the state machine, in order.
struct AppEvent {
    int event;
    int threadId;
    int depth;       // 1 for a call from the event loop, 2 when nested
    int statusSerial;  // RX_STATUS: the record's serial number
    int cycleIndex;    // RX_FMDTEST_RESULTS: the record's cycle
    double time;
    LinkRxStamp stamp;  // RX_STATUS, RX_SYSTEMTEST_STATUS: the record's
};

struct Recorder {
    // Back to how a test expects to find it: nothing recorded, the default
    // reaction. The events of an earlier test's tear-down are dropped too.
    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        events.clear();
        depth = 0;
        disconnectOnRequest = true;
        onEvent = nullptr;
    }

    std::mutex lock;
    std::vector<AppEvent> events;
    int depth = 0;
    // Like the state machine: a DISCONNECT request stops the link.
    bool disconnectOnRequest = true;
    // The test's own reaction, after the event is recorded.
    std::function<void(int event)> onEvent;
};
Recorder gRecorder;

std::vector<AppEvent> Events()
{
    std::lock_guard<std::mutex> guard(gRecorder.lock);
    return gRecorder.events;
}

int CountEvents(int event)
{
    int n = 0;
    for (const AppEvent &e : Events())
        n += e.event == event;
    return n;
}

// Stands in for the state machine: the link's application events come here.
void RecordAppEvent(int event, void *record)
{
    AppEvent e{event, PLATFORM_CurrentThreadId(), 0, 0, -1, Timer(), {}};
    if (event == APPLOGIC_EVENT__RX_STATUS && record != nullptr) {
        e.statusSerial = static_cast<StatusRecord *>(record)->serialNumber;
        e.stamp = static_cast<StatusRecord *>(record)->link;
    }
    if (event == APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS && record != nullptr)
        e.stamp = static_cast<SystemTestStatus *>(record)->link;
    if (event == APPLOGIC_EVENT__RX_FMDTEST_RESULTS && record != nullptr)
        e.cycleIndex = static_cast<FmdCycleResult *>(record)->cycleIndex;
    {
        std::lock_guard<std::mutex> guard(gRecorder.lock);
        e.depth = ++gRecorder.depth;
        gRecorder.events.push_back(e);
    }
    if (event == APPLOGIC_EVENT__DISCONNECT && gRecorder.disconnectOnRequest)
        CONNECTION_DisconnectFromGauge();
    if (gRecorder.onEvent)
        gRecorder.onEvent(event);
    std::lock_guard<std::mutex> guard(gRecorder.lock);
    --gRecorder.depth;
}

void Pump(double seconds)
{
    const double end = Timer() + seconds;
    do {
        ProcessSystemEvents();
        Delay(0.001);
    } while (Timer() < end);
}

bool PumpUntil(const std::function<bool()> &done, double timeoutSeconds)
{
    const double end = Timer() + timeoutSeconds;
    while (!done()) {
        if (Timer() > end)
            return false;
        ProcessSystemEvents();
        Delay(0.001);
    }
    return true;
}

sim::Bytes StatusFrame(int32_t serialNumber)
{
    sim::Bytes payload(87 - 9, 0);
    sim::PutU32(payload, 11 - 7, static_cast<uint32_t>(serialNumber));
    return sim::MakeFrame(0x0301, payload);
}

// A command frame of the given code and total length, payload filled so each
// one is recognisable.
sim::Bytes CommandFrame(uint16_t code, uint16_t length, uint8_t fill)
{
    return sim::MakeFrame(code, sim::Bytes(length - 9, fill));
}

uint8_t *HeapCopy(const sim::Bytes &bytes)
{
    auto *copy = static_cast<uint8_t *>(malloc(bytes.size()));
    memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

int QueueCommand(const sim::Bytes &frame, int ackRequired)
{
    uint8_t *copy = HeapCopy(frame);
    int result = CONNECTION_TXQueue_WriteMessage(copy, static_cast<uint16_t>(frame.size()), ackRequired);
    if (result != ERROR__SUCCESS)
        free(copy);
    return result;
}

std::string ReadLog()
{
    std::ifstream in(APPLOG_GetFilenameIncPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountOccurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Open descriptors of this process on the device.
int OpenHandlesOn(const std::string &device)
{
    namespace fs = std::filesystem;
    const fs::path target = fs::canonical(device);
    int n = 0;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd", ec)) {
        fs::path link = fs::read_symlink(entry.path(), ec);
        if (!ec && link == target)
            n++;
    }
    return n;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", home_.File("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", home_.File("config").c_str(), 1);
        setenv("HOME", home_.path.c_str(), 1);
        setenv("TVX_COMPORTS", home_.File("comports").c_str(), 1);
        APPSETTINGS_Init();
        PLATFORM_SetMainThread();
        mainThread_ = PLATFORM_CurrentThreadId();
        gRecorder.Reset();
        CONNECTION_SetAppEventSink(RecordAppEvent);
        ASSERT_EQ(CONNECTION_Initialise(), ERROR__SUCCESS);
        ASSERT_EQ(RXMSGQUEUES_Create(), ERROR__SUCCESS);
        settings_.comPort = kPort;
        settings_.baudRate = 115200;
        settings_.handshake = 0;
        settings_.gaugeType = FMD_GAUGE_TYPE;
    }

    void TearDown() override
    {
        CONNECTION_DisconnectFromGauge();
        Pump(0.05);
        simulator_.Stop();
        // Only the disconnected event may arrive inside another call, and
        // every event is handled on the main thread.
        for (const AppEvent &e : Events()) {
            EXPECT_EQ(e.threadId, mainThread_) << "event " << e.event;
            if (e.depth > 1)
                EXPECT_EQ(e.event, APPLOGIC_EVENT__DISCONNECTED) << "nested event " << e.event;
        }
    }

    // Starts the simulator; with manual set, it sends only what the test asks.
    void StartSimulator(bool manual, uint32_t faults = sim::FAULT_NONE, double statusPeriod = 0.1)
    {
        sim::Options options = simulator_.GetOptions();
        options.statusPeriodS = statusPeriod;
        // Silent on its own; what the test sends still goes out.
        options.faults = manual ? faults | sim::FAULT_SILENCE : faults;
        manual_ = manual;
        simulator_.SetOptions(options);
        ASSERT_TRUE(simulator_.Start()) << simulator_.Error();
        TEST_MapComPort(kPort, simulator_.SlavePath());
    }

    void Connect()
    {
        const int opened = CountEvents(APPLOGIC_EVENT__COMMS_PORT_OPEN);
        ASSERT_EQ(CONNECTION_ConnectToGauge(&settings_), ERROR__SUCCESS);
        ASSERT_TRUE(PumpUntil([&] { return CountEvents(APPLOGIC_EVENT__COMMS_PORT_OPEN) > opened; }, 5.0));
        // The simulator notices the open on its next pass; until then what
        // it is asked to send goes nowhere.
        if (manual_)
            Pump(0.3);
    }

    // Sends one STATUS and waits until its record has reached the main thread.
    void SendStatusAndWait(int32_t serial)
    {
        const int before = CountEvents(APPLOGIC_EVENT__RX_STATUS);
        simulator_.SendRaw(StatusFrame(serial));
        ASSERT_TRUE(PumpUntil([&] { return CountEvents(APPLOGIC_EVENT__RX_STATUS) > before; }, 5.0))
            << "STATUS " << serial << " not delivered";
    }

    size_t CommandsAfter(double settleSeconds)
    {
        Pump(settleSeconds);
        return simulator_.Commands().size();
    }

    TempDir home_;
    sim::Simulator simulator_;
    SubseaConnectionSettings settings_{};
    int mainThread_ = 0;
    bool manual_ = false;
};

// ---- Connection sequence -------------------------------------------------------

TEST_F(LinkTest, CommandsGoOutWholeOnlyAfterAGoodFrameButNeverTheFirstAfterOpening)
{
    StartSimulator(true, sim::FAULT_IGNORE_COMMANDS);
    Connect();
    const sim::Bytes first = CommandFrame(0x8306, 13, 0xA1);
    ASSERT_EQ(QueueCommand(first, 0), ERROR__SUCCESS);

    // The first frame after opening only shows the instrument is there.
    SendStatusAndWait(1);
    EXPECT_EQ(CommandsAfter(0.2), 0u);
    EXPECT_EQ(CONNECTION_GetState(), CONN_LINK_UP);

    SendStatusAndWait(2);
    ASSERT_TRUE(simulator_.WaitForCommands(1, 5.0));
    EXPECT_EQ(simulator_.Commands()[0].bytes, first);

    // Queued while the line is quiet: waits for the next good frame; a frame
    // with a bad CRC is not one.
    const sim::Bytes second = CommandFrame(0x8305, 45, 0xB2);
    ASSERT_EQ(QueueCommand(second, 0), ERROR__SUCCESS);
    EXPECT_EQ(CommandsAfter(0.2), 1u);
    sim::Bytes badCrc = StatusFrame(3);
    badCrc.back() ^= 0xFF;
    simulator_.SendRaw(badCrc);
    EXPECT_EQ(CommandsAfter(0.3), 1u);

    SendStatusAndWait(4);
    ASSERT_TRUE(simulator_.WaitForCommands(2, 5.0));
    const auto commands = simulator_.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].bytes, second);
    EXPECT_TRUE(commands[1].crcOk);

    // Records arrive on the main thread in the order sent; the bad one never.
    std::vector<int> serials;
    for (const AppEvent &e : Events())
        if (e.event == APPLOGIC_EVENT__RX_STATUS)
            serials.push_back(e.statusSerial);
    EXPECT_EQ(serials, (std::vector<int>{1, 2, 4}));
}

// The commands a connection starts with, from the real builders, answered by
// the instrument: mode FMD without start on the first STATUS, then the
// system-test monitor on the second, acknowledged by its status reply.
TEST_F(LinkTest, ConnectionCommandsFromTheBuildersReachTheInstrumentAndAreAcknowledged)
{
    APPSETTINGS_SetDefaultFMDGainSettings(gAppSettings.gainTable);
    gAppSettings.memberDiameter = 1275;
    StartSimulator(false, sim::FAULT_NONE, 0.1);
    std::vector<int> results;
    int statusSeen = 0;
    gRecorder.onEvent = [&](int event) {
        if (event != APPLOGIC_EVENT__RX_STATUS)
            return;
        if (++statusSeen == 1)
            results.push_back(SENDTOGAUGE_SetModeFMD(FMD_MODE__TEST, 0));
        else if (statusSeen == 2)
            results.push_back(SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__MONITOR, 1));
    };
    Connect();
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS) > 0; }, 5.0));
    gRecorder.onEvent = nullptr;
    EXPECT_EQ(results, (std::vector<int>{ERROR__SUCCESS, ERROR__SUCCESS}));

    const auto commands = simulator_.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].code, 0x8301);
    EXPECT_EQ(commands[0].bytes.size(), 58u);
    EXPECT_EQ(commands[0].bytes[7], 0);  // start
    EXPECT_EQ(commands[0].bytes[8], FMD_MODE__TEST);
    EXPECT_EQ(commands[1].code, 0x8304);
    EXPECT_EQ(commands[1].bytes.size(), 44u);
    EXPECT_EQ(commands[1].bytes[7], 1);
    EXPECT_EQ(commands[1].bytes[8], SYSTEMTEST_MODE__MONITOR);
    for (const auto &c : commands)
        EXPECT_TRUE(c.crcOk);
    // Acknowledged: the queue takes the next command.
    EXPECT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0), 0), ERROR__SUCCESS);
}

TEST_F(LinkTest, PortThatCannotOpenReportsOneSerialErrorAndStopsAtOnce)
{
    gRecorder.disconnectOnRequest = false;
    TEST_MapComPort(kPort, home_.File("no-such-device"));
    ASSERT_EQ(CONNECTION_ConnectToGauge(&settings_), ERROR__SUCCESS);
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__DISCONNECT) > 0; }, 5.0));
    Pump(0.3);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__DISCONNECT), 1);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__COMMS_PORT_OPEN), 0);
    EXPECT_EQ(CONNECTION_GetState(), CONN_SERIAL_ERROR);
    EXPECT_EQ(CountOccurrences(ReadLog(), "SerialComsThread_OpenPort :: Failed, Port 7, Err "), 1);

    // No port to wait for: the stop only ends the threads.
    const double start = Timer();
    EXPECT_EQ(CONNECTION_DisconnectFromGauge(), ERROR__SUCCESS);
    EXPECT_LT(Timer() - start, 1.5);
    EXPECT_FALSE(SERIALCOMSTHREAD_IsRunning());
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__DISCONNECTED), 1);
    EXPECT_EQ(CONNECTION_GetState(), CONN_DISCONNECTED);
}

// ---- Acknowledgement and retry ------------------------------------------------

TEST_F(LinkTest, UnacknowledgedCommandIsSentThreeTimesAtEveryFourthStatusThenDropped)
{
    StartSimulator(true, sim::FAULT_IGNORE_COMMANDS);
    Connect();
    const sim::Bytes command = CommandFrame(0x8301, 58, 0xC3);
    ASSERT_EQ(QueueCommand(command, 1), ERROR__SUCCESS);

    // STATUS number -> sends seen by the instrument after it.
    const std::vector<size_t> expectedSends = {0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3};
    for (size_t i = 0; i < expectedSends.size(); i++) {
        SendStatusAndWait(static_cast<int32_t>(i + 1));
        if (expectedSends[i] > 0)
            ASSERT_TRUE(simulator_.WaitForCommands(expectedSends[i], 5.0));
        EXPECT_EQ(CommandsAfter(0.05), expectedSends[i]) << "after STATUS " << i + 1;
        // While the command is pending no other is taken.
        if (i < 13)
            EXPECT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0), 0), ERROR__QUEUE_FULL) << "after STATUS " << i + 1;
    }
    for (const auto &sent : simulator_.Commands())
        EXPECT_EQ(sent.bytes, command);

    const std::string log = ReadLog();
    EXPECT_EQ(CountOccurrences(log, "CONNECTION_TXQueue_CheckRxMessageForAck::Retry Sending Last Message."), 2);
    EXPECT_EQ(CountOccurrences(log, "!CONNECTION_TXQueue_CheckRxMessageForAck::Giving Up Sending Message."), 1);

    // Given up: the queue takes the next command, which goes out at once.
    const sim::Bytes next = CommandFrame(0x8306, 13, 0xD4);
    ASSERT_EQ(QueueCommand(next, 0), ERROR__SUCCESS);
    SendStatusAndWait(99);
    ASSERT_TRUE(simulator_.WaitForCommands(4, 5.0));
    EXPECT_EQ(simulator_.Commands().back().bytes, next);
}

TEST_F(LinkTest, FmdResultsAcknowledgeTheModeCommandAndReachTheMainThreadInOrder)
{
    StartSimulator(false, sim::FAULT_NONE, 0.05);
    sim::Options options = simulator_.GetOptions();
    options.cycleDelayS = 0.05;
    simulator_.SetOptions(options);
    Connect();
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__RX_STATUS) >= 2; }, 5.0));

    // SET_MODE_FMD, mode 0, start 1.
    sim::Bytes command = CommandFrame(0x8301, 58, 0);
    command[7] = 1;
    command = sim::MakeFrame(0x8301, sim::Bytes(command.begin() + 7, command.end() - 2));
    ASSERT_EQ(QueueCommand(command, 1), ERROR__SUCCESS);
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__RX_FMDTEST_RESULTS) >= 3; }, 10.0));

    std::vector<int> cycles;
    for (const AppEvent &e : Events())
        if (e.event == APPLOGIC_EVENT__RX_FMDTEST_RESULTS)
            cycles.push_back(e.cycleIndex);
    EXPECT_EQ(cycles, (std::vector<int>{0, 1, 2}));
    // Acknowledged by the first cycle: sent once, and the queue is free.
    EXPECT_EQ(simulator_.Commands().size(), 1u);
    EXPECT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0), 0), ERROR__SUCCESS);
}

// ---- Commands that wait their turn -----------------------------------------------------

// "FMD mode=0 start=1", "SYSTEMTEST mode=0 start=1", or the code in hex.
std::string DescribeCommand(const sim::ReceivedCommand &c)
{
    char text[64];
    if ((c.code == 0x8301 || c.code == 0x8304) && c.bytes.size() > 8)
        snprintf(text, sizeof text, "%s mode=%d start=%d", c.code == 0x8301 ? "FMD" : "SYSTEMTEST", c.bytes[8],
                 c.bytes[7]);
    else
        snprintf(text, sizeof text, "0x%04X", c.code);
    return text;
}

struct WaitingCase {
    const char *name;
    std::vector<std::function<ResultCode()>> builders;  // called one after another, no frame between
    std::vector<std::string> sent;                      // what the instrument receives, one per frame
    bool lastAwaitsAck;  // the last one needs an acknowledgement: nothing may join it
};

void PrintTo(const WaitingCase &c, std::ostream *os) { *os << c.name; }

const WaitingCase kWaitingCases[] = {
    // The link check's monitor mode is switched off just as the operator presses Start.
    {"StartBehindSystemTestOff",
     {[] { return SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__OFF, 1); },
      [] { return SENDTOGAUGE_SetModeFMD(FMD_MODE__TEST, 1); }},
     {"SYSTEMTEST mode=0 start=1", "FMD mode=0 start=1"},
     true},
    // The first two STATUS records reach the main thread after both frames were read.
    {"MonitorBehindFactoryModeAbort",
     {[] { return SENDTOGAUGE_SetModeFMD(FMD_MODE__TEST, 0); },
      [] { return SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__MONITOR, 1); }},
     {"FMD mode=0 start=0", "SYSTEMTEST mode=1 start=1"},
     true},
    {"CalibrationBehindTwoWithoutAcknowledgement",
     {[] { return SENDTOGAUGE_SetModeFMD(FMD_MODE__TEST, 0); },
      [] { return SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__OFF, 1); },
      [] { return SENDTOGAUGE_SetModeFMD(FMD_MODE__PPS_CALIBRATION, 1); }},
     {"FMD mode=0 start=0", "SYSTEMTEST mode=0 start=1", "FMD mode=4 start=1"},
     false},
};

class LinkWaitingTest : public LinkTest, public ::testing::WithParamInterface<WaitingCase> {};

// A command without acknowledgement leaves at the next good frame; one built
// before that frame comes waits behind it instead of being refused.
TEST_P(LinkWaitingTest, CommandBuiltWhileOneWithoutAcknowledgementWaitsGoesOutAtTheFollowingFrame)
{
    const WaitingCase &c = GetParam();
    APPSETTINGS_SetDefaultFMDGainSettings(gAppSettings.gainTable);
    gAppSettings.memberDiameter = 1275;
    StartSimulator(true, sim::FAULT_IGNORE_COMMANDS);
    Connect();
    SendStatusAndWait(1);  // the first frame sends nothing

    for (size_t i = 0; i < c.builders.size(); i++)
        EXPECT_EQ(c.builders[i](), ERROR__SUCCESS) << "command " << i + 1;
    if (c.lastAwaitsAck) {
        EXPECT_EQ(SENDTOGAUGE_GetParamsFMD(), ERROR__QUEUE_FULL);
    }

    // One command after each good frame, in the order built.
    for (size_t i = 0; i < c.sent.size(); i++) {
        SendStatusAndWait(static_cast<int32_t>(i + 2));
        ASSERT_TRUE(simulator_.WaitForCommands(i + 1, 5.0)) << "after STATUS " << i + 2;
        const auto commands = simulator_.Commands();
        EXPECT_EQ(DescribeCommand(commands[i]), c.sent[i]);
        EXPECT_TRUE(commands[i].crcOk);
    }
    EXPECT_EQ(CountOccurrences(ReadLog(), "WrMsgfailed"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkWaitingTest, ::testing::ValuesIn(kWaitingCases),
                         [](const ::testing::TestParamInfo<WaitingCase> &info) { return info.param.name; });

// Leaving system-test mode must reach the instrument even while a
// system-test command is still unsent or unanswered: the OFF ends that
// command, which is not sent (again), and what comes after the OFF waits
// behind it instead of being refused.
struct SupersedeCase {
    const char *name;
    bool monitorSentFirst;           // the instrument got the monitor command, and ignores it
    std::vector<std::string> sent;  // what the instrument receives, one per frame
};

void PrintTo(const SupersedeCase &c, std::ostream *os) { *os << c.name; }

const SupersedeCase kSupersedeCases[] = {
    {"MonitorNotYetSent", false, {"SYSTEMTEST mode=0 start=1", "FMD mode=0 start=1"}},
    {"MonitorSentUnanswered", true,
     {"SYSTEMTEST mode=1 start=1", "SYSTEMTEST mode=0 start=1", "FMD mode=0 start=1"}},
};

class LinkSupersedeTest : public LinkTest, public ::testing::WithParamInterface<SupersedeCase> {};

TEST_P(LinkSupersedeTest, SystemTestOffEndsAnUnansweredSystemTestCommand)
{
    const SupersedeCase &c = GetParam();
    APPSETTINGS_SetDefaultFMDGainSettings(gAppSettings.gainTable);
    gAppSettings.memberDiameter = 1275;
    StartSimulator(true, sim::FAULT_IGNORE_COMMANDS);
    Connect();
    SendStatusAndWait(1);  // the first frame sends nothing
    int32_t serial = 2;

    ASSERT_EQ(SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__MONITOR, 1), ERROR__SUCCESS);
    if (c.monitorSentFirst) {
        SendStatusAndWait(serial++);
        ASSERT_TRUE(simulator_.WaitForCommands(1, 5.0));
    }
    EXPECT_EQ(SENDTOGAUGE_GetParamsFMD(), ERROR__QUEUE_FULL);  // nothing else joins it
    EXPECT_EQ(SENDTOGAUGE_SetModeSystemTest(SYSTEMTEST_MODE__OFF, 1), ERROR__SUCCESS);
    EXPECT_EQ(SENDTOGAUGE_SetModeFMD(FMD_MODE__TEST, 1), ERROR__SUCCESS);  // joins behind the OFF

    // One command after each good frame; the monitor command never again.
    for (size_t i = c.monitorSentFirst ? 1 : 0; i < c.sent.size(); i++) {
        SendStatusAndWait(serial++);
        ASSERT_TRUE(simulator_.WaitForCommands(i + 1, 5.0)) << "after STATUS " << serial - 1;
    }
    // Four more STATUS: the unanswered start is sent again, the monitor is not.
    for (int i = 0; i < 4; i++)
        SendStatusAndWait(serial++);
    ASSERT_TRUE(simulator_.WaitForCommands(c.sent.size() + 1, 5.0));
    std::vector<std::string> received;
    for (const auto &command : simulator_.Commands())
        received.push_back(DescribeCommand(command));
    std::vector<std::string> expected = c.sent;
    expected.push_back("FMD mode=0 start=1");
    EXPECT_EQ(received, expected);
    EXPECT_EQ(CountOccurrences(ReadLog(), "CONNECTION_TXQueue_ReadMessage :: Superseded Message Dropped (8304)"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkSupersedeTest, ::testing::ValuesIn(kSupersedeCases),
                         [](const ::testing::TestParamInfo<SupersedeCase> &info) { return info.param.name; });

// Each record tells which commands had left when its frame came in, however
// late the main thread handles it, and how many STATUS frames have come in
// a row since the last monitor status.
TEST_F(LinkTest, RecordsCarryWhereTheirFrameCameAmongTheCommandsSent)
{
    StartSimulator(true, sim::FAULT_IGNORE_COMMANDS);
    Connect();
    SendStatusAndWait(1);  // the first frame sends nothing
    ASSERT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0x11), 0), ERROR__SUCCESS);
    const uint32_t first = CONNECTION_TXQueue_GetLastTicket();
    ASSERT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0x22), 0), ERROR__SUCCESS);
    const uint32_t second = CONNECTION_TXQueue_GetLastTicket();
    EXPECT_EQ(second, first + 1);

    // Three frames in one write: each command leaves right after a frame,
    // before this thread sees any of the records.
    sim::Bytes frames = StatusFrame(2);
    const sim::Bytes monitor = sim::MakeFrame(0x0305, sim::Bytes(28 - 9, 0));
    for (const sim::Bytes &f : {monitor, StatusFrame(3)})
        frames.insert(frames.end(), f.begin(), f.end());
    simulator_.SendRaw(frames);
    ASSERT_TRUE(PumpUntil(
        [] { return CountEvents(APPLOGIC_EVENT__RX_STATUS) >= 3 && CountEvents(APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS) >= 1; },
        5.0));
    ASSERT_TRUE(simulator_.WaitForCommands(2, 5.0));

    struct Seen {
        int event;
        uint32_t commandsSent;
        uint32_t statusInARow;
        bool operator==(const Seen &) const = default;
    };
    std::vector<Seen> seen;
    for (const AppEvent &e : Events())
        if (e.event == APPLOGIC_EVENT__RX_STATUS || e.event == APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS)
            seen.push_back({e.event, e.stamp.commandsSent, e.stamp.statusInARow});
    // Two delivery queues: the monitor status may reach this thread before
    // or after the STATUS around it; each record still has its own stamp.
    std::stable_sort(seen.begin(), seen.end(), [](const Seen &a, const Seen &b) {
        return a.commandsSent < b.commandsSent;
    });
    const std::vector<Seen> expected = {
        {APPLOGIC_EVENT__RX_STATUS, first - 1, 1},
        {APPLOGIC_EVENT__RX_STATUS, first - 1, 2},
        {APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS, first, 0},
        {APPLOGIC_EVENT__RX_STATUS, second, 1},
    };
    EXPECT_EQ(seen, expected);
}

// ---- Bad input at the link level ---------------------------------------------------

struct BadInputCase {
    const char *name;
    std::function<sim::Bytes()> bytes;
    bool commandSent;     // counts as a good frame: the queued command goes out
    int recordsDelivered; // STATUS records that reach the main thread
    double settle;        // seconds to let the case play out
    const char *logLine;  // expected in the log, or null
};

void PrintTo(const BadInputCase &c, std::ostream *os) { *os << c.name; }

sim::Bytes Concat(sim::Bytes a, const sim::Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const BadInputCase kBadInputCases[] = {
    {"BadCrc",
     [] {
         sim::Bytes f = StatusFrame(50);
         f[20] ^= 0x01;
         return f;
     },
     false, 0, 0.3, "CheckForRxMessage :: CRC Err"},
    {"GarbageBeforeFrame", [] { return Concat(sim::Bytes{0x13, 0x11, 0x0D, 0x0A, 0x03, 0xFF, 0x00}, StatusFrame(50)); },
     false, 0, 0.3, nullptr},
    {"LengthBelowMinimum", [] { return sim::MakeFrame(0x0301, sim::Bytes{}, 9); }, false, 0, 0.3, nullptr},
    {"LengthAboveMaximum", [] { return Concat(sim::MakeFrame(0x0301, sim::Bytes(78, 0), 4097), StatusFrame(50)); },
     false, 0, 0.3, nullptr},
    // Good frames the decoder has no use for still pace the link.
    {"StatusOfWrongLength", [] { return sim::MakeFrame(0x0301, sim::Bytes(79, 0)); }, true, 0, 0.3, nullptr},
    {"UnknownCode", [] { return sim::MakeFrame(0x0307, sim::Bytes(20, 0)); }, true, 0, 0.3, nullptr},
    {"TwoFramesInOneWrite", [] { return Concat(StatusFrame(50), StatusFrame(51)); }, true, 2, 0.5, nullptr},
    {"HeaderOnlyThenSilence",
     [] {
         const sim::Bytes whole = StatusFrame(50);
         return sim::Bytes(whole.begin(), whole.begin() + 30);
     },
     false, 0, 1.5, nullptr},
};

class LinkBadInputTest : public LinkTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(LinkBadInputTest, LinkKeepsGoingAndOnlyGoodFramesCount)
{
    const BadInputCase &c = GetParam();
    StartSimulator(true, sim::FAULT_IGNORE_COMMANDS);
    Connect();
    SendStatusAndWait(1);
    ASSERT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0xE5), 0), ERROR__SUCCESS);
    const int recordsBefore = CountEvents(APPLOGIC_EVENT__RX_STATUS);

    simulator_.SendRaw(c.bytes());
    Pump(c.settle);
    EXPECT_EQ(simulator_.Commands().size(), c.commandSent ? 1u : 0u);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__RX_STATUS) - recordsBefore, c.recordsDelivered);
    if (c.logLine)
        EXPECT_NE(ReadLog().find(c.logLine), std::string::npos);

    // A single bad frame is no link failure, and the next good frame works.
    SendStatusAndWait(2);
    ASSERT_TRUE(simulator_.WaitForCommands(1, 5.0));
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__DISCONNECT), 0);
    EXPECT_EQ(CONNECTION_GetState(), CONN_LINK_UP);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkBadInputTest, ::testing::ValuesIn(kBadInputCases),
                         [](const ::testing::TestParamInfo<BadInputCase> &info) { return info.param.name; });

TEST_F(LinkTest, InterfaceSignatureAsFirstFrameIsAModeErrorAndLaterFramesStillWork)
{
    gRecorder.disconnectOnRequest = false;
    StartSimulator(true, sim::FAULT_IGNORE_COMMANDS);
    Connect();
    const sim::Bytes signature = {0x00, 0xBF, 0x55, 0x55, 0xF9, 0x51, 0xFF};
    simulator_.SendRaw(Concat(signature, sim::Bytes(81, 0x55)));
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__COMMS_LINK_ERROR) == 1; }, 5.0));
    EXPECT_EQ(CONNECTION_GetState(), CONN_LINK_MODE_ERROR);

    ASSERT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0xF6), 0), ERROR__SUCCESS);
    SendStatusAndWait(1);
    ASSERT_TRUE(simulator_.WaitForCommands(1, 5.0));
    EXPECT_EQ(CONNECTION_GetState(), CONN_LINK_UP);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__COMMS_LINK_ERROR), 1);
}

// Each interface-mode signature counts as a link error; a good frame clears
// the count. Eight in a row report the link bad.
TEST_F(LinkTest, EightLinkErrorsInARowReportTheLinkBadButAGoodFrameStartsTheCountAgain)
{
    StartSimulator(true, sim::FAULT_IGNORE_COMMANDS);
    Connect();
    SendStatusAndWait(1);
    const sim::Bytes signature = {0x00, 0xBF, 0x55, 0x55, 0xF9, 0x51, 0xFF};
    auto sendSignatures = [&](int n) {
        for (int i = 0; i < n; i++) {
            simulator_.SendRaw(signature);
            Pump(0.2);  // one per pass: each read is flushed after the error
        }
    };

    sendSignatures(7);
    SendStatusAndWait(2);
    sendSignatures(1);
    Pump(0.2);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__DISCONNECT), 0);

    sendSignatures(7);
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__DISCONNECTED) > 0; }, 5.0));
    EXPECT_GE(CountEvents(APPLOGIC_EVENT__DISCONNECT), 1);
    EXPECT_EQ(OpenHandlesOn(simulator_.SlavePath()), 0);
}

TEST_F(LinkTest, InstrumentSideClosingEndsTheLinkAsASerialError)
{
    StartSimulator(false, sim::FAULT_IGNORE_COMMANDS, 0.05);
    Connect();
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__RX_STATUS) >= 2; }, 5.0));
    simulator_.ClosePort();
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__DISCONNECTED) > 0; }, 5.0));
    EXPECT_GE(CountEvents(APPLOGIC_EVENT__DISCONNECT), 1);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__COMMS_NO_RX), 0);
    EXPECT_FALSE(SERIALCOMSTHREAD_IsRunning());
}

// ---- Silence -------------------------------------------------------------------------

TEST_F(LinkTest, SilentInstrumentGivesNoRxAfterFiveSecondsAndDisconnectsAfterTwelve)
{
    StartSimulator(true);
    const double start = Timer();
    Connect();
    const double opened = Timer();
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__DISCONNECTED) > 0; }, 20.0));

    double noRx = -1, disconnect = -1;
    for (const AppEvent &e : Events()) {
        if (e.event == APPLOGIC_EVENT__COMMS_NO_RX && noRx < 0)
            noRx = e.time;
        if (e.event == APPLOGIC_EVENT__DISCONNECT && disconnect < 0)
            disconnect = e.time;
    }
    ASSERT_GT(noRx, 0);
    ASSERT_GT(disconnect, 0);
    EXPECT_GT(noRx - start, 5.0);
    EXPECT_LT(noRx - opened, 7.5);
    EXPECT_GT(disconnect - start, 12.0);
    EXPECT_LT(disconnect - opened, 15.0);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__COMMS_NO_RX), 1);
    EXPECT_EQ(CONNECTION_GetState(), CONN_DISCONNECTED);
    EXPECT_EQ(OpenHandlesOn(simulator_.SlavePath()), 0);
}

// Frames that fail their CRC still show the instrument is there.
TEST_F(LinkTest, FramesWithBadCrcKeepTheLinkSupervisedButSendNothing)
{
    StartSimulator(false, sim::FAULT_BAD_CRC | sim::FAULT_IGNORE_COMMANDS, 1.0);
    Connect();
    ASSERT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0x44), 0), ERROR__SUCCESS);
    Pump(6.5);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__COMMS_NO_RX), 0);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__RX_STATUS), 0);
    EXPECT_EQ(simulator_.Commands().size(), 0u);
    // The first frame after opening brings the link up, CRC or not.
    EXPECT_EQ(CONNECTION_GetState(), CONN_LINK_UP);
    EXPECT_GE(CountOccurrences(ReadLog(), "CheckForRxMessage :: CRC Err"), 5);
}

// ---- One link per port -------------------------------------------------------------

TEST_F(LinkTest, SecondConnectWhileLiveLeavesOneHandleOnThePort)
{
    StartSimulator(false, sim::FAULT_IGNORE_COMMANDS, 0.05);
    Connect();
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__RX_STATUS) >= 2; }, 5.0));
    // A command pending on the old link goes with it.
    ASSERT_EQ(QueueCommand(CommandFrame(0x8301, 58, 0x11), 1), ERROR__SUCCESS);
    EXPECT_EQ(OpenHandlesOn(simulator_.SlavePath()), 1);

    Connect();
    EXPECT_EQ(OpenHandlesOn(simulator_.SlavePath()), 1);
    EXPECT_EQ(CONNECTION_TXQueue_GetAckState(), TX_IDLE);
    // The new link works: records flow and a new command is taken.
    const int before = CountEvents(APPLOGIC_EVENT__RX_STATUS);
    ASSERT_TRUE(PumpUntil([&] { return CountEvents(APPLOGIC_EVENT__RX_STATUS) >= before + 2; }, 5.0));
    EXPECT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0x22), 0), ERROR__SUCCESS);
    // A silent stop raises no disconnected event.
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__DISCONNECTED), 0);

    CONNECTION_DisconnectFromGauge();
    EXPECT_EQ(OpenHandlesOn(simulator_.SlavePath()), 0);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__DISCONNECTED), 1);
}

TEST_F(LinkTest, DisconnectRightAfterConnectIsNeverLost)
{
    StartSimulator(false, sim::FAULT_IGNORE_COMMANDS, 0.05);
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(CONNECTION_ConnectToGauge(&settings_), ERROR__SUCCESS);
        CONNECTION_DisconnectFromGauge();
        EXPECT_FALSE(SERIALCOMSTHREAD_IsRunning());
    }
    Pump(0.3);
    EXPECT_EQ(OpenHandlesOn(simulator_.SlavePath()), 0);
    EXPECT_EQ(CountEvents(APPLOGIC_EVENT__DISCONNECTED), 5);
}

// ---- Events during a disconnect --------------------------------------------------

TEST_F(LinkTest, EventsArrivingDuringADisconnectAreHandledAfterIt)
{
    StartSimulator(false, sim::FAULT_IGNORE_COMMANDS, 0.05);
    Connect();
    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__RX_STATUS) >= 1; }, 5.0));
    Pump(0.1);

    // Both are due on the main thread while the disconnect waits for the
    // threads with event processing.
    ConnectionEvent noRx{LINK_EVENT_NO_RX, 0, 0, 0, 0};
    ASSERT_EQ(CONNECTION_EventQueue_WriteMessage(&noRx), ERROR__SUCCESS);
    StatusRecord status{};
    status.serialNumber = 777;
    ASSERT_EQ(RXMSGQUEUES_WriteStatusMessage(&status), ERROR__SUCCESS);
    const size_t before = Events().size();
    CONNECTION_DisconnectFromGauge();

    const std::vector<AppEvent> all = Events();
    const std::vector<AppEvent> during(all.begin() + static_cast<long>(before), all.end());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].event, APPLOGIC_EVENT__DISCONNECTED);

    ASSERT_TRUE(PumpUntil([] { return CountEvents(APPLOGIC_EVENT__COMMS_NO_RX) == 1; }, 5.0));
    ASSERT_TRUE(PumpUntil(
        [] {
            for (const AppEvent &e : Events())
                if (e.event == APPLOGIC_EVENT__RX_STATUS && e.statusSerial == 777)
                    return true;
            return false;
        },
        5.0));
}

// ---- Acknowledgement rules, without a port -------------------------------------------

struct AckCase {
    const char *name;
    uint16_t pendingCode;
    std::vector<uint16_t> received;
    bool released;  // the pending command is done with
    int stateAfter;
};

const AckCase kAckCases[] = {
    {"FmdResultsAckSetModeFmd", 0x8301, {0x0302}, true, TX_IDLE},
    {"FmdResultsDoNotAckSystemTest", 0x8304, {0x0302}, false, TX_AWAITING_ACK},
    {"SystemTestStatusAcksSystemTest", 0x8304, {0x0305}, true, TX_IDLE},
    {"SystemTestResultsAckSystemTest", 0x8304, {0x0303}, true, TX_IDLE},
    {"SystemTestStatusDoesNotAckSetModeFmd", 0x8301, {0x0305}, false, TX_AWAITING_ACK},
    {"ParamsAckNothing", 0x8301, {0x0306}, false, TX_AWAITING_ACK},
    {"ThreeStatusAreNotYetARetry", 0x8301, {0x0301, 0x0301, 0x0301}, false, TX_AWAITING_ACK},
    {"FourthStatusAsksForAResend", 0x8304, {0x0301, 0x0301, 0x0301, 0x0301}, false, TX_RESEND},
};

void PrintTo(const AckCase &c, std::ostream *os) { *os << c.name; }

class LinkAckTest : public LinkTest, public ::testing::WithParamInterface<AckCase> {};

// The serial thread idles on a port that does not open, so this thread can
// play its part with the transmit queue.
TEST_P(LinkAckTest, PendingCommandIsReleasedOnlyByItsAcknowledgement)
{
    const AckCase &c = GetParam();
    gRecorder.disconnectOnRequest = false;
    TEST_MapComPort(kPort, home_.File("no-such-device"));
    ASSERT_EQ(CONNECTION_ConnectToGauge(&settings_), ERROR__SUCCESS);

    const sim::Bytes command = CommandFrame(c.pendingCode, c.pendingCode == 0x8301 ? 58 : 44, 0x5A);
    ASSERT_EQ(QueueCommand(command, 1), ERROR__SUCCESS);
    uint8_t *frame = nullptr;
    uint16_t length = 0;
    int callerFrees = -1;
    ASSERT_EQ(CONNECTION_TXQueue_ReadMessage(&frame, &length, &callerFrees), ERROR__SUCCESS);
    EXPECT_EQ(sim::Bytes(frame, frame + length), command);
    EXPECT_EQ(callerFrees, 0);
    EXPECT_EQ(CONNECTION_TXQueue_ReadMessage(&frame, &length, &callerFrees), ERROR__QUEUE_EMPTY);

    for (uint16_t code : c.received) {
        sim::Bytes rx = sim::MakeFrame(code, sim::Bytes(10, 0));
        LinkQueueEntry entry{};
        entry.frame = rx.data();
        entry.length = static_cast<uint16_t>(rx.size());
        EXPECT_EQ(CONNECTION_TXQueue_CheckRxMessageForAck(&entry), ERROR__SUCCESS);
    }
    EXPECT_EQ(CONNECTION_TXQueue_GetAckState(), c.stateAfter);
    const int expectWrite = c.released ? ERROR__SUCCESS : ERROR__QUEUE_FULL;
    EXPECT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0), 0), expectWrite);
    if (c.stateAfter == TX_RESEND) {
        ASSERT_EQ(CONNECTION_TXQueue_ReadMessage(&frame, &length, &callerFrees), ERROR__SUCCESS);
        EXPECT_EQ(sim::Bytes(frame, frame + length), command);
    }

    // A disconnect drops whatever is pending; the next link starts idle.
    CONNECTION_DisconnectFromGauge();
    ASSERT_EQ(CONNECTION_ConnectToGauge(&settings_), ERROR__SUCCESS);
    EXPECT_EQ(CONNECTION_TXQueue_GetAckState(), TX_IDLE);
    EXPECT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0), 0), ERROR__SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkAckTest, ::testing::ValuesIn(kAckCases),
                         [](const ::testing::TestParamInfo<AckCase> &info) { return info.param.name; });

TEST_F(LinkTest, CommandWithoutAcknowledgementIsHandedOutOnceAndFreedByTheSender)
{
    gRecorder.disconnectOnRequest = false;
    TEST_MapComPort(kPort, home_.File("no-such-device"));
    ASSERT_EQ(CONNECTION_ConnectToGauge(&settings_), ERROR__SUCCESS);
    ASSERT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0x33), 0), ERROR__SUCCESS);

    uint8_t *frame = nullptr;
    uint16_t length = 0;
    int callerFrees = 0;
    ASSERT_EQ(CONNECTION_TXQueue_ReadMessage(&frame, &length, &callerFrees), ERROR__SUCCESS);
    EXPECT_EQ(callerFrees, 1);
    EXPECT_EQ(CONNECTION_TXQueue_GetAckState(), TX_SENT_NO_ACK);
    free(frame);
    EXPECT_EQ(CONNECTION_TXQueue_ReadMessage(&frame, &length, &callerFrees), ERROR__QUEUE_EMPTY);
    // The next received frame, whatever it is, ends the send.
    sim::Bytes rx = sim::MakeFrame(0x0307, sim::Bytes(4, 0));
    LinkQueueEntry entry{};
    entry.frame = rx.data();
    entry.length = static_cast<uint16_t>(rx.size());
    CONNECTION_TXQueue_CheckRxMessageForAck(&entry);
    EXPECT_EQ(CONNECTION_TXQueue_GetAckState(), TX_IDLE);
}

TEST_F(LinkTest, QueueWritersRefuseWhatIsNotAFrame)
{
    uint8_t small[4] = {2, 0x55, 0x55, 0};
    // No link: nothing to queue on.
    EXPECT_EQ(QueueCommand(CommandFrame(0x8306, 13, 0), 0), ERROR__QUEUE_FULL);
    EXPECT_EQ(CONNECTION_TXQueue_WriteMessage(nullptr, 13, 0), ERROR__DATA);
    EXPECT_EQ(CONNECTION_TXQueue_WriteMessage(small, sizeof small, 0), ERROR__DATA);
    EXPECT_EQ(CONNECTION_RXQueue_WriteMessage(nullptr, 87), ERROR__DATA);
    EXPECT_EQ(CONNECTION_RXQueue_WriteMessage(small, sizeof small), ERROR__DATA);
    EXPECT_EQ(CONNECTION_EventQueue_WriteMessage(nullptr), ERROR__QUEUE_FULL);
    EXPECT_EQ(CONNECTION_ConnectToGauge(nullptr), ERROR__NULL_POINTER);
}

// ---- Connection events to application events -------------------------------------

TEST_F(LinkTest, LinkEventsMapToApplicationEventsEachTimeTheyArrive)
{
    gRecorder.disconnectOnRequest = false;
    const struct {
        int linkEvent;
        int state;
        int appEvent;  // 0: none
    } cases[] = {
        {LINK_EVENT_PORT_OPENED, CONN_PORT_OPEN, APPLOGIC_EVENT__COMMS_PORT_OPEN},
        {LINK_EVENT_NO_RX, CONN_NO_DATA, APPLOGIC_EVENT__COMMS_NO_RX},
        {LINK_EVENT_FRAME_RECEIVED, CONN_LINK_UP, 0},
        {LINK_EVENT_MODE_ERROR, CONN_LINK_MODE_ERROR, APPLOGIC_EVENT__COMMS_LINK_ERROR},
        {LINK_EVENT_SERIAL_ERROR, CONN_SERIAL_ERROR, APPLOGIC_EVENT__DISCONNECT},
        {LINK_EVENT_SERIAL_ERROR, CONN_SERIAL_ERROR, APPLOGIC_EVENT__DISCONNECT},
        {LINK_EVENT_RX_TIMEOUT, CONN_DATA_TIMEOUT, APPLOGIC_EVENT__DISCONNECT},
        {99, CONN_DATA_TIMEOUT, 0},
    };
    for (const auto &c : cases) {
        const size_t before = Events().size();
        CONNECTION_EventUpdate(c.linkEvent);
        EXPECT_EQ(CONNECTION_GetState(), c.state) << "link event " << c.linkEvent;
        const auto after = Events();
        if (c.appEvent == 0) {
            EXPECT_EQ(after.size(), before) << "link event " << c.linkEvent;
        } else {
            ASSERT_EQ(after.size(), before + 1) << "link event " << c.linkEvent;
            EXPECT_EQ(after.back().event, c.appEvent);
        }
    }
}

// ---- Delivery queues -------------------------------------------------------------------

TEST_F(LinkTest, DeliveryQueuesKeepTheirDepthAndTheFmdFlushDropsLeftovers)
{
    StatusRecord status{};
    for (int i = 1; i <= 3; i++) {
        status.serialNumber = i;
        EXPECT_EQ(RXMSGQUEUES_WriteStatusMessage(&status), i <= 2 ? ERROR__SUCCESS : ERROR__QUEUE_FULL);
    }
    FmdCycleResult cycle{};
    for (int i = 0; i < 3; i++) {
        cycle.cycleIndex = static_cast<int16_t>(i);
        EXPECT_EQ(RXMSGQUEUES_WriteResultsMessage(&cycle), ERROR__SUCCESS);
    }
    EXPECT_EQ(RXMSGQUEUES_WriteResultsMessage(&cycle), ERROR__QUEUE_FULL);
    EXPECT_EQ(RXMSGQUEUES_EmptyFMDResultsMessageQueue(), ERROR__SUCCESS);
    cycle.cycleIndex = 7;
    EXPECT_EQ(RXMSGQUEUES_WriteResultsMessage(&cycle), ERROR__SUCCESS);

    Pump(0.1);
    std::vector<int> serials, cycles;
    for (const AppEvent &e : Events()) {
        if (e.event == APPLOGIC_EVENT__RX_STATUS)
            serials.push_back(e.statusSerial);
        if (e.event == APPLOGIC_EVENT__RX_FMDTEST_RESULTS)
            cycles.push_back(e.cycleIndex);
    }
    EXPECT_EQ(serials, (std::vector<int>{1, 2}));
    EXPECT_EQ(cycles, (std::vector<int>{7}));

    // After shut-down the writers have nowhere to write.
    EXPECT_EQ(RXMSGQUEUES_Discard(), ERROR__SUCCESS);
    EXPECT_EQ(RXMSGQUEUES_WriteStatusMessage(&status), ERROR__QUEUE_FULL);
    EXPECT_EQ(RXMSGQUEUES_EmptyFMDResultsMessageQueue(), ERROR__QUEUE_FULL);
    FmdParams params{};
    EXPECT_EQ(RXMSGQUEUES_WriteParamsFMD(&params), ERROR__SUCCESS);
}

} // namespace
