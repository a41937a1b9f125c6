// Internal to platform/: the live panels and controls behind the handles.
// Main thread only. Included by the user-interface sources of platform/,
// never above it.
#pragma once

#include "platform/PanelFile.h"
#include "platform/UserInterface.h"

#include <map>
#include <string>
#include <vector>

class QWidget;
class QLabel;
class QTimer;
class QMenuBar;

enum UiControlKind {
    UI_COMMAND_BUTTON,
    UI_TEXT_MSG,
    UI_TEXT_BOX,
    UI_STRING,
    UI_NUMERIC,
    UI_LED,
    UI_CHECK_BOX,
    UI_TOGGLE_BUTTON,
    UI_RADIO_BUTTON,
    UI_RING,
    UI_PROGRESS_BAR,
    UI_TABLE,
    UI_GRAPH,
    UI_TIMER,
    UI_PICTURE,
    UI_FRAME,
    UI_DECORATION,
};

struct UiControl {
    int panel = 0;                 // owning panel handle
    int id = 0;                    // control number from the panel file
    UiControlKind kind = UI_DECORATION;
    QWidget *widget = nullptr;     // null for timers
    QLabel *label = nullptr;       // caption shown beside the control, if any
    QTimer *timer = nullptr;       // timers only
    CtrlCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
};

struct UiPanel {
    int handle = 0;
    int resourceId = 0;            // panel number in its file
    int parent = 0;                // parent panel handle, 0 for none
    QWidget *window = nullptr;     // top-level window: optional menu bar above the client area
    QWidget *client = nullptr;     // the controls' parent; ATTR_WIDTH/ATTR_HEIGHT are its size
    PanelCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    std::map<int, UiControl> controls;
    int menuBar = 0;               // menu bar handle, 0 for none
    // Keys that no control takes: Enter presses the command button the
    // operator moved the focus to, else enterButton; Escape presses
    // escapeButton or, with escapeCloses, acts as the close box (0: none).
    int enterButton = 0;
    int escapeButton = 0;
    bool escapeCloses = false;
    int operatorFocus = 0;         // control the operator last moved the focus to, 0: none
};

// Looks up a live panel or control; null when the handle or number is unknown.
UiPanel *UIMODEL_FindPanel(int panel);
UiControl *UIMODEL_FindControl(int panel, int control);

// Widget factories of the graph and table controls (their own sources build
// them), called by LoadPanel for controls of those kinds.
QWidget *UIGRAPH_Create(QWidget *parent, const PanelFileControl &definition);
QWidget *UITABLE_Create(QWidget *parent, const PanelFileControl &definition, UiControl *control);
// Menu bar of a panel, built from its definition; returns its handle.
// It places its widget with UIMODEL_SetPanelMenuBarWidget.
int UIMENU_CreateMenuBar(UiPanel *panel, const PanelFileMenuBar &definition);
void UIMENU_DiscardMenuBar(int menuBar);
// Puts a menu bar widget above the panel's client area, keeping the client
// area's size.
void UIMODEL_SetPanelMenuBarWidget(UiPanel *panel, QWidget *menuBar);

// Held while a callback runs. A discarded panel's window is deleted only
// once no callback is running, since one may be running inside its widgets;
// every call of a panel, control or menu callback holds one. What the
// callback does is the program's, even while the operator's key or click
// that set it off is handled: the focus it moves is no operator's choice.
struct UiCallbackScope {
    UiCallbackScope();
    ~UiCallbackScope();
    UiCallbackScope(const UiCallbackScope &) = delete;
    UiCallbackScope &operator=(const UiCallbackScope &) = delete;

private:
    int operatorMoves;  // the operator's focus moves under way outside it
};

// Menu callback bound to a name by the generated bindings; null when the
// program defines none of that name.
MenuCallbackPtr UIMODEL_FindMenuCallback(const std::string &name);

// Colour conversions (0xRRGGBB).
unsigned UIMODEL_ColourFromRgb(int rgb);
