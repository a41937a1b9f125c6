// Serial ports on termios. Owns the table of open ports (one descriptor per
// COM number) and the last error of each thread. Ports are opened
// non-blocking; ComWrt waits for room itself, with a bound.
#include "platform/SerialPorts.h"

#include "platform/ComPortMap.h"
#include "platform/SerialTesting.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <shared_mutex>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace {

// A write that cannot finish within this gives up: the line is stalled.
constexpr int kWriteTimeoutMs = 1000;

struct SerialPort
{
    // Shared by calls on an open port, so a write on one thread and a queue
    // query on another run side by side; exclusive for open and close.
    std::shared_mutex use;
    // Keeps two writers' bytes from interleaving.
    std::mutex writing;
    int fd = -1;
    std::string device;
};

struct SerialPortsState
{
    SerialPort ports[RS232_MAX_PORTS + 1]; // index = COM number
    std::atomic<bool> outQueueStalled[RS232_MAX_PORTS + 1] = {}; // test equipment
};
SerialPortsState gSerial;

// Result of the calling thread's last call, with a text that names the port.
struct LastError
{
    int code = 0;
    std::string text;
};
thread_local LastError tLastError;
thread_local std::string tErrorText;

const char *GenericText(int code)
{
    switch (code) {
    case 0: return "No error";
    case kRS_UnknownSysError: return "Unknown system error";
    case kRS_InvalidPortNum: return "Invalid port number";
    case kRS_PortNotOpen: return "Port not open";
    case kRS_UnknownPortError: return "Port cannot be opened";
    case kRS_PortInUse: return "Port already in use";
    case kRS_InvalidParameter: return "Invalid parameter";
    case kRS_IOError: return "I/O error";
    case kRS_Timeout: return "Timeout error";
    default: return "Unknown RS-232 error";
    }
}

int Succeed(int result)
{
    tLastError.code = 0;
    tLastError.text.clear();
    return result;
}

// "COM7 (/dev/pts/3): detail", the device left out when not known.
int Fail(int code, int portNumber, const std::string &device, const std::string &detail)
{
    std::string text = "COM" + std::to_string(portNumber);
    if (!device.empty())
        text += " (" + device + ")";
    text += ": " + (detail.empty() ? std::string(GenericText(code)) : detail);
    tLastError.code = code;
    tLastError.text = text;
    return code;
}

int FailErrno(int code, int portNumber, const std::string &device, int err)
{
    return Fail(code, portNumber, device, std::error_code(err, std::generic_category()).message());
}

bool ValidPortNumber(int portNumber)
{
    return portNumber >= 1 && portNumber <= RS232_MAX_PORTS;
}

speed_t SpeedFor(long baudRate)
{
    switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

tcflag_t DataBitsFlag(int dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    case 8: return CS8;
    default: return 0;
    }
}

// Fully raw: frames carry 0x03, 0x0A, 0x0D, 0x11 and 0x13 as data.
bool Configure(int fd, speed_t speed, int parity, tcflag_t dataBits, int stopBits)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    // cfmakeraw leaves these: the line would send XOFF when input backs up.
    tio.c_iflag &= ~(IXOFF | IXANY);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | dataBits;
    if (parity != PARITY_NONE) {
        tio.c_cflag |= PARENB;
        if (parity == PARITY_ODD)
            tio.c_cflag |= PARODD;
        tio.c_iflag |= INPCK;
    }
    if (stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetspeed(&tio, speed) != 0)
        return false;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

void Release(SerialPort &port)
{
    ioctl(port.fd, TIOCNXCL);
    flock(port.fd, LOCK_UN);
    ::close(port.fd);
    port.fd = -1;
    port.device.clear();
}

// Runs op(port) on an open port under the shared lock; the op returns a
// result and sets errno on failure (negative result).
template <typename Op>
int OnOpenPort(int portNumber, int failCode, Op op)
{
    if (!ValidPortNumber(portNumber))
        return Fail(kRS_InvalidPortNum, portNumber, std::string(), std::string());
    SerialPort &port = gSerial.ports[portNumber];
    std::shared_lock lock(port.use);
    if (port.fd < 0)
        return Fail(kRS_PortNotOpen, portNumber, std::string(), std::string());
    errno = 0;
    int result = op(port);
    if (result < 0) {
        if (result != -1)
            return Fail(result, portNumber, port.device, std::string());
        return FailErrno(failCode, portNumber, port.device, errno);
    }
    return Succeed(result);
}

