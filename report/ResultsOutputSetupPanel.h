// The results-output setup dialog: the output's port, line format and
// fields, a port test and a test line. Modeless, main thread.
#pragma once

#include <cstddef>

enum {
    RESULTSOUTPUTSETUP_TEXT_LEN = 255,  // the port test's outcome text
};

// Opens the dialog on a working copy of the stored block; nothing when open.
void ResultsOutputSetup_LoadPanel(void);
// Shows the working copy; the fields are dimmed while the output is off.
void ResultsOutputSetup_UpdateControls(void);
// Handle of the open dialog; 0 while it is closed.
int ResultsOutputSetup_GetPanel(void);
// The dialog's controls (commit events).
int cbResultsOutputControlCallback(int panel, int control, int event, void *callbackData, int eventData1,
                                   int eventData2);
// The close box closes the dialog without storing.
int cbResultsOutputPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
// Hides and discards the dialog.
void ResultsOutputSetup_ClosePanel(void);
// Tries to open and close the port; the outcome as text (at most 255 bytes
// with its terminator). A port the output or the instrument link holds is
// reported in use, never opened.
void ResultsOutputSetup_TestComPort(int portNumber, char *text);
