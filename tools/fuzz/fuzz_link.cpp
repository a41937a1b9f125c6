// Arbitrary bytes into the frame receiver, every frame it passes into the
// decoder. The first input byte picks the mode: a raw byte stream, or the
// rest taken as code and payload and sent as a frame with a good CRC (so the
// decoder sees frames of every code and length). Chunk sizes and clock steps
// come from the input as well.
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/AppSettings.h"
#include "link/RxMessageHandler.h"
#include "link/RxMessageQueue.h"
#include "link/SerBufIF.h"
#include "link/crc16.h"

// Stand-ins for what the decoder calls: each record is read in full so the
// sanitizer sees any uninitialised or out-of-bounds part.
AppSettings gAppSettings;
static volatile uint32_t gSink;

template <typename T>
static int Consume(const T *record)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(record);
    uint32_t sum = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        sum += p[i];
    gSink = gSink + sum;
    return 0;
}

int RXMSGQUEUES_WriteStatusMessage(const StatusRecord *r) { return Consume(r); }
int RXMSGQUEUES_WriteResultsMessage(const FmdCycleResult *r) { return Consume(r); }
int RXMSGQUEUES_WriteSystemTestResultsMessage(const SystemTestResult *r) { return Consume(r); }
int RXMSGQUEUES_WriteSystemTestStatusMessage(const SystemTestStatus *r) { return Consume(r); }
int RXMSGQUEUES_WriteParamsFMD(const FmdParams *r) { return Consume(r); }
void DebugPrintf(const char *format, ...) {}

static void Feed(SerBufReceiver *rx, const uint8_t *data, size_t size, uint8_t chunkSeed)
{
    double now = 0;
    size_t pos = 0;
    size_t chunk = 1 + chunkSeed % 97;
    while (pos < size) {
        const size_t n = SERBUFIF_RxAdd(rx, data + pos, std::min(chunk, size - pos));
        pos += n;
        for (;;) {
            SerBufRxResult r;
            SERBUFIF_RxTake(rx, now, &r);
            if (r.kind == SERBUF_RX__NONE)
                break;
            if (r.kind == SERBUF_RX__FRAME)
                RXMSGHANDLER_ProcessRxMessage(r.frame, r.length);
        }
        now += 0.01 * (1 + (chunk % 7)) * ((chunkSeed & 0x80) ? 20 : 1);
        chunk = 1 + (chunk * 31 + chunkSeed) % 251;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static SerBufReceiver rx;
    SERBUFIF_RxReset(&rx);
    gAppSettings.unitsInch = data[0] & 1;
    const uint8_t mode = data[0] >> 1;
    const uint8_t chunkSeed = data[1];
    data += 2;
    size -= 2;

    // The decoder on its own: whatever buffer and length it is handed.
    RXMSGHANDLER_ProcessRxMessage(data, size);

    if (mode % 2 == 0 || size < 2) {
        Feed(&rx, data, size, chunkSeed);
        return 0;
    }
    // A well-formed frame around the input. Its code comes from the first
    // byte (0x03xx, or 0x83xx when bit 7 is set); bit 6 asks for the exact
    // length the code needs, so every decoder path is reached.
    static const uint16_t kKnownLength[8] = {0, 87, 839, 702, 0, 28, 45, 0};
    const uint16_t code = static_cast<uint16_t>(((data[0] & 0x80) ? 0x8300 : 0x0300) | (data[0] & 0x07));
    size_t length = std::min<size_t>(size - 1 + 9, FRAME_MAX_LENGTH);
    if ((data[0] & 0x40) && kKnownLength[data[0] & 0x07])
        length = kKnownLength[data[0] & 0x07];
    std::vector<uint8_t> frame(length, 0);
    frame[0] = FRAME_START_BYTE;
    frame[1] = FRAME_SYNC_BYTE;
    frame[2] = FRAME_SYNC_BYTE;
    frame[3] = static_cast<uint8_t>(code & 0xFF);
    frame[4] = static_cast<uint8_t>(code >> 8);
    frame[5] = static_cast<uint8_t>(length & 0xFF);
    frame[6] = static_cast<uint8_t>(length >> 8);
    std::memcpy(frame.data() + 7, data + 1, std::min(size - 1, length - 9));
    const uint16_t crc = CRC_ComputeCRC16Checksum(frame.data(), static_cast<uint16_t>(length - 2));
    frame[length - 2] = static_cast<uint8_t>(crc & 0xFF);
    frame[length - 1] = static_cast<uint8_t>(crc >> 8);
    Feed(&rx, frame.data(), frame.size(), chunkSeed);
    return 0;
}
