// The program as tvxfmd starts it, for the benchmarks that time the window:
// the real start-up (main window at its stored size, survey table with its
// columns, menus), offscreen, with the application data in a temporary
// folder and every popup answered with its first button. Also the process's
// resident set, the measure of its memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/AppMain.h"
#include "platform/EventLoop.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "survey/Surveys.h"
#include "tests/support/ResidentSet.h"

// Starts the program; the folder of its data goes to dataDir. False (with a
// line on stderr) when it did not start.
inline bool BENCH_StartProgram(const char *name, std::string *dataDir)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        return false;
    }
    *dataDir = pattern;
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    setenv("HOME", pattern.c_str(), 1);
    static char arg0[64];
    snprintf(arg0, sizeof arg0, "%s", name);
    static char *argv[] = {arg0, nullptr};
    if (APPMAIN_StartUp(1, argv) != 1) {
        fprintf(stderr, "%s: the program did not start\n", name);
        return false;
    }
    PLATFORM_SetPopupResponder([](PopupRequest &) { return 1; });
    for (int i = 0; i < 5; ++i)
        ProcessSystemEvents();
    return true;
}

// Shuts the program down (its survey counts as saved) and removes its data.
inline void BENCH_StopProgram(const std::string &dataDir)
{
    if (SurveyHeader *survey = SURVEY_Get())
        survey->unsaved = 0;
    ShutdownApp();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
}

// Handles what is pending, the drawing of the window included.
inline void BENCH_Settle(void)
{
    for (int i = 0; i < 2; ++i)
        ProcessSystemEvents();
}

// The resident set of the process in kB (VmRSS), -1 when unknown: the same
// measure as the tests of memory given back.
inline long BENCH_ResidentKb(void) { return TEST_ResidentKb(); }
