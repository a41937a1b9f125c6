// Serial ports driven over pseudo-terminals: the test holds the master side,
// the port under test opens the slave through the COM map.
#include "platform/ComPortMap.h"
#include "platform/SerialPorts.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Saves and restores the variables the COM map reads.
struct EnvGuard
{
    // kCount must equal the number of entries in names, since every loop runs to kCount; these are
    // the four variables the COM map lookups read, so a test may set any of them freely.
    static const int kCount = 4;
    const char *names[kCount] = {"TVX_COMPORTS", "XDG_CONFIG_HOME", "HOME", "TVX_SERIAL_BY_ID"};
    std::string saved[kCount];
    // had tells an unset variable from one set to an empty string, so the destructor can remove a
    // variable the test added instead of leaving it set to empty.
    bool had[kCount] = {};
    EnvGuard()
    {
        for (int i = 0; i < kCount; ++i)
            if (const char *v = std::getenv(names[i])) {
                had[i] = true;
                saved[i] = v;
            }
    }
    // Restores in place: a variable that existed gets its saved value back (overwrite flag 1), and
    // one that did not exist is unset, so no test's settings leak into the next.
    ~EnvGuard()
    {
        for (int i = 0; i < kCount; ++i) {
            if (had[i])
                setenv(names[i], saved[i].c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
};

class SerialPortsTest : public ::testing::Test
{
protected:
    // Pointing TVX_COMPORTS at a file in the temporary folder keeps the user's real map out of
    // every test; the pty must open before any test maps a port to its slave.
    void SetUp() override
    {
        setenv("TVX_COMPORTS", dir.File("comports").c_str(), 1);
        ASSERT_TRUE(pty.Open());
    }
    // Closes every number from 1 to RS232_MAX_PORTS and ignores the results, which are
    // kRS_PortNotOpen for ports never opened; a test that fails midway therefore cannot leave a
    // port, or its device lock, held for the next test.
    void TearDown() override
    {
        for (int port = 1; port <= RS232_MAX_PORTS; ++port)
            CloseCom(port);
    }
    int OpenPort(int port, long baud = 115200)
    {
        // Opens 8 data bits, no parity, 1 stop bit at the given rate, under an empty name.
        return OpenComConfig(port, "", baud, PARITY_NONE, 8, 1, 5120, 512);
    }
    // Collects n bytes from the port, as the serial thread does: ask how many
    // wait, then read those.
    std::string ReadPort(int port, size_t n, int timeoutMs = 5000)
    {
        // Returns what arrived before the deadline, possibly short, so callers that compare with
        // the expected bytes see a shortfall as a mismatch rather than a hang.
        std::string got;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < n && Clock::now() < deadline) {
            int waiting = GetInQLen(port);
            // A negative count is an error code from the port, so the loop stops instead of
            // spinning until the deadline.
            if (waiting < 0)
                break;
            if (waiting == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // The buffer is sized to exactly the count reported, so ComRd is never asked for more
            // than is waiting.
            std::vector<char> buf(static_cast<size_t>(waiting));
            int r = ComRd(port, buf.data(), buf.size());
            if (r < 0)
                break;
            got.append(buf.data(), static_cast<size_t>(r));
        }
        return got;
    }
    std::string ReadMaster(size_t n, int timeoutMs = 5000)
    {
        std::string got(n, '\0');
        int r = pty.Read(got.data(), n, timeoutMs);
        // A negative or zero result from the pty gives an empty string rather than n NUL bytes.
        got.resize(r > 0 ? static_cast<size_t>(r) : 0);
        return got;
    }
    // Puts the device back to a fresh terminal's cooked settings, so a port
    // that forgot to go raw shows it.
    void MakeCooked()
    {
        termios tio{};
        ASSERT_EQ(0, tcgetattr(pty.MasterFd(), &tio));
        // Each flag would corrupt binary data on a port that leaves it set: ICRNL turns CR into
        // LF, IXON/IXOFF/IXANY swallow the 0x11 and 0x13 bytes, ISTRIP clears bit 7, ONLCR expands
        // LF, ICANON holds input until a line ends, ECHO sends input back, ISIG turns control
        // bytes into signals.
        tio.c_iflag |= ICRNL | IXON | IXOFF | IXANY | ISTRIP;
        tio.c_oflag |= OPOST | ONLCR;
        tio.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        tio.c_cflag |= CRTSCTS;
        // VMIN 1 makes a read block for a byte; the port under test must set it back to 0.
        tio.c_cc[VMIN] = 1;
        ASSERT_EQ(0, tcsetattr(pty.MasterFd(), TCSANOW, &tio));
    }
    termios SlaveSettings()
    {
        termios tio{}; // the master reports the slave's settings
        EXPECT_EQ(0, tcgetattr(pty.MasterFd(), &tio));
        return tio;
    }

    // env is declared first, so the environment is saved before SetUp changes TVX_COMPORTS and,
    // being destroyed last, restored after the pty and the temporary folder are gone.
    EnvGuard env;
    TempDir dir;
    Pty pty;
};

// The 256 values 0 to 255 in order; built with push_back because the string holds NUL, which would
// end a C string.
std::string AllByteValues()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

void WriteFile(const std::string &path, const std::string &text)
{
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // closed before the next lookup reads the file.
    std::ofstream(path, std::ios::trunc) << text;
}

} // namespace

// ---- COM map ----

TEST(ComPortMapTest, ParsesMapLines)
{
    // For a line that should be refused, port and device are unused; the loop checks that the
    // outputs were left as they were.
    struct Case
    {
        const char *line;
        bool ok;
        int port;
        const char *device;
    };
    // Read together, the cases give the rules: the COM prefix is optional and any case, spaces,
    // tabs and a trailing CR are trimmed, # starts a comment except inside the path's own spaces,
    // numbers run 1 to 255, and a number too large to hold is refused, not wrapped.
    const Case cases[] = {
        {"COM7 /dev/pts/3", true, 7, "/dev/pts/3"},
        {"7 /dev/pts/3", true, 7, "/dev/pts/3"},
        {"  com12\t/dev/ttyUSB0  \r", true, 12, "/dev/ttyUSB0"},
        {"COM1 /dev/ttyS0 # instrument", true, 1, "/dev/ttyS0"},
        {"255 /dev/x", true, 255, "/dev/x"},
        {"COM3 /dev/serial/by-id/usb FTDI", true, 3, "/dev/serial/by-id/usb FTDI"},
        {"# COM7 /dev/pts/3", false, 0, ""},
        {"", false, 0, ""},
        {"   \t", false, 0, ""},
        {"COM7", false, 0, ""},
        {"COM7   # no path", false, 0, ""},
        {"COM0 /dev/x", false, 0, ""},
        {"256 /dev/x", false, 0, ""},
        {"-1 /dev/x", false, 0, ""},
        {"COM /dev/x", false, 0, ""},
        {"COMX /dev/x", false, 0, ""},
        {"7x /dev/x", false, 0, ""},
        {"COM99999999999 /dev/x", false, 0, ""},
    };
    for (const Case &c : cases) {
        // Sentinels that no valid line produces; a refusal must leave them unchanged, so a parser
        // that writes its outputs before failing is caught.
        int port = -5;
        std::string device = "unchanged";
        EXPECT_EQ(c.ok, COMPORTMAP_ParseLine(c.line, &port, &device)) << c.line;
        if (c.ok) {
            EXPECT_EQ(c.port, port) << c.line;
            EXPECT_EQ(c.device, device) << c.line;
        } else {
            EXPECT_EQ(-5, port) << c.line;
            EXPECT_EQ("unchanged", device) << c.line;
        }
    }
}

// USB adapters take the numbers after the legacy ports, in the order of
// their stable names, unless the map names them; numbers the map uses are
// skipped, so every adapter stays reachable.
TEST(ComPortMapTest, UsbAdaptersGetNumbersAfterTheLegacyPortsByTheirNames)
{
    EnvGuard env;
    TempDir dir;
    const std::string map = dir.File("comports");
    const std::string byId = dir.File("by-id");
    setenv("TVX_COMPORTS", map.c_str(), 1);
    setenv("TVX_SERIAL_BY_ID", byId.c_str(), 1);
    std::filesystem::create_directory(byId);
    // Each adapter is an empty file plus a link in the by-id folder named usb-<name>-if00-port0;
    // the link path, not its target, is what DeviceFor reports.
    auto plug = [&](const std::string &name) {
        WriteFile(dir.File(name.c_str()), "");
        std::filesystem::create_symlink(dir.File(name.c_str()), byId + "/usb-" + name + "-if00-port0");
        return byId + "/usb-" + name + "-if00-port0";
    };
    // Plugged in the order Beta, Alpha, Gamma but expected as Alpha, Beta, Gamma, which shows the
    // numbers follow the link names, not creation order.
    const std::string b = plug("Beta_1");
    const std::string a = plug("Alpha_2");
    const std::string c = plug("Gamma_3");

    // Legacy port /dev/ttySn is COM n+1, so the first adapter number must lie above every such
    // device present; with /dev/ttyS0 to ttyS3 present, first must be at least 5.
    const int first = COMPORTMAP_FirstAdapterPortNumber();
    EXPECT_GE(first, 3);
    for (int n = 0; n < 256; ++n)
        if (access(("/dev/ttyS" + std::to_string(n)).c_str(), F_OK) == 0)
            EXPECT_GT(first, n + 1) << "/dev/ttyS" << n << " is COM" << n + 1;

    EXPECT_EQ(a, COMPORTMAP_DeviceFor(first));
    EXPECT_EQ(b, COMPORTMAP_DeviceFor(first + 1));
    EXPECT_EQ(c, COMPORTMAP_DeviceFor(first + 2));
    // Past the three adapters the default rule returns: with first 5, COM8 is /dev/ttyS7.
    EXPECT_EQ("/dev/ttyS" + std::to_string(first + 2), COMPORTMAP_DeviceFor(first + 3));
    EXPECT_TRUE(COMPORTMAP_DevicePresent(first));

    // The map takes the first number and names Beta by its device.
    WriteFile(map, "COM" + std::to_string(first) + " /dev/pts/9\nCOM2 " + dir.File("Beta_1") + "\n");
    // Beta's link target is named for COM2, so Beta drops out of the automatic numbers; Alpha and
    // Gamma keep their order and move up past the number the map took for /dev/pts/9.
    EXPECT_EQ("/dev/pts/9", COMPORTMAP_DeviceFor(first));
    EXPECT_EQ(dir.File("Beta_1"), COMPORTMAP_DeviceFor(2));
    EXPECT_EQ(a, COMPORTMAP_DeviceFor(first + 1));
    EXPECT_EQ(c, COMPORTMAP_DeviceFor(first + 2));

    // Unplugged and plugged again, an adapter comes back on its number.
    std::filesystem::remove(a);
    // With Alpha's link gone, Gamma moves down to the next free number.
    EXPECT_EQ(c, COMPORTMAP_DeviceFor(first + 1));
    plug("Alpha_2");
    // Numbers are worked out again at each lookup from the links present, so plugging Alpha back
    // restores the earlier assignment.
    EXPECT_EQ(a, COMPORTMAP_DeviceFor(first + 1));
    EXPECT_EQ(c, COMPORTMAP_DeviceFor(first + 2));
}

TEST(ComPortMapTest, MissingDevicesAreNotPresent)
{
    EnvGuard env;
    TempDir dir;
    setenv("TVX_COMPORTS", dir.File("comports").c_str(), 1);
    // The by-id folder is never created, so no adapters take numbers.
    setenv("TVX_SERIAL_BY_ID", dir.File("no-adapters").c_str(), 1);
    WriteFile(dir.File("plain-file"), "");
    WriteFile(dir.File("comports"), "COM5 " + dir.File("missing") + "\nCOM6 " + dir.File("plain-file") + "\n");
    EXPECT_FALSE(COMPORTMAP_DevicePresent(5));
    // Presence only checks that the path exists, so a plain file counts.
    EXPECT_TRUE(COMPORTMAP_DevicePresent(6));  // there, though it will not open as a port
    // Port 0 is out of range and reports absent rather than failing.
    EXPECT_FALSE(COMPORTMAP_DevicePresent(0));
}

TEST(ComPortMapTest, MapFileOverridesDefaultsAndIsReadAtEachLookUp)
{
    EnvGuard env;
    TempDir dir;
    const std::string map = dir.File("comports");
    setenv("TVX_COMPORTS", map.c_str(), 1);
    setenv("TVX_SERIAL_BY_ID", dir.File("no-adapters").c_str(), 1);

    // No file yet: every number has its default device.
    EXPECT_EQ("/dev/ttyS0", COMPORTMAP_DeviceFor(1));
    // Unmapped numbers map to /dev/ttyS<n-1>; numbers outside 1 to 255 give an empty string.
    EXPECT_EQ("/dev/ttyS254", COMPORTMAP_DeviceFor(255));
    EXPECT_EQ("", COMPORTMAP_DeviceFor(0));
    EXPECT_EQ("", COMPORTMAP_DeviceFor(256));

    // The comment, the blank line and the garbage line are skipped; number 8 appears twice and the
    // later line wins.
    WriteFile(map, "# test map\n\nCOM7 /dev/pts/3\n8 /dev/first\ngarbage line\nCOM8 /dev/second\n");
    EXPECT_EQ("/dev/pts/3", COMPORTMAP_DeviceFor(7));
    EXPECT_EQ("/dev/second", COMPORTMAP_DeviceFor(8));
    EXPECT_EQ("/dev/ttyS8", COMPORTMAP_DeviceFor(9));

    // Rewriting the file changes the next lookup without any reload call, and COM8, no longer
    // listed, falls back to its default.
    WriteFile(map, "COM7 /dev/pts/4\n");
    EXPECT_EQ("/dev/pts/4", COMPORTMAP_DeviceFor(7));
    EXPECT_EQ("/dev/ttyS7", COMPORTMAP_DeviceFor(8));

    char path[64];
    // The C form copies into the caller's buffer; an invalid number returns kRS_InvalidPortNum
    // with an empty string.
    EXPECT_EQ(0, PLATFORM_ComPortDevice(7, path, sizeof path));
    EXPECT_STREQ("/dev/pts/4", path);
    EXPECT_EQ(kRS_InvalidPortNum, PLATFORM_ComPortDevice(0, path, sizeof path));
    EXPECT_STREQ("", path);
    char small[5];
    // Too small a buffer is refused but still filled as far as it goes: 5 bytes hold the first 4
    // characters of /dev/pts/4 and the terminating NUL.
    EXPECT_EQ(kRS_InvalidParameter, PLATFORM_ComPortDevice(7, small, sizeof small));
    EXPECT_STREQ("/dev", small);
}

TEST(ComPortMapTest, MapFileFallsBackToConfigFolders)
{
    EnvGuard env;
    TempDir dir;
    // Without TVX_COMPORTS the map lives in $XDG_CONFIG_HOME/tvxfmd, and without that in
    // $HOME/.config/tvxfmd.
    unsetenv("TVX_COMPORTS");

    setenv("XDG_CONFIG_HOME", dir.File("xdg").c_str(), 1);
    EXPECT_EQ(dir.File("xdg") + "/tvxfmd/comports", COMPORTMAP_FilePath());

    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", dir.path.c_str(), 1);
    EXPECT_EQ(dir.path + "/.config/tvxfmd/comports", COMPORTMAP_FilePath());

    // The folders must exist first, because the stream in WriteFile does not create them.
    std::filesystem::create_directories(dir.path + "/.config/tvxfmd");
    WriteFile(COMPORTMAP_FilePath(), "COM5 /dev/from-home\n");
    EXPECT_EQ("/dev/from-home", COMPORTMAP_DeviceFor(5));
}

// ---- Opening and closing ----

TEST_F(SerialPortsTest, RoundTripKeepsEveryByteValueBothWays)
{
    // The settings are made cooked before the open, so the open itself must make every one of them
    // raw.
    TEST_MapComPort(7, pty.SlavePath());
    MakeCooked();
    ASSERT_EQ(0, OpenPort(7));

    // Frame bytes that a cooked terminal would eat or translate.
    const std::string special("\x02\x03\x0A\x0D\x11\x13\x00\x7F\x1A\x04\x1C\xFF", 12);
    // 12 framing bytes followed by all 256 values, 268 bytes in all.
    const std::string payload = special + AllByteValues();

    ASSERT_EQ(static_cast<int>(payload.size()), pty.Write(payload.data(), payload.size()));
    // Waits until the whole payload is queued, so the length check sees 268 and not a partial
    // count.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (GetInQLen(7) < static_cast<int>(payload.size()) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(static_cast<int>(payload.size()), GetInQLen(7));
    EXPECT_EQ(payload, ReadPort(7, payload.size()));
    EXPECT_EQ(0, GetInQLen(7));

    // The same bytes go back the other way; an output queue of 0 afterwards shows ComWrt returned
    // only after handing everything to the device.
    EXPECT_EQ(static_cast<int>(payload.size()), ComWrt(7, payload.data(), payload.size()));
    EXPECT_EQ(payload, ReadMaster(payload.size()));
    EXPECT_EQ(0, GetOutQLen(7));
    EXPECT_EQ(0, ReturnRS232Err());
}

TEST_F(SerialPortsTest, OpensFullyRawWithTheGivenLineSettings)
{
    // A pty keeps the rate and stop bits but forces 8 data bits, no parity.
    struct Case
    {
        long baud;
        int stopBits;
        speed_t speed;
    };
    const Case cases[] = {
        {115200, 1, B115200}, {9600, 2, B9600}, {1200, 1, B1200}, {230400, 2, B230400}, {57600, 1, B57600},
    };
    TEST_MapComPort(7, pty.SlavePath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baud);
        MakeCooked();
        // Each round cooks the settings again and closes the port, so every open must set raw mode
        // anew and the next open is not refused as in use.
        ASSERT_EQ(0, OpenComConfig(7, "COM7", c.baud, PARITY_NONE, 8, c.stopBits, 0, -1));
        termios tio = SlaveSettings();
        EXPECT_EQ(c.speed, cfgetispeed(&tio));
        EXPECT_EQ(c.speed, cfgetospeed(&tio));
        EXPECT_EQ(c.stopBits == 2, (tio.c_cflag & CSTOPB) != 0);
        EXPECT_EQ(static_cast<tcflag_t>(CS8), tio.c_cflag & CSIZE);
        EXPECT_EQ(0u, tio.c_cflag & PARENB);
        EXPECT_EQ(CLOCAL | CREAD, tio.c_cflag & (CLOCAL | CREAD));
        EXPECT_EQ(0u, tio.c_cflag & CRTSCTS);
        EXPECT_EQ(0u, tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
        EXPECT_EQ(0u, tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP));
        EXPECT_EQ(0u, tio.c_oflag & OPOST);
        // VMIN and VTIME 0 make a read return at once with whatever is waiting, which
        // ReadingTakesOnlyWhatWaits relies on.
        EXPECT_EQ(0, tio.c_cc[VMIN]);
        EXPECT_EQ(0, tio.c_cc[VTIME]);
        ASSERT_EQ(0, CloseCom(7));
    }
}

TEST_F(SerialPortsTest, HandshakeModeSwitchesRtsCts)
{
    TEST_MapComPort(7, pty.SlavePath());
    ASSERT_EQ(0, OpenPort(7));
    // The mode switches CRTSCTS on the live device at once, with no reopen.
    EXPECT_EQ(0, SetCTSMode(7, LWRS_HWHANDSHAKE_CTS_RTS));
    EXPECT_NE(0u, SlaveSettings().c_cflag & CRTSCTS);
    EXPECT_EQ(0, SetCTSMode(7, LWRS_HWHANDSHAKE_OFF));
    EXPECT_EQ(0u, SlaveSettings().c_cflag & CRTSCTS);
    // An unknown mode is refused and leaves the flag as it was, here off.
    EXPECT_EQ(kRS_InvalidParameter, SetCTSMode(7, 5));
    EXPECT_EQ(0u, SlaveSettings().c_cflag & CRTSCTS);
}

TEST_F(SerialPortsTest, SecondOpenOfTheSameDeviceIsRefused)
{
    // Two numbers for one device; the tests run as root, which TIOCEXCL alone
    // does not stop.
    TEST_MapComPort(7, pty.SlavePath());
    // Two numbers map to the one slave device.
    TEST_MapComPort(8, pty.SlavePath());
    ASSERT_EQ(0, OpenPort(7));

    // The refusal code is stored as this thread's last error and its text names the device path.
    EXPECT_EQ(kRS_PortInUse, OpenPort(8));
    EXPECT_EQ(kRS_PortInUse, ReturnRS232Err());
    EXPECT_NE(std::string::npos, std::string(GetRS232ErrorString(kRS_PortInUse)).find(pty.SlavePath()));
    // Opening the already open number again is refused the same way and does not reset the open
    // port.
    EXPECT_EQ(kRS_PortInUse, OpenPort(7));
    // A refused open leaves its number closed.
    EXPECT_EQ(kRS_PortNotOpen, CloseCom(8));

    // The first open is untouched by the refused ones.
    ASSERT_EQ(3, pty.Write("abc", 3));
    EXPECT_EQ("abc", ReadPort(7, 3));
    EXPECT_EQ(2, ComWrt(7, "xy", 2));
    EXPECT_EQ("xy", ReadMaster(2));

    // Another program holding the device sees it locked, and gets it once
    // the port is closed.
    int other = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // As root the open succeeds, so the port's own exclusive flock must be what blocks another
    // holder; otherwise the open fails with EBUSY.
    if (other >= 0)
        EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB));
    else
        EXPECT_EQ(EBUSY, errno); // not root: TIOCEXCL already refuses
    ASSERT_EQ(0, CloseCom(7));
    // After CloseCom the device is free: another process can open it and take the flock.
    if (other < 0)
        other = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    EXPECT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
    // While another holder has the flock, the port refuses to open, so the lock is checked both
    // ways.
    EXPECT_EQ(kRS_PortInUse, OpenPort(8));
    close(other);

    // Once the other holder closes, the same number opens normally.
    EXPECT_EQ(0, OpenPort(8));
}

