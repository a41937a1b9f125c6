// Panels: the live windows behind the panel handles, loaded from the panel
// files. Each panel is a top-level window whose client area holds the
// controls; a menu bar, when the file gives one, sits above the client area.
// The window's close button and the operator's resizing and moving only
// raise events: what happens is the panel callback's decision.
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Timing.h"
#include "platform/UiCore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Size of a panel whose file gives no rect.
constexpr int kDefaultLeft = 100, kDefaultTop = 100, kDefaultWidth = 400, kDefaultHeight = 300;

// Positions and sizes come from stored files. Positions stay within Qt's
// largest widget size, so position + size, and any sum Qt makes of them,
// stays far inside int. Sizes stay below what any set of screens shows, so a
// window's backing store (4 bytes a pixel) stays allocatable.
constexpr int kMaxPosition = QWIDGETSIZE_MAX;
// At this bound a window is at most 16384 × 16384 pixels, so a full backing store takes 16384 ×
// 16384 × 4 bytes, which is 1 GiB.
constexpr int kMaxSize = 16384;
// Clamps a stored left or top into ±QWIDGETSIZE_MAX; negative positions stay allowed, so a window
// may start partly off the left or top edge.
int BoundedPosition(int value) { return std::clamp(value, -kMaxPosition, kMaxPosition); }
// Clamps a size into 0 … kMaxSize − reserved, where reserved is the menu bar height added
// afterwards; e.g. height 20000 with a 25-pixel bar gives 16359, so the window is 16384 high in
// all. Negative sizes become 0.
int BoundedSize(int value, int reserved) { return std::clamp(value, 0, kMaxSize - reserved); }

// A window counts as shown by a screen when a piece of its top edge, where
// it is grabbed to move it, lies on that screen.
constexpr int kGripHeight = 30, kGripWidth = 100, kGripMinHeight = 10;

// Declared ahead so that PanelWindow::keyPressEvent can hand Enter and Escape to the panel's rules
// below.
bool PanelKey(int handle, QKeyEvent *key);

// Keeps the panel's handle rather than a pointer to it: every event is passed on by handle, and
// PanelKey looks the panel up each time and does nothing once it is gone.
class PanelWindow : public QWidget {
public:
    // Qt::Window makes it a top-level window of its own even when a parent panel's window is given
    // as its Qt parent; that parent then also deletes it along with itself.
    PanelWindow(QWidget *parent, int handle) : QWidget(parent, Qt::Window), handle(handle) {}

    int handle;
    // The controls' parent; Layout places it below the menu bar, and its size is the panel's width
    // and height.
    QWidget *client = nullptr;
    // QPointer turns null if the menu bar widget is deleted elsewhere, so MenuHeight then counts 0
    // instead of reading a dead widget.
    QPointer<QWidget> menuBar;
    // When false, SetClientSize fixes the window's size with setFixedSize and UpdateMinimum sets
    // no minimum.
    bool sizable = true;
    // Set only while UICORE_OperatorResize resizes the window, so that a resize made in code is
    // reported as the operator's.
    bool operatorAction = false;
    // Minimum client size from min_size; a default QSize is invalid (−1 × −1), so until the file
    // gives one UpdateMinimum does nothing.
    QSize minClient;

    // Taken from the bar's size hint, not its geometry, because Layout sets that geometry from
    // this same height.
    int MenuHeight() const { return menuBar ? menuBar->sizeHint().height() : 0; }

    // The requested size is the client area's; the window gets the menu bar height added. E.g. 400
    // × 300 with a 22-pixel bar makes the window 400 × 322 and leaves the client 400 × 300.
    void SetClientSize(int width, int height)
    {
        width = BoundedSize(width, 0);
        int total = BoundedSize(height, MenuHeight()) + MenuHeight();
        if (sizable) {
            resize(width, total);
        } else {
            // A fixed size sets both the minimum and maximum, so the operator cannot resize the
            // window.
            setFixedSize(width, total);
        }
        Layout();
    }

    // Adds the menu bar height so that the client area, not the whole window, keeps the minimum
    // from the file.
    void UpdateMinimum()
    {
        if (sizable && minClient.isValid())
            setMinimumSize(minClient.width(), minClient.height() + MenuHeight());
    }

