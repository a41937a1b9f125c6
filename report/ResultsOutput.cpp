// Owns the results-output thread, its line queue, its COM port and the copy
// of the settings it runs with. The main thread starts and stops the thread
// and builds the lines; the thread alone writes to the port. The words the
// two sides share are atomics that one side writes and the other polls.
#include "report/ResultsOutput.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/AppLog.h"
#include "core/AppStatus.h"
#include "core/TextStrings.h"
#include "platform/SerialPorts.h"
#include "platform/ThreadsQueues.h"
#include "platform/Timing.h"

namespace {

const double kStartStopStep = 0.01;  // start and stop are polled in these steps
const int kStartStopSteps = 1000;    // ... at most this many (10 s)
const int kJoinTimeoutMs = 10000;
const double kEmptyQueueWait = 0.1;
const double kAfterLineWait = 0.005;
const double kDrainPoll = 0.001;
// The port must have sent a line within its wire time plus this; a line
// held back for ever (handshake never granted) counts as a write error.
const double kDrainAllowance = 2.0;
const int kQueueWriteTimeoutMs = 100;
const int kBitsPerCharacter = 10;  // start, 8 data, stop
const int kFlushInputLimit = 100;
const float kMmPerInch = 25.4f;

struct ResultsOutputModule {
    ResultsOutputSettings active;  // written before the thread starts, read only afterwards
    std::atomic<CmtTSQHandle> queue{0};
    std::atomic<int> stopRequest{0};
    std::atomic<int> passCounter{0};
    std::atomic<int> linesSent{0};
    std::atomic<int> threadStatus{RESULTSOUTPUT_STATUS__NONE};
    std::atomic<int> threadsAlive{0};
    CmtThreadFunctionID threadId = 0;  // main thread only; 0 when no thread is held
};
ResultsOutputModule s;

// Appends to a bounded line; remembers when something did not fit.
struct LineWriter {
    char *line;
    size_t capacity;  // characters, the terminating zero not counted
    size_t length = 0;
    bool overflow = false;

