// Serial ports on termios, addressed by COM port number.
//
// A COM number maps to a device path. The map is read from the file named by
// $TVX_COMPORTS, else $XDG_CONFIG_HOME/tvxfmd/comports (default
// ~/.config/tvxfmd/comports), one "COM<n> <path>" or "<n> <path>" per line,
// '#' starting a comment; a later line for the same number wins. A number
// the file does not name maps to /dev/ttyS<n-1>. The map is read at every
// open, so it can change while the program runs. Port numbers are 1..255.
//
// Functions return 0 or a count on success and a negative error code on
// failure; ReturnRS232Err gives the result of the calling thread's last
// call (0 when it succeeded) and GetRS232ErrorString its text. Calls on
// different ports, and on one port from two threads, may run at once.
#pragma once

#include <cstddef>

enum {
    RS232_MAX_PORTS = 255,
};

// Error codes.
enum {
    kRS_UnknownSysError = -1,
    kRS_InvalidPortNum = -2,
    kRS_PortNotOpen = -3,
    kRS_UnknownPortError = -4,  // device missing or cannot be opened as a port
    kRS_PortInUse = -5,         // already open here, or another open holds the device
    kRS_InvalidParameter = -6,
    kRS_IOError = -7,
    kRS_Timeout = -99,
};

// Parity, data bits and stop bits as the instrument link uses them.
enum {
    PARITY_NONE = 0,
    PARITY_ODD = 1,
    PARITY_EVEN = 2,
};

// Opens the port raw 8N1 (or as given) at the rate, non-blocking, and
// exclusively: a second open of the same device fails with kRS_PortInUse,
// from this process or another, root included, as does opening a port number
// that is already open (the first open stays). Rates 1200..230400 (the
// standard steps), 5..8 data bits, 1 or 2 stop bits; else
// kRS_InvalidParameter. deviceName and the queue sizes are ignored; the COM
// map gives the device. Any waiting input is discarded.
int OpenComConfig(int portNumber, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int portNumber);
// Mode 2 (LWRS_HWHANDSHAKE_CTS_RTS) switches on the hardware handshake; 0 off;
// other modes give kRS_InvalidParameter.
enum {
    LWRS_HWHANDSHAKE_OFF = 0,
    LWRS_HWHANDSHAKE_CTS_RTS = 2,
};
int SetCTSMode(int portNumber, int mode);
int FlushInQ(int portNumber);
int FlushOutQ(int portNumber);
// Bytes waiting to be read / not yet sent.
int GetInQLen(int portNumber);
int GetOutQLen(int portNumber);
// Reads up to count bytes that are waiting; never blocks. Bytes read (0 when
// none wait), or negative.
int ComRd(int portNumber, char buffer[], size_t count);
// Writes all count bytes, coping with partial writes, for at most one second
// (then kRS_Timeout). count on success, or negative.
int ComWrt(int portNumber, const char buffer[], size_t count);
int ReturnRS232Err(void);
// Text of an error code. For the calling thread's last error it names the
// port and device and says what the system reported. The text stays valid
// until the thread's next call.
const char *GetRS232ErrorString(int errorCode);

// Device path that a COM number maps to now. Copies at most size bytes with
// the terminator; 0, kRS_InvalidPortNum (empty path) when the number is out
// of range, kRS_InvalidParameter when the path does not fit.
int PLATFORM_ComPortDevice(int portNumber, char *path, size_t size);
