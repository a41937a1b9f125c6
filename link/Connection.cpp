// Connection manager. Owns the connection state, the connection event queue
// (lives as long as the program), and per connection the transmit queue with
// its acknowledgement bookkeeping and the receive-processing thread with its
// receive queue. Connect starts receive thread, transmit queue and serial
// thread in that order; a stop ends them in the reverse order.
#include "link/Connection.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/AppSettings.h"
#include "core/ResultCode.h"
#include "link/RxMessageHandler.h"
#include "link/RxMessageQueue.h"
#include "link/SerBufIF.h"
#include "link/SerialComsThread.h"
#include "platform/EventLoop.h"
#include "platform/ThreadsQueues.h"
#include "platform/Timing.h"

namespace {

constexpr int kEventQueueItems = 2;
// Commands without acknowledgement leave one per good frame; the next
// command, often the operator's, waits behind them instead of being refused.
constexpr int kTxQueueItems = 4;
constexpr int kRxQueueItems = 5;
// The event queue drops what it holds when a new event finds it full.
constexpr unsigned int kEventQueueOption = OPT_TSQ_AUTO_FLUSH_ALL;
// Pass of the receive-processing thread.
constexpr double kRxThreadPassSeconds = 0.010;
constexpr int kRxThreadEndWaitMs = 2000;
// A pending command is sent again at every 4th STATUS frame without its
// acknowledgement, and given up after 3 sends in all.
constexpr int kStatusFramesPerSend = 4;
constexpr int kMaxSends = 3;

struct ConnectionModule {
    int state = CONN_CONNECTING;
    int stateChanged = 0;

    // Handles read by the worker threads.
    std::atomic<CmtTSQHandle> eventQueue{0};
    std::atomic<CmtTSQHandle> txQueue{0};
    std::atomic<CmtTSQHandle> rxQueue{0};

    // Acknowledgement bookkeeping: set up by the main thread before the serial
    // thread starts, then the serial thread's alone.
    std::atomic<int> txAckState{TX_IDLE};
    uint16_t pendingCode = 0;
    uint16_t statusCount = 0;
    uint16_t retryCount = 0;
    uint16_t txSequence = 0;
    uint16_t rxSequence = 0;

    // Tickets: the main thread numbers the commands it queues, the serial
    // thread notes the last one that left and stamps received frames with
    // it. Never reset, so no frame of an earlier link passes for an answer
    // to a later command.
    uint32_t lastTicket = 0;
    std::atomic<uint32_t> sentTicket{0};
    uint32_t statusInARow = 0;  // serial thread's, once the link runs

    // Receive-processing thread.
    CmtThreadFunctionID rxThreadId = 0;
    std::atomic<int> rxStop{0};
    std::atomic<int> rxThreadActive{0};

