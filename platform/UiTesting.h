// Test equipment for the user interface: answers popups instead of the
// operator, acts on controls and panels as the operator would, and saves a
// picture of a panel. Callable from any thread, like the rest of the
// user interface.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum PopupKind {
    POPUP_MESSAGE,      // MessagePopup
    POPUP_CONFIRM,      // ConfirmPopup
    POPUP_GENERIC,      // GenericMessagePopup
    POPUP_FILE_SELECT,  // FileSelectPopupEx
};

struct PopupRequest {
    PopupKind kind = POPUP_MESSAGE;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // generic popups: the labels given, in order
    // File popups.
    std::string defaultDirectory;
    std::string defaultFileSpec;
    std::string fileTypeList;
    int buttonLabel = 0;
    int restrictDirectory = 0;
    int restrictExtension = 0;
    // Answers the responder may give besides its result.
    std::string path;      // file popups: the chosen path
    std::string response;  // generic popups with an entry field: the text typed
};

// While a responder is set, popups are not shown: the responder gets each
// request on the main thread and its result is the popup's result, unless
// that is POPUP_SHOW: the popup is then shown as to the operator. An empty
// function shows popups again.
using PopupResponder = std::function<int(PopupRequest &)>;
void PLATFORM_SetPopupResponder(PopupResponder responder);
enum { POPUP_SHOW = -1000 };

// The operator types a path into the open file dialog, as its characters
// read (the path is the file system's UTF-8 bytes), and accepts it; a null
// path cancels the dialog. UIE_InvalidPanel when no file dialog is open.
int PLATFORM_OperatorChooseFile(const char *path);
// The operator answers the file dialog's own question whether to replace the
// existing file chosen: Yes when replace, else No. *question (when given)
// gets its text. UIE_InvalidPanel when that question is not open.
int PLATFORM_OperatorAnswerReplaceQuestion(bool replace, std::string *question);

// Operator actions: the same events reach the callbacks as for a real click,
// edit, close or resize. Negative UIE_ error for unknown handles.
int PLATFORM_OperatorCommit(int panel, int control);
int PLATFORM_OperatorSetValue(int panel, int control, int value);
int PLATFORM_OperatorSetValue(int panel, int control, double value);
int PLATFORM_OperatorSetValue(int panel, int control, const char *value);
int PLATFORM_OperatorClosePanel(int panel);
int PLATFORM_OperatorResize(int panel, int width, int height);  // client-area size

// Saves a PNG picture of the panel's window, drawn afresh.
int PLATFORM_GrabPanelImage(int panel, const char *pngPath);
// Saves a PNG picture of what the panel's window shows now, as last drawn:
// a part not drawn again after a change still shows what it showed before.
int PLATFORM_GrabPanelShownImage(int panel, const char *pngPath);

// Graphs, tables and menus.
#include "platform/UiTestingWidgets.h"