    // Menu bar across the top, client below it; max(0, …) keeps the client height at least 0 when
    // the window is shorter than the bar.
    void Layout()
    {
        int top = MenuHeight();
        if (menuBar)
            menuBar->setGeometry(0, 0, width(), top);
        client->setGeometry(0, top, width(), std::max(0, height() - top));
    }

protected:
    // Ignoring the event keeps the window open. Escape with escapeCloses also goes through
    // close(), so it raises the same EVENT_CLOSE.
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        UICORE_PanelEvent(handle, EVENT_CLOSE, 0, 0);
    }
    // Keys reach the window when the control with the focus did not take
    // them: a text box keeps its Enter for a new line.
    void keyPressEvent(QKeyEvent *event) override
    {
        // True means Enter or Escape was used as a panel command; any other key goes on to Qt's
        // default handling.
        if (!PanelKey(handle, event))
            QWidget::keyPressEvent(event);
    }
    // Layout runs on every resize, including those made by SetClientSize, but only the window
    // system's or the operator's resizes raise EVENT_PANEL_SIZE.
    void resizeEvent(QResizeEvent *event) override
    {
        Layout();
        if (event->spontaneous() || operatorAction)
            UICORE_PanelEvent(handle, EVENT_PANEL_SIZE, 0, 0);
    }
    // A move made with window->move is not spontaneous, so setting ATTR_LEFT or ATTR_TOP raises no
    // move event.
    void moveEvent(QMoveEvent *event) override
    {
        if (event->spontaneous() || operatorAction)
            UICORE_PanelEvent(handle, EVENT_PANEL_MOVE, 0, 0);
    }
};

// Owns every live panel, keyed by handle; nextHandle is only ever incremented, so handles are not
// reused and 0 stays free to mean no panel.
struct PanelsState {
    std::map<int, std::unique_ptr<UiPanel>> panels;
    int nextHandle = 1;
    std::vector<int> popups;  // installed popups, the newest last
    // The panel the program last displayed, installed or activated; GetActivePanel falls back to
    // it when Qt reports no active panel window.
    int active = 0;
};
PanelsState state;

// Every panel window is created as a PanelWindow in LoadPanelOnMain, which is what the static_cast
// depends on.
PanelWindow *WindowOf(UiPanel *panel) { return static_cast<PanelWindow *>(panel->window); }

// An absolute path is used as it stands; a relative one is joined to the project folder, e.g.
// "ui.pnl" becomes "<project folder>/ui.pnl".
std::string ResolvePath(const char *fileName)
{
    if (fileName[0] == '/')
        return fileName;
    char folder[MAX_PATHNAME_LEN + 1] = "";
    GetProjectDir(folder);
    return std::string(folder) + "/" + fileName;
}

// Succeeds only when the property has exactly count values and each one reads as an integer; a
// null property or a different count fails. On failure, values may already be partly written.
bool Words(const PanelFileProperty *property, int *values, size_t count)
{
    if (!property || property->values.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!PANELFILE_ToInt(property->values[i], &values[i]))
            return false;
    return true;
}

// Applies the panel's own properties; false names the bad line in *error.
bool ApplyPanelProperties(UiPanel *panel, const PanelFilePanel &definition, std::string *error)
{
    PanelWindow *window = WindowOf(panel);
    int rect[4] = {kDefaultLeft, kDefaultTop, kDefaultWidth, kDefaultHeight};
    for (const PanelFileProperty &property : definition.properties) {
        int values[4] = {0, 0, 0, 0};
        bool good = true;
        if (property.name == "title") {
            window->setWindowTitle(QString::fromLatin1(property.values[0].c_str()));
        } else if (property.name == "rect") {
            // Width and height must be positive, while left and top may be negative. E.g. "rect 10
            // 20 0 300" is refused.
            good = Words(&property, rect, 4) && rect[2] > 0 && rect[3] > 0;
        } else if (property.name == "backcolor") {
            good = Words(&property, values, 1);
            QPalette palette = panel->client->palette();
            palette.setColor(QPalette::Window, UICORE_Colour(values[0]));
            panel->client->setPalette(palette);
            // The value is stored as given, so GetPanelNumber returns it without reading it back
            // from the palette.
            panel->client->setProperty("tvxBackColor", values[0]);
        } else if (property.name == "callback") {
            panel->callback = UICORE_FindPanelCallback(property.values[0]);
        } else if (property.name == "sizable") {
            good = Words(&property, values, 1);
            window->sizable = values[0] != 0;
        } else if (property.name == "min_size") {
            good = Words(&property, values, 2) && values[0] >= 0 && values[1] >= 0;
            window->minClient = QSize(values[0], values[1]);
        }
        // The message starts with the file line, e.g. "12: bad value for rect"; LoadPanelOnMain
        // then prints it and discards the half-built panel.
        if (!good) {
            *error = std::to_string(property.line) + ": bad value for " + property.name;
            return false;
        }
    }
    // Positions are clamped here; the size goes through SetClientSize, which adds the menu bar and
    // honours sizable.
    window->move(BoundedPosition(rect[0]), BoundedPosition(rect[1]));
    window->SetClientSize(rect[2], rect[3]);
    window->UpdateMinimum();
    return true;
}