    int disconnecting = 0;
    LinkAppEventSink appEventSink = nullptr;
};
ConnectionModule s;

uint16_t FrameCode(const uint8_t *frame) { return SERBUFIF_FrameCode(frame); }

void RaiseAppEvent(int event) { CONNECTION_RaiseAppEvent(event, nullptr); }

// ---- Event queue ------------------------------------------------------------

void DrainEventQueue(void)
{
    while (!s.disconnecting) {
        CmtTSQHandle queue = s.eventQueue.load();
        ConnectionEvent event{};
        if (queue == 0 || CmtReadTSQData(queue, &event, 1, 0, TSQ_READ_REMOVE) != 1)
            break;
        CONNECTION_EventUpdate(event.code);
    }
}

// While a disconnect is under way the events stay queued, so that nothing
// is handled inside it; they are run once it is over.
void CONNECTION_EventQueueCallback(CmtTSQHandle, unsigned int, int, void *) { DrainEventQueue(); }

void DeliverHeldBack(void)
{
    DrainEventQueue();
    RXMSGQUEUES_DeliverPending();
    // Timer ticks and the operator's commands that came during the stop.
    APPLOGIC_HandleHeldBackEvents();
}

// Runs what arrived during a stop after the caller's own event is finished.
void ScheduleHeldBack(void)
{
    if (!PLATFORM_PostToThread(PLATFORM_CurrentThreadId(), DeliverHeldBack))
        DeliverHeldBack();
}

// ---- Transmit queue ---------------------------------------------------------

int TxQueueCreate(void)
{
    s.txAckState = TX_IDLE;
    s.pendingCode = 0;
    s.statusCount = 0;
    s.retryCount = 0;
    s.txSequence = 0;
    // Whatever an earlier link still held was sent or dropped with it.
    s.sentTicket = s.lastTicket;
    s.statusInARow = 0;
    CmtTSQHandle queue = 0;
    if (CmtNewTSQ(kTxQueueItems, sizeof(LinkQueueEntry), 0, &queue) < 0)
        return ERROR__QUEUE;
    s.txQueue = queue;
    return ERROR__SUCCESS;
}

// Drops the pending command. Its frame is freed only when no serial thread
// can still be holding it.
void TxQueueDiscard(bool freeFrames)
{
    CmtTSQHandle queue = s.txQueue.exchange(0);
    if (queue == 0)
        return;
    LinkQueueEntry entry{};
    while (CmtReadTSQData(queue, &entry, 1, 0, TSQ_READ_REMOVE) == 1) {
        if (freeFrames)
            free(entry.frame);
    }
    CmtDiscardTSQ(queue);
}

// Ends the wait for an acknowledgement: the entry leaves the queue for good.
void TxQueueRemovePending(CmtTSQHandle queue)
{
    LinkQueueEntry entry{};
    if (CmtReadTSQData(queue, &entry, 1, 0, TSQ_READ_REMOVE) == 1)
        free(entry.frame);
    s.txAckState = TX_IDLE;
    s.pendingCode = 0;
}

// The command that nothing may join: the last one held that needs an
// acknowledgement and that no command behind it supersedes. Only entry
// fields are read: a frame may be freed by the serial thread meanwhile.
const LinkQueueEntry *TxQueueUnanswered(const LinkQueueEntry *held, int count)
{
    const LinkQueueEntry *unanswered = nullptr;
    for (int i = 0; i < count; ++i) {
        if (unanswered != nullptr && held[i].supersedes != 0 && held[i].supersedes == unanswered->code)
            unanswered = nullptr;
        if (held[i].flags & LINK_ENTRY_FLAG__ACK_REQUIRED)
            unanswered = &held[i];
    }
    return unanswered;
}

// Serial thread: the head needs an acknowledgement and a later command
// supersedes it.
bool TxQueueHeadSuperseded(const LinkQueueEntry *held, int count)
{
    if (count < 2 || !(held[0].flags & LINK_ENTRY_FLAG__ACK_REQUIRED))
        return false;
    for (int i = 1; i < count; ++i)
        if (held[i].supersedes != 0 && held[i].supersedes == held[0].code)
            return true;
    return false;
}

int TxQueueWrite(uint8_t *frame, uint16_t length, int ackRequired, uint16_t supersedes)
{
    if (frame == nullptr || length < FRAME_HEADER_SIZE + FRAME_CRC_SIZE || length > FRAME_MAX_LENGTH)
        return ERROR__DATA;
    CmtTSQHandle queue = s.txQueue.load();
    if (queue == 0)
        return ERROR__QUEUE_FULL;
    // One command at a time waits for its answer, and nothing waits behind
    // it but a command that ends it. Only the serial thread takes entries
    // out: what is seen here can only shrink before the write.
    LinkQueueEntry held[kTxQueueItems]{};
    const int count = CmtReadTSQData(queue, held, kTxQueueItems, 0, OPT_TSQ_READ_PEEK);
    const LinkQueueEntry *unanswered = TxQueueUnanswered(held, count < 0 ? 0 : count);
    if (unanswered != nullptr && (supersedes == 0 || supersedes != unanswered->code))
        return ERROR__QUEUE_FULL;
    LinkQueueEntry entry{};
    entry.frame = frame;
    entry.length = length;
    entry.sequence = s.txSequence++;
    entry.flags = ackRequired ? LINK_ENTRY_FLAG__ACK_REQUIRED : 0;
    entry.ticket = s.lastTicket + 1;
    entry.code = FrameCode(frame);
    entry.supersedes = supersedes;
    int written = CmtWriteTSQData(queue, &entry, 1, 0, nullptr);
    if (written == 1) {
        s.lastTicket = entry.ticket;
        return ERROR__SUCCESS;
    }
    if (written == 0)
        return ERROR__QUEUE_FULL;
    char text[256] = "";
    CmtGetErrorMessage(written, text);
    LogPrintf("TXQueue_WriteMessage :: CmtWriteTSQData Error %d, %s", written, text);
    return ERROR__QUEUE;
}

// ---- Receive-processing thread -------------------------------------------------

void RxQueueCallback(CmtTSQHandle queue, unsigned int, int, void *callbackData)
{
    const int gaugeType = static_cast<int>(reinterpret_cast<intptr_t>(callbackData));
    LinkQueueEntry entry{};
    while (CmtReadTSQData(queue, &entry, 1, 0, TSQ_READ_REMOVE) == 1) {
        if (gaugeType == FMD_GAUGE_TYPE)
            RXMSGHANDLER_ProcessRxMessage(entry.frame, entry.length, &entry.stamp);
        free(entry.frame);
    }
}

int CONNECTION_RxMessageThread(void *data)
{
    CmtTSQHandle queue = 0;
    if (CmtNewTSQ(kRxQueueItems, sizeof(LinkQueueEntry), 0, &queue) < 0) {
        queue = 0;
    } else if (CmtInstallTSQCallback(queue, EVENT_TSQ_ITEMS_IN_QUEUE, 1, RxQueueCallback, data,
                                     CmtGetCurrentThreadID(), nullptr) < 0) {
        CmtDiscardTSQ(queue);
        queue = 0;
    }
    if (queue != 0) {
        s.rxQueue = queue;
        while (!s.rxStop) {
            PLATFORM_RunThreadTasks();
            Delay(kRxThreadPassSeconds);
        }
        // Frames still queued are freed with the queue.
        s.rxQueue = 0;
        LinkQueueEntry entry{};
        while (CmtReadTSQData(queue, &entry, 1, 0, TSQ_READ_REMOVE) == 1)
            free(entry.frame);
        CmtDiscardTSQ(queue);
    }
    s.rxThreadActive = 0;
    return 0;
}

int RxThreadStart(int gaugeType)
{
    // A thread from an earlier link that would not end still owns the queue.
    if (s.rxThreadActive) {
        LogPrintf("CONNECTION_ConnectToGauge :: Receive Thread Still Running");
        return ERROR__SERIAL_THREAD;
    }
    // Set before the thread runs, so a stop issued at once is never lost.
    s.rxStop = 0;
    s.rxSequence = 0;
    s.rxThreadActive = 1;
    CmtThreadFunctionID id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, CONNECTION_RxMessageThread,
                                      reinterpret_cast<void *>(static_cast<intptr_t>(gaugeType)), &id) != 0) {
        s.rxThreadActive = 0;
        return ERROR__SERIAL_THREAD;
    }
    s.rxThreadId = id;
    return ERROR__SUCCESS;
}

