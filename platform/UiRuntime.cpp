// The user-interface run-time: the toolkit's application object, event
// processing, the callback names bound by the panel files, and the dispatch
// of operator events to the callbacks. Main thread only, except the callback
// registry, which the generated bindings fill before main.
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Timing.h"
#include "platform/UiCore.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, PanelCallbackPtr> panels;
    std::map<std::string, CtrlCallbackPtr> controls;
    std::map<std::string, MenuCallbackPtr> menus;
};

// Built on first use: the bindings register from static initializers of
// other files, whose order is unknown.
Registry &Callbacks()
{
    static Registry registry;
    return registry;
}

template <typename Map>
typename Map::mapped_type Find(Map &map, const std::string &name)
{
    std::lock_guard<std::mutex> guard(Callbacks().lock);
    auto found = map.find(name);
    return found == map.end() ? nullptr : found->second;
}

struct RuntimeState {
    QApplication *application = nullptr;
    QTimer *waitLimit = nullptr;                // bounds PLATFORM_WaitForEvents
    int quitPipe[2] = {-1, -1};                 // a quit request's wake-up
    QSocketNotifier *quitNotifier = nullptr;
    int callbackDepth = 0;                      // callbacks running right now
    int operatorMoves = 0;                      // operator's focus-moving inputs being handled
    std::vector<QPointer<QWidget>> toDelete;    // discarded windows
};
RuntimeState runtime;

// Whether the event is the operator's key or click that may move the focus:
// a press of Tab, Shift+Tab or an arrow without Ctrl, Alt or Meta, or of a
// mouse button. Only input from the desktop (or simulated as such) counts.
bool MovesFocus(const QEvent *event)
{
    if (!event->spontaneous())
        return false;
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Marks the time the operator's focus moves are handled: a focus change then
// is the operator's; one at any other time (a button dimmed or hidden under
// the focus, setFocus from code) is the program's.
class UiApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!MovesFocus(event))
            return QApplication::notify(receiver, event);
        struct Handling {
            Handling() { ++runtime.operatorMoves; }
            ~Handling() { --runtime.operatorMoves; }
        } handling;
        return QApplication::notify(receiver, event);
    }
};

// The toolkit keeps pointers to argc and argv for its whole life.
int gArgc = 1;
char gProgramName[] = "tvxfmd";
char *gArgv[] = {gProgramName, nullptr};

// Called from any thread after a task was queued for the main thread: the
// posted call wakes a main thread that waits for its next event. A message
// box or file dialog runs an event loop of its own; workers' calls and queue
// callbacks meant for the main thread run in it too, as in the main loop.
void WakeMainThread(void)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    QMetaObject::invokeMethod(
        application,
        [] {
            if (QThread::currentThread()->loopLevel() > 0)
                PLATFORM_RunThreadTasks();
        },
        Qt::QueuedConnection);
}

// Written by a signal handler, read by every thread: lock-free, so safe there.
std::atomic<int> gQuitRequested{0};
std::atomic<int> gQuitWakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Main thread, on a quit request: Qt's own dialogs end as cancelled. Panels
// shown as popups end through PLATFORM_RunEventsUntil.
void CloseOpenDialogs(void)
{
    char drained[64];
    while (read(runtime.quitPipe[0], drained, sizeof drained) > 0) {
    }
    if (!gQuitRequested)
        return;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
            dialog->reject();
}

