// The operator's Cancel at a chosen moment of a worker under a progress
// popup: the worker's questions about Cancel are counted by the popup's step
// text at the time, and Cancel is pressed at the one chosen, from inside
// that question, so the worker's answer is the press's and no clock decides
// when it lands.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/UiTesting.h"
#include "ui/ReportProgressPanel.h"
#include "ReportUI.h"

class CancelQuestions
{
public:
    enum { COUNT_ONLY = 0, AT_WITHDRAWAL = -1 };

    // Presses Cancel at the n-th question (from 1) asked under the step
    // text, or at the question that withdraws Cancel (AT_WITHDRAWAL), or
    // only counts (COUNT_ONLY).
    CancelQuestions(std::string step, int n) : state(std::make_shared<State>())
    {
        state->step = std::move(step);
        state->n = n;
        std::shared_ptr<State> s = state;
        PROGRESSPANEL_SetCancelQuestionHook([s](int popup, const std::string &text, bool withdraw) {
            if (s->pressed)
                return;
            bool now = false;
            if (withdraw)
                now = s->n == AT_WITHDRAWAL;
            else if (text == s->step)
                now = ++s->asked == s->n;
            if (now)
                s->pressed = PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton) >= 0;
        });
    }
    ~CancelQuestions() { PROGRESSPANEL_SetCancelQuestionHook({}); }
    CancelQuestions(const CancelQuestions &) = delete;
    CancelQuestions &operator=(const CancelQuestions &) = delete;

    // Questions asked under the step so far (up to the press).
    int Asked() const { return state->asked; }
    bool Pressed() const { return state->pressed; }

private:
    struct State {
        std::string step;
        int n = 0;
        std::atomic<int> asked{0};
        std::atomic<bool> pressed{false};
    };
    std::shared_ptr<State> state;
};
