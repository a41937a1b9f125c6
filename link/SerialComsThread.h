// The serial I/O thread: one per connection. It owns the instrument's COM
// port, takes checked frames from it, sends the queued command right after a
// good frame, supervises the time since the last frame and reports what
// happens as link events on the connection event queue.
#pragma once

#include <cstddef>

struct SubseaConnectionSettings;

typedef enum {
    PORT_CLOSED = 0,
    PORT_OPEN = 1,
    PORT_OPEN_FAILED = 2,
} PortState;

typedef enum {
    REQUEST_NONE = 0,
    REQUEST_OPEN = 1,
    REQUEST_CLOSE = 2,
} PortRequest;

typedef enum {
    LINK_NONE = 0,
    LINK_PORT_OPEN = 1,
    LINK_RECEIVING = 2,
    LINK_NO_RX = 3,
} LinkStatus;

typedef enum {
    HEADER_OK = 0,
    HEADER_COMMS_MODE_ERROR = 1,
    HEADER_ERROR = 2,
} HeaderState;

// Link errors since the last good frame at which the link is reported bad.
enum { SERIALCOMSTHREAD_ERROR_THRESHOLD = 8 };

// Main thread: takes the port settings and schedules the thread.
// ERROR__SUCCESS, ERROR__SERIAL_THREAD or ERROR__NULL_POINTER.
int SERIALCOMSTHREAD_CreateNewConnection(const SubseaConnectionSettings *settings);
// Main thread: closes the port and ends the thread; every wait is bounded.
// ERROR__SUCCESS, or ERROR__SERIAL_THREAD when a wait ran out.
int SERIALCOMSTHREAD_CloseConnection(void);
int SERIALCOMSTHREAD_GetLinkStatus(void);
// The running thread's function id (0 when none), also stored through id.
int SERIALCOMSTHREAD_GetThreadID(int *id);
// 1 while a serial thread is scheduled and not yet released.
int SERIALCOMSTHREAD_IsRunning(void);
// 1 when this connection's port could not be opened, with the system's
// reason copied into text ("COM7 (/dev/ttyS6): No such file or directory");
// else 0 and an empty text.
int SERIALCOMSTHREAD_GetOpenFailure(char *text, size_t size);
