// Auto-detection over pseudo-terminals mapped to COM numbers: the instrument
// simulator, silent ports, ports with endless traffic, ports that cannot be
// opened, and the operator ending the scan. Every COM number of the scan is
// mapped, most to devices that do not exist, so no port of the machine is
// touched.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "AutoDetectGaugePanel.h"
#include "core/AppSettings.h"
#include "link/AutoDetectGauge.h"
#include "link/Connection.h"
#include "platform/SerialPorts.h"
#include "tests/support/MainPanelFixture.h"
#include "tests/support/OperatorActions.h"
#include "tests/support/Pty.h"
#include "tools/simulator/Simulator.h"

namespace {

const char kPanelTitle[] = "Auto Detect FMD System";
const char kSwitchPopupTitle[] = "Check Subsea Interface Switch";
constexpr double kGiveUpSeconds = 12.0;  // a scan still running then is stopped

// What the operator saw of the panel, and when the scan returned.
struct Seen {
    std::string text;
    int doneDimmed = -1;
    int stopDimmed = -1;
    int progress = -1;
    double foundAt = 0;  // when the instrument's name appeared
};

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Writes bytes to a pty master on its own thread until stopped.
class Talker
{
public:
    Talker(Pty &pty, sim::Bytes bytes, int periodMs) : pty_(pty), bytes_(std::move(bytes)), periodMs_(periodMs) {}
    ~Talker() { Stop(); }
    void Start()
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                pty_.Write(bytes_.data(), bytes_.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(periodMs_));
            }
        });
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    Pty &pty_;
    sim::Bytes bytes_;
    int periodMs_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class AutoDetectGaugeTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        setenv("TVX_COMPORTS", tmp.File("comports").c_str(), 1);
        setenv("TVX_SERIAL_BY_ID", tmp.File("no-adapters").c_str(), 1);
        MapPorts({});
    }

    void TearDown() override
    {
        *watching = false;
        CONNECTION_SetAppEventSink(nullptr);
        MainWindowFixture::TearDown();
    }

    // COM3..COM99: the given devices, every other number a missing device.
    void MapPorts(const std::map<int, std::string> &devices)
    {
        std::ofstream map(tmp.File("comports"), std::ios::trunc);
        for (int port = 3; port <= 99; ++port) {
            auto it = devices.find(port);
            map << "COM" << port << ' ' << (it != devices.end() ? it->second : tmp.File("absent")) << '\n';
        }
    }

    // The instrument, sending STATUS every 50 ms.
    static bool StartInstrument(sim::Simulator &simulator)
    {
        sim::Options options = simulator.GetOptions();
        options.statusPeriodS = 0.05;
        simulator.SetOptions(options);
        return simulator.Start();
    }

    static sim::Bytes ModeSignatureBurst()
    {
        sim::Bytes burst(88, 0x33);
        const uint8_t start[7] = {0x00, 0xBF, 0x55, 0x55, 0xF9, 0x51, 0xFF};
        std::copy(start, start + 7, burst.begin());
        return burst;
    }

    // Runs a scan while watching its panel. When the scan offers the Done
    // button, onDoneOffered(panel) runs and the operator presses Done. A scan
    // still running after kGiveUpSeconds is stopped, so a fault fails the
    // test instead of hanging it.
    void Scan(const std::function<void(int panel)> &onDoneOffered = nullptr)
    {
        seen = Seen{};
        auto alive = watching;
        *alive = true;
        const double giveUp = Timer() + kGiveUpSeconds;
        TEST_OnMainThreadWhen(
            [this, alive, giveUp] {
                if (!*alive)
                    return true;
                if (TEST_ActivePanelTitle() != kPanelTitle)
                    return false;
                const int panel = GetActivePanel();
                seen.text = Text(panel, AUTODETECT_AutoDetectTextBox);
                seen.doneDimmed = Attribute(panel, AUTODETECT_AutoDetectDoneButton, ATTR_DIMMED);
                seen.stopDimmed = Attribute(panel, AUTODETECT_AutoDetectStopButton, ATTR_DIMMED);
                GetCtrlVal(panel, AUTODETECT_AutoDetectProgress, &seen.progress);
                if (seen.foundAt == 0 && Contains(seen.text, "K7-FMD System"))
                    seen.foundAt = Timer();
                if (Timer() > giveUp && seen.stopDimmed == 0)
                    PLATFORM_OperatorCommit(panel, AUTODETECT_AutoDetectStopButton);
                return seen.doneDimmed == 0;
            },
            [this, alive, onDoneOffered] {
                if (!*alive)
                    return;
                const int panel = GetActivePanel();
                if (onDoneOffered)
                    onDoneOffered(panel);
                PLATFORM_OperatorCommit(panel, AUTODETECT_AutoDetectDoneButton);
            },
            kGiveUpSeconds + 10);
        started = Timer();
        EXPECT_EQ(0, AutoDetectGauge());
        returned = Timer();
        *alive = false;
        ProcessSystemEvents();
    }

    std::shared_ptr<bool> watching = std::make_shared<bool>(false);
    Seen seen;
    double started = 0;
    double returned = 0;
};

