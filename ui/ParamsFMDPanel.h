// The subsea parameters dialog: reads the instrument's twelve FMD test
// parameters, lets an expert change them and sends them back. Modeless,
// main thread.
#pragma once

#include "link/RxMessageHandler.h"

// Opens the dialog and asks the instrument for its parameters; nothing
// when open. A request that cannot be queued is told, and the dialog,
// which would wait for nothing, closes again.
void ParamsFMDPanel_LoadPanel(void);
// Shows a parameter record and makes the fields usable; nothing while the
// dialog is closed.
void ParamsFMDPanel_UpdatePanel(const FmdParams *params);
// Sends the fields to the instrument: the builder's result (ERROR__SUCCESS
// when queued), ERROR__NULL_POINTER while the dialog is closed.
int ParamsFMDPanel_SendToSubsea(void);
// Hides and discards the dialog.
void ParamsFMDPanel_Close(void);
// Handle of the open dialog; 0 while it is closed.
int ParamsFMDPanel_GetPanel(void);
// Panel callback: the close box closes.
int cbParamsFMDPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
// Update, Close and Defaults.
int cbParamsFMDCallbacks(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