TEST_F(SerialPortsTest, UnopenableDevicesNameTheDeviceInTheErrorText)
{
    WriteFile(dir.File("plain-file"), "not a port");
    struct Case
    {
        std::string device;
        const char *reason;
    };
    const Case cases[] = {
        {dir.File("missing"), "No such file or directory"},
        {dir.File("plain-file"), "Inappropriate ioctl for device"},
        {dir.path, "Is a directory"},
    };
    // The text is "COM9 (" + device + "): " followed by the system's reason; the plain file fails
    // at a terminal call, hence the ioctl wording.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        TEST_MapComPort(9, c.device);
        EXPECT_EQ(kRS_UnknownPortError, OpenPort(9));
        EXPECT_EQ(kRS_UnknownPortError, ReturnRS232Err());
        EXPECT_EQ("COM9 (" + c.device + "): " + c.reason, GetRS232ErrorString(ReturnRS232Err()));
        // A failed open leaves the number closed.
        EXPECT_EQ(kRS_PortNotOpen, CloseCom(9));
    }
}

TEST_F(SerialPortsTest, UnmappedNumberOpensItsDefaultDevice)
{
    // COM200 is not in the map, so it means /dev/ttyS199, which no machine
    // here has; the failure names that device.
    TEST_MapComPort(7, pty.SlavePath());
    // The check fails the test when the machine has /dev/ttyS199, because then the open might
    // succeed.
    ASSERT_EQ(0, access("/dev/ttyS199", F_OK) == 0 ? -1 : 0) << "machine has /dev/ttyS199";
    EXPECT_EQ(kRS_UnknownPortError, OpenPort(200));
    // COM7 is mapped, so the map file exists, but COM200 is not in it and takes its default
    // device.
    EXPECT_NE(std::string::npos, std::string(GetRS232ErrorString(kRS_UnknownPortError)).find("COM200 (/dev/ttyS199)"));
}

