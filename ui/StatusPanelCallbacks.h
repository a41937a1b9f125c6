// The instrument status panel: shows each STATUS record while it is open,
// with an activity lamp that lights for a quarter of a second per record.
// Main thread only.
#pragma once

#include "link/RxMessageHandler.h"

// Shows the panel with its lamp off and its blink timer stopped; sets
// giStatusPanelVisible when showing worked. Returns the platform's result.
int StatusPanel_DisplayStatusPanel(void);
// Writes every field of the record to the panel (shown or not) and lights
// the activity lamp; a null record does nothing.
void StatusPanel_UpdateStatusPanelControls(const StatusRecord *record);

int cbStatusPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbStatusPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1,
                                  int eventData2);
int cbStatusPanelTimer(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
