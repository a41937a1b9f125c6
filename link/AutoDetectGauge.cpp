// Instrument auto-detection. Owns the scan's state machine, stepped every
// 10 ms on the main thread while events go on, the port it listens on, and
// the findings that the Connect menu reads after the scan.
#include "link/AutoDetectGauge.h"

#include <cstdio>
#include <cstring>

#include "AutoDetectGaugePanel.h"
#include "core/AppMain.h"
#include "link/CheckSubseaDIPPanel.h"
#include "link/Connection.h"
#include "platform/ComPortMap.h"
#include "platform/SerialPorts.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"

const char *const GaugeTypeNames[12] = {
    "Non",           "Model A Gauge", "Model B Gauge", "Model C Gauge", "Model D Gauge", "Model E Gauge",
    "Model F Gauge", "Model G Gauge", "Model H Gauge", "Model J Gauge", "Model K Gauge", "K7-FMD System",
};

namespace {

const char kPanelFile[] = "AutoDetectGaugePanel.uir";
constexpr int kFirstPort = 3;
constexpr int kPortAfterLast = 100;
constexpr int kBaudRate = 115200;
constexpr int kInputQueueSize = 1024;
constexpr int kOutputQueueSize = 512;
constexpr double kListenSeconds = 2.0;
constexpr double kStepSeconds = 0.01;
constexpr double kFoundPauseSeconds = 1.0;
constexpr int kBufferSize = 1024;
// A STATUS frame is the shortest thing worth reading.
constexpr int kMinRead = 87;
// Start of a STATUS frame: start byte, sync bytes, code 0x0301, length 87.
const unsigned char kStatusHeader[7] = {0x02, 0x55, 0x55, 0x01, 0x03, 0x57, 0x00};
// The interface-mode signature starts a burst of exactly this many bytes.
const unsigned char kModeSignatureStart[4] = {0x00, 0xBF, 0x55, 0x55};
constexpr int kModeBurstLength = 88;

struct AutoDetectModule {
    int panel = 0;
    int state = AUTODETECT_INIT;
    volatile int done = 0;
    int port = 0;
    int baudRate = kBaudRate;
    int gaugeType = GAUGE_TYPE__NONE;
    int connectionError = 0;
    int portOpened = 0;  // some port could be opened during this scan
    int reopen = 0;
    int dataSeen = 0;
    int holding = 0;  // the current port is open for listening
    double deadline = 0;
    char buffer[kBufferSize] = {};
};
AutoDetectModule s;

void Append(const char *text) { SetCtrlVal(s.panel, AUTODETECT_AutoDetectTextBox, text); }

int OpenPort(void)
{
    return OpenComConfig(s.port, "", s.baudRate, PARITY_NONE, 8, 1, kInputQueueSize, kOutputQueueSize);
}

void ClosePort(void)
{
    if (s.holding)
        CloseCom(s.port);
    s.holding = 0;
}

void NextPort(void)
{
    ClosePort();
    s.port++;
    if (s.port < kPortAfterLast) {
        s.state = AUTODETECT_TRY_PORT;
        s.baudRate = kBaudRate;
        return;
    }
    InsertTextBoxLine(s.panel, AUTODETECT_AutoDetectTextBox, -1,
                      s.portOpened ? "No FMD System Detected" : "No COM Port Found");
    s.state = AUTODETECT_DONE;
    s.gaugeType = GAUGE_TYPE__NONE;
    s.done = 1;
}

void TryPort(void)
{
    char line[512];
    SetCtrlVal(s.panel, AUTODETECT_AutoDetectProgress, s.port - 2);
    const int result = OpenPort();
    if (result < 0) {
        // A port that is not there at all is passed over without a word.
        if (COMPORTMAP_DevicePresent(s.port)) {
            snprintf(line, sizeof line, "\rCOM%d: Error - %s", s.port, GetRS232ErrorString(result));
            Append(line);
        }
        NextPort();
        return;
    }
    s.portOpened = 1;
    snprintf(line, sizeof line, "\rCOM%d: Listening - ", s.port);
    Append(line);
    s.deadline = Timer() + kListenSeconds;
    CloseCom(s.port);
    s.reopen = 1;
    s.dataSeen = 0;
    s.state = AUTODETECT_LISTEN;
}

void Found(int connectionError, int state)
{
    s.gaugeType = GAUGE_TYPE__FMD_SYSTEM;
    s.connectionError = connectionError;
    ClosePort();
    s.state = state;
}

// n bytes wait, enough for a STATUS frame.
void ReadWaiting(int waiting)
{
    if (!s.dataSeen) {
        Append("RXD - ");
        s.dataSeen = 1;
    }
    const int count = waiting > kBufferSize ? kBufferSize - 1 : waiting;
    const int got = ComRd(s.port, s.buffer, size_t(count));
    if (got < kMinRead) {  // a read error, or the bytes went
        NextPort();
        return;
    }
    if (memcmp(s.buffer, kStatusHeader, sizeof kStatusHeader) == 0) {
        Found(0, AUTODETECT_FOUND);
    } else if (got == kModeBurstLength && memcmp(s.buffer, kModeSignatureStart, sizeof kModeSignatureStart) == 0) {
        Found(1, AUTODETECT_FOUND_MODE_ERROR);
    } else if (Timer() > s.deadline) {
        // Steady traffic that never matches must not hold the scan on this port.
        Append("Data Error.");
        NextPort();
    }
}

void Listen(void)
{
    if (s.reopen) {
        s.reopen = 0;
        if (OpenPort() < 0) {
            NextPort();
            return;
        }
        s.holding = 1;
        s.deadline = Timer() + kListenSeconds;
        FlushInQ(s.port);
        return;
    }
    const int waiting = GetInQLen(s.port);
    if (waiting >= kMinRead) {
        ReadWaiting(waiting);
    } else if (waiting >= 0) {
        if (Timer() > s.deadline) {
            Append(s.dataSeen ? "Data Error." : "Slient.");
            NextPort();
        }
    } else {
        NextPort();
    }
}

void Step(void)
{
    const int breakOnErrors = SetBreakOnLibraryErrors(0);
    switch (s.state) {
    case AUTODETECT_INIT:
        memset(s.buffer, 0, sizeof s.buffer);
        ResetTextBox(s.panel, AUTODETECT_AutoDetectTextBox, "Looking for FMD System..");
        SetCtrlVal(s.panel, AUTODETECT_AutoDetectProgress, 0);
        s.port = kFirstPort;
        s.baudRate = kBaudRate;
        s.portOpened = 0;
        s.gaugeType = GAUGE_TYPE__NONE;
        s.connectionError = 0;
        s.reopen = 1;
        s.state = AUTODETECT_TRY_PORT;
        break;
    case AUTODETECT_TRY_PORT: TryPort(); break;
    case AUTODETECT_LISTEN: Listen(); break;
    case AUTODETECT_FOUND:
    case AUTODETECT_FOUND_MODE_ERROR:
        Append(GaugeTypeNames[s.gaugeType]);
        s.done = 1;
        break;
    default: break;
    }
    SetBreakOnLibraryErrors(breakOnErrors);
}

} // namespace