// Presses a command button as the operator's click does; a dimmed, hidden
// or indicator button takes no press.
void PressButton(UiPanel *panel, int control)
{
    // Goes through the control table, so a number that names no control of this panel, or a
    // control that is not a button, presses nothing.
    UiControl *found = UIMODEL_FindControl(panel->handle, control);
    auto *button = found ? qobject_cast<QAbstractButton *>(found->widget) : nullptr;
    // click() emits clicked just as the operator's click does, so the control's usual handling
    // runs.
    if (button && button->isVisible() && button->isEnabled() && UICORE_CtrlMode(found) == VAL_HOT)
        button->click();
}

// Enter and Escape as the desktop's dialogs take them: Enter presses the
// command button the operator moved the focus to, else the panel's Enter
// button (a button that has the focus only because the panel opened with it
// there is no choice of the operator's); Escape presses the panel's Escape
// button or closes the panel as its close box. A panel that names neither key
// is a window, not a dialog (the main window): Enter is no command there, and
// Space presses a focused button.
bool PanelKey(int handle, QKeyEvent *key)
{
    UiPanel *panel = UIMODEL_FindPanel(handle);
    if (!panel)
        return false;
    // Return and the keypad's Enter both count; KeypadModifier is masked off so the keypad Enter
    // is not treated as modified.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // Any modifier, or any other key, is left to Qt.
    if (modifiers != Qt::NoModifier || (!enter && key->key() != Qt::Key_Escape))
        return false;
    if (!enter) {
        // The callbacks may discard the panel: nothing of it is read after.
        const bool closes = panel->escapeCloses;
        const int button = panel->escapeButton;
        if (closes)
            panel->window->close();
        else if (button)
            PressButton(panel, button);
        // False when Escape is neither a close box nor a button, so the key goes on to Qt's
        // default handling.
        return closes || button != 0;
    }
    // Neither key named: the panel is a plain window, and Enter is left to the focused widget's
    // own handling.
    if (!panel->enterButton && !panel->escapeButton && !panel->escapeCloses)
        return false;
    int pressed = panel->enterButton;
    // The remembered control counts only if it is a command button that still has the window's
    // focus right now. E.g. after the operator tabs to button 5, Enter presses 5; once the focus
    // has moved elsewhere, enterButton is pressed instead.
    const UiControl *chosen = UIMODEL_FindControl(handle, panel->operatorFocus);
    if (chosen && chosen->kind == UI_COMMAND_BUTTON && chosen->widget &&
        chosen->widget == panel->window->focusWidget())
        pressed = chosen->id;
    if (!pressed)
        return false;  // Enter is no command here
    PressButton(panel, pressed);
    return true;
}

// The buttons that the panel file names for Enter and Escape.
void ApplyKeyButtons(UiPanel *panel, const PanelFilePanel &definition)
{
    auto number = [&](const std::string &name) {
        for (const PanelFileControl &control : definition.controls)
            if (control.name == name)
                return control.number;
        return 0;
    };
    if (const PanelFileProperty *enter = definition.Find("enter_button"))
        panel->enterButton = number(enter->values[0]);
    if (const PanelFileProperty *escape = definition.Find("escape_button")) {
        // The value "close" makes Escape act as the close box rather than naming a button.
        panel->escapeCloses = escape->values[0] == "close";
        panel->escapeButton = panel->escapeCloses ? 0 : number(escape->values[0]);
    }
}

// Removes every entry for the handle, so a panel installed twice leaves no stale entry behind.
void RemoveFromPopups(int handle)
{
    state.popups.erase(std::remove(state.popups.begin(), state.popups.end(), handle), state.popups.end());
}

