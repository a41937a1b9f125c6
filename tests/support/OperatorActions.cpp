// Polls for its condition by reposting itself to the main thread's mailbox,
// so it runs whichever event loop (the test's or a dialog's) is turning.
#include "tests/support/OperatorActions.h"

#include <memory>

#include "platform/EventLoop.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"

namespace {

// One Waiter is shared by every reposted poll. end is an absolute deadline in Timer() seconds.
struct Waiter {
    std::function<bool()> ready;
    std::function<void()> action;
    double end;
};

// Runs action at most once. After the deadline it stops reposting, so action never runs and
// nothing is reported.
void Poll(std::shared_ptr<Waiter> waiter)
{
    if (waiter->ready()) {
        waiter->action();
        return;
    }
    if (Timer() < waiter->end)
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [waiter] { Poll(waiter); });
}

} // namespace

void TEST_OnMainThreadWhen(std::function<bool()> ready, std::function<void()> action, double timeoutSeconds)
{
    // The deadline counts from this call, not from the first poll.
    auto waiter = std::make_shared<Waiter>(Waiter{std::move(ready), std::move(action), Timer() + timeoutSeconds});
    PLATFORM_PostToThread(PLATFORM_MainThreadId(), [waiter] { Poll(waiter); });
}

std::string TEST_ActivePanelTitle(void)
{
    const int panel = GetActivePanel();
    char title[256] = "";
    // Empty when there is no active panel or its title cannot be read.
    if (panel <= 0 || GetPanelAttribute(panel, ATTR_TITLE, title) < 0)
        return std::string();
    return title;
}

void TEST_OnPanelShown(const std::string &title, std::function<void(int panel)> action, double timeoutSeconds)
{
    // The panel passed to action is the one active when the title matched.
    TEST_OnMainThreadWhen([title] { return TEST_ActivePanelTitle() == title; },
                          [action] { action(GetActivePanel()); }, timeoutSeconds);
}