void OpenQuitWakeUp(void)
{
    if (pipe2(runtime.quitPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        runtime.quitPipe[0] = runtime.quitPipe[1] = -1;
        return;
    }
    runtime.quitNotifier = new QSocketNotifier(runtime.quitPipe[0], QSocketNotifier::Read, runtime.application);
    QObject::connect(runtime.quitNotifier, &QSocketNotifier::activated, runtime.application,
                     [] { CloseOpenDialogs(); });
    gQuitWakeFd = runtime.quitPipe[1];
}

void CloseQuitWakeUp(void)
{
    gQuitWakeFd = -1;
    delete runtime.quitNotifier;
    runtime.quitNotifier = nullptr;
    for (int &fd : runtime.quitPipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

}  // namespace

void PLATFORM_RequestQuit(void)
{
    const int savedErrno = errno;
    gQuitRequested = 1;
    const int fd = gQuitWakeFd;
    if (fd >= 0) {
        const char wake = 'q';
        if (write(fd, &wake, 1) < 0) {
            // A full pipe already holds a wake-up.
        }
    }
    errno = savedErrno;
}

bool PLATFORM_QuitRequested(void) { return gQuitRequested != 0; }

int InitCVIRTEEx(int argc, char *argv[], void *reserved)
{
    if (runtime.application)
        return 1;
    if (QCoreApplication::instance())
        return 0;  // someone else's application object: not ours to drive
    runtime.application = new UiApplication(gArgc, gArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The same look on every desktop, and colours set per control are honoured.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    // The application object switches the locale to the user's; numbers in
    // files and on the link are written with '.', so it goes back to "C".
    setlocale(LC_ALL, "C");
    PLATFORM_SetMainThread();
    runtime.waitLimit = new QTimer(runtime.application);
    runtime.waitLimit->setSingleShot(true);
    PLATFORM_SetMainThreadWakeHook(WakeMainThread);
    gQuitRequested = 0;
    OpenQuitWakeUp();
    return 1;
}

void CloseCVIRTE(void)
{
    if (!runtime.application || !PLATFORM_IsMainThread())
        return;
    UICORE_DiscardAllPanels();
    UICORE_DeletePending();
    PLATFORM_SetMainThreadWakeHook(nullptr);
    // A quit requested stays so: workers that outlived the close still
    // see that the program is ending.
    CloseQuitWakeUp();
    delete runtime.application;  // and its timer
    runtime.application = nullptr;
    runtime.waitLimit = nullptr;
}

bool UICORE_Started(void) { return runtime.application != nullptr; }

int ProcessSystemEvents(void)
{
    PLATFORM_RunThreadTasks();
    if (runtime.application && PLATFORM_IsMainThread()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        UICORE_DeletePending();
    }
    return 0;
}

int PLATFORM_WaitForEvents(double maxSeconds)
{
    if (!runtime.application || !PLATFORM_IsMainThread()) {
        Delay(maxSeconds);
        return 0;
    }
    // A quit request does not end the sleep of later waits: a wait for a
    // worker that runs to its end would spin on it. The request wakes the
    // wait under way, and loops that end on it check it themselves.
    if (PLATFORM_HasThreadTasks())
        return 0;
    // Sleeps in the toolkit until an event arrives: input, a timer, or a task
    // posted for this thread (its wake-up is a posted event).
    runtime.waitLimit->start(std::max(0, int(maxSeconds * 1000.0)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    runtime.waitLimit->stop();
    return 0;
}

void PLATFORM_RunEventsUntil(const volatile int *done)
{
    constexpr double kLongestSleepSeconds = 0.01;
    while (!*done && !gQuitRequested) {
        ProcessSystemEvents();
        if (!*done)
            PLATFORM_WaitForEvents(kLongestSleepSeconds);
    }
}

int ProcessDrawEvents(void)
{
    return PLATFORM_OnMainThread([]() -> int {
        if (!runtime.application)
            return UIE_NotInitialized;
        // What waits to be drawn, and only that: a window drawn whole again
        // (the survey table's rows on show with it) takes a millisecond.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        return 0;
    });
}

UiCallbackScope::UiCallbackScope() : operatorMoves(runtime.operatorMoves)
{
    ++runtime.callbackDepth;
    runtime.operatorMoves = 0;
}

UiCallbackScope::~UiCallbackScope()
{
    --runtime.callbackDepth;
    runtime.operatorMoves = operatorMoves;
}

bool UICORE_OperatorMovesFocus(void) { return runtime.operatorMoves > 0; }

void UICORE_DeleteLater(QWidget *window)
{
    if (window)
        runtime.toDelete.emplace_back(window);
}

void UICORE_DeletePending(void)
{
    if (runtime.callbackDepth > 0)
        return;
    std::vector<QPointer<QWidget>> windows;
    windows.swap(runtime.toDelete);
    for (QPointer<QWidget> &window : windows)
        delete window.data();
}

void PLATFORM_RegisterPanelCallback(const char *name, PanelCallbackPtr function)
{
    std::lock_guard<std::mutex> guard(Callbacks().lock);
    if (name && function)
        Callbacks().panels[name] = function;
}

void PLATFORM_RegisterCtrlCallback(const char *name, CtrlCallbackPtr function)
{
    std::lock_guard<std::mutex> guard(Callbacks().lock);
    if (name && function)
        Callbacks().controls[name] = function;
}

void PLATFORM_RegisterMenuCallback(const char *name, MenuCallbackPtr function)
{
    std::lock_guard<std::mutex> guard(Callbacks().lock);
    if (name && function)
        Callbacks().menus[name] = function;
}

PanelCallbackPtr UICORE_FindPanelCallback(const std::string &name) { return Find(Callbacks().panels, name); }
CtrlCallbackPtr UICORE_FindCtrlCallback(const std::string &name) { return Find(Callbacks().controls, name); }
MenuCallbackPtr UIMODEL_FindMenuCallback(const std::string &name) { return Find(Callbacks().menus, name); }

void UICORE_PanelEvent(int panel, int event, int eventData1, int eventData2)
{
    UiPanel *target = UIMODEL_FindPanel(panel);
    if (!target || !target->callback)
        return;
    PanelCallbackPtr callback = target->callback;
    void *data = target->callbackData;
    UiCallbackScope scope;
    callback(panel, event, data, eventData1, eventData2);
}

void UICORE_CtrlEvent(int panel, int control, int event, int eventData1, int eventData2)
{
    UiControl *target = UIMODEL_FindControl(panel, control);
    if (!target || !target->callback)
        return;
    CtrlCallbackPtr callback = target->callback;
    void *data = target->callbackData;
    UiCallbackScope scope;
    callback(panel, control, event, data, eventData1, eventData2);
}

QString UICORE_Text(const char *text) { return text ? QString::fromLatin1(text) : QString(); }

QString UICORE_PathText(const char *path)
{
    const std::u32string characters = PLATFORM_PathCharacters(path);
    return QString::fromUcs4(characters.data(), qsizetype(characters.size()));
}

void UICORE_CopyText(const QString &text, char *out, size_t size)
{
    if (!out || size == 0)
        return;
    QByteArray bytes = text.toLatin1();
    size_t length = std::min(size - 1, (size_t)bytes.size());
    memcpy(out, bytes.constData(), length);
    out[length] = '\0';
}

QString UICORE_LabelText(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('_') && i + 2 < text.size() && text[i + 1] == QLatin1Char('_')) {
            out += QLatin1Char('&');
            ++i;
        } else if (text[i] == QLatin1Char('&')) {
            out += QStringLiteral("&&");
        } else {
            out += text[i];
        }
    }
    return out;
}

QColor UICORE_Colour(int rgb)
{
    if (rgb == VAL_TRANSPARENT)
        return QColor(Qt::transparent);
    return QColor::fromRgb((QRgb)UIMODEL_ColourFromRgb(rgb));
}

unsigned UIMODEL_ColourFromRgb(int rgb)
{
    if (rgb == VAL_TRANSPARENT)
        return 0;
    return 0xFF000000u | ((unsigned)rgb & 0xFFFFFFu);
}
