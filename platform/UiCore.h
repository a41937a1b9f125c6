// Internal to the panel and control sources of platform/: what the run-time,
// panels, controls, popups and test actions share. Main thread only.
#pragma once

#include "platform/EventLoop.h"
#include "platform/UiModel.h"

#include <QColor>
#include <QString>

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

// Texts cross the interface as single-byte (Latin-1) strings.
QString UICORE_Text(const char *text);
// Paths cross it as the file system's bytes: shown with their own characters.
QString UICORE_PathText(const char *path);
// Copies a text into a caller's buffer, always terminated, cut to fit.
void UICORE_CopyText(const QString &text, char *out, size_t size);
// Label text: "__" before a letter marks the access key; other '&' stay plain.
QString UICORE_LabelText(const QString &text);
QColor UICORE_Colour(int rgb);

// Callbacks bound by name through the generated bindings.
PanelCallbackPtr UICORE_FindPanelCallback(const std::string &name);
CtrlCallbackPtr UICORE_FindCtrlCallback(const std::string &name);

// Calls the callbacks. Each looks the panel or control up again, so a
// callback may discard the panel of the event. Operator events only.
void UICORE_PanelEvent(int panel, int event, int eventData1, int eventData2);
void UICORE_CtrlEvent(int panel, int control, int event, int eventData1, int eventData2);

// A discarded panel's window is deleted only once no callback is running,
// since a callback may be running inside one of its widgets.
void UICORE_DeleteLater(QWidget *window);
void UICORE_DeletePending(void);

// Whether the run-time is up (operations fail with UIE_NotInitialized before).
bool UICORE_Started(void);

// Panels (UiPanels.cpp).
void UICORE_DiscardAllPanels(void);
QWidget *UICORE_PanelWindow(int panel);
// Operator resize of the client area: the same path as a drag of the frame.
int UICORE_OperatorResize(int panel, int width, int height);

// Controls (UiControlBuild.cpp): builds the control's widgets on the panel's
// client area; false for a definition it cannot build.
bool UICORE_BuildControl(UiPanel *panel, const PanelFileControl &definition, UiControl *control,
                         std::string *error);
// Events (UiControlEvents.cpp): turns the operator's actions on a built
// control's widgets into its events.
void UICORE_WatchControl(UiControl *control);
// The key code a typed character gives key-press callbacks: its single-byte
// code, 0 for none. A character beyond Latin-1 has none, since the codes
// from 256 up name keys (Delete, Enter, Escape).
int UICORE_CharacterCode(const QKeyEvent *key);
// Whether the operator's Tab, Shift+Tab or arrow key (without Ctrl, Alt or
// Meta) or mouse press is being handled now, outside the callbacks it sets
// off (UiRuntime.cpp).
bool UICORE_OperatorMovesFocus(void);
// Whether the event shows the operator putting the focus on the widget: it
// came there while the operator's Tab, Shift+Tab, arrow or click was handled.
// The program's moves (a button dimmed or hidden under the focus, setFocus
// from code, the focus a window opens with or gets back when activated) are
// not the operator's, nor is a key that moves no focus.
bool UICORE_OperatorFocuses(QObject *widget, QEvent *event);
// Whether the event takes the focus off the widget for another place, not
// only away with its window (deactivated, a menu opened), to which it comes
// back.
bool UICORE_FocusLeaves(const QEvent *event);
// Control mode (VAL_HOT, VAL_NORMAL, VAL_INDICATOR) and access to it.
int UICORE_CtrlMode(const UiControl *control);
void UICORE_SetCtrlMode(UiControl *control, int mode);
// Operator commit and value change of a control, as a click or an edit
// ending with Enter would give them.
void UICORE_OperatorValueChanged(int panel, int control);
void UICORE_OperatorCommit(int panel, int control);

// Control values (UiControls.cpp): one value of either kind.
struct UiValue {
    bool isText = false;
    double number = 0;
    QString text;
};
int UICORE_SetValue(UiControl *control, const UiValue &value);
int UICORE_GetValue(const UiControl *control, UiValue *value);

// Control attributes (UiCtrlAttributes.cpp).
int UICORE_SetAttribute(UiControl *control, int attribute, const UiValue &value);
int UICORE_GetAttribute(const UiControl *control, int attribute, UiValue *value);
// Display settings passed by number that change nothing here.
bool UICORE_IgnoredAttribute(int attribute);

// Runs an operation on a control on the main thread, with the handles
// checked.
template <typename F>
int UICORE_WithControl(int panel, int control, F &&f)
{
    return PLATFORM_OnMainThread([&]() -> int {
        if (!UICORE_Started())
            return UIE_NotInitialized;
        if (!UIMODEL_FindPanel(panel))
            return UIE_InvalidPanel;
        UiControl *found = UIMODEL_FindControl(panel, control);
        return found ? f(found) : UIE_InvalidControl;
    });
}
