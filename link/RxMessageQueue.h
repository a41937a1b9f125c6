// Delivery queues: hand records decoded on the receive-processing thread to
// the main thread, one queue per record kind.
#pragma once

struct StatusRecord;
struct FmdCycleResult;
struct SystemTestResult;
struct SystemTestStatus;
struct FmdParams;

enum {
    RXMSGQUEUES_STATUS_ITEMS = 2,
    RXMSGQUEUES_RESULTS_ITEMS = 3,
    RXMSGQUEUES_SYSTEMTEST_RESULTS_ITEMS = 2,
    RXMSGQUEUES_SYSTEMTEST_STATUS_ITEMS = 2,
    RXMSGQUEUES_PARAMS_ITEMS = 2,
};

// Main thread, at start-up: the five queues with their callbacks on this
// thread. ERROR__SUCCESS, or ERROR__QUEUE at the first that fails.
int RXMSGQUEUES_Create(void);
// Main thread, at shut-down: discards all but the parameters queue.
int RXMSGQUEUES_Discard(void);
// Main thread, before an FMD test: drops cycle results left over.
// ERROR__SUCCESS, ERROR__QUEUE_FULL (no queue) or ERROR__QUEUE.
int RXMSGQUEUES_EmptyFMDResultsMessageQueue(void);

// Receive-processing thread: copy the record into its queue without waiting.
// ERROR__SUCCESS, or ERROR__QUEUE_FULL when there is no queue or it is full
// (the record is lost).
int RXMSGQUEUES_WriteStatusMessage(const StatusRecord *record);
int RXMSGQUEUES_WriteResultsMessage(const FmdCycleResult *record);
int RXMSGQUEUES_WriteSystemTestResultsMessage(const SystemTestResult *record);
int RXMSGQUEUES_WriteSystemTestStatusMessage(const SystemTestStatus *record);
int RXMSGQUEUES_WriteParamsFMD(const FmdParams *record);

// Main thread: delivers whatever waits in the queues now. The callbacks hold
// back while a disconnect is under way; this runs what they held back.
void RXMSGQUEUES_DeliverPending(void);
