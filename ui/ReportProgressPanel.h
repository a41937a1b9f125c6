// The progress popup of a long operation running on a worker thread (survey
// save and open, reports). The worker shows, updates and removes it; the
// widgets stay on the main thread. Each operation owns its popup: the handle
// that PROGRESSPANEL_DisplayPanel gives names it in every later call, so two
// operations at once never share a popup, its progress or its Cancel.
#pragma once

#include <functional>
#include <string>

#include "platform/SafeFile.h"

// Shows a new modal popup with progress 0, not cancelled. The popup's handle
// (> 0), or the failed panel load's negative result.
int PROGRESSPANEL_DisplayPanel(void);
// The popup of PROGRESSPANEL_DisplayPanel with its title, range 0..max and
// step text set, built in one task on the main thread that processes no
// events, so it may run as a task of its own: its handle, or the failed
// panel load's negative result.
int PROGRESSPANEL_BuildPanel(const char *title, int max, const char *text);
// Title bar text of the popup.
void PROGRESSPANEL_SetTitle(int popup, const char *title);
// Indicator range 0..max.
void PROGRESSPANEL_SetMaximum(int popup, int max);
// Progress += increment; the step text (null keeps the last one). The worker
// does not wait for the screen: the newest values are shown as the main
// thread gets to them.
void PROGRESSPANEL_UpdateProgress(int popup, int increment, const char *text);
// 1 once the operator pressed Cancel in this popup, or once the program is
// asked to quit; 0 for any handle that names no popup shown, such as 0.
int PROGRESSPANEL_GetUserCancelled(int popup);
// 1 once the operator pressed Cancel in this popup: work that must not be
// cut short by the program ending (a survey save) asks this instead.
int PROGRESSPANEL_GetCancelPressed(int popup);
// Takes Cancel away from the popup before a step that cannot be stopped:
// its Cancel button is dimmed, and neither it nor Escape cancels any more.
// Decided on the main thread, where Cancel is pressed, so a press lands
// either before (1: Cancel was pressed, or the program is asked to quit;
// the operation must stop and nothing is taken away) or never (0). 0 for
// any handle that names no popup shown.
int PROGRESSPANEL_WithdrawCancel(int popup);
// What a file writer asks the popup: stop while Cancel was pressed (or the
// program is asked to quit), and its commit withdraws Cancel.
PlatformWriteStop PROGRESSPANEL_WriteStop(int popup);
// Removes the popup; its handle names nothing afterwards.
void PROGRESSPANEL_RemovePanel(int popup);

// Test equipment: while a hook is set, each question a worker asks a popup
// about Cancel (PROGRESSPANEL_GetUserCancelled, PROGRESSPANEL_GetCancelPressed
// and PROGRESSPANEL_WithdrawCancel) first hands it the popup, its step text
// at that moment and whether the question is the withdrawal, on the
// worker's thread. An empty function removes it.
void PROGRESSPANEL_SetCancelQuestionHook(std::function<void(int popup, const std::string &text, bool withdraw)> hook);

int cbReportProgressControls(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int cbReportProgressPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
