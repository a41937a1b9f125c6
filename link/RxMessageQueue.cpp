// Delivery queues: five platform queues, created on the main thread, whose
// callbacks run there and hand each record to the state machine or to the
// subsea parameters dialog. Records travel by value inside queue items.
#include "link/RxMessageQueue.h"

#include <atomic>

#include "core/AppLogic.h"
#include "core/ResultCode.h"
#include "link/Connection.h"
#include "link/RxMessageHandler.h"
#include "platform/ThreadsQueues.h"
#include "platform/Timing.h"
#include "ui/ParamsFMDPanel.h"

namespace {

// Handles are set on the main thread and read by the receive thread's writers.
struct RxMsgQueuesState {
    // Zero means no queue. Writers report No Queue on it, and the deliverers do nothing with it.
    std::atomic<CmtTSQHandle> status{0};
    std::atomic<CmtTSQHandle> results{0};
    std::atomic<CmtTSQHandle> systemTestResults{0};
    std::atomic<CmtTSQHandle> systemTestStatus{0};
    std::atomic<CmtTSQHandle> params{0};
};
// The one shared instance whose handles every queue function here reads.
RxMsgQueuesState s;

// Reads one item at a time until none is left and hands each on. While a
// disconnect is under way the items stay queued; the connection manager has
// them delivered once it is over, so they are never handled inside it.
template <typename Record, typename Deliver>
void DeliverAll(CmtTSQHandle queue, Deliver deliver)
{
    // The disconnect test is repeated before each item, so a disconnect that starts mid-drain
    // leaves the rest queued for RXMSGQUEUES_DeliverPending.
    while (queue != 0 && !CONNECTION_IsDisconnecting()) {
        // A fresh local for each item. The pointer given to deliver is valid only during that
        // call, so a receiver that keeps the record must copy it.
        Record record{};
        // With timeout 0 the call returns at once; a count other than 1 means the queue is empty
        // or the read failed, and the loop ends.
        if (CmtReadTSQData(queue, &record, 1, 0, TSQ_READ_REMOVE) != 1)
            break;
        deliver(&record);
    }
}

void DeliverStatus(void)
{
    DeliverAll<StatusRecord>(s.status, [](StatusRecord *r) { CONNECTION_RaiseAppEvent(APPLOGIC_EVENT__RX_STATUS, r); });
}

void DeliverResults(void)
{
    DeliverAll<FmdCycleResult>(s.results,
                               [](FmdCycleResult *r) { CONNECTION_RaiseAppEvent(APPLOGIC_EVENT__RX_FMDTEST_RESULTS, r); });
}

void DeliverSystemTestResults(void)
{
    DeliverAll<SystemTestResult>(s.systemTestResults, [](SystemTestResult *r) {
        CONNECTION_RaiseAppEvent(APPLOGIC_EVENT__RX_SYSTEMTEST_RESULTS, r);
    });
}

void DeliverSystemTestStatus(void)
{
    DeliverAll<SystemTestStatus>(s.systemTestStatus, [](SystemTestStatus *r) {
        CONNECTION_RaiseAppEvent(APPLOGIC_EVENT__RX_SYSTEMTEST_STATUS, r);
    });
}

void DeliverParams(void)
{
    // Parameter records go to the panel, not through CONNECTION_RaiseAppEvent.
    DeliverAll<FmdParams>(s.params, [](FmdParams *r) { ParamsFMDPanel_UpdatePanel(r); });
}

// Installed with threshold 1, so arriving items trigger a drain; one drain may take items left by
// several writes.
void RXMSGQUEUES_StatusCallback(CmtTSQHandle, unsigned int, int, void *) { DeliverStatus(); }
void RXMSGQUEUES_ResultsCallback(CmtTSQHandle, unsigned int, int, void *) { DeliverResults(); }
void RXMSGQUEUES_SystemTestResultsCallback(CmtTSQHandle, unsigned int, int, void *) { DeliverSystemTestResults(); }
void RXMSGQUEUES_SystemTestStatusCallback(CmtTSQHandle, unsigned int, int, void *) { DeliverSystemTestStatus(); }
void RXMSGQUEUES_ParamsFMDCallback(CmtTSQHandle, unsigned int, int, void *) { DeliverParams(); }

bool CreateQueue(int items, size_t itemSize, CmtTSQCallbackPtr callback, std::atomic<CmtTSQHandle> *handle)
{
    CmtTSQHandle queue = 0;
    // The item size is the record's sizeof, so each record is copied in and out whole, by value.
    if (CmtNewTSQ(items, itemSize, 0, &queue) < 0)
        return false;
    // The callback is bound to the calling thread's id, so RXMSGQUEUES_Create must run on the main
    // thread.
    if (CmtInstallTSQCallback(queue, EVENT_TSQ_ITEMS_IN_QUEUE, 1, callback, nullptr, CmtGetCurrentThreadID(),
                              nullptr) < 0) {
        // The queue is discarded on failure, so its handle stays zero and no queue is left without
        // its callback.
        CmtDiscardTSQ(queue);
        return false;
    }
    *handle = queue;
    return true;
}

void DiscardQueue(std::atomic<CmtTSQHandle> *handle)
{
    // The handle is cleared before the discard, so a writer reading it afterwards sees 0 and
    // reports No Queue. A second call finds 0 and does nothing.
    CmtTSQHandle queue = handle->exchange(0);
    if (queue != 0)
        CmtDiscardTSQ(queue);
}

// One writer of the family: copies the record in without waiting.
int WriteRecord(CmtTSQHandle queue, const void *record, const char *name)
{
    // Checked first; a null record is not logged.
    if (record == nullptr)
        return ERROR__NULL_POINTER;
    if (queue == 0) {
        DebugPrintf("%s No Queue\r\n", name);
        return ERROR__QUEUE_FULL;
    }
    // With timeout 0 a full queue refuses at once instead of blocking the receive thread, and the
    // record is lost.
    if (CmtWriteTSQData(queue, record, 1, 0, nullptr) != 1) {
        DebugPrintf("%s Queue Full\r\n", name);
        return ERROR__QUEUE_FULL;
    }
    return ERROR__SUCCESS;
}

} // namespace

