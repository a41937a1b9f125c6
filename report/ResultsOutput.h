// Results output: each finished FMD test as one text line on a second COM
// port, for a logger or another system. The line is built on the main
// thread and handed through a queue to the output thread, which owns the
// port.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/AppSettings.h"
#include "core/FMDTest.h"
#include "core/ResultCode.h"

// Why the output thread stopped.
enum ResultsOutputThreadStatus {
    RESULTSOUTPUT_STATUS__NONE = 0,
    RESULTSOUTPUT_STATUS__NO_BUFFER = 1,
    RESULTSOUTPUT_STATUS__OPEN_FAILED = 2,
    RESULTSOUTPUT_STATUS__WRITE_FAILED = 3,
    RESULTSOUTPUT_STATUS__CLOSE_FAILED = 4,
};

enum {
    RESULTSOUTPUT_MAX_LINE_SIZE = 4096,   // larger stored line sizes are refused
    RESULTSOUTPUT_MAX_QUEUE_DEPTH = 1000, // larger stored queue depths are refused
};

// Clears the block and fills in the defaults; a null pointer is ignored.
void RESULTSOUTPUT_SetDefaults(ResultsOutputSettings *settings);
// Starts the output with a copy of the block when it is enabled (after
// stopping one still running): ERROR__NULL_POINTER, ERROR__DATA (line size
// or queue depth out of range), ERROR__SUCCESS (disabled, or running),
// ERROR__SERIAL_THREAD (not running after the wait, or an earlier thread
// that would not end), or a negative platform status.
ResultCode RESULTSOUTPUT_Initialise(const ResultsOutputSettings *settings);
// Stops the thread, waiting for it to end, then discards the queue.
ResultCode RESULTSOUTPUT_Shutdown(void);
// Queues the line of a test: ERROR__SERIAL_THREAD, ERROR__CANCELLED,
// ERROR__NULL_POINTER, ERROR__DATA (line longer than the line size
// allows), ERROR__DMA, ERROR__QUEUE or ERROR__SUCCESS.
ResultCode RESULTSOUTPUT_SendFMDTestResults(const FmdTestRecord *record);
// Lines written to the port since the thread started.
int RESULTSOUTPUT_GetSendCount(void);
// The output thread; scheduled by RESULTSOUTPUT_Initialise.
int RESULTSOUTPUT_Thread(void *functionData);
// ResultsOutputThreadStatus of the current or last thread.
int RESULTSOUTPUT_GetThreadStatus(void);
// Output threads alive at this moment (0 or 1).
int RESULTSOUTPUT_GetThreadCount(void);
// COM port of the running output; 0 while none runs.
int RESULTSOUTPUT_GetActivePort(void);
// Builds the line of a test into line (size bytes, a line must be shorter
// than size so its terminating zero fits): ERROR__SUCCESS with *length
// set, or ERROR__DATA when it does not fit (line then holds what fitted).
ResultCode RESULTSOUTPUT_BuildLine(const ResultsOutputSettings *settings, const FmdTestRecord *record,
                                   int32_t serialNumber, char *line, size_t size, size_t *length);