TEST_F(AutoDetectGaugeTest, FindsTheInstrumentOnCom7AfterPortsThatFailOrStaySilent)
{
    sim::Simulator simulator;
    ASSERT_TRUE(StartInstrument(simulator));
    Pty silent;
    ASSERT_TRUE(silent.Open());
    const std::string notAPort = tmp.File("plain-file");
    std::ofstream(notAPort) << "not a port";
    MapPorts({{4, notAPort}, {5, silent.SlavePath()}, {7, simulator.SlavePath()}});

    Scan();

    EXPECT_EQ(GAUGE_TYPE__FMD_SYSTEM, AutoDetectGauge_GetGaugeType());
    EXPECT_EQ(7, AutoDetectGauge_GetComPort());
    EXPECT_EQ(115200, AutoDetectGauge_GetBaudRate());
    EXPECT_EQ(0, AutoDetectGauge_GetConnectionError());
    EXPECT_EQ("Looking for FMD System..\nCOM4: Error - COM4 (" + notAPort +
                  "): Inappropriate ioctl for device\nCOM5: Listening - Slient.\nCOM7: Listening - RXD - K7-FMD System",
              seen.text);
    EXPECT_EQ(5, seen.progress);
    EXPECT_GE(seen.foundAt - started, 2.0);  // COM5 was listened to for 2 s
    EXPECT_GE(returned - seen.foundAt, 0.9);  // the name stays on view
    // Found, the port is free again for the connection.
    EXPECT_EQ(0, OpenComConfig(7, "", 115200, PARITY_NONE, 8, 1, 1024, 512));
    EXPECT_EQ(0, CloseCom(7));
    simulator.Stop();
}

TEST_F(AutoDetectGaugeTest, InterfaceModeSignatureIsFoundWithTheConnectionErrorAndTheSwitchPopup)
{
    Pty unit;
    ASSERT_TRUE(unit.Open());
    Talker talker(unit, ModeSignatureBurst(), 100);
    talker.Start();
    MapPorts({{3, unit.SlavePath()}});
    int switchPopups = 0;
    TEST_OnPanelShown(kSwitchPopupTitle, [&switchPopups](int panel) {
        switchPopups++;
        PLATFORM_OperatorCommit(panel, CHECKDIPPANEL_CheckDipOkButton);
    });

    Scan();

    EXPECT_EQ(1, switchPopups);
    EXPECT_EQ(GAUGE_TYPE__FMD_SYSTEM, AutoDetectGauge_GetGaugeType());
    EXPECT_EQ(3, AutoDetectGauge_GetComPort());
    EXPECT_EQ(1, AutoDetectGauge_GetConnectionError());
    EXPECT_EQ("Looking for FMD System..\nCOM3: Listening - RXD - K7-FMD System", seen.text);
}

struct NothingFoundCase {
    const char *name;
    enum { None, Silent, Busy, NotAPort } com3;
    const char *text;  // with <file> for the path of a plain file
};

