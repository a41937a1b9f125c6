// The program for the termination-signal tests to signal: the whole program
// started as tvxfmd starts, with an unsaved survey and one dialog opened
// through the menus as the operator would, left open for the signal.
//
//   tvx_dialog_child KIND MARKER
//
// KIND: message (Help > About), unsaved (File > Exit asks the unsaved
// question), file (File > Save of a survey never saved: the file dialog),
// panel (View > Survey Table Columns: a dialog panel), progress (File > PDF
// Survey Report of a long survey: its worker's progress popup; the worker's
// own file dialog is answered). MARKER: a file written once the
// dialog is open. The exit status is the main loop's.
#include <QApplication>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "MainWindowUI.h"
#include "core/AppMain.h"
#include "core/FMDTest.h"
#include "platform/EventLoop.h"
#include "platform/UiTesting.h"
#include "platform/UiTestingWidgets.h"
#include "platform/UserInterface.h"
#include "survey/Surveys.h"

namespace {

struct Kind {
    const char *name;
    int menuItem;
    int tests;  // in the unsaved survey
};
const Kind kKinds[] = {
    {"message", MENU_HELP_ABOUT, 1},
    {"unsaved", MENU_FILE_EXIT, 1},
    {"file", MENU_FILE_SAVE, 1},
    {"panel", MENU_VIEW_COLUMNS, 1},
    {"progress", MENU_FILE_REPORT_PDF, 3000},
};

// Main thread: the modal window on top, if any.
bool DialogOpen(void) { return QApplication::activeModalWidget() != nullptr; }

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    const Kind *kind = nullptr;
    for (const Kind &k : kKinds)
        if (strcmp(argv[1], k.name) == 0)
            kind = &k;
    if (!kind)
        return 2;
    const std::string marker = argv[2];
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    static char arg0[] = "tvxfmd";
    char *args[] = {arg0, nullptr};
    if (APPMAIN_StartUp(1, args) != 1)
        return 3;
    if (kind->menuItem == MENU_FILE_REPORT_PDF) {
        // The report's own file dialog is answered, so that its progress follows.
        const std::string report = marker + ".pdf";
        PLATFORM_SetPopupResponder([report](PopupRequest &request) {
            if (request.kind != POPUP_FILE_SELECT)
                return 0;
            request.path = report;
            return int(VAL_NEW_FILE_SELECTED);
        });
    }
    for (int i = 0; i < kind->tests; ++i) {
        FmdTestRecord test = {};
        test.result = FMD_RESULT__DRY;
        snprintf(test.testId, sizeof test.testId, "T%d", i + 1);
        SURVEYS_InsertTest(&test);
    }

    // The operator's menu choice, from the main loop; its dialog's own loop
    // runs inside it.
    const int mainThread = PLATFORM_MainThreadId();
    const int item = kind->menuItem;
    PLATFORM_PostToThread(mainThread, [item] { PLATFORM_OperatorMenuItem(ghMainPanel, item); });

    // Tells the test once the dialog is up, by asking the main thread.
    static std::atomic<bool> told{false};
    std::thread watcher([mainThread, marker] {
        while (!told) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            PLATFORM_PostToThread(mainThread, [marker] {
                if (told || !DialogOpen())
                    return;
                if (FILE *f = fopen(marker.c_str(), "w"))
                    fclose(f);
                told = true;
            });
        }
    });
    watcher.detach();
    return APPMAIN_MainLoop();
}