void RxThreadStop(void)
{
    if (s.rxThreadId == 0)
        return;
    s.rxStop = 1;
    if (CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, s.rxThreadId,
                                                 OPT_TP_PROCESS_EVENTS_WHILE_WAITING, kRxThreadEndWaitMs) != 0)
        LogPrintf("CONNECTION_DisconnectFromGauge :: Receive Thread Did Not End");
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, s.rxThreadId);
    s.rxThreadId = 0;
}

// Serial thread, transmit queue, receive thread: in that order, so nothing
// writes into a queue that is going away.
void StopLinkParts(void)
{
    const bool serialEnded = SERIALCOMSTHREAD_CloseConnection() == ERROR__SUCCESS;
    TxQueueDiscard(serialEnded);
    RxThreadStop();
}

} // namespace

int CONNECTION_Initialise(void)
{
    if (s.eventQueue != 0)
        return ERROR__SUCCESS;
    CmtTSQHandle queue = 0;
    if (CmtNewTSQ(kEventQueueItems, sizeof(ConnectionEvent), kEventQueueOption, &queue) < 0)
        return ERROR__QUEUE;
    if (CmtInstallTSQCallback(queue, EVENT_TSQ_ITEMS_IN_QUEUE, 1, CONNECTION_EventQueueCallback, nullptr,
                              CmtGetCurrentThreadID(), nullptr) < 0) {
        CmtDiscardTSQ(queue);
        return ERROR__QUEUE;
    }
    s.eventQueue = queue;
    return ERROR__SUCCESS;
}

