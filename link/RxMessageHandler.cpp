// The decoder of the receive-processing thread. It owns the last-status copy
// (zero at start, replaced by every decoded STATUS, kept across connections),
// which FMD_RESULTS take three fields from. Only that thread touches it.
#include "link/RxMessageHandler.h"

#include <cstring>

#include "core/AppSettings.h"
#include "link/RxMessageQueue.h"
#include "link/SerBufIF.h"
#include "platform/Timing.h"

namespace {

// Holds this file's only state. gRxHandler is zero-initialised, so before the first STATUS every
// field is zero, and FMD_RESULTS then copy a zero rangeIndex, statusValue4 and burstMode.
struct RxMessageHandlerState {
    // Replaced whole by each STATUS that decodes, whether or not its queue write succeeded;
    // nothing in this file resets it.
    StatusRecord lastStatus;
};

RxMessageHandlerState gRxHandler{};

// Instrument flag bits 0..5 are kept and shifted up one place, so they land on CycleStatusBits
// 1..6 and bit 0 stays free for CYCLE_BIT__UNITS_INCH.
constexpr uint16_t kCycleFlagsMask = 0x3F;  // cycle flags bits 0..5
// Bytes after the A-scan in FMD_RESULTS that no record field takes: 675 + 162 = 837, which leaves
// the last two bytes of the 839-byte frame.
constexpr int kFmdResultsUnreadTail = 162;

// Every read below stays inside a frame whose exact length was checked here.
bool HasExactLength(const uint8_t *frame, size_t length, uint16_t code, size_t expected)
{
    // The caller's length and the frame's own length field are both checked against the same
    // value, so a frame whose header claims more than the buffer holds is refused before any
    // payload read.
    if (!frame || length != expected)
        return false;
    return SERBUFIF_FrameCode(frame) == code && SERBUFIF_FrameLength(frame) == expected;
}

SerBufCursor PayloadCursor(const uint8_t *frame, size_t length)
{
    // The cast cannot truncate here: callers arrive only after HasExactLength, and the largest
    // exact length is 839.
    SerBufCursor c = SERBUFIF_Create(frame, static_cast<uint16_t>(length));
    // The offsets noted beside each read below are frame offsets, counted from the start byte, not
    // payload offsets.
    SERBUFIF_MoveForward(&c, FRAME_OFFSET_PAYLOAD);
    return c;
}

}  // namespace

ResultCode RXMSGHANDLER_DecodeStatus(const uint8_t *frame, size_t length, StatusRecord *r)
{
    // Checked before zeroing, because the record itself is what gets zeroed.
    if (!r)
        return ERROR__NULL_POINTER;
    *r = StatusRecord{};
    // On a wrong code or length the record stays all zero, including size and gaugeType, so
    // callers see size 0 rather than 71.
    if (!HasExactLength(frame, length, MSG_CODE__STATUS, MSG_LENGTH__STATUS))
        return ERROR__DATA;

    // Strictly ascending frame offsets; the record's order differs.
    SerBufCursor c = PayloadCursor(frame, length);
    r->versionFV = static_cast<uint16_t>(SERBUFIF_GetINT16(&c));  // 7
    r->versionMV = static_cast<uint16_t>(SERBUFIF_GetINT16(&c));  // 9
    r->serialNumber = SERBUFIF_GetINT32(&c);                       // 11
    // Reads whose value is dropped still advance the cursor, and removing one shifts every later
    // field. Without this one-byte read, statusValue1 would come from offset 15 instead of 16.
    SERBUFIF_GetINT8(&c);                                          // 15
    r->statusValue1 = SERBUFIF_GetINT32(&c);                       // 16
    r->statusValue2 = SERBUFIF_GetINT16(&c);                       // 20
    r->statusValue3 = SERBUFIF_GetINT16(&c);                       // 22
    r->rangeIndex = SERBUFIF_GetINT16(&c);                         // 24
    r->burstMode = static_cast<uint8_t>(SERBUFIF_GetINT8(&c));     // 26
    r->statusValue4 = SERBUFIF_GetINT32(&c);                       // 27
    // Only bits 0..16 survive: a frame value of 0xFFFFFFFF becomes 0x0001FFFF.
    r->statusBits = static_cast<uint32_t>(SERBUFIF_GetINT32(&c)) & STATUS_BITS__KEPT;  // 31
    r->statusValue5 = SERBUFIF_GetINT32(&c);                       // 35
    r->statusValue6 = SERBUFIF_GetINT32(&c);                       // 39
    r->statusValue7 = SERBUFIF_GetINT16(&c);                       // 43
    SERBUFIF_GetINT16(&c);                                         // 45
    r->statusValue9 = SERBUFIF_GetINT16(&c);                       // 47
    SERBUFIF_GetINT16(&c);                                         // 49
    r->statusValue10 = SERBUFIF_GetINT16(&c);                      // 51
    r->statusValue11 = SERBUFIF_GetINT16(&c);                      // 53
    r->statusValue8 = SERBUFIF_GetINT16(&c);                       // 55
    SERBUFIF_GetINT16(&c);                                         // 57
    // Four bytes are read to stay aligned with the frame, but only the low 16 bits are kept:
    // 0x00012345 becomes 0x2345.
    r->statusValue12 = static_cast<int16_t>(SERBUFIF_GetINT32(&c));  // 59, low half
    r->statusValue13 = static_cast<int16_t>(SERBUFIF_GetINT32(&c));  // 63, low half
    SERBUFIF_GetINT32(&c);                                         // 67
    r->statusValue14 = SERBUFIF_GetINT16(&c);                      // 71
    r->statusValue15 = SERBUFIF_GetINT16(&c);                      // 73
    r->statusValue16 = SERBUFIF_GetINT16(&c);                      // 75
    r->statusValue17 = SERBUFIF_GetINT32(&c);                      // 77
    // The last read ends at offset 85, two bytes short of the 87-byte frame.
    r->statusValue18 = SERBUFIF_GetINT32(&c);                      // 81

    // Set after the reads, and only on success.
    r->size = STATUS_RECORD_SIZE;
    r->gaugeType = FMD_GAUGE_TYPE;
    return ERROR__SUCCESS;
}