// Whether the panel is a popup is checked before anything changes. Its modality is reset so that a
// later DisplayPanel shows it as an ordinary window.
void Hide(UiPanel *panel)
{
    bool wasPopup = std::find(state.popups.begin(), state.popups.end(), panel->handle) != state.popups.end();
    panel->window->hide();
    // Shown again, it opens with the focus where it was: no operator's choice.
    panel->operatorFocus = 0;
    if (wasPopup) {
        RemoveFromPopups(panel->handle);
        panel->window->setWindowModality(Qt::NonModal);
    }
    if (state.active == panel->handle)
        state.active = 0;
}

// Child panels are discarded first, depth first, so no child outlives its parent's handle.
void Discard(int handle)
{
    auto found = state.panels.find(handle);
    if (found == state.panels.end())
        return;
    // Children are collected before recursing, because each recursive Discard erases entries from
    // the map being walked.
    std::vector<int> children;
    for (const auto &[other, panel] : state.panels)
        if (panel->parent == handle)
            children.push_back(other);
    for (int child : children)
        Discard(child);
    // Looked up again after the children are gone, instead of reusing the earlier iterator, and
    // skipped if the handle has gone in the meantime.
    found = state.panels.find(handle);
    if (found == state.panels.end())
        return;
    // Moved out of the map so the UiPanel lives until the end of this function, while lookups by
    // its handle already find nothing.
    std::unique_ptr<UiPanel> panel = std::move(found->second);
    state.panels.erase(found);
    // No tick may reach a callback once the handle is gone.
    for (auto &[number, control] : panel->controls)
        if (control.timer)
            control.timer->stop();
    if (panel->menuBar)
        UIMENU_DiscardMenuBar(panel->menuBar);
    Hide(panel.get());
    // The window is handed to the deferred deletion described in UiModel.h, so a callback running
    // inside its widgets finishes before they are deleted.
    UICORE_DeleteLater(panel->window);
}

// Checks run in order: started, parent handle, file name, file exists, parse, panel number. Each
// failure returns its own UIE_ code and creates nothing.
int LoadPanelOnMain(int parentPanel, const char *fileName, int panelResourceId)
{
    if (!UICORE_Started())
        return UIE_NotInitialized;
    UiPanel *parent = nullptr;
    if (parentPanel != 0 && !(parent = UIMODEL_FindPanel(parentPanel)))
        return UIE_InvalidPanel;
    if (!fileName || !fileName[0])
        return UIE_FileNotFound;
    std::string path = ResolvePath(fileName);
    std::error_code failure;
    if (!std::filesystem::is_regular_file(path, failure))
        return UIE_FileNotFound;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return UIE_FileNotFound;
    // The whole file is read as raw bytes and passed to the parser in one piece.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PanelFile file;
    std::string error;
    if (!PANELFILE_Parse(text, &file, &error)) {
        DebugPrintf("LoadPanel: %s:%s\r\n", path.c_str(), error.c_str());
        return UIE_BadFileFormat;
    }
    const PanelFilePanel *definition = file.FindPanel(panelResourceId);
    if (!definition)
        return UIE_PanelNotFound;

    // A handle is used up even when loading fails later.
    int handle = state.nextHandle++;
    auto owned = std::make_unique<UiPanel>();
    UiPanel *panel = owned.get();
    panel->handle = handle;
    panel->resourceId = panelResourceId;
    panel->parent = parentPanel;
    PanelWindow *window = new PanelWindow(parent ? parent->window : nullptr, handle);
    panel->window = window;
    panel->client = window->client = new QWidget(window);
    panel->client->setAutoFillBackground(true);
    // Registered before its controls and menu bar are built, so lookups by handle find it during
    // the build, and Discard can remove it on failure.
    state.panels[handle] = std::move(owned);

    bool good = ApplyPanelProperties(panel, *definition, &error);
    // Stops at the first control that fails. Two controls with the same number share one entry,
    // and the later definition is built into it.
    for (size_t i = 0; good && i < definition->controls.size(); ++i) {
        const PanelFileControl &control = definition->controls[i];
        UiControl &live = panel->controls[control.number];
        live.panel = handle;
        live.id = control.number;
        good = UICORE_BuildControl(panel, control, &live, &error);
    }
    if (good)
        ApplyKeyButtons(panel, *definition);
    // Only the first menu bar in the definition is built.
    if (good && !definition->menuBars.empty()) {
        int menuBar = UIMENU_CreateMenuBar(panel, definition->menuBars.front());
        good = menuBar > 0;
        panel->menuBar = good ? menuBar : 0;
        if (!good)
            error = "the menu bar cannot be built";
    }
    // Any failure discards the partly built panel, children and menu bar included, and reports
    // UIE_BadFileFormat.
    if (!good) {
        DebugPrintf("LoadPanel: %s:%s\r\n", path.c_str(), error.c_str());
        Discard(handle);
        UICORE_DeletePending();
        return UIE_BadFileFormat;
    }
    return handle;
}