int CONNECTION_DeInitialise(void)
{
    CmtTSQHandle queue = s.eventQueue.exchange(0);
    if (queue != 0)
        CmtDiscardTSQ(queue);
    return ERROR__SUCCESS;
}

int CONNECTION_ConnectToGauge(const SubseaConnectionSettings *settings)
{
    if (settings == nullptr)
        return ERROR__NULL_POINTER;
    if (s.disconnecting)
        return ERROR__SERIAL_THREAD;
    // Never two links on one port.
    CONNECTION_StopLink();

    CONNECTION_ChangeState(CONN_CONNECTING);
    int result = RxThreadStart(settings->gaugeType);
    if (result != ERROR__SUCCESS)
        return result;
    result = TxQueueCreate();
    if (result != ERROR__SUCCESS) {
        RxThreadStop();
        return result;
    }
    result = SERIALCOMSTHREAD_CreateNewConnection(settings);
    if (result != ERROR__SUCCESS) {
        TxQueueDiscard(true);
        RxThreadStop();
        return ERROR__SERIAL_THREAD;
    }
    return ERROR__SUCCESS;
}

int CONNECTION_StopLink(void)
{
    if (s.disconnecting)
        return ERROR__SUCCESS;
    if (!SERIALCOMSTHREAD_IsRunning() && s.txQueue == 0 && s.rxThreadId == 0)
        return ERROR__SUCCESS;
    s.disconnecting = 1;
    StopLinkParts();
    s.disconnecting = 0;
    ScheduleHeldBack();
    return ERROR__SUCCESS;
}

int CONNECTION_DisconnectFromGauge(void)
{
    if (s.disconnecting)
        return ERROR__SUCCESS;
    s.disconnecting = 1;
    StopLinkParts();
    // The state machine may call back in here; the guard returns at once.
    RaiseAppEvent(APPLOGIC_EVENT__DISCONNECTED);
    CONNECTION_ChangeState(CONN_DISCONNECTED);
    s.disconnecting = 0;
    ScheduleHeldBack();
    return ERROR__SUCCESS;
}

int CONNECTION_IsDisconnecting(void) { return s.disconnecting; }

int CONNECTION_GetPortOpenFailure(char *text, size_t size) { return SERIALCOMSTHREAD_GetOpenFailure(text, size); }

// The state the link event that ends a link leaves until the stop is done.
const char *CONNECTION_GetStopReason(void)
{
    switch (s.state) {
    case CONN_SERIAL_ERROR: return "Link Lost";
    case CONN_DATA_TIMEOUT: return "Link Timed Out";
    default: return "Disconnected";
    }
}

void CONNECTION_SetAppEventSink(LinkAppEventSink sink) { s.appEventSink = sink; }

