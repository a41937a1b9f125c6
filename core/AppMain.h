// Process start-up, main loop and shut-down, and the process-wide globals
// the subsystems share.
#pragma once

#include <cstddef>
#include <cstdint>

extern int ghMainPanel;             // the main window
extern int ghStatusPanel;           // the instrument status panel
extern int16_t giExitApp;           // set to 1 to leave the main loop
extern int16_t giStatusPanelVisible;
extern int16_t giDemoModeSystem;    // the system test always counts as valid
extern int16_t giFullModeSystem;    // expert mode

extern const char *const APPMAIN_VERSION_TEXT;
extern const char *const APPMAIN_BUILD_DATE_TEXT;

// Reads the mode from the first argument after the program name ("demo",
// "full", "expert"; first four letters, case-sensitive) into the globals.
void APPMAIN_ReadCommandLineMode(int argc, char *argv[]);
// The application title for the current mode, e.g.
// "TvxFMD | v1.1.15 | 02-Apr-2019 | Demo Mode". Bounded by size.
void APPMAIN_GetAppTitle(char *title, size_t size);
// Start-up without the main loop: 1 when the program is running, 0 when
// start-up stopped early (the shut-down has then already run), -1 when the
// user-interface run-time cannot be started.
int APPMAIN_StartUp(int argc, char *argv[]);
// The main loop until giExitApp is set or SIGTERM or SIGINT arrives, then
// the shut-down; returns 0.
int APPMAIN_MainLoop(void);
// The whole life of the program: start-up, main loop, shut-down. Returns -1
// when the user-interface run-time cannot be started, else 0.
int APPMAIN_Run(int argc, char *argv[]);
// Stops the subsystems in order and saves the settings.
void ShutdownApp(void);
