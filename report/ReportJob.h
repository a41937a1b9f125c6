// What the PDF report workers share: the progress popup, the output-file
// question, the logo to use and the failure messages.
#pragma once

#include <cstddef>

#include "report/PDFPagimor.h"

enum { REPORTJOB_PATH_LEN = 260 };

// The progress popup of the calling worker's thread.
void REPORTJOB_ShowProgress(const char *title);
void REPORTJOB_SetProgressMaximum(int maximum);
void REPORTJOB_UpdateProgress(int increment, const char *text);
int REPORTJOB_UserCancelled(void);
void REPORTJOB_RemoveProgress(void);
// What the PDF writer asks the popup: Cancel while it writes, and the
// withdrawal of Cancel before its last steps, which cannot be stopped.
PlatformWriteStop REPORTJOB_WriteStop(void);

// Asks for the output file in the documents folder: 1 and path filled when
// one was chosen, else 0.
int REPORTJOB_ChooseOutputFile(const char *defaultName, const char *title, char path[REPORTJOB_PATH_LEN]);

// The logo path the settings give; a custom logo whose file is missing falls
// back to the default logo beside the program, with a log line.
void REPORTJOB_GetLogoPath(char path[REPORTJOB_PATH_LEN]);

// A message box titled `title`: `what`, then the exception's reason.
void REPORTJOB_ShowFailure(const char *title, const char *what, CDotNetHandle exception);