TEST_F(SerialPortsTest, BadArgumentsAreRefusedAndOpenNothing)
{
    TEST_MapComPort(7, pty.SlavePath());
    struct Case
    {
        int port;
        long baud;
        int parity, dataBits, stopBits, expected;
    };
    // The cases mark the limits: numbers 1 to 255, no zero or non-standard rate and none above
    // 230400, parity values 3 and -1, data bits 4 and 9, and stop bits 0 and 3 all refused.
    const Case cases[] = {
        {0, 115200, PARITY_NONE, 8, 1, kRS_InvalidPortNum},
        {-1, 115200, PARITY_NONE, 8, 1, kRS_InvalidPortNum},
        {256, 115200, PARITY_NONE, 8, 1, kRS_InvalidPortNum},
        {7, 0, PARITY_NONE, 8, 1, kRS_InvalidParameter},
        {7, 12345, PARITY_NONE, 8, 1, kRS_InvalidParameter},
        {7, 460800, PARITY_NONE, 8, 1, kRS_InvalidParameter},
        {7, 115200, 3, 8, 1, kRS_InvalidParameter},
        {7, 115200, -1, 8, 1, kRS_InvalidParameter},
        {7, 115200, PARITY_NONE, 9, 1, kRS_InvalidParameter},
        {7, 115200, PARITY_NONE, 4, 1, kRS_InvalidParameter},
        {7, 115200, PARITY_NONE, 8, 0, kRS_InvalidParameter},
        {7, 115200, PARITY_NONE, 8, 3, kRS_InvalidParameter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.port << " " << c.baud << " " << c.parity << " " << c.dataBits << " "
                                        << c.stopBits);
        EXPECT_EQ(c.expected, OpenComConfig(c.port, "", c.baud, c.parity, c.dataBits, c.stopBits, 0, -1));
        EXPECT_EQ(c.expected, ReturnRS232Err());
        if (c.expected == kRS_InvalidParameter) {
            // Parameter errors carry the number but, unlike open failures, no device in
            // parentheses.
            EXPECT_EQ(0u, std::string(GetRS232ErrorString(c.expected)).find("COM7: "));
        }
        // After each refusal port 7 must still be closed.
        EXPECT_EQ(kRS_PortNotOpen, GetInQLen(7));
    }
}