    void Put(const char *text, size_t n)
    {
        if (overflow || n > capacity - length) {
            overflow = true;
            return;
        }
        memcpy(line + length, text, n);
        length += n;
        line[length] = '\0';
    }
    void Char(char c)
    {
        if (c != '\0')
            Put(&c, 1);
    }
    // A text field, read no further than its width.
    void Field(const char *text, size_t width) { Put(text, strnlen(text, width)); }
    void Text(const char *text) { Put(text, strlen(text)); }
    void Format(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[64];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (n > 0)
            Put(text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
    }
};

void PutSize(LineWriter &w, uint32_t mm, bool inch)
{
    if (inch)
        w.Format("%1.1f", double(mm) / double(kMmPerInch));
    else
        w.Format("%ld", long(mm));
}

void PutPreparation(LineWriter &w, uint16_t bits)
{
    const struct {
        uint16_t bit;
        char letter;
    } letters[] = {{SURFACE_PREP__HAMMERING, 'H'}, {SURFACE_PREP__FILING, 'F'}, {SURFACE_PREP__GRINDING, 'G'}};
    for (const auto &l : letters)
        if (bits & l.bit)
            w.Char(l.letter);
}

void PutDateTime(LineWriter &w, const int32_t (&t)[9])
{
    // struct tm order: seconds, minutes, hours, day, month, years since 1900.
    w.Format("%04d-%02d-%02d %02d:%02d:%02d", t[5] + 1900, t[4] + 1, t[3], t[2], t[1], t[0]);
}

bool Running() { return s.passCounter.load() != 0; }

void Log(const char *format, int a, int b = 0) __attribute__((format(printf, 1, 0)));
void Log(const char *format, int a, int b)
{
    LogPrintf(format, a, b);
    DebugPrintf(format, a, b);
}

// Waits until the port has sent what was written; a negative result is the
// error, kRS_Timeout when the allowance ran out.
int DrainOutput(int port, size_t length, int32_t baudRate)
{
    const double wireTime = baudRate > 0 ? double(length) * kBitsPerCharacter / baudRate : 0.0;
    const double deadline = Timer() + wireTime + kDrainAllowance;
    for (;;) {
        int waiting = GetOutQLen(port);
        if (waiting <= 0)
            return waiting;
        if (Timer() > deadline) {
            LogPrintf("RESULTSOUTPUT_Thread::GetOutQLen COM%d still %d bytes after %.1f s\r\n", port, waiting,
                      wireTime + kDrainAllowance);
            return kRS_Timeout;
        }
        Delay(kDrainPoll);
    }
}

int OpenPort(const ResultsOutputSettings &a)
{
    int breakState = SetBreakOnLibraryErrors(0);
    int status = OpenComConfig(a.comPort, nullptr, a.baudRate, PARITY_NONE, 8, 1, 0, -1);
    if (status == 0) {
        if (a.ctsHandshake)
            SetCTSMode(a.comPort, LWRS_HWHANDSHAKE_CTS_RTS);
        for (int i = 0; i < kFlushInputLimit && GetInQLen(a.comPort) > 0; ++i)
            FlushInQ(a.comPort);
    }
    SetBreakOnLibraryErrors(breakState);
    return status;
}

// Writes one queued line; false after a write error (logged).
bool WriteLine(const ResultsOutputSettings &a, const char *line, size_t length)
{
    int breakState = SetBreakOnLibraryErrors(0);
    int status = ComWrt(a.comPort, line, length);
    if (status >= 0)
        status = DrainOutput(a.comPort, length, a.baudRate);
    SetBreakOnLibraryErrors(breakState);
    if (status < 0) {
        Log("RESULTSOUTPUT_Thread::ComWrt Error %d\r\n", status);
        return false;
    }
    return true;
}

void ClosePort(const ResultsOutputSettings &a)
{
    int breakState = SetBreakOnLibraryErrors(0);
    int status = CloseCom(a.comPort);
    SetBreakOnLibraryErrors(breakState);
    if (status < 0) {
        Log("RESULTSOUTPUT_Thread::CloseCom Err=%d\r\n", status);
        s.threadStatus = RESULTSOUTPUT_STATUS__CLOSE_FAILED;
    }
}

// Waits for the thread scheduled last to return, then forgets it. False
// when it is still running after the wait.
bool JoinThread(void)
{
    if (s.threadId == 0)
        return true;
    if (CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, s.threadId, 0, kJoinTimeoutMs) != 0)
        return false;
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, s.threadId);
    s.threadId = 0;
    return true;
}

void DiscardQueue(void)
{
    CmtTSQHandle queue = s.queue.exchange(0);
    if (queue != 0)
        CmtDiscardTSQ(queue);
}

}  // namespace

void RESULTSOUTPUT_SetDefaults(ResultsOutputSettings *settings)
{
    if (settings == nullptr)
        return;
    memset(settings, 0, sizeof *settings);
    settings->enabled = 0;
    settings->comPort = 8;
    settings->baudRate = 115200;
    settings->ctsHandshake = 0;
    settings->startChar = 0;
    settings->separatorChar = ',';
    settings->terminatorChar = 10;
    settings->lineSize = 255;
    settings->queueDepth = 10;
    settings->sendDateTime = 3;
    settings->sendLocation = 1;
    settings->sendId = 2;
    settings->sendDiameter = 4;
    settings->sendMemberType = 5;
    settings->sendPosition = 0;
    settings->sendResult = 6;
    settings->sendFloodedDistance = 7;
    settings->sendPreparation = 0;
    settings->sendSurfaceCondition = 0;
    settings->sendSerialNumber = 0;
}

