// A pseudo-terminal for serial tests: the test holds the master side and the
// code under test opens the slave through the COM map.
#pragma once
#include <cstddef>
#include <string>

struct Pty
{
    Pty() = default;
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // Opens a raw, non-blocking master. False when no pty could be made.
    bool Open();
    std::string SlavePath() const;
    int MasterFd() const;
    // Writes all bytes to the master, waiting up to 2 s for room.
    // Bytes written, or -1.
    int Write(const void *data, size_t size);
    // Waits until size bytes have arrived or timeoutMs has passed; returns the
    // bytes read (possibly fewer than size), or -1 on a hard error. While no
    // slave is open it just keeps waiting.
    int Read(void *data, size_t size, int timeoutMs);
    void Close();

private:
    int masterFd_ = -1;
    std::string slavePath_;
};

// Maps COM<portNumber> to devicePath in the file named by $TVX_COMPORTS,
// replacing an earlier line for the same number. When $TVX_COMPORTS is unset,
// a temporary map file is made (removed at exit) and the variable set to it.
// Unless a test has named one, the adapter folder ($TVX_SERIAL_BY_ID) is set
// to a folder that does not exist, so no USB adapter of the machine is used.
void TEST_MapComPort(int portNumber, const std::string &devicePath);

// Reads from the master until count line feeds have arrived or timeoutMs
// has passed; everything that arrived.
std::string TEST_ReadLines(Pty &pty, int count, int timeoutMs);
