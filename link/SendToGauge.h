// The four commands to the instrument. Each builder fills a frame of the
// command's fixed length from its arguments and gAppSettings and queues it
// on the connection's transmit queue; the serial thread sends one command
// after each good frame from the instrument, in the order queued. Main thread.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/ResultCode.h"

struct FmdParams;

// Total frame length of each command.
enum {
    SET_MODE_FMD_LENGTH = 58,
    SET_MODE_SYSTEMTEST_LENGTH = 44,
    SET_PARAMS_FMD_LENGTH = 45,
    GET_PARAMS_FMD_LENGTH = 13,
};

// FmdMode (modes 1..3 are built but nothing sends them).
enum {
    FMD_MODE__TEST = 0,
    FMD_MODE__PPS_CALIBRATION = 4,
    FMD_MODE__LAST = 4,
};

// SystemTestMode.
enum {
    SYSTEMTEST_MODE__OFF = 0,
    SYSTEMTEST_MODE__MONITOR = 1,
    SYSTEMTEST_MODE__RUN = 2,
};

// Builders: queue the command. ERROR__SUCCESS; ERROR__DMA without memory;
// ERROR__QUEUE_FULL when the transmit queue refuses the frame (not connected,
// a command awaits its acknowledgement, or the queue is full). SetModeFMD
// also gives ERROR__COMMAND for a mode other than 0..4 and ERROR__CANCELLED
// when mode 0 finds no gains for the member diameter; nothing is queued then.
// SetModeSystemTest with mode OFF supersedes a system-test command still
// waiting to be sent or answered (see CONNECTION_TXQueue_WriteSuperseding).
ResultCode SENDTOGAUGE_SetModeFMD(int mode, uint8_t start);
ResultCode SENDTOGAUGE_SetModeSystemTest(int mode, uint8_t start);
ResultCode SENDTOGAUGE_SetParamsFMD(const FmdParams *params);
ResultCode SENDTOGAUGE_GetParamsFMD(void);

// Frame fillers behind the builders, without queueing: each fills its whole
// frame (CRC included) into frame, which holds the command's length. The
// time fields of SET_MODE_FMD are the local time of now. *ackRequired (may
// be null) tells whether the command waits for an acknowledgement.
ResultCode SENDTOGAUGE_FillSetModeFMD(uint8_t *frame, int mode, uint8_t start, time_t now,
                                      int *ackRequired);
ResultCode SENDTOGAUGE_FillSetModeSystemTest(uint8_t *frame, int mode, uint8_t start,
                                             int *ackRequired);
ResultCode SENDTOGAUGE_FillSetParamsFMD(uint8_t *frame, const FmdParams *params);
ResultCode SENDTOGAUGE_FillGetParamsFMD(uint8_t *frame);
