// Serial I/O thread. The module state below is one connection's: the main
// thread writes the port request and the stop flag, the thread everything
// else; shared flags are atomics polled by the other side. The thread never
// transmits on its own: a command goes out only right after a good frame.
#include "link/SerialComsThread.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/ResultCode.h"
#include "link/Connection.h"
#include "link/SerBufIF.h"
#include "platform/SerialPorts.h"
#include "platform/ThreadsQueues.h"
#include "platform/Timing.h"

namespace {

// Pause between passes of the thread loop. Each pass takes at most one frame, so up to about 100
// frames a second are handled.
constexpr double kPassSeconds = 0.010;
// Silence thresholds counted from the last received frame (or from opening): LINK_NO_RX after 5 s,
// LINK_EVENT_RX_TIMEOUT after 12 s.
constexpr double kNoRxSeconds = 5.0;
constexpr double kRxTimeoutSeconds = 12.0;
// Extra pause after a written command has left the output queue.
constexpr double kAfterSendPauseSeconds = 0.005;
// How long a written frame may take to leave the output queue.
constexpr double kOutQueueDrainLimitSeconds = 1.0;
// The main thread's waits for the port to close and the thread to end.
constexpr double kCloseWaitStepSeconds = 0.2;
// The close wait checks portState every 0.2 s for at most 2 s, roughly ten checks.
constexpr double kCloseWaitLimitSeconds = 2.0;
// In milliseconds, for the thread pool completion wait.
constexpr int kThreadEndWaitMs = 2000;
// Input is flushed after opening until it stays empty, a bounded number of times.
constexpr int kOpenFlushTries = 10;

// Input and output queue sizes the port library is opened with.
constexpr int kInputQueueSize = 5120;
constexpr size_t kOpenFailureLen = 256;
constexpr int kOutputQueueSize = 512;
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;

// Port settings copied from SubseaConnectionSettings by SERIALCOMSTHREAD_CreateNewConnection
// before the thread starts.
struct SerialThreadModule {
    int portNumber = 0;
    int baudRate = 0;
    int handshake = 0;
    int gaugeType = 0;

    // The thread writes portState and linkStatus, except in CreateNewConnection, which sets them
    // before the thread is scheduled.
    std::atomic<int> portState{PORT_CLOSED};
    std::atomic<int> portRequest{REQUEST_NONE};
    std::atomic<int> linkStatus{LINK_NONE};
    std::atomic<int> terminate{0};
    // Set from scheduling until the thread body has returned.
    std::atomic<int> threadActive{0};
    CmtThreadFunctionID threadId = 0;