TEST_F(SerialPortsTest, CallsOnPortsThatAreNotOpenFail)
{
    char buf[4];
    for (int port : {0, 7, 256}) {
        SCOPED_TRACE(port);
        // 0 and 256 fail the range check for every call, while 7 is in range but closed; each call
        // also records its code as the thread's last error.
        const int expected = port == 7 ? kRS_PortNotOpen : kRS_InvalidPortNum;
        EXPECT_EQ(expected, CloseCom(port));
        EXPECT_EQ(expected, SetCTSMode(port, 2));
        EXPECT_EQ(expected, FlushInQ(port));
        EXPECT_EQ(expected, FlushOutQ(port));
        EXPECT_EQ(expected, GetInQLen(port));
        EXPECT_EQ(expected, GetOutQLen(port));
        EXPECT_EQ(expected, ComRd(port, buf, sizeof buf));
        EXPECT_EQ(expected, ComWrt(port, "ab", 2));
        EXPECT_EQ(expected, ReturnRS232Err());
    }

    // Closed ports stay closed: a second close, and calls after it, fail.
    TEST_MapComPort(7, pty.SlavePath());
    ASSERT_EQ(0, OpenPort(7));
    ASSERT_EQ(0, CloseCom(7));
    // A second close of the same port fails rather than succeeding again.
    EXPECT_EQ(kRS_PortNotOpen, CloseCom(7));
    EXPECT_EQ(kRS_PortNotOpen, ComWrt(7, "ab", 2));
}