// Width or height changes one side and keeps the other from the current client size. A negative
// value is refused; a too-large one is clamped.
int SetPanelNumber(UiPanel *panel, int attribute, int value)
{
    PanelWindow *window = WindowOf(panel);
    switch (attribute) {
    case ATTR_LEFT:
        window->move(BoundedPosition(value), window->y());
        return 0;
    case ATTR_TOP:
        window->move(window->x(), BoundedPosition(value));
        return 0;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
        if (value < 0)
            return UIE_InvalidValue;
        window->SetClientSize(attribute == ATTR_WIDTH ? value : panel->client->width(),
                              attribute == ATTR_HEIGHT ? value : panel->client->height());
        return 0;
    case ATTR_BACKCOLOR: {
        QPalette palette = panel->client->palette();
        palette.setColor(QPalette::Window, UICORE_Colour(value));
        panel->client->setPalette(palette);
        panel->client->setProperty("tvxBackColor", value);
        return 0;
    }
    // Nonzero shows the panel through DisplayPanel; zero hides it as HidePanel does.
    case ATTR_VISIBLE:
        if (value)
            return DisplayPanel(panel->handle);
        Hide(panel);
        return 0;
    // Title is a text attribute, so a number is refused with a type mismatch, unlike an unknown
    // attribute.
    case ATTR_TITLE:
        return UIE_TypeMismatch;
    }
    return UIE_InvalidAttribute;
}

// Left and top belong to the window, while width and height belong to the client area, so the menu
// bar height is not included.
int GetPanelNumber(UiPanel *panel, int attribute, int *value)
{
    switch (attribute) {
    case ATTR_LEFT: *value = panel->window->x(); return 0;
    case ATTR_TOP: *value = panel->window->y(); return 0;
    case ATTR_WIDTH: *value = panel->client->width(); return 0;
    case ATTR_HEIGHT: *value = panel->client->height(); return 0;
    case ATTR_BACKCOLOR: {
        QVariant stored = panel->client->property("tvxBackColor");
        *value = stored.isValid() ? stored.toInt() : (int)(panel->client->palette().color(QPalette::Window).rgb() & 0xFFFFFF);
        return 0;
    }
    case ATTR_VISIBLE: *value = panel->window->isVisible() ? 1 : 0; return 0;
    case ATTR_TITLE: return UIE_TypeMismatch;
    }
    return UIE_InvalidAttribute;
}

// Every operation on a panel: on the main thread, with the panel looked up.
template <typename F>
int WithPanel(int handle, F &&f)
{
    return PLATFORM_OnMainThread([&]() -> int {
        if (!UICORE_Started())
            return UIE_NotInitialized;
        UiPanel *panel = UIMODEL_FindPanel(handle);
        // An unknown handle gives UIE_InvalidPanel without calling f; otherwise f's status is
        // returned as it is.
        return panel ? f(panel) : UIE_InvalidPanel;
    });
}

}  // namespace

UiPanel *UIMODEL_FindPanel(int panel)
{
    auto found = state.panels.find(panel);
    return found == state.panels.end() ? nullptr : found->second.get();
}

UiControl *UIMODEL_FindControl(int panel, int control)
{
    UiPanel *owner = UIMODEL_FindPanel(panel);
    if (!owner)
        return nullptr;
    auto found = owner->controls.find(control);
    return found == owner->controls.end() ? nullptr : &found->second;
}

// The client size is saved before the bar is attached, so the window grows by the bar's height and
// the client keeps its size; e.g. a 400 × 300 client with a 22-pixel bar gives a 400 × 322 window.
void UIMODEL_SetPanelMenuBarWidget(UiPanel *panel, QWidget *menuBar)
{
    PanelWindow *window = WindowOf(panel);
    QSize client = panel->client->size();
    window->menuBar = menuBar;
    if (menuBar) {
        menuBar->setParent(window);
        menuBar->show();
    }
    window->SetClientSize(client.width(), client.height());
    window->UpdateMinimum();
}