ResultCode RESULTSOUTPUT_BuildLine(const ResultsOutputSettings *a, const FmdTestRecord *r, int32_t serialNumber,
                                   char *line, size_t size, size_t *length)
{
    if (a == nullptr || r == nullptr || line == nullptr || size == 0)
        return ERROR__NULL_POINTER;
    line[0] = '\0';
    LineWriter w{line, size - 1};
    const bool inch = (r->flags & FMDTEST_FLAG__UNITS_INCH) != 0;
    // A separator or start character of 0 means none: it would end the text.
    auto next = [&] { w.Char(a->separatorChar); };

    w.Char(a->startChar);
    if (a->sendLocation)
        w.Field(r->location, sizeof r->location), next();
    if (a->sendId)
        w.Field(r->testId, sizeof r->testId), next();
    if (a->sendDiameter)
        PutSize(w, r->memberDiameter, inch), next();
    if (a->sendMemberType)
        w.Text(TEXT_Entry(apcTEXT_MemberTypeShort, r->memberType)), next();
    if (a->sendPosition)
        w.Field(r->positionAlongMember, sizeof r->positionAlongMember), next();
    if (a->sendResult)
        w.Text(TEXT_Entry(apcTEXT_FMDTestResultShort, r->result)), next();
    if (a->sendFloodedDistance)
        PutSize(w, r->maxFloodedPosition, inch), next();
    if (a->sendDateTime)
        PutDateTime(w, r->testTimeLocal), next();
    if (a->sendSurfaceCondition)
        w.Text(TEXT_Entry(apcTEXT_SurfaceConditionShort, r->surfaceCondition)), next();
    if (a->sendPreparation)
        PutPreparation(w, r->surfacePreparation), next();
    if (a->sendSerialNumber)
        w.Format("%06ld", long(serialNumber));
    w.Char(a->terminatorChar);

    if (length)
        *length = w.length;
    return w.overflow ? ERROR__DATA : ERROR__SUCCESS;
}

ResultCode RESULTSOUTPUT_Initialise(const ResultsOutputSettings *settings)
{
    if (settings == nullptr)
        return ERROR__NULL_POINTER;
    if (settings->lineSize <= 0 || settings->lineSize > RESULTSOUTPUT_MAX_LINE_SIZE || settings->queueDepth <= 0 ||
        settings->queueDepth > RESULTSOUTPUT_MAX_QUEUE_DEPTH)
        return ERROR__DATA;
    if (settings->enabled == 0)
        return ERROR__SUCCESS;

    // Never two output threads on one port: an earlier one ends first.
    RESULTSOUTPUT_Shutdown();
    if (s.threadId != 0) {
        LogPrintf("RESULTSOUTPUT_Initialise :: the previous output thread has not ended");
        return ERROR__SERIAL_THREAD;
    }

    s.active = *settings;
    CmtTSQHandle queue = 0;
    int status = CmtNewTSQ(s.active.queueDepth, size_t(s.active.lineSize), OPT_TSQ_AUTO_FLUSH_EXACT, &queue);
    if (status < 0) {
        LogPrintf("RESULTSOUTPUT_Initialise :: CmtNewTSQ Err=%d", status);
        return status;
    }
    s.queue = queue;

    s.stopRequest = 0;
    s.passCounter = 0;
    s.linesSent = 0;
    s.threadStatus = RESULTSOUTPUT_STATUS__NONE;
    status = CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, RESULTSOUTPUT_Thread, nullptr, &s.threadId);
    if (status < 0) {
        char message[256] = "";
        CmtGetErrorMessage(status, message);
        DebugPrintf("RESULTSOUTPUT_Initialise %s", message);
        s.threadId = 0;
        DiscardQueue();
        return status;
    }

    for (int i = 0; i < kStartStopSteps && s.passCounter == 0 && s.threadStatus == RESULTSOUTPUT_STATUS__NONE; ++i)
        Delay(kStartStopStep);
    if (Running())
        return ERROR__SUCCESS;
    // The thread gave up (or never started): nothing may stay behind.
    RESULTSOUTPUT_Shutdown();
    return ERROR__SERIAL_THREAD;
}

