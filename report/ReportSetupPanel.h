// The report setup dialog: which logo the PDF reports carry.
#pragma once

// Opens the dialog on the main window; nothing while it is open.
void ReportSetup_LoadPanel(void);
// Shows the working copy: the switch and the logo picture.
void ReportSetup_UpdateControls(void);
// OK, Cancel, the custom-logo switch and the choose-logo button.
int cbReportSetupPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                       int eventData2);
// Closing the window closes the dialog without storing anything.
int cbReportSetupPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
// Hides and discards the dialog.
void ReportSetup_ClosePanel(void);
// Asks for a JPEG and copies it into the application-data folder: 0 when it
// was copied and taken into the working copy, 1 otherwise.
int ReportSetup_SelectCustomLogo(void);
// Deletes the JPEG files of the application-data folder other than the
// working copy's logo. Always 0.
int ReportSetup_DeleteUnusedLogos(void);