TEST_F(SerialPortsTest, InputQueuedBeforeOpenIsDiscarded)
{
    // Bytes sent while no one had the device open arrive at its next open.
    ASSERT_EQ(5, pty.Write("stale", 5));
    TEST_MapComPort(7, pty.SlavePath());
    ASSERT_EQ(0, OpenPort(7));
    // Gives stale bytes time to show up if the open failed to discard them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buf[16];
    EXPECT_EQ(0, GetInQLen(7));
    EXPECT_EQ(0, ComRd(7, buf, sizeof buf));

    ASSERT_EQ(5, pty.Write("fresh", 5));
    EXPECT_EQ("fresh", ReadPort(7, 5));
}

TEST_F(SerialPortsTest, ReadingTakesOnlyWhatWaits)
{
    TEST_MapComPort(7, pty.SlavePath());
    ASSERT_EQ(0, OpenPort(7));
    char buf[16] = {};
    // Reads never wait: an empty queue and a zero length both give 0, and a null buffer with a
    // nonzero length is refused.
    EXPECT_EQ(0, ComRd(7, buf, sizeof buf)); // nothing waiting: returns at once
    EXPECT_EQ(0, ComRd(7, buf, 0));
    EXPECT_EQ(kRS_InvalidParameter, ComRd(7, nullptr, 4));

    ASSERT_EQ(10, pty.Write("0123456789", 10));
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (GetInQLen(7) < 10 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A short read takes the oldest bytes and leaves the rest queued in order: 10 waiting, 4 read,
    // 6 left.
    EXPECT_EQ(4, ComRd(7, buf, 4));
    EXPECT_EQ("0123", std::string(buf, 4));
    EXPECT_EQ(6, GetInQLen(7));
    EXPECT_EQ(6, ComRd(7, buf, sizeof buf));
    EXPECT_EQ("456789", std::string(buf, 6));

    ASSERT_EQ(3, pty.Write("xyz", 3));
    // Reuses the earlier deadline, so this wait gets only what is left of the 5 seconds.
    while (GetInQLen(7) < 3 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Flushing drops the 3 waiting bytes; the next read finds nothing.
    EXPECT_EQ(0, FlushInQ(7));
    EXPECT_EQ(0, GetInQLen(7));
    EXPECT_EQ(0, ComRd(7, buf, sizeof buf));
    EXPECT_EQ(0, FlushOutQ(7));
}

TEST_F(SerialPortsTest, LostPeerMakesReadAndWriteFail)
{
    TEST_MapComPort(7, pty.SlavePath());
    ASSERT_EQ(0, OpenPort(7));
    // Closing the master removes the other end of the line, so I/O on the slave then fails.
    pty.Close();
    char buf[4];
    EXPECT_EQ(kRS_IOError, ComRd(7, buf, sizeof buf));
    EXPECT_LT(GetInQLen(7), 0);
    EXPECT_LT(ComWrt(7, "ab", 2), 0);
    // Closing a port whose line has failed still succeeds and frees the number.
    EXPECT_EQ(0, CloseCom(7));
}

TEST_F(SerialPortsTest, WriteToAStalledLineGivesUp)
{
    // The master never reads, so the line fills and stays full.
    TEST_MapComPort(7, pty.SlavePath());
    ASSERT_EQ(0, OpenPort(7));
    // 4 MiB is more than the line holds while the master does not read.
    const std::string big(4 * 1024 * 1024, 'x');
    // The write gives up with kRS_Timeout instead of blocking forever; the port still closes
    // normally afterwards.
    EXPECT_EQ(kRS_Timeout, ComWrt(7, big.data(), big.size()));
    EXPECT_EQ(kRS_Timeout, ReturnRS232Err());
    EXPECT_EQ(0, CloseCom(7));
}

// ---- Threads ----

TEST_F(SerialPortsTest, ConcurrentWritersAndQueriesKeepBlocksWhole)
{
    TEST_MapComPort(7, pty.SlavePath());
    ASSERT_EQ(0, OpenPort(7));
    // Blocks larger than the line takes in one go, so writes come in parts.
    constexpr int kBlocks = 20;
    // Two writers of 20 blocks of 16384 bytes each give 655360 bytes, which the master must read
    // as they are written, or the writers would stall as in the stalled-line test.
    constexpr size_t kBlockSize = 16384;

    std::atomic<bool> failed{false};
    std::atomic<bool> writing{true};
    auto writer = [&](char fill) {
        const std::string block(kBlockSize, fill);
        for (int i = 0; i < kBlocks; ++i)
            if (ComWrt(7, block.data(), block.size()) != static_cast<int>(kBlockSize))
                failed = true;
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    // Queue-length queries run throughout the writing to show they neither fail nor split a block.
    std::thread querier([&] {
        while (writing)
            if (GetInQLen(7) < 0 || GetOutQLen(7) < 0)
                failed = true;
    });

    // Reads on this thread while the writers run; the 20 second limit bounds a failure.
    std::string received = ReadMaster(2 * kBlocks * kBlockSize, 20000);
    a.join();
    b.join();
    // Cleared only after both writers finish, so queries overlap every write.
    writing = false;
    querier.join();

    EXPECT_FALSE(failed);
    ASSERT_EQ(2 * kBlocks * kBlockSize, received.size());
    // Whole blocks land on 16384-byte boundaries; if a write from A were split by B's, some
    // aligned slice would mix A and B bytes and differ from a run of its first byte.
    for (size_t at = 0; at < received.size(); at += kBlockSize)
        ASSERT_EQ(std::string(kBlockSize, received[at]), received.substr(at, kBlockSize)) << "block at " << at;
}

TEST_F(SerialPortsTest, LastErrorBelongsToTheCallingThread)
{
    ASSERT_EQ(kRS_InvalidPortNum, OpenPort(0));
    std::thread([] {
        // A new thread starts with last error 0, and its own failure does not reach the main
        // thread.
        EXPECT_EQ(0, ReturnRS232Err());
        EXPECT_EQ(kRS_PortNotOpen, CloseCom(5));
        EXPECT_EQ(kRS_PortNotOpen, ReturnRS232Err());
    }).join();
    EXPECT_EQ(kRS_InvalidPortNum, ReturnRS232Err());
    // The text for the thread's last code adds the port it came from.
    EXPECT_EQ(std::string("COM0: Invalid port number"), GetRS232ErrorString(kRS_InvalidPortNum));
    // Codes other than the thread's last get their plain text.
    EXPECT_EQ(std::string("Port not open"), GetRS232ErrorString(kRS_PortNotOpen));
}