ResultCode RESULTSOUTPUT_Shutdown(void)
{
    if (s.threadId != 0) {
        s.stopRequest = 1;
        if (!JoinThread()) {
            // The queue stays: the thread may still read it.
            LogPrintf("RESULTSOUTPUT_Shutdown :: the output thread did not end");
            return ERROR__SUCCESS;
        }
    }
    DiscardQueue();
    return ERROR__SUCCESS;
}

ResultCode RESULTSOUTPUT_SendFMDTestResults(const FmdTestRecord *record)
{
    if (!Running())
        return ERROR__SERIAL_THREAD;
    if (s.active.enabled == 0)
        return ERROR__CANCELLED;
    if (record == nullptr)
        return ERROR__NULL_POINTER;
    const size_t size = size_t(s.active.lineSize);
    char *line = new (std::nothrow) char[size]();
    if (line == nullptr)
        return ERROR__DMA;
    size_t length = 0;
    ResultCode result =
        RESULTSOUTPUT_BuildLine(&s.active, record, gAppStatus.status.serialNumber, line, size, &length);
    if (result != ERROR__SUCCESS) {
        LogPrintf("RESULTSOUTPUT_SendFMDTestResults :: line does not fit in %d bytes, not sent", int(size));
        delete[] line;
        return ERROR__DATA;
    }
    int written = CmtWriteTSQData(s.queue, line, 1, kQueueWriteTimeoutMs, nullptr);
    DebugPrintf("RESULTSOUTPUT_SendFMDTestResults [%s]", line);
    delete[] line;
    return written < 0 ? ERROR__QUEUE : ERROR__SUCCESS;
}

int RESULTSOUTPUT_GetSendCount(void) { return s.linesSent; }

int RESULTSOUTPUT_GetThreadStatus(void) { return s.threadStatus; }

int RESULTSOUTPUT_GetThreadCount(void) { return s.threadsAlive; }

int RESULTSOUTPUT_GetActivePort(void) { return s.threadsAlive > 0 ? s.active.comPort : 0; }

int RESULTSOUTPUT_Thread(void *functionData)
{
    ++s.threadsAlive;
    const ResultsOutputSettings &a = s.active;
    s.passCounter = 0;
    s.linesSent = 0;
    s.threadStatus = RESULTSOUTPUT_STATUS__NONE;
    const size_t size = size_t(a.lineSize);
    char *line = static_cast<char *>(malloc(size));
    if (line == nullptr) {
        s.threadStatus = RESULTSOUTPUT_STATUS__NO_BUFFER;
        --s.threadsAlive;
        return 0;
    }

    int status = OpenPort(a);
    if (status != 0) {
        Log("RESULTSOUTPUT_Thread::OpenComConfig COM%d Error %d\r\n", a.comPort, status);
        s.threadStatus = RESULTSOUTPUT_STATUS__OPEN_FAILED;
        free(line);
        --s.threadsAlive;
        return 0;
    }

    while (s.stopRequest == 0) {
        ++s.passCounter;
        if (CmtReadTSQData(s.queue, line, 1, 0, TSQ_READ_REMOVE) != 1) {
            Delay(kEmptyQueueWait);
            continue;
        }
        const size_t length = strnlen(line, size);
        if (length > 0 && length < size) {
            if (WriteLine(a, line, length)) {
                ++s.linesSent;
            } else {
                s.stopRequest = 1;
                s.threadStatus = RESULTSOUTPUT_STATUS__WRITE_FAILED;
            }
        }
        Delay(kAfterLineWait);
    }

    ClosePort(a);
    free(line);
    s.passCounter = 0;
    s.stopRequest = 0;
    --s.threadsAlive;
    return 0;
}