// The scan ends without the instrument and waits for the operator, whose Done
// ends it; a port with endless traffic costs its 2 s and no more.
TEST_F(AutoDetectGaugeTest, ScansWithoutTheInstrumentEndWithALineAndWaitForTheOperator)
{
    const NothingFoundCase cases[] = {
        {"no ports at all", NothingFoundCase::None, "Looking for FMD System..\nNo COM Port Found"},
        {"a silent port", NothingFoundCase::Silent,
         "Looking for FMD System..\nCOM3: Listening - Slient.\nNo FMD System Detected"},
        {"endless traffic that never matches", NothingFoundCase::Busy,
         "Looking for FMD System..\nCOM3: Listening - RXD - Data Error.\nNo FMD System Detected"},
        {"a device that is not a port", NothingFoundCase::NotAPort,
         "Looking for FMD System..\nCOM3: Error - COM3 (<file>): Inappropriate ioctl for device\nNo COM Port Found"},
    };
    const std::string notAPort = tmp.File("plain-file");
    std::ofstream(notAPort) << "not a port";
    for (const NothingFoundCase &c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(pty.Open());
        // Faster than the scan reads: the input queue never runs low.
        Talker talker(pty, sim::Bytes(1024, 0x41), 1);
        if (c.com3 == NothingFoundCase::Busy)
            talker.Start();
        if (c.com3 == NothingFoundCase::None)
            MapPorts({});
        else
            MapPorts({{3, c.com3 == NothingFoundCase::NotAPort ? notAPort : pty.SlavePath()}});

        int doneDimmed = -1, stopDimmed = -1;
        Scan([&](int panel) {
            doneDimmed = Attribute(panel, AUTODETECT_AutoDetectDoneButton, ATTR_DIMMED);
            stopDimmed = Attribute(panel, AUTODETECT_AutoDetectStopButton, ATTR_DIMMED);
        });
        talker.Stop();

        std::string expected = c.text;
        if (size_t at = expected.find("<file>"); at != std::string::npos)
            expected.replace(at, 6, notAPort);
        EXPECT_EQ(expected, seen.text);
        EXPECT_EQ(0, doneDimmed);
        EXPECT_EQ(1, stopDimmed);
        EXPECT_EQ(97, seen.progress);
        EXPECT_EQ(GAUGE_TYPE__NONE, AutoDetectGauge_GetGaugeType());
        EXPECT_EQ(100, AutoDetectGauge_GetComPort());
        if (c.com3 == NothingFoundCase::Silent || c.com3 == NothingFoundCase::Busy) {
            EXPECT_GE(returned - started, 2.0);
            EXPECT_LT(returned - started, kGiveUpSeconds);  // not stopped by the watchdog
        }
    }
}

TEST_F(AutoDetectGaugeTest, OperatorStopsTheScanWhileItListens)
{
    Pty silent;
    ASSERT_TRUE(silent.Open());
    MapPorts({{3, silent.SlavePath()}});
    TEST_OnMainThreadWhen(
        [this] { return TEST_ActivePanelTitle() == kPanelTitle && Contains(Text(GetActivePanel(), AUTODETECT_AutoDetectTextBox), "COM3: Listening - "); },
        [] { PLATFORM_OperatorCommit(GetActivePanel(), AUTODETECT_AutoDetectStopButton); });
    int portFreeWhileWaiting = -1;
    Scan([&](int panel) {
        portFreeWhileWaiting = OpenComConfig(3, "", 115200, PARITY_NONE, 8, 1, 1024, 512);
        CloseCom(3);
    });

    EXPECT_EQ("Looking for FMD System..\nCOM3: Listening - ", seen.text);
    EXPECT_EQ(0, portFreeWhileWaiting);
    EXPECT_EQ(GAUGE_TYPE__NONE, AutoDetectGauge_GetGaugeType());
    EXPECT_LT(returned - started, 2.0);
}

// A link left running (a connection attempt in progress) holds its port; the
// scan frees it first and finds the instrument there.
TEST_F(AutoDetectGaugeTest, ScanStopsARunningLinkAndFindsTheInstrumentOnItsPort)
{
    sim::Simulator simulator;
    ASSERT_TRUE(StartInstrument(simulator));
    MapPorts({{7, simulator.SlavePath()}});
    CONNECTION_SetAppEventSink([](int, void *) {});
    ASSERT_EQ(ERROR__SUCCESS, CONNECTION_Initialise());
    SubseaConnectionSettings settings{};
    settings.comPort = 7;
    settings.baudRate = 115200;
    settings.gaugeType = FMD_GAUGE_TYPE;
    ASSERT_EQ(ERROR__SUCCESS, CONNECTION_ConnectToGauge(&settings));
    const double end = Timer() + 5.0;
    while (simulator.StatusSent() < 2 && Timer() < end)
        ProcessSystemEvents();
    ASSERT_GE(simulator.StatusSent(), 2) << "the link did not open its port";

    Scan();

    EXPECT_EQ("Looking for FMD System..\nCOM7: Listening - RXD - K7-FMD System", seen.text);
    EXPECT_EQ(7, AutoDetectGauge_GetComPort());
    EXPECT_EQ(GAUGE_TYPE__FMD_SYSTEM, AutoDetectGauge_GetGaugeType());
    CONNECTION_StopLink();
    CONNECTION_DeInitialise();
    simulator.Stop();
}

} // namespace
