// Frame receiver and read cursor. The receiver owns its 4096-byte buffer: the
// frame under assembly always starts at buffer[0]; bytes of following frames
// wait behind it. There is no hunt for a start byte: after a bad header, a bad
// CRC or a stalled body everything held is dropped and the instrument's
// periodic STATUS frames realign the stream.
#include "link/SerBufIF.h"

#include <cstring>

#include "link/crc16.h"

// SERBUFIF_CheckHeader compares all seven of these bytes at once, and only a match on every one of
// them counts as the interface-mode signature.
const uint8_t kCommsModeSignature[COMMS_MODE_SIGNATURE_SIZE] = {0x00, 0xBF, 0x55, 0x55,
                                                                0xF9, 0x51, 0xFF};

static uint16_t ReadU16(const uint8_t *p)
{
    // Little-endian: p[0] is the low byte. For example, the bytes 0x34 0x12 give 0x1234. The bytes
    // are promoted to int before the shift, so p[1] << 8 cannot lose bits.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint16_t SERBUFIF_FrameCode(const uint8_t *frame)
{
    return frame ? ReadU16(frame + FRAME_OFFSET_CODE) : 0;
}

uint16_t SERBUFIF_FrameLength(const uint8_t *frame)
{
    return frame ? ReadU16(frame + FRAME_OFFSET_LENGTH) : 0;
}

ResultCode SERBUFIF_CheckHeader(const uint8_t *header)
{
    if (!header)
        return ERROR__COMMAND;
    // The start byte and both sync bytes must match before the length field is trusted.
    if (header[0] == FRAME_START_BYTE && header[1] == FRAME_SYNC_BYTE &&
        header[2] == FRAME_SYNC_BYTE) {
        const uint16_t length = SERBUFIF_FrameLength(header);
        // A good header's total length lies between header plus one payload byte plus CRC (10) and
        // the receive buffer size (4096), so a frame that passes always fits in
        // SerBufReceiver.buffer.
        if (length >= FRAME_MIN_LENGTH && length <= FRAME_MAX_LENGTH)
            return ERROR__SUCCESS;
        return ERROR__COMMAND;
    }
    // The signature is only tried when the start and sync bytes did not match. A 02 55 55 header
    // with a bad length stays ERROR__COMMAND.
    if (std::memcmp(header, kCommsModeSignature, COMMS_MODE_SIGNATURE_SIZE) == 0)
        return ERROR__COMMS_MODE;
    return ERROR__COMMAND;
}

// ---- Receiver ---------------------------------------------------------------

static void DropTaken(SerBufReceiver *rx)
{
    // Removes the frame handed out by the last RxTake so the next frame starts at buffer[0]. For
    // example, fill 30 and taken 12 leave 18 bytes moved to the front and fill 18. memmove is
    // needed because source and destination overlap.
    if (rx->taken == 0)
        return;
    if (rx->taken >= rx->fill) {
        rx->fill = 0;
    } else {
        std::memmove(rx->buffer, rx->buffer + rx->taken, rx->fill - rx->taken);
        rx->fill -= rx->taken;
    }
    rx->taken = 0;
}

static void DiscardAll(SerBufReceiver *rx)
{
    rx->fill = 0;
    rx->taken = 0;
    rx->bodyPending = 0;
}

void SERBUFIF_RxReset(SerBufReceiver *rx)
{
    if (!rx)
        return;
    DiscardAll(rx);
    rx->deadline = 0.0;
}

size_t SERBUFIF_RxSpace(const SerBufReceiver *rx)
{
    if (!rx)
        return 0;
    // Taken bytes count as free because RxAdd drops them before appending. For example, fill 4096
    // with taken 100 gives 100.
    return SERBUF_RX_BUFFER_SIZE - (rx->fill - rx->taken);
}

size_t SERBUFIF_RxAdd(SerBufReceiver *rx, const uint8_t *bytes, size_t count)
{
    if (!rx || !bytes)
        return 0;
    // Dropping the taken frame here makes the frame pointer from the previous RxTake invalid.
    DropTaken(rx);
    const size_t space = SERBUF_RX_BUFFER_SIZE - rx->fill;
    // Bytes beyond the free space are not stored; the smaller count returned tells the caller how
    // many were kept.
    if (count > space)
        count = space;
    std::memcpy(rx->buffer + rx->fill, bytes, count);
    rx->fill += count;
    return count;
}

static ResultCode Finish(SerBufRxResult *result, int kind, int flushInput, int linkError,
                         ResultCode rc)
{
    result->kind = kind;
    result->flushInput = flushInput;
    result->linkError = linkError;
    return rc;
}

ResultCode SERBUFIF_RxTake(SerBufReceiver *rx, double now, SerBufRxResult *result)
{
    // The result is optional; a null pointer writes into a local that is thrown away.
    SerBufRxResult ignored;
    if (!result)
        result = &ignored;
    *result = SerBufRxResult{};
    if (!rx)
        return ERROR__NULL_POINTER;
    // Each call first drops the frame handed out before, so at most one frame is ever on loan.
    DropTaken(rx);

    // With fewer than 7 bytes the header cannot be checked, and no body deadline is running yet.
    if (rx->fill < FRAME_HEADER_SIZE)
        return Finish(result, SERBUF_RX__NONE, 0, 0, ERROR__NO_RX_COMMAND);

    // bodyPending keeps a header from being checked twice and keeps its deadline from being pushed
    // back on every call.
    if (!rx->bodyPending) {
        const ResultCode rc = SERBUFIF_CheckHeader(rx->buffer);
        if (rc == ERROR__COMMS_MODE) {
            DiscardAll(rx);
            return Finish(result, SERBUF_RX__COMMS_MODE, 1, 1, ERROR__DATA);
        }
        if (rc != ERROR__SUCCESS) {
            DiscardAll(rx);
            return Finish(result, SERBUF_RX__BAD_HEADER, 1, 0, ERROR__DATA);
        }
        // The body's deadline is taken once, when its header is first seen.
        rx->bodyPending = 1;
        // For example, a header first seen at now = 100.0 must have its whole frame in by 101.0.
        rx->deadline = now + SERBUF_BODY_TIMEOUT_S;
    }

    const uint16_t length = SERBUFIF_FrameLength(rx->buffer);
    // The frame is incomplete until fill reaches the total length from the header. Until the
    // deadline passes, the bytes wait untouched.
    if (rx->fill < length) {
        if (now >= rx->deadline) {
            DiscardAll(rx);
            return Finish(result, SERBUF_RX__STALLED, 1, 1, ERROR__NO_RX_COMMAND);
        }
        return Finish(result, SERBUF_RX__NONE, 0, 0, ERROR__NO_RX_COMMAND);
    }

    // Cleared before the CRC check so the next frame's header is checked whether this one passes
    // or not.
    rx->bodyPending = 0;
    result->code = SERBUFIF_FrameCode(rx->buffer);
    // Running CRC-16/MODBUS over the whole frame, including its own CRC sent low byte first, gives
    // 0 for an intact frame.
    if (CRC_ComputeCRC16Checksum(rx->buffer, length) != 0) {
        DiscardAll(rx);
        return Finish(result, SERBUF_RX__BAD_CRC, 1, 0, ERROR__DATA);
    }
    // The frame is handed out in place. Setting taken makes the next call drop just this frame and
    // keep the bytes of any frames behind it.
    result->frame = rx->buffer;
    result->length = length;
    rx->taken = length;
    return Finish(result, SERBUF_RX__FRAME, 0, 0, ERROR__SUCCESS);
}

// ---- Read cursor --------------------------------------------------------------

SerBufCursor SERBUFIF_Create(const uint8_t *base, uint16_t length)
{
    SerBufCursor c{};
    c.base = base;
    // A null base gives length 0, so every read overruns and returns 0.
    c.length = base ? length : 0;
    return c;
}

// True when n more bytes can be read; otherwise marks the overrun.
static bool Fits(SerBufCursor *c, size_t n)
{
    // For example, with length 10 and cursor 8, n = 2 fits but n = 3 does not. The cursor is then
    // pinned at 10, so every later read also fails, and overrun stays set.
    if (c->cursor + n <= c->length)
        return true;
    c->overrun = 1;
    c->cursor = c->length;
    return false;
}

// Skipping past the end sets overrun and pins the cursor exactly as a failed read does.
void SERBUFIF_MoveForward(SerBufCursor *c, uint16_t n)
{
    if (c && Fits(c, n))
        c->cursor += n;
}

int8_t SERBUFIF_GetINT8(SerBufCursor *c)
{
    if (!c || !Fits(c, 1))
        return 0;
    return static_cast<int8_t>(c->base[c->cursor++]);
}

int16_t SERBUFIF_GetINT16(SerBufCursor *c)
{
    if (!c || !Fits(c, 2))
        return 0;
    const uint16_t v = ReadU16(c->base + c->cursor);
    c->cursor += 2;
    return static_cast<int16_t>(v);
}

int32_t SERBUFIF_GetINT32(SerBufCursor *c)
{
    if (!c || !Fits(c, 4))
        return 0;
    const uint8_t *p = c->base + c->cursor;
    // The value is assembled in uint32_t so that p[3] << 24 never shifts into the sign bit of an
    // int. The final cast gives the two's-complement value.
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    c->cursor += 4;
    return static_cast<int32_t>(v);
}

void SERBUFIF_BYTE_ARRAY(SerBufCursor *c, uint8_t *buffer, uint16_t n)
{
    if (!buffer)
        return;
    // On overrun, or with no cursor, the destination is zeroed so the caller never reads leftover
    // bytes.
    if (!c || !Fits(c, n)) {
        std::memset(buffer, 0, n);
        return;
    }
    std::memcpy(buffer, c->base + c->cursor, n);
    c->cursor += n;
}
