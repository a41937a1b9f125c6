// Enabling of the main window's menu items and the recent-survey submenu.
// Main thread only.
#pragma once

#include "core/AppSettings.h"

// Instrument status on; gain table and subsea parameters only in expert mode.
void MAINMENU_ShowHideMenuItems(void);
// Start-up state of the Connect menu: Connect only with a stored gauge type.
void MAINMENU_Connect_UpdateVisibility(const AppSettings *settings);
// Connect menu for a link that is verified (1) or gone (0).
void MAINMENU_Connect_UpdateConnectionState(int connected);
// Rebuilds the recent-survey submenu from the recent list; dims it when empty.
void MAINMENU_UpdateRecentFileList(void);