int AutoDetectGauge(void)
{
    // The link may still hold the port this scan is about to try.
    CONNECTION_StopLink();
    s.gaugeType = GAUGE_TYPE__NONE;
    s.connectionError = 0;
    s.panel = LoadPanel(ghMainPanel, kPanelFile, AUTODETECT);
    if (s.panel <= 0) {
        s.panel = 0;
        return 0;
    }
    if (InstallPopup(s.panel) < 0) {
        DiscardPanel(s.panel);
        s.panel = 0;
        return 0;
    }

    s.state = AUTODETECT_INIT;
    s.done = 0;
    while (!s.done && !PLATFORM_QuitRequested()) {
        Step();
        ProcessSystemEvents();
        Delay(kStepSeconds);
    }
    ClosePort();  // the operator ended the scan while it listened
    if (PLATFORM_QuitRequested()) {
        // The program is ending: as if the operator had stopped the scan.
        s.gaugeType = GAUGE_TYPE__NONE;
        DiscardPanel(s.panel);
        s.panel = 0;
        return 0;
    }

    if (s.state == AUTODETECT_FOUND) {
        ProcessDrawEvents();  // the name stays on view
        Delay(kFoundPauseSeconds);
    } else if (s.state == AUTODETECT_FOUND_MODE_ERROR) {
        CheckSubseaDIPPanel_LoadPanel();
    }
    if (s.gaugeType == GAUGE_TYPE__NONE) {
        SetCtrlAttribute(s.panel, AUTODETECT_AutoDetectDoneButton, ATTR_DIMMED, 0);
        SetCtrlAttribute(s.panel, AUTODETECT_AutoDetectStopButton, ATTR_DIMMED, 1);
        s.done = 0;
        PLATFORM_RunEventsUntil(&s.done);
    }
    DiscardPanel(s.panel);
    s.panel = 0;
    return 0;
}

int AutoDetectGauge_GetGaugeType(void) { return s.gaugeType; }
int AutoDetectGauge_GetComPort(void) { return s.port; }
int AutoDetectGauge_GetBaudRate(void) { return s.baudRate; }
int AutoDetectGauge_GetConnectionError(void) { return s.connectionError; }

int cbAutoDetectPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        s.done = 1;
    return 0;
}

int cbAutoDetectPanelControls(int panel, int control, int event, void *callbackData, int eventData1,
                              int eventData2)
{
    if (event == EVENT_COMMIT &&
        (control == AUTODETECT_AutoDetectDoneButton || control == AUTODETECT_AutoDetectStopButton))
        s.done = 1;
    return 0;
}
