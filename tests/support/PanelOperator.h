// The operator at a panel that a modal loop shows over the main window: a
// task on the main thread looks at the active panel in every round of event
// processing, and acts once on the first panel that the act accepts. Works
// from inside any modal loop of the program (dialogs, the wait for a survey
// worker), since those keep processing events.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/AppMain.h"
#include "platform/EventLoop.h"
#include "platform/UserInterface.h"

class PanelOperator
{
public:
    // act(panel) returns true when it has done its work on that panel.
    explicit PanelOperator(std::function<bool(int panel)> act) : state(std::make_shared<State>())
    {
        state->act = std::move(act);
        Post(state);
    }
    ~PanelOperator() { state->stop = true; }
    PanelOperator(const PanelOperator &) = delete;
    PanelOperator &operator=(const PanelOperator &) = delete;

    bool Done() const { return state->done; }

private:
    struct State {
        std::function<bool(int)> act;
        bool stop = false;
        bool done = false;
    };

    static void Post(std::shared_ptr<State> s)
    {
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [s] {
            if (s->stop || s->done)
                return;
            const int panel = GetActivePanel();
            if (panel > 0 && panel != ghMainPanel && s->act(panel)) {
                s->done = true;
                return;
            }
            Post(s);
        });
    }

    std::shared_ptr<State> state;
};

// A panel's title, as the operator reads it in its title bar.
inline std::string PanelTitle(int panel)
{
    char title[256] = "";
    GetPanelAttribute(panel, ATTR_TITLE, title);
    return title;
}
