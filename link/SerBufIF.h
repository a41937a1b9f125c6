// Link frames on a plain byte stream: the header check, the receiver that
// reassembles checked frames in the 4096-byte receive buffer, and the
// bounded read cursor the decoder reads a frame's fields with.
//
// Frame: 0x02 0x55 0x55, u16 code, u16 total length (header and CRC
// included), payload, u16 CRC-16/MODBUS low byte first. All little-endian.
//
// No I/O here: the serial thread reads what the port holds (at most
// SERBUFIF_RxSpace bytes), hands it to SERBUFIF_RxAdd and calls
// SERBUFIF_RxTake with the seconds clock (Timer()).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ResultCode.h"

enum {
    FRAME_START_BYTE = 0x02,
    FRAME_SYNC_BYTE = 0x55,
    FRAME_HEADER_SIZE = 7,
    FRAME_CRC_SIZE = 2,
    FRAME_OFFSET_CODE = 3,
    FRAME_OFFSET_LENGTH = 5,
    FRAME_OFFSET_PAYLOAD = 7,
    FRAME_MIN_LENGTH = 10,  // a received frame carries at least one payload byte
    FRAME_MAX_LENGTH = 4096,
    SERBUF_RX_BUFFER_SIZE = 4096,
    COMMS_MODE_SIGNATURE_SIZE = 7,
};

// Seconds allowed for the rest of a frame once its header is in.
constexpr double SERBUF_BODY_TIMEOUT_S = 1.0;

// The seven bytes the subsea unit sends when its RS-232/RS-485 selection does
// not match the link.
extern const uint8_t kCommsModeSignature[COMMS_MODE_SIGNATURE_SIZE];

// Checks 7 header bytes: ERROR__SUCCESS for 02 55 55 with a total length of
// 10..4096, ERROR__COMMS_MODE for exactly the interface-mode signature,
// ERROR__COMMAND otherwise (also for a null pointer).
ResultCode SERBUFIF_CheckHeader(const uint8_t *header);

// Message code and total length of a frame (no checks beyond the pointer).
uint16_t SERBUFIF_FrameCode(const uint8_t *frame);
uint16_t SERBUFIF_FrameLength(const uint8_t *frame);

// ---- Receiver ---------------------------------------------------------------

// What one SERBUFIF_RxTake call met. Every kind but NONE and FRAME discarded
// all bytes held; the caller then empties the port's input queue too, since
// what waits there belongs to the same broken stream.
enum {
    SERBUF_RX__NONE = 0,        // no complete frame yet; nothing discarded
    SERBUF_RX__FRAME = 1,       // a frame with a good header and CRC
    SERBUF_RX__BAD_HEADER = 2,  // HeaderState becomes HEADER_ERROR; not a link error
    SERBUF_RX__COMMS_MODE = 3,  // HeaderState becomes HEADER_COMMS_MODE_ERROR; a link error
    SERBUF_RX__BAD_CRC = 4,     // not a link error
    SERBUF_RX__STALLED = 5,     // body incomplete 1.0 s after the header; a link error
};

struct SerBufRxResult {
    int kind;              // SERBUF_RX__...
    const uint8_t *frame;  // FRAME only: the frame inside the receiver, valid
                           // until the next call on the receiver
    uint16_t length;       // FRAME: its total length
    uint16_t code;         // FRAME and BAD_CRC: the message code
    int flushInput;        // 1 when the caller must flush the port's input
    int linkError;         // 1 when it counts as a link error
};

struct SerBufReceiver {
    uint8_t buffer[SERBUF_RX_BUFFER_SIZE];
    size_t fill;           // bytes held from buffer[0]
    size_t taken;          // length of the frame handed out last, dropped next call
    int bodyPending;       // a good header waits for its body
    double deadline;       // seconds clock by which the body must be in
};

// Empties the receiver (a new connection).
void SERBUFIF_RxReset(SerBufReceiver *rx);
// Bytes the receiver can take now; read no more than this from the port.
size_t SERBUFIF_RxSpace(const SerBufReceiver *rx);
// Appends up to SERBUFIF_RxSpace bytes; returns how many were taken.
size_t SERBUFIF_RxAdd(SerBufReceiver *rx, const uint8_t *bytes, size_t count);
// Takes at most one frame. Returns ERROR__SUCCESS with a frame,
// ERROR__DATA for a bad header, the interface-mode signature or a bad CRC,
// ERROR__NO_RX_COMMAND when no frame is complete or the body stalled.
ResultCode SERBUFIF_RxTake(SerBufReceiver *rx, double now, SerBufRxResult *result);

// ---- Read cursor --------------------------------------------------------------

// Reads little-endian fields from a frame. Never reads outside [base,
// base + length): a read that would gives 0 (a copy gives zeros) and sets
// overrun.
struct SerBufCursor {
    const uint8_t *base;
    size_t cursor;  // offset of the next byte to read
    uint16_t length;
    int overrun;
};

SerBufCursor SERBUFIF_Create(const uint8_t *base, uint16_t length);
void SERBUFIF_MoveForward(SerBufCursor *c, uint16_t n);
int8_t SERBUFIF_GetINT8(SerBufCursor *c);
int16_t SERBUFIF_GetINT16(SerBufCursor *c);
int32_t SERBUFIF_GetINT32(SerBufCursor *c);
void SERBUFIF_BYTE_ARRAY(SerBufCursor *c, uint8_t *buffer, uint16_t n);
