// Messages from the instrument: their codes and lengths, the records the
// decoder fills from them, and the decoder itself.
//
// The records are plain in-memory structs. Where one is stored (survey files,
// the system-test file) it is written field by field by its owner; the
// record sizes below are those stored/declared sizes, not sizeof().
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "core/ResultCode.h"

// Message codes; instrument to program 0x03xx, program to instrument 0x83xx.
enum {
    MSG_CODE__STATUS = 0x0301,
    MSG_CODE__FMD_RESULTS = 0x0302,
    MSG_CODE__SYSTEMTEST_RESULTS = 0x0303,
    MSG_CODE__SYSTEMTEST_STATUS = 0x0305,
    MSG_CODE__PARAMS_FMD = 0x0306,

    MSG_CODE__SET_MODE_FMD = 0x8301,
    MSG_CODE__SET_MODE_SYSTEMTEST = 0x8304,
    MSG_CODE__SET_PARAMS_FMD = 0x8305,
    MSG_CODE__GET_PARAMS_FMD = 0x8306,
};

// Exact total frame length of each inbound message (header and CRC included).
enum {
    MSG_LENGTH__STATUS = 87,
    MSG_LENGTH__FMD_RESULTS = 839,
    MSG_LENGTH__SYSTEMTEST_RESULTS = 702,
    MSG_LENGTH__SYSTEMTEST_STATUS = 28,
    MSG_LENGTH__PARAMS_FMD = 45,
};

// Declared record sizes (the `size` fields carry these).
enum {
    STATUS_RECORD_SIZE = 71,
    FMD_CYCLE_RESULT_SIZE = 681,
    SYSTEMTEST_RESULT_SIZE = 740,
    SYSTEMTEST_STATUS_SIZE = 64,
    FMD_PARAMS_SIZE = 36,
};

enum {
    FMD_GAUGE_TYPE = 11,  // GaugeType of this system
    ASCAN_SAMPLES = 640,
};

// StatusBits (StatusRecord.statusBits), as masks.
enum : uint32_t {
    STATUS_BIT__PROBE_CONNECTED = 1u << 1,
    STATUS_BIT__PROBE_IN_CONTACT = 1u << 2,
    STATUS_BIT__BUSY = 1u << 7,
    STATUS_BIT__PPS_NOT_CALIBRATED = 1u << 8,
    STATUS_BIT__EXTENDED = 1u << 16,
    STATUS_BITS__KEPT = 0x0001FFFFu,  // bits 0..16 are taken from the frame
};

// CycleStatusBits (FmdCycleResult.statusBits), as masks.
enum : uint32_t {
    CYCLE_BIT__UNITS_INCH = 1u << 0,
    CYCLE_BIT__VALID = 1u << 1,
    CYCLE_BIT__FLOODED = 1u << 2,
    CYCLE_BIT__BIT3 = 1u << 3,  // carried into the FMD test record's flags
    CYCLE_BIT__LOST_CONTACT = 1u << 4,
    CYCLE_BIT__FINAL = 1u << 5,
    CYCLE_BIT__NOISY = 1u << 6,
    CYCLE_BIT__SELECTED = 1u << 8,  // set by the FMD test record, never here
};

// GainMode: FmdCycleResult.cycleIndex.
enum {
    GAIN_MODE__NORMAL = 0,
    GAIN_MODE__MID = 1,
    GAIN_MODE__HIGH = 2,
};

// SystemTestResultCode: SystemTestResult.resultCode, set by the instrument.
enum {
    SYSTEMTEST_CODE__PASSED = 3,
    SYSTEMTEST_CODE__NO_SIGNAL = 4,
    SYSTEMTEST_CODE__LOST_CONTACT = 5,
    SYSTEMTEST_CODE__TOO_NOISY = 6,
    SYSTEMTEST_CODE__RINGDOWN_HIGH = 7,
    SYSTEMTEST_CODE__SIGNAL_LOW = 8,
};

// Where a received message stands among the program's commands on the
// link: noted by the serial thread as the frame came in and carried with
// the record, so the main thread knows exactly what it is an answer to,
// however far its delivery lags behind.
struct LinkRxStamp {
    // Ticket of the last command that had left the program (CONNECTION):
    // every command of this ticket or lower had been sent or dropped.
    uint32_t commandsSent;
    // STATUS frames received since the last SYSTEMTEST_STATUS on this
    // link, this one included (0 for a SYSTEMTEST_STATUS).
    uint32_t statusInARow;
};

// From STATUS (0x0301). Field order is the record's, not the frame's.
struct StatusRecord {
    int32_t size;       // 71
    int32_t gaugeType;  // 11
    uint16_t versionFV;
    uint16_t versionMV;
    int32_t serialNumber;
    int32_t statusValue1;
    int16_t statusValue2;
    int16_t statusValue3;
    int16_t rangeIndex;  // 0..4
    int32_t statusValue4;
    uint8_t burstMode;  // 1 = burst, else single
    int32_t statusValue5;
    int32_t statusValue6;
    int16_t statusValue7;  // thousandths
    int16_t statusValue8;  // thousandths
    int16_t statusValue9;  // thousandths
    int16_t statusValue10;
    int16_t statusValue11;
    int16_t statusValue12;
    int16_t statusValue13;
    int16_t statusValue14;
    int16_t statusValue15;
    int16_t statusValue16;
    uint32_t statusBits;  // StatusBits
    int32_t statusValue17;
    int32_t statusValue18;
    LinkRxStamp link;  // not from the frame
};

