// Instrument auto-detection: scans COM3 to COM99 for the instrument in a
// modal panel over the main window and keeps what it found until the next
// scan. Main thread only.
#pragma once

#include "link/RxMessageHandler.h"

// Instrument models; this program only ever finds its own.
typedef enum {
    GAUGE_TYPE__NONE = 0,
    GAUGE_TYPE__FMD_SYSTEM = FMD_GAUGE_TYPE,
} GaugeType;

// Steps of the scan (5 is not used).
typedef enum {
    AUTODETECT_INIT = 0,
    AUTODETECT_TRY_PORT = 1,
    AUTODETECT_LISTEN = 2,
    AUTODETECT_FOUND = 3,
    AUTODETECT_FOUND_MODE_ERROR = 4,
    AUTODETECT_DONE = 6,
} AutoDetectState;

// Names of the gauge types, by type.
extern const char *const GaugeTypeNames[12];

// Stops any running link, then runs a whole scan with its panel until the
// instrument is found or the operator closes the panel. Returns 0.
int AutoDetectGauge(void);
// GAUGE_TYPE__FMD_SYSTEM when the last scan found the instrument, else 0.
int AutoDetectGauge_GetGaugeType(void);
// Port where the instrument was found; 100 after a scan that found nothing.
int AutoDetectGauge_GetComPort(void);
// Baud rate of the scan: 115200.
int AutoDetectGauge_GetBaudRate(void);
// 1 when the instrument answered with the interface-mode signature, so its
// RS-232/RS-485 switch is wrong; 0 after a normal STATUS frame.
int AutoDetectGauge_GetConnectionError(void);

int cbAutoDetectPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbAutoDetectPanelControls(int panel, int control, int event, void *callbackData, int eventData1,
                              int eventData2);
