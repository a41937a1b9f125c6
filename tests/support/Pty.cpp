/*
 * Makes a pseudo-terminal for serial tests and points the program's COM map at its slave side.
 * Open creates a raw, non-blocking master, and a test hands its slave path to TEST_MapComPort,
 * which rewrites the map file so that one line names that port. Write and Read loop over the
 * non-blocking master with short polls until their byte count or deadline is reached.
 * TEST_ReadLines builds on Read in 20 ms slices to gather whole lines. A map file made here is
 * recorded in a namespace-scope object and deleted when the program exits.
 */
#include "tests/support/Pty.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <strings.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline, clamped to 0 once it has passed, so callers can treat 0 as
// "time is up" and pass any other value straight to poll.
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Map file made here when the test did not name one; removed at exit.
struct OwnedMapFile
{
    std::string path;
    ~OwnedMapFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};
OwnedMapFile gOwnedMap;

// Port number of a map line, or 0 for comments, blanks and junk.
int LinePortNumber(const std::string &line)
{
    std::istringstream in(line);
    std::string first;
    // Extraction fails on a blank or all-space line, so first is non-empty whenever first[0] is
    // read.
    if (!(in >> first) || first[0] == '#')
        return 0;
    const char *digits = first.c_str();
    // "COM3", "com3" and "3" all give 3; atoi gives 0 for text without leading digits, so such a
    // line counts as no port.
    if (strncasecmp(digits, "COM", 3) == 0)
        digits += 3;
    return std::atoi(digits);
}

} // namespace

Pty::~Pty()
{
    Close();
}

bool Pty::Open()
{
    // Closing first means a second Open releases the earlier master instead of leaking it.
    Close();
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    const char *name = nullptr;
    termios tio{};
    // The first failing step closes the descriptor, so a false return leaves masterFd_ at -1 and
    // nothing open.
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || (name = ptsname(fd)) == nullptr || tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return false;
    }
    // Master and slave share one termios: raw here makes the slave raw too,
    // so frame bytes such as 0x11/0x13/0x0D pass untouched.
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    // Non-blocking, so that Read and Write keep their own deadlines instead of hanging in the
    // system call.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Close-on-exec keeps processes started by the code under test from inheriting the master.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    masterFd_ = fd;
    slavePath_ = name;
    return true;
}

std::string Pty::SlavePath() const
{
    return slavePath_;
}

int Pty::MasterFd() const
{
    return masterFd_;
}

int Pty::Write(const void *data, size_t size)
{
    if (masterFd_ < 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    const char *bytes = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(masterFd_, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // Zero-byte writes, EAGAIN and EINTR are retried; any other error returns -1, even when
        // some bytes have already gone out.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return -1;
        if (MsLeft(deadline) == 0)
            return -1;
        pollfd p{masterFd_, POLLOUT, 0};
        // Waits at most 20 ms for room; the result is ignored because the loop retries the write
        // and checks the deadline either way.
        poll(&p, 1, 20);
    }
    return static_cast<int>(done);
}

int Pty::Read(void *data, size_t size, int timeoutMs)
{
    if (masterFd_ < 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char *bytes = static_cast<char *>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(masterFd_, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // EIO is not treated as a hard error here; it falls through to the wait below.
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            return -1;
        int left = MsLeft(deadline);
        // On timeout the bytes gathered so far are returned, possibly 0; with timeoutMs of 0 or
        // less, only what is already waiting is read.
        if (left == 0)
            break;
        if (n < 0 && errno == EIO) {
            // No slave open: poll would report a hang-up at once, so sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(left < 10 ? left : 10));
            continue;
        }
        pollfd p{masterFd_, POLLIN, 0};
        // Waits in slices of at most 50 ms.
        poll(&p, 1, left < 50 ? left : 50);
    }
    return static_cast<int>(done);
}

void Pty::Close()
{
    if (masterFd_ >= 0)
        ::close(masterFd_);
    // Reset even when nothing was open, so Close can be repeated and the destructor after an
    // explicit Close does nothing.
    masterFd_ = -1;
    slavePath_.clear();
}

void TEST_MapComPort(int portNumber, const std::string &devicePath)
{
    // Adapters plugged into the machine must not take part in a test.
    setenv("TVX_SERIAL_BY_ID", "/nonexistent/tvx-test-adapters", 0);
    const char *named = std::getenv("TVX_COMPORTS");
    // An empty value counts as unset.
    std::string path = named && *named ? named : "";
    if (path.empty()) {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tvxcomports-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        // mkstemp creates the file and fills in the X's; only its name is needed, so it is closed
        // at once. On failure nothing is mapped.
        int fd = mkstemp(buf.data());
        if (fd < 0)
            return;
        ::close(fd);
        path = buf.data();
        // Later calls find TVX_COMPORTS set and reuse this file, and gOwnedMap removes it at exit.
        gOwnedMap.path = path;
        setenv("TVX_COMPORTS", path.c_str(), 1);
    }

    std::vector<std::string> kept;
    {
        // A missing or unreadable file yields no lines, so the map ends up holding only the new
        // line.
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            if (LinePortNumber(line) != portNumber)
                kept.push_back(line);
    }
    // The whole file is rewritten: lines for other ports in their old order, then the new line
    // last. For example, "COM1 /dev/a" and "COM2 /dev/b" with (1, "/dev/pts/5") become "COM2
    // /dev/b" then "COM1 /dev/pts/5".
    std::ofstream out(path, std::ios::trunc);
    for (const std::string &line : kept)
        out << line << '\n';
    out << "COM" << portNumber << ' ' << devicePath << '\n';
}

std::string TEST_ReadLines(Pty &pty, int count, int timeoutMs)
{
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto lines = [&] { return int(std::count(text.begin(), text.end(), '\n')); };
    // Newlines are counted over all the text on each pass, so the result may hold more than count
    // lines or end mid-line. A -1 from Read is ignored and the loop goes on until the deadline.
    while (lines() < count && std::chrono::steady_clock::now() < end) {
        char buffer[512];
        int n = pty.Read(buffer, sizeof buffer, 20);
        if (n > 0)
            text.append(buffer, size_t(n));
    }
    return text;
}