    // The thread's own.
    int errorCount = 0;
    // Start of the silence timer. It is set on opening and on every pass that got anything other
    // than ERROR__NO_RX_COMMAND.
    double lastFrameTime = 0.0;
    // Set on opening; the first frame after that is treated only as proof that the link is there.
    int firstFrame = 0;
    // Reset per connection; ReceivePass only reads it when handling the first frame.
    int headerState = HEADER_OK;
    // Why the port did not open: written before portState says so.
    char openFailure[kOpenFailureLen] = "";
    // The receiver holds assembled bytes, while readBuffer only stages one ComRd before RxAdd
    // copies it in.
    SerBufReceiver rx{};
    uint8_t readBuffer[SERBUF_RX_BUFFER_SIZE];
};
// One module instance, so only one connection can exist at a time.
SerialThreadModule s;

void PostEvent(int code)
{
    // The event carries the states as they are when it is posted, so the main thread sees them as
    // of that moment.
    ConnectionEvent event{};
    event.code = code;
    event.portState = s.portState;
    event.linkStatus = s.linkStatus;
    CONNECTION_EventQueue_WriteMessage(&event);
}

void FlushInput(void)
{
    // A failed flush counts toward the serial error threshold.
    if (FlushInQ(s.portNumber) < 0) {
        DebugPrintf("CheckForRxMessage Flush Err\r\n");
        s.errorCount++;
    }
}

int SerialComsThread_OpenPort(void)
{
    // Library break-on-error is turned off around the port calls and restored on every return
    // path.
    int previous = SetBreakOnLibraryErrors(0);
    DebugPrintf("SerialComsThread_OpenPort %d\r\n", s.portNumber);
    char deviceName[16];
    snprintf(deviceName, sizeof deviceName, "COM%d", s.portNumber);
    int result = OpenComConfig(s.portNumber, deviceName, s.baudRate, PARITY_NONE, kDataBits, kStopBits,
                               kInputQueueSize, kOutputQueueSize);
    if (result != 0) {
        DebugPrintf("SerialComsThread_OpenPort %d Failed\r\n", s.portNumber);
        LogPrintf("SerialComsThread_OpenPort :: Failed, Port %d, Err %d\r\n", s.portNumber, result);
        // The error text is this thread's own.
        snprintf(s.openFailure, sizeof s.openFailure, "%s", GetRS232ErrorString(result));
        SetBreakOnLibraryErrors(previous);
        return ERROR__COM_PORT;
    }
    // Any nonzero handshake setting selects CTS/RTS hardware handshaking.
    if (s.handshake != 0)
        SetCTSMode(s.portNumber, LWRS_HWHANDSHAKE_CTS_RTS);
    // Flushes stale input up to 10 times while bytes keep arriving. The receiver is then emptied
    // so nothing from an earlier connection is assembled.
    for (int i = 0; i < kOpenFlushTries && GetInQLen(s.portNumber) > 0; i++)
        FlushInQ(s.portNumber);
    SERBUFIF_RxReset(&s.rx);
    SetBreakOnLibraryErrors(previous);
    return ERROR__SUCCESS;
}

void SerialComsThread_ClosePort(void)
{
    int previous = SetBreakOnLibraryErrors(0);
    if (CloseCom(s.portNumber) < 0)
        DebugPrintf("SerialComsThread::ClosePort Err\r\n");
    SetBreakOnLibraryErrors(previous);
}

// Takes at most one checked frame from what the port holds and hands a copy
// to the receive queue. ERROR__SUCCESS for a frame, ERROR__DATA for a bad
// header or CRC, ERROR__NO_RX_COMMAND otherwise.
int CheckForRxMessage(void)
{
    int previous = SetBreakOnLibraryErrors(0);
    int result = ERROR__NO_RX_COMMAND;

    // A negative queue length is a port error; input is flushed and nothing is read on this pass.
    int waiting = GetInQLen(s.portNumber);
    if (waiting < 0) {
        DebugPrintf("CheckForRxMessage GetInQLen Err. %d InQue\r\n", waiting);
        s.errorCount++;
        FlushInput();
        SetBreakOnLibraryErrors(previous);
        return result;
    }
    // The read is bounded by the bytes waiting, the receiver's free space and the staging buffer,
    // so RxAdd never has to drop bytes. With a full receiver, nothing is read but RxTake still
    // runs.
    size_t want = std::min({static_cast<size_t>(waiting), SERBUFIF_RxSpace(&s.rx), sizeof s.readBuffer});
    if (want > 0) {
        int got = ComRd(s.portNumber, reinterpret_cast<char *>(s.readBuffer), want);
        if (got < 0) {
            DebugPrintf("CheckForRxMessage ComRd Err. %d Read\r\n", got);
            LogPrintf("CheckForRxMessage :: ComRd Err. %d Read", got);
            s.errorCount++;
            // After a failed read the held bytes are dropped too, since the stream has lost bytes.
            SERBUFIF_RxReset(&s.rx);
            FlushInput();
            SetBreakOnLibraryErrors(previous);
            return result;
        }
        // got is clamped to want so RxAdd never copies more than was asked for.
        SERBUFIF_RxAdd(&s.rx, s.readBuffer, static_cast<size_t>(std::min<int>(got, static_cast<int>(want))));
    }

    SerBufRxResult taken{};
    // RxTake runs on every pass, even with no new bytes, so a stalled body is detected by time
    // alone.
    SERBUFIF_RxTake(&s.rx, Timer(), &taken);
    switch (taken.kind) {
    case SERBUF_RX__FRAME: {
        result = ERROR__SUCCESS;
        // Only a good frame clears the error count, so the threshold is reached only by errors
        // with no good frame between them.
        s.errorCount = 0;
        if (taken.frame == nullptr || taken.length < FRAME_MIN_LENGTH || taken.length > FRAME_MAX_LENGTH)
            break;
        // taken.frame lives inside the receiver and is invalid after the next RxTake, so the queue
        // gets a heap copy. The queue owns it on success; otherwise it is freed here.
        uint8_t *copy = static_cast<uint8_t *>(malloc(taken.length));
        if (copy == nullptr) {
            DebugPrintf("CheckForRxMessage Malloc Err\r\n");
            FlushInput();
            break;
        }
        memcpy(copy, taken.frame, taken.length);
        DebugPrintf("** CheckForRxMessage::CRC Passed, New Message Received **\r\n");
        if (CONNECTION_RXQueue_WriteMessage(copy, taken.length) != ERROR__SUCCESS) {
            DebugPrintf("CheckForRxMessage TSQ Full Message Dropped (%04X)\r\n", taken.code);
            LogPrintf("CheckForRxMessage :: TSQ Full Message Dropped (%04X)", taken.code);
            free(copy);
        }
        break;
    }
    case SERBUF_RX__BAD_HEADER:
        // A bad header sets headerState, which the first-frame handling in ReceivePass reads.
        s.headerState = HEADER_ERROR;
        DebugPrintf("CheckForRxMessage Header Err Pre RX\r\n");
        result = ERROR__DATA;
        break;
    case SERBUF_RX__COMMS_MODE:
        s.headerState = HEADER_COMMS_MODE_ERROR;
        DebugPrintf("CheckForRxMessage Header Err RS232-RS485 Error\r\n");
        result = ERROR__DATA;
        break;
    case SERBUF_RX__BAD_CRC:
        DebugPrintf("CheckForRxMessage CRC Err\r\n");
        LogPrintf("CheckForRxMessage :: CRC Err");
        result = ERROR__DATA;
        break;
    // A stall leaves result as ERROR__NO_RX_COMMAND, so it does not refresh lastFrameTime.
    case SERBUF_RX__STALLED:
        DebugPrintf("CheckForRxMessage :: Rx Stalled\r\n");
        break;
    default: break;
    }
    // linkError and flushInput from RxTake are applied after the switch, for every kind.
    if (taken.linkError)
        s.errorCount++;
    if (taken.flushInput)
        FlushInput();
    SetBreakOnLibraryErrors(previous);
    return result;
}

// Writes the command the transmit queue hands out, if any, whole.
int SerialComsThread_SendFromTxQueue(void)
{
    uint8_t *frame = nullptr;
    uint16_t length = 0;
    int callerFrees = 0;
    // An empty or refusing queue means nothing to send and is not an error.
    if (CONNECTION_TXQueue_ReadMessage(&frame, &length, &callerFrees) != ERROR__SUCCESS)
        return ERROR__SUCCESS;

    int result = ERROR__SUCCESS;
    int previous = SetBreakOnLibraryErrors(0);
    DebugPrintf("SerialComsThread::Sending Message from TX Queue\r\n");
    int written = ComWrt(s.portNumber, reinterpret_cast<const char *>(frame), length);
    // A partial write counts as a port error. The code shown is the write's own result when
    // negative, and otherwise the library's last error.
    if (written != length) {
        s.errorCount++;
        DebugPrintf("SerialComsThread::ComWrt Error %d\r\n", written < 0 ? written : ReturnRS232Err());
        result = ERROR__COM_PORT;
    } else {
        // Until the frame has left the program; bounded so a stuck line
        // counts as a link error instead of holding the thread.
        const double deadline = Timer() + kOutQueueDrainLimitSeconds;
        // Polls the output queue length until it is empty, the query fails or 1 s has passed,
        // yielding between polls.
        for (;;) {
            int queued = GetOutQLen(s.portNumber);
            if (queued < 0) {
                s.errorCount++;
                DebugPrintf("SerialComsThread::GetOutQLen Error %d\r\n", queued);
                result = ERROR__COM_PORT;
                break;
            }
            if (queued == 0)
                break;
            if (Timer() > deadline) {
                s.errorCount++;
                DebugPrintf("SerialComsThread::GetOutQLen Timeout %d\r\n", queued);
                result = ERROR__COM_PORT;
                break;
            }
            std::this_thread::yield();
        }
        // The pause follows every complete write, even when the drain wait failed.
        Delay(kAfterSendPauseSeconds);
    }
    SetBreakOnLibraryErrors(previous);
    // The frame is freed here only when the transmit queue hands over its ownership.
    if (callerFrees)
        free(frame);
    return result;
}

void SERIALCOMSTHREAD_CheckRxTimeout(void)
{
    // Works in two stages. For example, with the last frame at t = 100, after 105 s linkStatus
    // becomes LINK_NO_RX with an event, and after 112 s it becomes LINK_NONE with
    // LINK_EVENT_RX_TIMEOUT.
    const double silence = Timer() - s.lastFrameTime;
    if (s.linkStatus != LINK_NO_RX) {
        if (silence > kNoRxSeconds) {
            s.linkStatus = LINK_NO_RX;
            DebugPrintf("SERIALCOMSTHREAD_CheckRxTimeout::No RX\r\n");
            PostEvent(LINK_EVENT_NO_RX);
        }
    } else if (silence > kRxTimeoutSeconds) {
        DebugPrintf("SERIALCOMSTHREAD_CheckRxTimeout::Timeout No RX - Closing\r\n");
        s.linkStatus = LINK_NONE;
        PostEvent(LINK_EVENT_RX_TIMEOUT);
    }
}

void ReceivePass(void)
{
    // Any outcome but ERROR__NO_RX_COMMAND (a frame, a bad header or a bad CRC) refreshes the
    // silence timer, so garbled traffic still counts as a live line.
    int r = CheckForRxMessage();
    if (r != ERROR__NO_RX_COMMAND) {
        s.lastFrameTime = Timer();
        if (s.firstFrame) {
            // The first frame after opening only shows the link is there.
            s.firstFrame = 0;
            // The first frame sends no command. A header error posts nothing, and the link only
            // becomes LINK_RECEIVING through a good first header.
            if (s.headerState == HEADER_COMMS_MODE_ERROR) {
                PostEvent(LINK_EVENT_MODE_ERROR);
            } else if (s.headerState == HEADER_OK) {
                s.linkStatus = LINK_RECEIVING;
                PostEvent(LINK_EVENT_FRAME_RECEIVED);
            }
        } else if (r == ERROR__SUCCESS) {
            // One queued command goes out right after each good frame that is not the first,
            // keeping the instrument's frames and the commands in step.
            PostEvent(LINK_EVENT_FRAME_RECEIVED);
            SerialComsThread_SendFromTxQueue();
        }
    }
    // Posted on every pass while the count stays at or above the threshold.
    if (s.errorCount >= SERIALCOMSTHREAD_ERROR_THRESHOLD)
        PostEvent(LINK_EVENT_SERIAL_ERROR);
    SERIALCOMSTHREAD_CheckRxTimeout();
}

void OnePass(void)
{
    // Only one open is attempted per connection: a failure moves portState to PORT_OPEN_FAILED,
    // which the default case leaves idle. A close clears the request, so the closed port is not
    // reopened.
    switch (s.portState) {
    case PORT_CLOSED:
        if (s.portRequest != REQUEST_OPEN)
            break;
        if (SerialComsThread_OpenPort() == ERROR__SUCCESS) {
            s.portState = PORT_OPEN;
            s.linkStatus = LINK_PORT_OPEN;
            s.lastFrameTime = Timer();
            s.firstFrame = 1;
            PostEvent(LINK_EVENT_PORT_OPENED);
        } else {
            s.portState = PORT_OPEN_FAILED;
            PostEvent(LINK_EVENT_SERIAL_ERROR);
        }
        break;
    case PORT_OPEN:
        if (s.portRequest == REQUEST_CLOSE) {
            SerialComsThread_ClosePort();
            s.portRequest = REQUEST_NONE;
            s.portState = PORT_CLOSED;
        } else {
            ReceivePass();
        }
        break;
    default: break;  // open failed: idle until stopped
    }
}

int SerialComsThread(void *)
{
    // errorCount and linkStatus are reset when the thread starts, so a new connection starts from
    // a clean count.
    CmtSetCurrentThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    s.linkStatus = LINK_NONE;
    s.errorCount = 0;
    // The terminate flag is checked once per pass, so stopping takes at most one pass plus its 10
    // ms delay.
    while (!s.terminate) {
        OnePass();
        Delay(kPassSeconds);
    }
    // A stop that could not wait for the close still releases the port.
    if (s.portState == PORT_OPEN) {
        SerialComsThread_ClosePort();
        s.portState = PORT_CLOSED;
    }
    // Cleared last, so CreateNewConnection and IsRunning treat the port as released only after the
    // body has finished with it.
    s.threadActive = 0;
    return 0;
}

} // namespace

