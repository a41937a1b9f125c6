// Owns the state of every progress popup shown, keyed by its panel handle:
// progress, step text, Cancel. Workers write progress and read Cancel; the
// main thread draws and takes the Cancel press.
#include "ui/ReportProgressPanel.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/EventLoop.h"
#include "platform/UserInterface.h"
#include "ReportUI.h"

namespace {

// Where the popup's Cancel stands.
enum {
    CANCEL_OFFERED = 0,
    CANCEL_PRESSED = 1,
    CANCEL_WITHDRAWN = 2,
};

// One per popup shown, shared between the module's map and any thread that still holds it. That
// lets a worker or a queued Draw keep using it after RemovePanel has taken it out of the map.
struct Popup {
    int panel = 0;
    // Kept outside the mutex, so GetCancelPressed and the Cancel button read and change it without
    // taking the popup's lock.
    std::atomic<int> cancel{CANCEL_OFFERED};
    std::mutex lock;  // guards the rest
    int progress = 0;
    std::string text;
    // True while an update waits to be drawn. A burst of worker updates posts one Draw task
    // instead of one per update.
    bool drawPending = false;
    // Set by RemovePanel so that a Draw already posted skips the discarded panel.
    bool removed = false;
};

struct ProgressModule {
    std::mutex lock;
    // Entries are added by DisplayPanel and BuildPanel and erased by RemovePanel.
    std::map<int, std::shared_ptr<Popup>> shown;
};
ProgressModule s_module;

std::mutex s_hookLock;
std::function<void(int, const std::string &, bool)> s_questionHook;

// Copies the hook under s_hookLock and the text under the popup's lock, then calls the hook with
// neither lock held. The hook can therefore call back into this module without blocking on these
// locks.
void AskHook(const std::shared_ptr<Popup> &p, bool withdraw)
{
    std::function<void(int, const std::string &, bool)> hook;
    {
        std::lock_guard<std::mutex> guard(s_hookLock);
        hook = s_questionHook;
    }
    if (!hook)
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(p->lock);
        text = p->text;
    }
    hook(p->panel, text, withdraw);
}

// Gives null for any handle not shown, such as 0; every public call starts here and ignores
// unknown handles.
std::shared_ptr<Popup> Find(int popup)
{
    std::lock_guard<std::mutex> guard(s_module.lock);
    auto it = s_module.shown.find(popup);
    return it == s_module.shown.end() ? nullptr : it->second;
}

// Main thread: shows the newest progress and text.
void Draw(const std::shared_ptr<Popup> &p)
{
    int progress;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(p->lock);
        // Cleared before the values are read. An update that lands after this lock is released
        // then sees no draw pending and posts a new Draw, so its values are not lost.
        p->drawPending = false;
        if (p->removed)
            return;
        progress = p->progress;
        text = p->text;
    }
    SetCtrlVal(p->panel, PROGRESSPANEL_ProgressBar, progress);
    SetCtrlAttribute(p->panel, PROGRESSPANEL_ProgressBar, ATTR_LABEL_TEXT, text.c_str());
}

}  // namespace

int PROGRESSPANEL_DisplayPanel(void)
{
    const int panel = LoadPanel(0, "ReportUI.uir", PROGRESSPANEL);
    // A failed load's result is returned unchanged and no popup is registered.
    if (panel <= 0)
        return panel;
    auto popup = std::make_shared<Popup>();
    popup->panel = panel;
    {
        std::lock_guard<std::mutex> guard(s_module.lock);
        // Registered before the panel is installed, so the Cancel callback's Find sees it from the
        // first press.
        s_module.shown[panel] = popup;
    }
    SetCtrlVal(panel, PROGRESSPANEL_ProgressBar, 0);
    InstallPopup(panel);
    ProcessSystemEvents();
    return panel;
}

int PROGRESSPANEL_BuildPanel(const char *title, int max, const char *text)
{
    return PLATFORM_OnMainThread([&]() -> int {
        const int panel = LoadPanel(0, "ReportUI.uir", PROGRESSPANEL);
        if (panel <= 0)
            return panel;
        auto popup = std::make_shared<Popup>();
        popup->panel = panel;
        // A null text becomes an empty label.
        popup->text = text ? text : "";
        {
            std::lock_guard<std::mutex> guard(s_module.lock);
            s_module.shown[panel] = popup;
        }
        if (title)
            SetPanelAttribute(panel, ATTR_TITLE, title);
        SetCtrlAttribute(panel, PROGRESSPANEL_ProgressBar, ATTR_MIN_VALUE, 0);
        SetCtrlAttribute(panel, PROGRESSPANEL_ProgressBar, ATTR_MAX_VALUE, max);
        SetCtrlVal(panel, PROGRESSPANEL_ProgressBar, 0);
        SetCtrlAttribute(panel, PROGRESSPANEL_ProgressBar, ATTR_LABEL_TEXT, popup->text.c_str());
        InstallPopup(panel);
        return panel;
    });
}