ResultCode RXMSGHANDLER_DecodeFmdResults(const uint8_t *frame, size_t length,
                                         const StatusRecord *lastStatus, int unitsInch,
                                         FmdCycleResult *r)
{
    if (!r)
        return ERROR__NULL_POINTER;
    *r = FmdCycleResult{};
    if (!HasExactLength(frame, length, MSG_CODE__FMD_RESULTS, MSG_LENGTH__FMD_RESULTS))
        return ERROR__DATA;

    // Set before the reads, unlike in STATUS; a failed length check has already returned with size
    // 0.
    r->size = FMD_CYCLE_RESULT_SIZE;
    SerBufCursor c = PayloadCursor(frame, length);
    r->floodedPosition = SERBUFIF_GetINT32(&c);  // 7
    r->memberDiameter = SERBUFIF_GetINT32(&c);   // 11
    r->cycleValue1 = SERBUFIF_GetINT32(&c);      // 15
    // Held in a local rather than stored, because it becomes statusBits only after masking and
    // shifting below.
    const uint16_t flags = static_cast<uint16_t>(SERBUFIF_GetINT16(&c));  // 19
    r->cycleValue2 = SERBUFIF_GetINT16(&c);      // 21
    r->cycleIndex = SERBUFIF_GetINT16(&c);       // 23
    r->gainDb = SERBUFIF_GetINT16(&c);           // 25
    r->cycleValue3 = SERBUFIF_GetINT16(&c);      // 27
    r->cycleValue4 = SERBUFIF_GetINT16(&c);      // 29
    r->cycleValue5 = SERBUFIF_GetINT32(&c);      // 31
    // The 640 samples are copied byte for byte from offsets 35 through 674.
    SERBUFIF_BYTE_ARRAY(&c, r->aScan, ASCAN_SAMPLES);  // 35..674
    // Only advances the cursor, to 837; no field takes these bytes and nothing reads after them.
    SERBUFIF_MoveForward(&c, kFmdResultsUnreadTail);   // 675..836

    // Example: flags 0x0045 keep 0x05 after the mask and shift to 0x0A, which is CYCLE_BIT__VALID
    // plus CYCLE_BIT__BIT3. Bits 6 and above of the frame value are dropped.
    r->statusBits = static_cast<uint32_t>(flags & kCycleFlagsMask) << 1;
    // Comes from the argument, never from the frame.
    if (unitsInch)
        r->statusBits |= CYCLE_BIT__UNITS_INCH;
    // A null lastStatus leaves the three fields at zero from the zeroing above. ProcessRxMessage
    // always passes the stored copy, never null.
    if (lastStatus) {
        r->rangeIndex = lastStatus->rangeIndex;
        r->statusValue4 = lastStatus->statusValue4;
        r->burstMode = lastStatus->burstMode;
    }
    return ERROR__SUCCESS;
}