void CONNECTION_RaiseAppEvent(int event, void *record)
{
    if (s.appEventSink != nullptr)
        s.appEventSink(event, record);
    else
        APPLOGIC_EventUpdate(event, record);
}

void CONNECTION_EventUpdate(int code)
{
    switch (code) {
    case LINK_EVENT_PORT_OPENED: CONNECTION_ChangeState(CONN_PORT_OPEN); break;
    case LINK_EVENT_FRAME_RECEIVED: CONNECTION_ChangeState(CONN_LINK_UP); break;
    case LINK_EVENT_MODE_ERROR: CONNECTION_ChangeState(CONN_LINK_MODE_ERROR); break;
    case LINK_EVENT_SERIAL_ERROR: CONNECTION_ChangeState(CONN_SERIAL_ERROR); break;
    case LINK_EVENT_NO_RX: CONNECTION_ChangeState(CONN_NO_DATA); break;
    case LINK_EVENT_RX_TIMEOUT: CONNECTION_ChangeState(CONN_DATA_TIMEOUT); break;
    default: break;
    }
    if (!s.stateChanged)
        return;
    s.stateChanged = 0;
    switch (s.state) {
    case CONN_CONNECTING:
    case CONN_LINK_UP: break;
    case CONN_PORT_OPEN: RaiseAppEvent(APPLOGIC_EVENT__COMMS_PORT_OPEN); break;
    case CONN_NO_DATA: RaiseAppEvent(APPLOGIC_EVENT__COMMS_NO_RX); break;
    case CONN_LINK_MODE_ERROR: RaiseAppEvent(APPLOGIC_EVENT__COMMS_LINK_ERROR); break;
    default: RaiseAppEvent(APPLOGIC_EVENT__DISCONNECT); break;
    }
}

void CONNECTION_ChangeState(int state)
{
    s.state = state;
    s.stateChanged = 1;
}

int CONNECTION_GetState(void) { return s.state; }

int CONNECTION_EventQueue_WriteMessage(const ConnectionEvent *event)
{
    CmtTSQHandle queue = s.eventQueue.load();
    if (event == nullptr || queue == 0)
        return ERROR__QUEUE_FULL;
    return CmtWriteTSQData(queue, event, 1, 0, nullptr) == 1 ? ERROR__SUCCESS : ERROR__QUEUE_FULL;
}

int CONNECTION_TXQueue_WriteMessage(uint8_t *frame, uint16_t length, int ackRequired)
{
    return TxQueueWrite(frame, length, ackRequired, 0);
}

int CONNECTION_TXQueue_WriteSuperseding(uint8_t *frame, uint16_t length, uint16_t supersededCode)
{
    return TxQueueWrite(frame, length, 0, supersededCode);
}

uint32_t CONNECTION_TXQueue_GetLastTicket(void) { return s.lastTicket; }

uint32_t CONNECTION_TXQueue_GetSentTicket(void) { return s.sentTicket; }

