// Command builders. No state: each frame lives from its builder until the
// transmit queue lets it go; on a refused queue write the builder frees it.
#include "link/SendToGauge.h"
#include "core/LittleEndian.h"

#include <cstdlib>
#include <cstring>

#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "link/Connection.h"
#include "link/RxMessageHandler.h"
#include "link/SerBufIF.h"
#include "link/crc16.h"
#include "platform/Timing.h"

namespace {

// Keeps the low byte only: 0x1234 writes 0x34.
void PutU8(uint8_t *frame, int offset, int32_t value)
{
    frame[offset] = static_cast<uint8_t>(value & 0xFF);
}

// Narrower fields take the low bytes of the value.
void PutU16(uint8_t *frame, int offset, int32_t value) { LE_PutU16(frame, size_t(offset), uint32_t(value)); }
// Example: -1 writes FF FF FF FF; PutU16 of 0x12345 writes 45 23.
void PutU32(uint8_t *frame, int offset, int32_t value) { LE_PutU32(frame, size_t(offset), uint32_t(value)); }

// Zeroes the frame and writes its header; the payload follows.
void StartFrame(uint8_t *frame, uint16_t code, uint16_t length)
{
    // The whole frame is zeroed first, so offsets no builder writes, such as 13..16 and 40..49 in
    // SET_MODE_FMD, go out as zero.
    std::memset(frame, 0, length);
    frame[0] = FRAME_START_BYTE;
    frame[1] = FRAME_SYNC_BYTE;
    frame[2] = FRAME_SYNC_BYTE;
    PutU16(frame, FRAME_OFFSET_CODE, code);
    PutU16(frame, FRAME_OFFSET_LENGTH, length);
}

void FinishFrame(uint8_t *frame, uint16_t length)
{
    // The CRC covers every byte but the last two and is stored little-endian in those two. It must
    // be computed after the payload is complete.
    const uint16_t crc = CRC_ComputeCRC16Checksum(frame, static_cast<uint16_t>(length - 2));
    PutU16(frame, length - 2, crc);
}

// Hands a heap frame to the transmit queue; frees it when refused.
ResultCode Queue(uint8_t *frame, uint16_t length, int ackRequired)
{
    // On success the transmit queue owns the frame. On any refusal it is freed here, and the
    // caller sees ERROR__QUEUE_FULL whatever the queue reported.
    if (CONNECTION_TXQueue_WriteMessage(frame, length, ackRequired) != ERROR__SUCCESS) {
        std::free(frame);
        return ERROR__QUEUE_FULL;
    }
    return ERROR__SUCCESS;
}

}  // namespace

ResultCode SENDTOGAUGE_FillSetModeFMD(uint8_t *frame, int mode, uint8_t start, time_t now,
                                      int *ackRequired)
{
    if (!frame)
        return ERROR__NULL_POINTER;
    // ack defaults to 1 and drops to 0 for a test-mode stop (start 0) and for PPS calibration.
    int ack = 1;
    FmdGainPoint gains{};
    // Only test mode looks up gains; other modes send gainA and gainB as zero.
    if (mode == FMD_MODE__TEST) {
        if (APPSETTINGS_GetGainValuesForMemberDiameter(gAppSettings.memberDiameter, &gains) !=
            ERROR__SUCCESS)
            return ERROR__CANCELLED;
        if (start == 0)
            ack = 0;
    } else if (mode == FMD_MODE__PPS_CALIBRATION) {
        ack = 0;
    } else if (mode < 0 || mode > FMD_MODE__LAST) {
        return ERROR__COMMAND;
    }

    const AppSettings &s = gAppSettings;
    StartFrame(frame, MSG_CODE__SET_MODE_FMD, SET_MODE_FMD_LENGTH);
    PutU8(frame, 7, start);
    PutU8(frame, 8, mode);
    PutU32(frame, 9, s.memberDiameter);
    PutU16(frame, 17, gains.gainA);
    PutU16(frame, 19, s.testParamB);
    PutU8(frame, 21, s.testParamA);
    PutU32(frame, 22, s.testParamC);
    PutU16(frame, 26, s.testParamD);
    PutU32(frame, 28, s.testParamF);
    PutU32(frame, 32, gains.gainB);  // sign-extended from 16 bits
    PutU32(frame, 36, s.testParamG);
    struct tm local {};
    localtime_r(&now, &local);
    PutU8(frame, 50, local.tm_hour);
    PutU8(frame, 51, local.tm_min);
    PutU8(frame, 52, local.tm_sec);
    // tm_year counts from 1900, so subtracting 100 gives years since 2000 in one byte. tm_mon
    // below is sent 0-based.
    PutU8(frame, 53, local.tm_year - 100);
    PutU8(frame, 54, local.tm_mon);
    PutU8(frame, 55, local.tm_mday);
    FinishFrame(frame, SET_MODE_FMD_LENGTH);
    // Written only on success.
    if (ackRequired)
        *ackRequired = ack;
    return ERROR__SUCCESS;
}