ResultCode RXMSGHANDLER_DecodeSystemTestResults(const uint8_t *frame, size_t length, time_t now,
                                                SystemTestResult *r)
{
    if (!r)
        return ERROR__NULL_POINTER;
    *r = SystemTestResult{};
    if (!HasExactLength(frame, length, MSG_CODE__SYSTEMTEST_RESULTS,
                        MSG_LENGTH__SYSTEMTEST_RESULTS))
        return ERROR__DATA;

    r->size = SYSTEMTEST_RESULT_SIZE;
    SerBufCursor c = PayloadCursor(frame, length);
    r->serialNumber = SERBUFIF_GetINT32(&c);      // 7
    // Because the byte is sign-extended, 0xFF gives -1 in resultCode, not 255.
    r->resultCode = SERBUFIF_GetINT8(&c);         // 11, sign-extended
    r->systemTestValue1 = SERBUFIF_GetINT32(&c);  // 12
    r->potDiameter = SERBUFIF_GetINT32(&c);       // 16
    r->gainDb = SERBUFIF_GetINT16(&c);            // 20
    r->systemTestValue2 = SERBUFIF_GetINT16(&c);  // 22
    r->systemTestValue3 = SERBUFIF_GetINT32(&c);  // 24
    r->signalPercent = SERBUFIF_GetINT16(&c);     // 28
    r->noisePercent = SERBUFIF_GetINT16(&c);      // 30
    r->ringdownNs = SERBUFIF_GetINT32(&c);        // 32
    r->systemTestValue4 = SERBUFIF_GetINT32(&c);  // 36
    r->systemTestValue5 = SERBUFIF_GetINT32(&c);  // 40
    r->systemTestValue6 = SERBUFIF_GetINT32(&c);  // 44
    r->systemTestValue7 = SERBUFIF_GetINT32(&c);  // 48
    r->systemTestValue8 = SERBUFIF_GetINT32(&c);  // 52
    r->aScanRange = SERBUFIF_GetINT32(&c);        // 56
    // The reads end at 700, two bytes short of the 702-byte frame.
    SERBUFIF_BYTE_ARRAY(&c, r->aScan, ASCAN_SAMPLES);  // 60..699

    // Truncated to 32 bits. The stamp is the caller's now, not the time the frame arrived.
    r->timeReceived = static_cast<int32_t>(now);
    struct tm local {};
    // If localtime_r fails, timeReceivedLocal stays all zero from the record zeroing.
    if (localtime_r(&now, &local)) {
        // Copied in struct tm order, so index 0 is seconds and index 8 is the DST flag.
        const int fields[9] = {local.tm_sec,  local.tm_min,  local.tm_hour,
                               local.tm_mday, local.tm_mon,  local.tm_year,
                               local.tm_wday, local.tm_yday, local.tm_isdst};
        for (int i = 0; i < 9; ++i)
            r->timeReceivedLocal[i] = fields[i];
    }
    return ERROR__SUCCESS;
}

ResultCode RXMSGHANDLER_DecodeSystemTestStatus(const uint8_t *frame, size_t length,
                                               SystemTestStatus *r)
{
    if (!r)
        return ERROR__NULL_POINTER;
    *r = SystemTestStatus{};
    if (!HasExactLength(frame, length, MSG_CODE__SYSTEMTEST_STATUS,
                        MSG_LENGTH__SYSTEMTEST_STATUS))
        return ERROR__DATA;

    SerBufCursor c = PayloadCursor(frame, length);
    r->systemTestStatusValue1 = SERBUFIF_GetINT32(&c);  // 7
    r->systemTestStatusValue2 = SERBUFIF_GetINT16(&c);  // 11
    r->systemTestStatusValue3 = SERBUFIF_GetINT16(&c);  // 13
    r->systemTestStatusValue4 = SERBUFIF_GetINT8(&c);   // 15, sign-extended
    r->systemTestStatusValue5 = SERBUFIF_GetINT32(&c);  // 16
    r->signalLevel = SERBUFIF_GetINT16(&c);             // 20
    r->flags = SERBUFIF_GetINT32(&c);                   // 22
    // size carries the frame's own length field, which is 28 after the check above, not
    // SYSTEMTEST_STATUS_SIZE.
    r->size = SERBUFIF_FrameLength(frame);
    return ERROR__SUCCESS;
}

ResultCode RXMSGHANDLER_DecodeParamsFMD(const uint8_t *frame, size_t length, FmdParams *r)
{
    if (!r)
        return ERROR__NULL_POINTER;
    *r = FmdParams{};
    if (!HasExactLength(frame, length, MSG_CODE__PARAMS_FMD, MSG_LENGTH__PARAMS_FMD))
        return ERROR__DATA;

    SerBufCursor c = PayloadCursor(frame, length);
    // Twelve values are read at 7..30, then six extras at 31..42; the reads end at 43 of 45.
    for (int i = 0; i < FMD_PARAMS_COUNT; ++i)
        r->param[i] = SERBUFIF_GetINT16(&c);  // 7..29
    for (int i = 0; i < FMD_PARAMS_EXTRA_COUNT; ++i)
        r->extra[i] = SERBUFIF_GetINT16(&c);  // 31..41
    return ERROR__SUCCESS;
}