int SERIALCOMSTHREAD_CreateNewConnection(const SubseaConnectionSettings *settings)
{
    if (settings == nullptr)
        return ERROR__NULL_POINTER;
    // A thread of an earlier link that would not end may still hold the port.
    if (s.threadActive) {
        LogPrintf("SERIALCOMSTHREAD_CreateNewConnection :: Previous Thread Still Running");
        return ERROR__SERIAL_THREAD;
    }
    s.portNumber = settings->comPort;
    s.baudRate = settings->baudRate;
    s.handshake = settings->handshake;
    s.gaugeType = settings->gaugeType;
    s.headerState = HEADER_OK;
    // Set before the thread runs, so a close issued at once is never lost.
    s.portState = PORT_CLOSED;
    s.portRequest = REQUEST_OPEN;
    s.linkStatus = LINK_NONE;
    s.terminate = 0;
    s.openFailure[0] = '\0';
    // Set before scheduling so IsRunning reports the thread at once; it is cleared again if
    // scheduling fails.
    s.threadActive = 1;
    CmtThreadFunctionID id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, SerialComsThread, nullptr, &id) != 0) {
        s.threadActive = 0;
        return ERROR__SERIAL_THREAD;
    }
    s.threadId = id;
    return ERROR__SUCCESS;
}