void PROGRESSPANEL_SetTitle(int popup, const char *title)
{
    if (Find(popup) && title)
        SetPanelAttribute(popup, ATTR_TITLE, title);
}

void PROGRESSPANEL_SetMaximum(int popup, int max)
{
    std::shared_ptr<Popup> p = Find(popup);
    if (!p)
        return;
    // The minimum is set again with the maximum. The stored progress is then written back so the
    // bar shows it against the new range.
    SetCtrlAttribute(popup, PROGRESSPANEL_ProgressBar, ATTR_MIN_VALUE, 0);
    SetCtrlAttribute(popup, PROGRESSPANEL_ProgressBar, ATTR_MAX_VALUE, max);
    int progress;
    {
        std::lock_guard<std::mutex> guard(p->lock);
        progress = p->progress;
    }
    SetCtrlVal(popup, PROGRESSPANEL_ProgressBar, progress);
}

void PROGRESSPANEL_UpdateProgress(int popup, int increment, const char *text)
{
    std::shared_ptr<Popup> p = Find(popup);
    if (!p)
        return;
    bool post;
    {
        std::lock_guard<std::mutex> guard(p->lock);
        // A running total: three calls with increment 10 leave 30.
        p->progress += increment;
        if (text)
            p->text = text;
        post = !p->drawPending;
        p->drawPending = true;
    }
    // On the main thread it draws at once. From a worker, five updates before the main thread gets
    // round give one Draw, and that Draw shows the fifth update's values.
    if (PLATFORM_IsMainThread())
        Draw(p);
    else if (post)
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [p] { Draw(p); });
}

int PROGRESSPANEL_GetCancelPressed(int popup)
{
    std::shared_ptr<Popup> p = Find(popup);
    if (!p)
        return 0;
    AskHook(p, false);
    // Only PRESSED counts; OFFERED and WITHDRAWN both give 0.
    return p->cancel.load() == CANCEL_PRESSED;
}

// A program asked to quit cancels a report in progress.
int PROGRESSPANEL_GetUserCancelled(int popup)
{
    // An unknown handle gives 0 even while quitting, because Find is checked before the quit
    // request.
    return PROGRESSPANEL_GetCancelPressed(popup) || (Find(popup) && PLATFORM_QuitRequested());
}

int PROGRESSPANEL_WithdrawCancel(int popup)
{
    std::shared_ptr<Popup> p = Find(popup);
    if (!p)
        return 0;
    AskHook(p, true);
    return PLATFORM_OnMainThread([&]() -> int {
        int offered = CANCEL_OFFERED;
        // Gives 1 without dimming when quit is requested or Cancel has already left OFFERED. The
        // exchange and the button callback's exchange run on the same thread, so exactly one of
        // them takes Cancel.
        if (PLATFORM_QuitRequested() || !p->cancel.compare_exchange_strong(offered, CANCEL_WITHDRAWN))
            return 1;
        // The button is dimmed only after the exchange has succeeded.
        SetCtrlAttribute(p->panel, PROGRESSPANEL_CancelButton, ATTR_DIMMED, 1);
        return 0;
    });
}

PlatformWriteStop PROGRESSPANEL_WriteStop(int popup)
{
    PlatformWriteStop stop;
    // Both lambdas capture the handle by value. After RemovePanel, stop gives false and commit
    // gives true, since both queries then see no popup.
    stop.stop = [popup] { return PROGRESSPANEL_GetUserCancelled(popup) != 0; };
    stop.commit = [popup] { return PROGRESSPANEL_WithdrawCancel(popup) == 0; };
    return stop;
}

void PROGRESSPANEL_SetCancelQuestionHook(std::function<void(int popup, const std::string &text, bool withdraw)> hook)
{
    std::lock_guard<std::mutex> guard(s_hookLock);
    // An empty function removes the hook, because AskHook tests it before calling.
    s_questionHook = std::move(hook);
}

void PROGRESSPANEL_RemovePanel(int popup)
{
    std::shared_ptr<Popup> p;
    {
        std::lock_guard<std::mutex> guard(s_module.lock);
        auto it = s_module.shown.find(popup);
        if (it == s_module.shown.end())
            return;
        p = it->second;
        // The popup is erased under the module lock first, so Find stops returning it before the
        // panel is discarded.
        s_module.shown.erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(p->lock);
        p->removed = true;
    }
    DiscardPanel(popup);
}

int cbReportProgressControls(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_COMMIT && control == PROGRESSPANEL_CancelButton) {
        // Once withdrawn, Cancel is dimmed and takes no press; a press
        // already on its way when it was withdrawn counts for nothing.
        int offered = CANCEL_OFFERED;
        // A second press leaves the state at PRESSED, because the exchange succeeds only from
        // OFFERED.
        if (std::shared_ptr<Popup> p = Find(panel))
            p->cancel.compare_exchange_strong(offered, CANCEL_PRESSED);
    }
    return 0;
}

int cbReportProgressPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    return 0;  // no close: only Cancel and the end of the operation remove it
}