ResultCode SENDTOGAUGE_FillSetModeSystemTest(uint8_t *frame, int mode, uint8_t start,
                                             int *ackRequired)
{
    if (!frame)
        return ERROR__NULL_POINTER;
    const AppSettings &s = gAppSettings;
    StartFrame(frame, MSG_CODE__SET_MODE_SYSTEMTEST, SET_MODE_SYSTEMTEST_LENGTH);
    PutU8(frame, 7, start);
    PutU8(frame, 8, mode);
    PutU32(frame, 9, s.systemTest.potDiameter + 20);
    PutU16(frame, 13, s.systemTest.gainDb);
    PutU16(frame, 15, s.testParamB);
    PutU8(frame, 17, s.testParamA);
    PutU32(frame, 18, s.testParamC);
    PutU32(frame, 26, s.testParamF);
    PutU16(frame, 30, s.systemTest.systemTestParamA);
    PutU16(frame, 32, s.systemTest.systemTestParamB);
    PutU32(frame, 34, s.systemTest.systemTestParamC * 1000);
    FinishFrame(frame, SET_MODE_SYSTEMTEST_LENGTH);
    // An acknowledgement is required for every mode except SYSTEMTEST_MODE__OFF.
    if (ackRequired)
        *ackRequired = mode != SYSTEMTEST_MODE__OFF;
    return ERROR__SUCCESS;
}

ResultCode SENDTOGAUGE_FillSetParamsFMD(uint8_t *frame, const FmdParams *params)
{
    if (!frame || !params)
        return ERROR__NULL_POINTER;
    StartFrame(frame, MSG_CODE__SET_PARAMS_FMD, SET_PARAMS_FMD_LENGTH);
    for (int i = 0; i < FMD_PARAMS_COUNT; ++i)
        PutU16(frame, 7 + 2 * i, params->param[i]);
    FinishFrame(frame, SET_PARAMS_FMD_LENGTH);
    return ERROR__SUCCESS;
}

ResultCode SENDTOGAUGE_FillGetParamsFMD(uint8_t *frame)
{
    if (!frame)
        return ERROR__NULL_POINTER;
    StartFrame(frame, MSG_CODE__GET_PARAMS_FMD, GET_PARAMS_FMD_LENGTH);
    // No payload: the frame is only a header and a CRC.
    FinishFrame(frame, GET_PARAMS_FMD_LENGTH);
    return ERROR__SUCCESS;
}

ResultCode SENDTOGAUGE_SetModeFMD(int mode, uint8_t start)
{
    DebugPrintf("SENDTOGAUGE_SetModeFMD %d\r\n", mode);
    uint8_t *frame = static_cast<uint8_t *>(std::malloc(SET_MODE_FMD_LENGTH));
    if (!frame)
        return ERROR__DMA;
    // The builder overwrites ack on success. On failure the frame is freed and the builder's code
    // is returned.
    int ack = 1;
    const ResultCode rc = SENDTOGAUGE_FillSetModeFMD(frame, mode, start, time(nullptr), &ack);
    if (rc != ERROR__SUCCESS) {
        std::free(frame);
        return rc;
    }
    const ResultCode queued = Queue(frame, SET_MODE_FMD_LENGTH, ack);
    if (queued != ERROR__SUCCESS)
        LogPrintf("SENDTOGAUGE_SetModeFMD :: WrMsgfailed");
    return queued;
}

ResultCode SENDTOGAUGE_SetModeSystemTest(int mode, uint8_t start)
{
    DebugPrintf("SENDTOGAUGE_SetModeSystemTest :: Mode=%d, Start=%d\r\n", mode, start);
    uint8_t *frame = static_cast<uint8_t *>(std::malloc(SET_MODE_SYSTEMTEST_LENGTH));
    if (!frame)
        return ERROR__DMA;
    int ack = 1;
    // The result is not checked; this builder fails only on a null frame, which was excluded
    // above.
    SENDTOGAUGE_FillSetModeSystemTest(frame, mode, start, &ack);
    // Any mode other than off is queued like the other commands.
    if (mode != SYSTEMTEST_MODE__OFF)
        return Queue(frame, SET_MODE_SYSTEMTEST_LENGTH, ack);
    // Leaving system-test mode ends a system-test command still unsent or
    // unanswered: the instrument must end up out of it, whatever it heard.
    if (CONNECTION_TXQueue_WriteSuperseding(frame, SET_MODE_SYSTEMTEST_LENGTH, MSG_CODE__SET_MODE_SYSTEMTEST) !=
        ERROR__SUCCESS) {
        // On refusal the frame still belongs here, so it is freed.
        std::free(frame);
        return ERROR__QUEUE_FULL;
    }
    return ERROR__SUCCESS;
}

ResultCode SENDTOGAUGE_SetParamsFMD(const FmdParams *params)
{
    DebugPrintf("SENDTOGAUGE_SetParamsFMD\r\n");
    if (!params)
        return ERROR__NULL_POINTER;
    uint8_t *frame = static_cast<uint8_t *>(std::malloc(SET_PARAMS_FMD_LENGTH));
    if (!frame)
        return ERROR__DMA;
    SENDTOGAUGE_FillSetParamsFMD(frame, params);
    // Sent without asking for an acknowledgement.
    return Queue(frame, SET_PARAMS_FMD_LENGTH, 0);
}

ResultCode SENDTOGAUGE_GetParamsFMD(void)
{
    DebugPrintf("SENDTOGAUGE_GetParamsFMD\r\n");
    uint8_t *frame = static_cast<uint8_t *>(std::malloc(GET_PARAMS_FMD_LENGTH));
    if (!frame)
        return ERROR__DMA;
    SENDTOGAUGE_FillGetParamsFMD(frame);
    // Also queued without an acknowledgement.
    return Queue(frame, GET_PARAMS_FMD_LENGTH, 0);
}
