// The dialog in which the operator gives the reason for overriding a dry
// FMD test result as flooded. Main thread only.
#pragma once

#include <cstddef>

enum {
    OVERRIDE_REASON_BUFFER_LEN = 512,  // the caller's buffer; at most 511 characters go into it
    OVERRIDE_REASON_MIN_LEN = 4,       // OK is enabled from this length on
};

// Runs the modal dialog: 0 when confirmed (the reason, at most 511
// characters and a terminating zero, is copied into a non-null reason of
// 512 bytes), 1 when cancelled or closed (reason untouched).
int OverrideTestResultPanel_LoadPanel(char *reason);
// The same for a buffer of any size: at most size - 1 characters are copied.
int OverrideTestResultPanel_AskReason(char *reason, size_t size);

// Callbacks bound by name from "MainWindowUI.uir".
int cbOverridePanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbOverridePanelControls(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2);
