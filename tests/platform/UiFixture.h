// Shared by the user-interface tests: a started run-time, a panel file in a
// temporary folder, and a record of the callbacks that ran.
#pragma once

#include "platform/EventLoop.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Provides a fixture that starts the run-time, registers two recorders under the callback names
// that panel files use, and loads panel text written to a file in a temporary folder. The
// recorders append each callback, with whether it ran on the main thread and its event data, to
// one process-wide list that tests clear and read. ValueEvents filters that list, and PumpUntil
// and PumpFor process events until a condition holds or time runs out.
struct UiEvent {
    int panel;
    int control;  // 0 for panel events
    int event;
    bool onMainThread;
    int data1 = 0;
    int data2 = 0;
    // Equality compares panel, control and event only; the thread flag and the data are ignored.
    bool operator==(const UiEvent &other) const
    {
        return panel == other.panel && control == other.control && event == other.event;
    }
};

inline std::vector<UiEvent> &UiEvents()
{
    // A function-local static: one list for the whole process that lives across tests, so each
    // fixture clears it in SetUp.
    static std::vector<UiEvent> events;
    return events;
}

inline int RecordPanelEvent(int panel, int event, void *, int, int)
{
    UiEvents().push_back({panel, 0, event, PLATFORM_IsMainThread()});
    return 0;
}

inline int RecordCtrlEvent(int panel, int control, int event, void *, int data1, int data2)
{
    UiEvents().push_back({panel, control, event, PLATFORM_IsMainThread(), data1, data2});
    return 0;
}

// Events of one kind only, as (control, event) pairs, ignoring focus and mouse.
inline std::vector<std::pair<int, int>> ValueEvents()
{
    std::vector<std::pair<int, int>> out;
    for (const UiEvent &e : UiEvents())
        if (e.event == EVENT_COMMIT || e.event == EVENT_VAL_CHANGED || e.event == EVENT_TIMER_TICK)
            out.emplace_back(e.control, e.event);
    return out;
}

inline double NowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Processes events until done() holds or the time-out passes.
template <typename F>
bool PumpUntil(F &&done, double timeoutSeconds = 10.0)
{
    // Polls every 2 ms or so and returns false once the time-out has passed, without checking
    // done() one last time.
    double end = NowSeconds() + timeoutSeconds;
    while (!done()) {
        if (NowSeconds() > end)
            return false;
        ProcessSystemEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void PumpFor(double seconds)
{
    // The condition never holds, so this always runs for the full time.
    PumpUntil([] { return false; }, seconds);
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
        PLATFORM_RegisterPanelCallback("cbTestPanel", RecordPanelEvent);
        PLATFORM_RegisterCtrlCallback("cbTestCtrl", RecordCtrlEvent);
        UiEvents().clear();
    }

    std::string WriteFile(const char *name, const std::string &text)
    {
        std::string path = dir.File(name);
        // Binary mode writes the panel text byte for byte, with no newline conversion.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    int Load(const std::string &text, int panelNumber)
    {
        return LoadPanel(0, WriteFile("test.uir", text).c_str(), panelNumber);
    }

    TempDir dir;
};