// This is the one list of codes that ProcessRxMessage accepts, and a code returning 0 is dropped
// there. A new inbound message needs a case here and one in the switch below.
static size_t ExpectedLength(uint16_t code)
{
    switch (code) {
    case MSG_CODE__STATUS: return MSG_LENGTH__STATUS;
    case MSG_CODE__FMD_RESULTS: return MSG_LENGTH__FMD_RESULTS;
    case MSG_CODE__SYSTEMTEST_RESULTS: return MSG_LENGTH__SYSTEMTEST_RESULTS;
    case MSG_CODE__SYSTEMTEST_STATUS: return MSG_LENGTH__SYSTEMTEST_STATUS;
    case MSG_CODE__PARAMS_FMD: return MSG_LENGTH__PARAMS_FMD;
    default: return 0;
    }
}

void RXMSGHANDLER_ProcessRxMessage(const uint8_t *frame, size_t length, const LinkRxStamp *stamp)
{
    // Too short to hold a header: nothing in it can be read safely.
    if (!frame || length < FRAME_HEADER_SIZE)
        return;
    const uint16_t code = SERBUFIF_FrameCode(frame);
    DebugPrintf("RXMSGHANDLER_ProcessRxMessage Cmd %04X.\r\n", code);

    const size_t expected = ExpectedLength(code);
    // Unknown codes leave without a size-error print; only the code print above shows them.
    if (expected == 0)
        return;
    const uint16_t received = SERBUFIF_FrameLength(frame);
    // Both the header's claim and the delivered length must match. On a mismatch, only the
    // header's length and the expected one are printed.
    if (received != expected || length != expected) {
        DebugPrintf("RXMSGHANDLER_ProcessRxMessage Msg Size Error (%d? %d) Cmd %04X.\r\n",
                    static_cast<int>(received), static_cast<int>(expected), code);
        return;
    }

    switch (code) {
    case MSG_CODE__STATUS: {
        StatusRecord record;
        // The decoders repeat the length check, so they also work when called directly.
        if (RXMSGHANDLER_DecodeStatus(frame, length, &record) == ERROR__SUCCESS) {
            // Copied after decoding, because the decoder zeroes link; without a stamp, link stays
            // zero.
            if (stamp)
                record.link = *stamp;
            // The write result is ignored: a full queue loses this record, but the next line still
            // updates the stored copy.
            RXMSGQUEUES_WriteStatusMessage(&record);
            // Updated after the queue write, so later FMD_RESULTS take range, statusValue4 and
            // burst mode from this frame.
            gRxHandler.lastStatus = record;
        }
        break;
    }
    case MSG_CODE__FMD_RESULTS: {
        FmdCycleResult record;
        // The units setting is read at decode time, so a change affects only cycles decoded
        // afterwards, not those already queued.
        if (RXMSGHANDLER_DecodeFmdResults(frame, length, &gRxHandler.lastStatus,
                                          gAppSettings.unitsInch != 0,
                                          &record) == ERROR__SUCCESS)
            RXMSGQUEUES_WriteResultsMessage(&record);
        break;
    }
    case MSG_CODE__SYSTEMTEST_RESULTS: {
        SystemTestResult record;
        // now is taken when the frame is processed, which may be later than its arrival.
        if (RXMSGHANDLER_DecodeSystemTestResults(frame, length, time(nullptr), &record) ==
            ERROR__SUCCESS)
            RXMSGQUEUES_WriteSystemTestResultsMessage(&record);
        break;
    }
    case MSG_CODE__SYSTEMTEST_STATUS: {
        SystemTestStatus record;
        if (RXMSGHANDLER_DecodeSystemTestStatus(frame, length, &record) == ERROR__SUCCESS) {
            if (stamp)
                record.link = *stamp;
            RXMSGQUEUES_WriteSystemTestStatusMessage(&record);
        }
        break;
    }
    case MSG_CODE__PARAMS_FMD: {
        FmdParams record;
        if (RXMSGHANDLER_DecodeParamsFMD(frame, length, &record) == ERROR__SUCCESS)
            RXMSGQUEUES_WriteParamsFMD(&record);
        break;
    }
    default:
        break;
    }
}

const StatusRecord *RXMSGHANDLER_GetLastStatus(void)
{
    // Points to the live copy, which each later STATUS overwrites.
    return &gRxHandler.lastStatus;
}