int RXMSGQUEUES_Create(void)
{
    DebugPrintf("RXMSGQUEUES_Create\r\n");
    // The && chain stops at the first failure. Queues created before it keep their handles; the
    // rest stay zero.
    bool ok = CreateQueue(RXMSGQUEUES_STATUS_ITEMS, sizeof(StatusRecord), RXMSGQUEUES_StatusCallback, &s.status) &&
              CreateQueue(RXMSGQUEUES_RESULTS_ITEMS, sizeof(FmdCycleResult), RXMSGQUEUES_ResultsCallback,
                          &s.results) &&
              CreateQueue(RXMSGQUEUES_SYSTEMTEST_RESULTS_ITEMS, sizeof(SystemTestResult),
                          RXMSGQUEUES_SystemTestResultsCallback, &s.systemTestResults) &&
              CreateQueue(RXMSGQUEUES_SYSTEMTEST_STATUS_ITEMS, sizeof(SystemTestStatus),
                          RXMSGQUEUES_SystemTestStatusCallback, &s.systemTestStatus) &&
              CreateQueue(RXMSGQUEUES_PARAMS_ITEMS, sizeof(FmdParams), RXMSGQUEUES_ParamsFMDCallback, &s.params);
    if (!ok) {
        DebugPrintf("RXMSGQUEUES_Create Error\r\n");
        return ERROR__QUEUE;
    }
    return ERROR__SUCCESS;
}

int RXMSGQUEUES_Discard(void)
{
    DebugPrintf("RXMSGQUEUES_Discard\r\n");
    // The parameters queue is left out here.
    DiscardQueue(&s.status);
    DiscardQueue(&s.results);
    DiscardQueue(&s.systemTestResults);
    DiscardQueue(&s.systemTestStatus);
    return ERROR__SUCCESS;
}

int RXMSGQUEUES_EmptyFMDResultsMessageQueue(void)
{
    // Read once into a local, so the test and the flush use the same handle.
    CmtTSQHandle results = s.results;
    if (results == 0) {
        DebugPrintf("RXMSGQUEUES_EmptyFMDResultsMessageQueue No Queue\r\n");
        return ERROR__QUEUE_FULL;
    }
    int removed = 0;
    // TSQ_FLUSH_ALL removes every queued item; removed receives the count for the log.
    if (CmtFlushTSQ(results, TSQ_FLUSH_ALL, &removed) < 0) {
        DebugPrintf("RXMSGQUEUES_EmptyFMDResultsMessageQueue Error\r\n");
        return ERROR__QUEUE;
    }
    DebugPrintf("RXMSGQUEUES_EmptyFMDResultsMessageQueue Removed %d\r\n", removed);
    return ERROR__SUCCESS;
}

int RXMSGQUEUES_WriteStatusMessage(const StatusRecord *record)
{
    return WriteRecord(s.status, record, "RXMSGQUEUES_WriteStatusMessage");
}

int RXMSGQUEUES_WriteResultsMessage(const FmdCycleResult *record)
{
    int result = WriteRecord(s.results, record, "RXMSGQUEUES_WriteResultsMessage");
    // Logged only on success, with the cycle's cycleIndex.
    if (result == ERROR__SUCCESS)
        DebugPrintf("RXMSGQUEUES_WriteResultsMessage Written (%d)\r\n", record->cycleIndex);
    return result;
}

int RXMSGQUEUES_WriteSystemTestResultsMessage(const SystemTestResult *record)
{
    return WriteRecord(s.systemTestResults, record, "RXMSGQUEUES_WriteSystemTestResultsMessage");
}

int RXMSGQUEUES_WriteSystemTestStatusMessage(const SystemTestStatus *record)
{
    return WriteRecord(s.systemTestStatus, record, "RXMSGQUEUES_WriteSystemTestStatusMessage");
}

int RXMSGQUEUES_WriteParamsFMD(const FmdParams *record)
{
    return WriteRecord(s.params, record, "RXMSGQUEUES_WriteParamsFMD");
}

void RXMSGQUEUES_DeliverPending(void)
{
    // The order is status, results, system-test results, system-test status, then parameters. Each
    // drain still stops while a disconnect is under way.
    DeliverStatus();
    DeliverResults();
    DeliverSystemTestResults();
    DeliverSystemTestStatus();
    DeliverParams();
}