int CONNECTION_TXQueue_ReadMessage(uint8_t **frame, uint16_t *length, int *callerFrees)
{
    if (frame == nullptr || length == nullptr || callerFrees == nullptr)
        return ERROR__NULL_POINTER;
    *callerFrees = 0;
    CmtTSQHandle queue = s.txQueue.load();
    if (queue == 0)
        return ERROR__QUEUE_EMPTY;
    LinkQueueEntry held[kTxQueueItems]{};
    const int count = CmtReadTSQData(queue, held, kTxQueueItems, 0, OPT_TSQ_READ_PEEK);
    if (count < 1)
        return ERROR__QUEUE_EMPTY;
    int head = 0;
    if (TxQueueHeadSuperseded(held, count)) {
        // A later command ends this one: unsent, it is not sent; sent, its
        // answer is no longer waited for. The later one goes out instead.
        TxQueueRemovePending(queue);
        s.statusCount = 0;
        s.retryCount = 0;
        LogPrintf("CONNECTION_TXQueue_ReadMessage :: Superseded Message Dropped (%04X)", held[0].code);
        head = 1;
    }
    if (s.txAckState == TX_AWAITING_ACK)
        return ERROR__QUEUE_EMPTY;
    LinkQueueEntry entry = held[head];
    const bool resend = s.txAckState == TX_RESEND;
    if (entry.flags & LINK_ENTRY_FLAG__ACK_REQUIRED) {
        s.txAckState = TX_AWAITING_ACK;
    } else {
        CmtReadTSQData(queue, &entry, 1, 0, TSQ_READ_REMOVE);
        s.txAckState = TX_SENT_NO_ACK;
        *callerFrees = 1;
    }
    s.pendingCode = FrameCode(entry.frame);
    s.statusCount = 0;
    if (!resend)
        s.retryCount = 0;
    s.sentTicket = entry.ticket;
    *frame = entry.frame;
    *length = entry.length;
    return ERROR__SUCCESS;
}

int CONNECTION_RXQueue_WriteMessage(uint8_t *frame, uint16_t length)
{
    if (frame == nullptr || length < FRAME_HEADER_SIZE + FRAME_CRC_SIZE)
        return ERROR__DATA;
    CmtTSQHandle queue = s.rxQueue.load();
    if (queue == 0)
        return ERROR__QUEUE_FULL;
    LinkQueueEntry entry{};
    entry.frame = frame;
    entry.length = length;
    entry.sequence = s.rxSequence++;
    const uint16_t code = FrameCode(frame);
    if (code == MSG_CODE__SYSTEMTEST_STATUS)
        s.statusInARow = 0;
    else if (code == MSG_CODE__STATUS)
        s.statusInARow++;
    entry.stamp = LinkRxStamp{s.sentTicket, s.statusInARow};
    CONNECTION_TXQueue_CheckRxMessageForAck(&entry);
    return CmtWriteTSQData(queue, &entry, 1, 0, nullptr) == 1 ? ERROR__SUCCESS : ERROR__QUEUE_FULL;
}

int CONNECTION_TXQueue_CheckRxMessageForAck(const LinkQueueEntry *entry)
{
    CmtTSQHandle queue = s.txQueue.load();
    if (queue == 0)
        return ERROR__QUEUE_EMPTY;
    if (entry == nullptr || entry->frame == nullptr || entry->length < FRAME_HEADER_SIZE)
        return ERROR__DATA;
    if (s.txAckState == TX_SENT_NO_ACK) {
        s.txAckState = TX_IDLE;
        return ERROR__SUCCESS;
    }
    if (s.txAckState != TX_AWAITING_ACK)
        return ERROR__SUCCESS;

    switch (FrameCode(entry->frame)) {
    case MSG_CODE__STATUS:
        if (++s.statusCount >= kStatusFramesPerSend) {
            if (++s.retryCount < kMaxSends) {
                s.txAckState = TX_RESEND;
                LogPrintf("CONNECTION_TXQueue_CheckRxMessageForAck::Retry Sending Last Message.");
            } else {
                TxQueueRemovePending(queue);
                LogPrintf("!CONNECTION_TXQueue_CheckRxMessageForAck::Giving Up Sending Message.");
            }
        }
        break;
    case MSG_CODE__FMD_RESULTS:
        if (s.pendingCode == MSG_CODE__SET_MODE_FMD)
            TxQueueRemovePending(queue);
        break;
    case MSG_CODE__SYSTEMTEST_RESULTS:
    case MSG_CODE__SYSTEMTEST_STATUS:
        if (s.pendingCode == MSG_CODE__SET_MODE_SYSTEMTEST)
            TxQueueRemovePending(queue);
        break;
    default: break;
    }
    return ERROR__SUCCESS;
}

int CONNECTION_TXQueue_GetAckState(void) { return s.txAckState; }