QWidget *UICORE_PanelWindow(int panel)
{
    UiPanel *found = UIMODEL_FindPanel(panel);
    return found ? found->window : nullptr;
}

// Always takes the first remaining handle, because one Discard can also remove several child
// entries.
void UICORE_DiscardAllPanels(void)
{
    while (!state.panels.empty())
        Discard(state.panels.begin()->first);
}

// Width and height are client sizes; the window gets the menu bar height added to the height.
int UICORE_OperatorResize(int panel, int width, int height)
{
    return WithPanel(panel, [&](UiPanel *found) -> int {
        PanelWindow *window = WindowOf(found);
        bool visible = window->isVisible();
        // Set only around the resize, so the resize event raised for a visible window is reported
        // as the operator's.
        window->operatorAction = true;
        window->resize(BoundedSize(width, 0), BoundedSize(height, window->MenuHeight()) + window->MenuHeight());
        window->operatorAction = false;
        // A hidden window gets its resize event only when shown again.
        if (!visible)
            UICORE_PanelEvent(panel, EVENT_PANEL_SIZE, 0, 0);
        return 0;
    });
}

// Returns 1 when the panel was shrunk or moved, 0 when it is left as it was.
int PLATFORM_PlacePanelOnScreen(int panel)
{
    return WithPanel(panel, [](UiPanel *found) -> int {
        PanelWindow *window = WindowOf(found);
        QScreen *primary = QGuiApplication::primaryScreen();
        if (!primary)
            return 0;
        int changed = 0;
        // A window far larger than all screens together shows nothing more,
        // its edges are out of reach, and painting it takes long.
        const QRect desktop = primary->virtualGeometry();
        // Twice the desktop, but no more than kMaxSize; e.g. a 1920-wide desktop gives 3840, while
        // one 10000 wide gives 16384.
        const int maxWidth = kMaxSize / 2 > desktop.width() ? 2 * desktop.width() : kMaxSize;
        const int maxHeight = kMaxSize / 2 > desktop.height() ? 2 * desktop.height() : kMaxSize;
        const QSize client = found->client->size();
        if (client.width() > maxWidth || client.height() + window->MenuHeight() > maxHeight) {
            window->SetClientSize(std::min(client.width(), maxWidth),
                                  std::min(client.height(), maxHeight - window->MenuHeight()));
            changed = 1;
        }
        const QRect frame = window->frameGeometry();
        // The grip is the frame's top 30 pixels, or the whole frame if it is shorter. It counts as
        // reachable when one screen's available area shows at least 100 pixels of its width (or
        // all of it if narrower) and at least 10 of its height. E.g. a 400-wide frame at x 1900 on
        // one 1920-wide screen shows 20 pixels and is moved.
        const QRect grip(frame.left(), frame.top(), frame.width(), std::min(frame.height(), kGripHeight));
        const int needWidth = std::min(grip.width(), kGripWidth);
        for (QScreen *screen : QGuiApplication::screens()) {
            const QRect part = grip & screen->availableGeometry();
            if (!part.isEmpty() && part.width() >= needWidth && part.height() >= std::min(grip.height(), kGripMinHeight))
                return changed;
        }
        const QRect area = primary->availableGeometry();
        // Up to 100 pixels in from the primary area's corner, less when the frame barely fits;
        // e.g. area 1920, frame 1880 gives 40, and a frame wider than the area gives 0.
        const int left = area.left() + std::clamp(area.width() - frame.width(), 0, kDefaultLeft);
        const int top = area.top() + std::clamp(area.height() - frame.height(), 0, kDefaultTop);
        window->move(left, top);
        return 1;
    });
}

int LoadPanel(int parentPanel, const char *fileName, int panelResourceId)
{
    return PLATFORM_OnMainThread([&] { return LoadPanelOnMain(parentPanel, fileName, panelResourceId); });
}

int DisplayPanel(int panel)
{
    return WithPanel(panel, [](UiPanel *found) {
        // Show, raise and activate bring the window to the front; active is recorded even if the
        // window system does not activate it.
        found->window->show();
        found->window->raise();
        found->window->activateWindow();
        state.active = found->handle;
        return 0;
    });
}