// A device that went away (unplugged, peer closed) reads as empty for ever;
// only poll tells it from a quiet line.
bool HungUp(int fd)
{
    pollfd probe{fd, POLLIN, 0};
    return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int ReadWaiting(SerialPort &port, char *buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(port.fd, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        if (errno != EINTR)
            return -1;
    }
    if (done == 0 && HungUp(port.fd)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(done);
}

int WriteAll(SerialPort &port, const char *buffer, size_t count)
{
    std::lock_guard writer(port.writing);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(port.fd, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return kRS_Timeout;
        pollfd waiter{port.fd, POLLOUT, 0};
        poll(&waiter, 1, static_cast<int>(left));
    }
    return static_cast<int>(done);
}

} // namespace

int OpenComConfig(int portNumber, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize)
{
    if (!ValidPortNumber(portNumber))
        return Fail(kRS_InvalidPortNum, portNumber, std::string(), std::string());
    speed_t speed = SpeedFor(baudRate);
    tcflag_t dataFlag = DataBitsFlag(dataBits);
    if (speed == B0)
        return Fail(kRS_InvalidParameter, portNumber, std::string(),
                    "baud rate " + std::to_string(baudRate) + " not supported");
    if (parity < PARITY_NONE || parity > PARITY_EVEN || dataFlag == 0 || (stopBits != 1 && stopBits != 2))
        return Fail(kRS_InvalidParameter, portNumber, std::string(), "parity, data or stop bits not supported");

    SerialPort &port = gSerial.ports[portNumber];
    std::unique_lock lock(port.use);
    if (port.fd >= 0)
        return Fail(kRS_PortInUse, portNumber, port.device, "port already open");

    std::string device = COMPORTMAP_DeviceFor(portNumber);
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        return FailErrno(err == EBUSY ? kRS_PortInUse : kRS_UnknownPortError, portNumber, device, err);
    }
    // TIOCEXCL does not stop root; the lock on the open file does, even within
    // this process. Lock first so a port owned elsewhere is left untouched.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Fail(kRS_PortInUse, portNumber, device, "held by another program");
        return FailErrno(kRS_UnknownPortError, portNumber, device, err);
    }
    bool exclusive = false;
    if (!isatty(fd) || !(exclusive = ioctl(fd, TIOCEXCL) == 0) || !Configure(fd, speed, parity, dataFlag, stopBits)) {
        int err = errno;
        if (exclusive)
            ioctl(fd, TIOCNXCL); // else the mode outlives this descriptor
        flock(fd, LOCK_UN);
        ::close(fd);
        return FailErrno(kRS_UnknownPortError, portNumber, device, err);
    }
    // Bytes sent to the device while it was closed arrive at this open.
    tcflush(fd, TCIFLUSH);
    port.fd = fd;
    port.device = device;
    return Succeed(0);
}

int CloseCom(int portNumber)
{
    if (!ValidPortNumber(portNumber))
        return Fail(kRS_InvalidPortNum, portNumber, std::string(), std::string());
    SerialPort &port = gSerial.ports[portNumber];
    std::unique_lock lock(port.use);
    if (port.fd < 0)
        return Fail(kRS_PortNotOpen, portNumber, std::string(), std::string());
    Release(port);
    return Succeed(0);
}

int SetCTSMode(int portNumber, int mode)
{
    return OnOpenPort(portNumber, kRS_IOError, [mode](SerialPort &port) {
        if (mode != LWRS_HWHANDSHAKE_OFF && mode != LWRS_HWHANDSHAKE_CTS_RTS)
            return static_cast<int>(kRS_InvalidParameter);
        termios tio{};
        if (tcgetattr(port.fd, &tio) != 0)
            return -1;
        if (mode == LWRS_HWHANDSHAKE_CTS_RTS)
            tio.c_cflag |= CRTSCTS;
        else
            tio.c_cflag &= ~CRTSCTS;
        return tcsetattr(port.fd, TCSANOW, &tio) == 0 ? 0 : -1;
    });
}

int FlushInQ(int portNumber)
{
    return OnOpenPort(portNumber, kRS_IOError,
                      [](SerialPort &port) { return tcflush(port.fd, TCIFLUSH) == 0 ? 0 : -1; });
}

int FlushOutQ(int portNumber)
{
    return OnOpenPort(portNumber, kRS_IOError,
                      [](SerialPort &port) { return tcflush(port.fd, TCOFLUSH) == 0 ? 0 : -1; });
}

int GetInQLen(int portNumber)
{
    return OnOpenPort(portNumber, kRS_IOError, [](SerialPort &port) {
        int waiting = 0;
        return ioctl(port.fd, FIONREAD, &waiting) == 0 ? waiting : -1;
    });
}

int GetOutQLen(int portNumber)
{
    return OnOpenPort(portNumber, kRS_IOError, [portNumber](SerialPort &port) {
        int unsent = 0;
        if (ioctl(port.fd, TIOCOUTQ, &unsent) != 0)
            return -1;
        if (gSerial.outQueueStalled[portNumber] && unsent < 1)
            unsent = 1;
        return unsent;
    });
}

int PLATFORM_StallOutQueue(int portNumber, int stalled)
{
    if (!ValidPortNumber(portNumber))
        return kRS_InvalidPortNum;
    gSerial.outQueueStalled[portNumber] = stalled != 0;
    return 0;
}

int ComRd(int portNumber, char buffer[], size_t count)
{
    return OnOpenPort(portNumber, kRS_IOError, [buffer, count](SerialPort &port) {
        if (count > static_cast<size_t>(INT_MAX) || (buffer == nullptr && count > 0))
            return static_cast<int>(kRS_InvalidParameter);
        return ReadWaiting(port, buffer, count);
    });
}

int ComWrt(int portNumber, const char buffer[], size_t count)
{
    return OnOpenPort(portNumber, kRS_IOError, [buffer, count](SerialPort &port) {
        if (count > static_cast<size_t>(INT_MAX) || (buffer == nullptr && count > 0))
            return static_cast<int>(kRS_InvalidParameter);
        return WriteAll(port, buffer, count);
    });
}

int ReturnRS232Err(void)
{
    return tLastError.code;
}

const char *GetRS232ErrorString(int errorCode)
{
    if (errorCode != 0 && errorCode == tLastError.code && !tLastError.text.empty())
        tErrorText = tLastError.text;
    else
        tErrorText = GenericText(errorCode);
    return tErrorText.c_str();
}

int PLATFORM_ComPortDevice(int portNumber, char *path, size_t size)
{
    if (path == nullptr || size == 0)
        return kRS_InvalidParameter;
    std::string device = COMPORTMAP_DeviceFor(portNumber);
    std::snprintf(path, size, "%s", device.c_str());
    if (device.empty())
        return kRS_InvalidPortNum;
    return device.size() < size ? 0 : kRS_InvalidParameter;
}