int SERIALCOMSTHREAD_CloseConnection(void)
{
    int result = ERROR__SUCCESS;
    DebugPrintf("SerialComsThread_CloseConnection\r\n");
    // The close is requested first. The thread closes the port on its next pass, and the wait
    // below ends when portState leaves PORT_OPEN.
    s.portRequest = REQUEST_CLOSE;
    const double deadline = Timer() + kCloseWaitLimitSeconds;
    while (s.portState == PORT_OPEN) {
        if (Timer() > deadline) {
            LogPrintf("SerialComsThread_CloseConnection :: Port Close Timed Out");
            result = ERROR__SERIAL_THREAD;
            break;
        }
        Delay(kCloseWaitStepSeconds);
    }
    if (s.threadId != 0) {
        DebugPrintf("SerialComsThread_CloseConnection:: Terminate Thread\r\n");
        // terminate is set even after a timed-out close; the thread's exit path then closes a port
        // still open.
        s.terminate = 1;
        if (CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, s.threadId,
                                                     OPT_TP_PROCESS_EVENTS_WHILE_WAITING, kThreadEndWaitMs) != 0) {
            LogPrintf("SerialComsThread_CloseConnection :: Thread Did Not End");
            result = ERROR__SERIAL_THREAD;
        }
        // The thread pool ID is released whether or not the thread ended within 2000 ms.
        CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, s.threadId);
        DebugPrintf("SerialComsThread_CloseConnection:: Thread Terminated\r\n");
        s.threadId = 0;
    }
    // A thread body that has not returned makes the close report ERROR__SERIAL_THREAD even when
    // both waits succeeded.
    if (s.threadActive)
        result = ERROR__SERIAL_THREAD;
    return result;
}

int SERIALCOMSTHREAD_GetLinkStatus(void) { return s.linkStatus; }

int SERIALCOMSTHREAD_GetThreadID(int *id)
{
    // The ID is 0 when no thread is held.
    if (id != nullptr)
        *id = s.threadId;
    return s.threadId;
}

// True from CreateNewConnection until the ID has been released and the thread body has returned.
int SERIALCOMSTHREAD_IsRunning(void) { return s.threadId != 0 || s.threadActive; }

int SERIALCOMSTHREAD_GetOpenFailure(char *text, size_t size)
{
    // The text is given only after a failed open. openFailure is written before portState becomes
    // PORT_OPEN_FAILED, so a reader that sees the failure gets the finished text.
    const bool failed = s.portState == PORT_OPEN_FAILED;
    if (text != nullptr && size > 0)
        snprintf(text, size, "%s", failed ? s.openFailure : "");
    return failed ? 1 : 0;
}