int HidePanel(int panel)
{
    return WithPanel(panel, [](UiPanel *found) {
        Hide(found);
        return 0;
    });
}

int InstallPopup(int panel)
{
    return WithPanel(panel, [](UiPanel *found) {
        // Modality can change only while the window is hidden.
        found->window->hide();
        RemoveFromPopups(found->handle);
        found->window->setWindowModality(Qt::ApplicationModal);
        state.popups.push_back(found->handle);
        found->window->show();
        found->window->raise();
        found->window->activateWindow();
        state.active = found->handle;
        return 0;
    });
}

int RemovePopup(int allPopups)
{
    return PLATFORM_OnMainThread([&]() -> int {
        if (!UICORE_Started())
            return UIE_NotInitialized;
        // Each pass removes the newest entry, either through Hide or by popping a handle that is
        // no longer a panel, so the loop ends. With allPopups zero, only one pass runs.
        while (!state.popups.empty()) {
            if (UiPanel *top = UIMODEL_FindPanel(state.popups.back()))
                Hide(top);
            else
                state.popups.pop_back();
            if (!allPopups)
                break;
        }
        return 0;
    });
}

int DiscardPanel(int panel)
{
    return WithPanel(panel, [](UiPanel *found) {
        Discard(found->handle);
        return 0;
    });
}

int SetActivePanel(int panel)
{
    // The panel is not shown, so a hidden panel stays hidden even though it is recorded as active.
    return WithPanel(panel, [](UiPanel *found) {
        found->window->raise();
        found->window->activateWindow();
        state.active = found->handle;
        return 0;
    });
}

int GetActivePanel(void)
{
    return PLATFORM_OnMainThread([]() -> int {
        if (!UICORE_Started())
            return UIE_NotInitialized;
        // Prefers Qt's active window when it belongs to a panel; otherwise the recorded panel if
        // it still exists, else 0.
        if (QWidget *window = QApplication::activeWindow())
            for (const auto &[handle, panel] : state.panels)
                if (panel->window == window)
                    return handle;
        return UIMODEL_FindPanel(state.active) ? state.active : 0;
    });
}

int SetPanelAttribute(int panel, int attribute, int value)
{
    return WithPanel(panel, [&](UiPanel *found) { return SetPanelNumber(found, attribute, value); });
}

int SetPanelAttribute(int panel, int attribute, double value)
{
    // Rounded half away from zero, e.g. 2.5 gives 3 and −2.5 gives −3.
    return WithPanel(panel, [&](UiPanel *found) { return SetPanelNumber(found, attribute, (int)std::lround(value)); });
}

int SetPanelAttribute(int panel, int attribute, const char *value)
{
    return WithPanel(panel, [&](UiPanel *found) -> int {
        // Probing the number getter tells a numeric attribute (type mismatch) apart from an
        // unknown one (invalid attribute).
        if (attribute != ATTR_TITLE) {
            int unused = 0;
            return GetPanelNumber(found, attribute, &unused) == 0 ? UIE_TypeMismatch : UIE_InvalidAttribute;
        }
        found->window->setWindowTitle(UICORE_Text(value));
        return 0;
    });
}

int GetPanelAttribute(int panel, int attribute, int *value)
{
    return WithPanel(panel, [&](UiPanel *found) -> int {
        int result = 0;
        int status = GetPanelNumber(found, attribute, &result);
        // value may be null: the status is still returned and nothing is written.
        if (status == 0 && value)
            *value = result;
        return status;
    });
}

int GetPanelAttribute(int panel, int attribute, double *value)
{
    int number = 0;
    // Read through the int getter and widened, so the result always holds a whole number.
    int status = GetPanelAttribute(panel, attribute, &number);
    if (status == 0 && value)
        *value = number;
    return status;
}

int PLATFORM_GetPanelAttributeText(int panel, int attribute, char *value, size_t size)
{
    return WithPanel(panel, [&](UiPanel *found) -> int {
        if (attribute != ATTR_TITLE) {
            int unused = 0;
            return GetPanelNumber(found, attribute, &unused) == 0 ? UIE_TypeMismatch : UIE_InvalidAttribute;
        }
        // The title is copied into the caller's buffer of size bytes through UICORE_CopyText.
        UICORE_CopyText(found->window->windowTitle(), value, size);
        return 0;
    });
}
