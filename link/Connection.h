// The connection manager: connection state, the connection event queue
// (serial thread to main thread), the transmit queue with its
// acknowledgement and retry, the receive queue with its receive-processing
// thread, and connect / disconnect.
//
// Frames handed to these queues are heap buffers from malloc(); the entry
// that holds a frame owns it and whoever takes it out for good frees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/RxMessageHandler.h"

struct SubseaConnectionSettings;

typedef enum {
    CONN_CONNECTING = 0,
    CONN_DISCONNECTED = 1,
    CONN_PORT_OPEN = 2,
    CONN_NO_DATA = 3,
    CONN_DATA_TIMEOUT = 4,
    CONN_LINK_UP = 6,
    CONN_LINK_MODE_ERROR = 7,
    CONN_SERIAL_ERROR = 8,
} ConnectionState;

// What the serial thread reports.
typedef enum {
    LINK_EVENT_PORT_OPENED = 1,
    LINK_EVENT_FRAME_RECEIVED = 2,
    LINK_EVENT_MODE_ERROR = 3,
    LINK_EVENT_SERIAL_ERROR = 4,
    LINK_EVENT_NO_RX = 5,
    LINK_EVENT_RX_TIMEOUT = 6,
} LinkEventCode;

// Item of the connection event queue; only the code is used by the receiver.
struct ConnectionEvent {
    int32_t code;        // LinkEventCode
    int32_t portState;   // the serial thread's PortState
    int32_t linkStatus;  // the serial thread's LinkStatus
    int32_t reserved1;   // 0
    int32_t reserved2;   // 0
};

enum {
    LINK_ENTRY_FLAG__ACK_REQUIRED = 1u << 0,
};

// Item of the transmit and receive queues.
struct LinkQueueEntry {
    uint8_t *frame;
    uint16_t length;
    uint16_t sequence;  // counts entries per queue from 0; not used
    uint32_t flags;     // LINK_ENTRY_FLAG__...
    // Transmit: the command's ticket (CONNECTION_TXQueue_GetLastTicket), its
    // code, and the code of an unanswered command that it ends (0: none).
    uint32_t ticket;
    uint16_t code;
    uint16_t supersedes;
    // Receive: where the frame came among the commands sent.
    LinkRxStamp stamp;
};

typedef enum {
    TX_IDLE = 0,
    TX_AWAITING_ACK = 1,
    TX_RESEND = 2,
    TX_SENT_NO_ACK = 3,
} TxAckState;

// Main thread, at start-up: the event queue with its callback on this thread.
// ERROR__SUCCESS or ERROR__QUEUE.
int CONNECTION_Initialise(void);
// Main thread, at shut-down: discards the event queue. ERROR__SUCCESS.
int CONNECTION_DeInitialise(void);
// Main thread: starts the receive-processing thread, the transmit queue and
// the serial thread, after stopping any link still running. ERROR__SUCCESS,
// ERROR__QUEUE, ERROR__SERIAL_THREAD or ERROR__NULL_POINTER.
int CONNECTION_ConnectToGauge(const SubseaConnectionSettings *settings);
// Main thread: stops the link, then raises APPLOGIC_EVENT__DISCONNECTED.
// A call made while one is under way returns at once. ERROR__SUCCESS.
int CONNECTION_DisconnectFromGauge(void);
// Main thread: stops the serial thread, the transmit queue and the
// receive-processing thread without raising any application event; used
// before a new connection or a port scan. ERROR__SUCCESS.
int CONNECTION_StopLink(void);
// 1 while a disconnect is under way (its waits process events).
int CONNECTION_IsDisconnecting(void);
// Main thread: 1 when the last connect's port could not be opened, with the
// system's reason naming the COM number and its device; else 0.
int CONNECTION_GetPortOpenFailure(char *text, size_t size);
// Main thread: why the link is ending, for the log: "Link Lost" (a serial
// error), "Link Timed Out" (no data from the instrument) or "Disconnected".
const char *CONNECTION_GetStopReason(void);

// Where the link's application events go; null, the default, means
// APPLOGIC_EventUpdate. Lets a test watch the link without the state machine.
typedef void (*LinkAppEventSink)(int event, void *record);
void CONNECTION_SetAppEventSink(LinkAppEventSink sink);
// Main thread: hands one application event to the sink.
void CONNECTION_RaiseAppEvent(int event, void *record);

// Main thread: turns a link event into a connection state and app event.
void CONNECTION_EventUpdate(int code);
// Stores the state and raises the state-changed flag, even when unchanged.
void CONNECTION_ChangeState(int state);
int CONNECTION_GetState(void);

// Serial thread: posts an event without waiting. ERROR__SUCCESS, or
// ERROR__QUEUE_FULL when there is no queue or the write fails.
int CONNECTION_EventQueue_WriteMessage(const ConnectionEvent *event);

// Main thread (command builders): queues a frame for sending. On success
// the queue owns the frame; on failure the caller still does. Commands
// without acknowledgement wait in order, one sent per good frame; a command
// that needs one may join them, and nothing joins it until it is answered,
// given up or superseded.
// ERROR__SUCCESS, ERROR__QUEUE_FULL (no transmit queue, a command awaits its
// acknowledgement, or the queue is full), ERROR__DATA
// (no frame, or a length outside a frame's) or ERROR__QUEUE.
int CONNECTION_TXQueue_WriteMessage(uint8_t *frame, uint16_t length, int ackRequired);
// Main thread: as above for a command without acknowledgement that ends an
// earlier command of code supersededCode still waiting to be sent or
// answered: it may join behind that one, which is then dropped unsent, or
// no longer waited for, and this one goes out at the next good frame.
int CONNECTION_TXQueue_WriteSuperseding(uint8_t *frame, uint16_t length, uint16_t supersededCode);
// Main thread: the ticket of the last command queued. Tickets count the
// commands queued since the program started, from 1, across connections.
uint32_t CONNECTION_TXQueue_GetLastTicket(void);
// The ticket of the last command that left (or was dropped unsent); the
// serial thread stamps each received frame with it.
uint32_t CONNECTION_TXQueue_GetSentTicket(void);
// Serial thread: the frame to send now, if any. When *callerFrees is set
// the queue has let go of the frame and the caller frees it after writing.
// ERROR__SUCCESS or ERROR__QUEUE_EMPTY.
int CONNECTION_TXQueue_ReadMessage(uint8_t **frame, uint16_t *length, int *callerFrees);
// Serial thread: runs the acknowledgement check and queues a good frame for
// decoding. On success the queue owns the frame; on failure the caller frees
// it. ERROR__SUCCESS, ERROR__QUEUE_FULL or ERROR__DATA.
int CONNECTION_RXQueue_WriteMessage(uint8_t *frame, uint16_t length);
// Serial thread: acknowledgement and retry bookkeeping for a received frame.
// ERROR__SUCCESS, or ERROR__QUEUE_EMPTY when there is no transmit queue.
int CONNECTION_TXQueue_CheckRxMessageForAck(const LinkQueueEntry *entry);
// State of the acknowledgement bookkeeping (for diagnostics).
int CONNECTION_TXQueue_GetAckState(void);
