// What each item of the main window's menu bar does, and when it refuses.
// The callbacks are bound by name from "MainWindowUI.uir"; main thread only.
#pragma once

void cbMenuFile(int menuBar, int menuItem, void *callbackData, int panel);
void cbMenuConnect(int menuBar, int menuItem, void *callbackData, int panel);
void cbMenuTestSetup(int menuBar, int menuItem, void *callbackData, int panel);
void cbMenuConfig(int menuBar, int menuItem, void *callbackData, int panel);
void cbMenuView(int menuBar, int menuItem, void *callbackData, int panel);
void cbMenuHelp(int menuBar, int menuItem, void *callbackData, int panel);
// A recent-survey item: opens the survey whose path is the item's data.
void cbMenuRecentFileSelect(int menuBar, int menuItem, void *callbackData, int panel);
// The About box's text into text (size bytes).
void MAINMENU_AboutText(char *text, int size);