// From FMD_RESULTS (0x0302): one cycle of an FMD test. Stored in survey files
// at these offsets: size 0, floodedPosition 4, memberDiameter 8,
// cycleValue1 12, rangeIndex 16, statusValue4 18, burstMode 22, cycleValue2 23,
// cycleIndex 25, gainDb 27, cycleValue3 29, cycleValue4 31, cycleValue5 33,
// aScan 37, statusBits 677 (681 bytes).
struct FmdCycleResult {
    int32_t size;             // 681
    int32_t floodedPosition;  // mm along the probe path
    int32_t memberDiameter;   // mm, as the instrument reports it
    int32_t cycleValue1;
    int16_t rangeIndex;     // copied from the last STATUS
    int32_t statusValue4;   // copied from the last STATUS
    uint8_t burstMode;      // copied from the last STATUS
    int16_t cycleValue2;
    int16_t cycleIndex;  // GainMode
    int16_t gainDb;
    int16_t cycleValue3;
    int16_t cycleValue4;
    int32_t cycleValue5;
    uint8_t aScan[ASCAN_SAMPLES];
    uint32_t statusBits;  // CycleStatusBits
};

// From SYSTEMTEST_RESULTS (0x0303).
struct SystemTestResult {
    int32_t size;          // 740
    int32_t timeReceived;  // seconds since 1970 when decoded
    // Local time of timeReceived in struct tm order: sec, min, hour, mday,
    // mon (0..11), year (since 1900), wday, yday, isdst.
    int32_t timeReceivedLocal[9];
    int32_t serialNumber;
    int32_t resultCode;  // SystemTestResultCode
    int32_t systemTestValue1;
    int32_t potDiameter;  // mm
    int16_t gainDb;
    int16_t systemTestValue2;
    int32_t systemTestValue3;
    int16_t signalPercent;
    int16_t noisePercent;
    int32_t ringdownNs;
    int32_t systemTestValue4;
    int32_t systemTestValue5;
    int32_t systemTestValue6;
    int32_t systemTestValue7;
    int32_t systemTestValue8;
    int32_t aScanRange;  // mm
    uint8_t aScan[ASCAN_SAMPLES];
};

// From SYSTEMTEST_STATUS (0x0305).
struct SystemTestStatus {
    int32_t size;  // the frame's length field (28)
    uint8_t reserved[40];
    int32_t systemTestStatusValue1;
    int16_t systemTestStatusValue2;
    int16_t systemTestStatusValue3;
    int16_t systemTestStatusValue4;
    int32_t systemTestStatusValue5;
    int16_t signalLevel;
    int32_t flags;  // bit 2: probe in contact with the test pot
    LinkRxStamp link;  // not from the frame
};

enum {
    SYSTEMTEST_STATUS_FLAG__CONTACT = 1 << 2,
    FMD_PARAMS_COUNT = 12,
    FMD_PARAMS_EXTRA_COUNT = 6,
};

// From PARAMS_FMD (0x0306); also the argument of SENDTOGAUGE_SetParamsFMD.
struct FmdParams {
    int16_t param[FMD_PARAMS_COUNT];
    int16_t extra[FMD_PARAMS_EXTRA_COUNT];  // kept, never sent back
};

// Each fills its record from a frame of its code whose length argument and
// length field both equal the code's exact length: ERROR__SUCCESS, or
// ERROR__DATA with the record zeroed (ERROR__NULL_POINTER without a record).
ResultCode RXMSGHANDLER_DecodeStatus(const uint8_t *frame, size_t length, StatusRecord *record);
// lastStatus gives the three copied fields (zero when null); unitsInch sets
// CYCLE_BIT__UNITS_INCH.
ResultCode RXMSGHANDLER_DecodeFmdResults(const uint8_t *frame, size_t length,
                                         const StatusRecord *lastStatus, int unitsInch,
                                         FmdCycleResult *record);
// now stamps timeReceived and, as local time, timeReceivedLocal.
ResultCode RXMSGHANDLER_DecodeSystemTestResults(const uint8_t *frame, size_t length, time_t now,
                                                SystemTestResult *record);
ResultCode RXMSGHANDLER_DecodeSystemTestStatus(const uint8_t *frame, size_t length,
                                               SystemTestStatus *record);
ResultCode RXMSGHANDLER_DecodeParamsFMD(const uint8_t *frame, size_t length, FmdParams *record);

// Decodes one good frame of the FMD system and writes its record to the
// delivery queue of its kind. Frames of unknown code, of a length other than
// their code's, or shorter than a header are dropped. The frame is only read.
// stamp (may be null) goes into the STATUS and SYSTEMTEST_STATUS records.
void RXMSGHANDLER_ProcessRxMessage(const uint8_t *frame, size_t length, const LinkRxStamp *stamp = nullptr);

// The last STATUS decoded since the program started (zero before the first);
// FMD_RESULTS copy three fields from it.
const StatusRecord *RXMSGHANDLER_GetLastStatus(void);
