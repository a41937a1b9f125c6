// The keyboard against the simulator, as the operator meets it: each dialog
// opened from the menus or the main window's buttons takes Escape for its
// Cancel (or Close) and Enter for its OK; the auto-detection and the system
// test popups take them too; File New, Open and Save answer Ctrl+N, Ctrl+O
// and Ctrl+S. Enter presses the button the operator moved the focus to,
// typed characters are no commands, Tab leaves every control, and the Notes
// boxes hold what their fields keep.
#include "tests/ui/EndToEndFixture.h"
#include "tests/support/OperatorActions.h"
#include "tests/support/OperatorKeys.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "link/AutoDetectGauge.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "ui/StatusPanelCallbacks.h"
#include "AutoDetectGaugePanel.h"
#include "WorkPackageUI.h"

namespace e2e {
namespace {

const std::string kSetParams = "0x8305";

bool PanelOpen(int panel)
{
    int visible = 0;
    return panel > 0 && GetPanelAttribute(panel, ATTR_VISIBLE, &visible) == 0 && visible;
}

bool ControlDimmed(int panel, int control)
{
    int dimmed = 1;
    GetCtrlAttribute(panel, control, ATTR_DIMMED, &dimmed);
    return dimmed != 0;
}

// One dialog and one key: how it opens, what the operator does in it before
// the key, when the key may come, and whether the dialog's work was done.
struct DialogKey {
    const char *title;
    std::function<void()> open;
    std::function<void(int panel)> edit;
    std::function<bool(int panel)> ready;
    int key;
    std::function<bool()> confirmed;
    bool expectConfirmed;
};

class KeyboardEndToEndTest : public EndToEndFixture
{
protected:
    // Popups are answered as an operator who keeps the survey and picks the
    // file named in filePath.
    void AnswerPopups()
    {
        PLATFORM_SetPopupResponder([this](PopupRequest &request) {
            popups.push_back({request.title, request.message});
            if (request.kind == POPUP_FILE_SELECT) {
                request.path = filePath;
                return filePath.empty() ? int(VAL_NO_FILE_SELECTED) : int(VAL_EXISTING_FILE_SELECTED);
            }
            return request.kind == POPUP_GENERIC ? 2 : 1;  // "Don't Save" / yes / OK
        });
    }

    static std::function<void()> Menu(int item)
    {
        return [item] { ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, item)); };
    }
    static std::function<void()> Button(int control)
    {
        return [control] { ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, control), 0); };
    }

    std::string SettingsFile() const { return tmp.path + "/Tarvex K7-FMD/appdata.dat"; }
    // The settings file is written only by a confirmed settings dialog here.
    std::function<bool()> SettingsWritten() const
    {
        const std::string path = SettingsFile();
        return [path] { return access(path.c_str(), F_OK) == 0; };
    }

    // Opens the dialog, acts and types the key in it once it is on view. A
    // key that leaves the dialog open fails the case; the dialog is then
    // closed with its close box so that the next case can run.
    void Run(const DialogKey &c)
    {
        SCOPED_TRACE(std::string(c.title) + (c.key == Qt::Key_Escape ? ": Escape" : ": Enter"));
        struct Shared {
            int panel = 0;
            bool typed = false;
            bool stuck = false;
        };
        auto s = std::make_shared<Shared>();
        const int state = State();
        unlink(SettingsFile().c_str());
        TEST_OnPanelShown(c.title, [s, c](int panel) {
            s->panel = panel;
            if (c.edit)
                c.edit(panel);
            TEST_OnMainThreadWhen([s, c] { return !c.ready || c.ready(s->panel); },
                                  [s, c] {
                                      s->typed = OperatorKey(s->panel, c.key);
                                      const double deadline = Timer() + 2.0;
                                      TEST_OnMainThreadWhen([deadline] { return Timer() > deadline; },
                                                            [s] {
                                                                if (!PanelOpen(s->panel))
                                                                    return;
                                                                s->stuck = true;
                                                                PLATFORM_OperatorClosePanel(s->panel);
                                                            });
                                  });
        });
        c.open();
        ASSERT_TRUE(PumpUntil([s] { return s->typed && (!PanelOpen(s->panel) || s->stuck); }, kWait))
            << "opened " << s->panel << ", typed " << s->typed;
        EXPECT_FALSE(s->stuck) << "the key left the dialog open";
        // What the dialog started (a command to the instrument) may take a
        // moment; what it left undone stays undone.
        ASSERT_TRUE(WaitState(state, kWait)) << "state " << State();
        if (c.expectConfirmed)
            PumpUntil(c.confirmed, kWait);
        else
            Pump(0.3);
        EXPECT_EQ(c.expectConfirmed, c.confirmed());
    }

    // Both keys on one dialog: Escape leaves its work undone, Enter does it.
    void RunBoth(DialogKey c)
    {
        c.key = Qt::Key_Escape;
        c.expectConfirmed = false;
        Run(c);
        c.key = Qt::Key_Return;
        c.expectConfirmed = true;
        Run(c);
    }

    // One test in the survey, unsaved, its row the active one of the table.
    static void OneTestInTheSurvey()
    {
        FmdTestRecord test{};
        test.result = FMD_RESULT__DRY;
        snprintf(test.testId, sizeof test.testId, "%s", "K7");
        SURVEYS_InsertTest(&test);
        SURVEYGRID_RefreshCurrentSurvey();
        ASSERT_EQ(1, SURVEYS_NumberOfTestResults());
        ASSERT_EQ(1, SURVEY_Get()->unsaved);
    }

    // Acts on the first widget find() gives, from a timer: it runs inside
    // whatever event loop turns then, a message box's or a menu's own.
    void WhenShown(std::function<QWidget *()> find, std::function<void(QWidget *)> act)
    {
        watcher = std::make_unique<QTimer>();
        QTimer *timer = watcher.get();
        QObject::connect(timer, &QTimer::timeout, [timer, find, act] {
            if (QWidget *shown = find()) {
                timer->stop();
                act(shown);
            }
        });
        timer->start(10);
    }

    struct Typed {
        bool done = false;
        std::string focus;  // the caption of the button with the focus before the first key
    };

    // Once a message box has the keyboard (on view, its window active, the
    // focus on the button it opened with), types the keys into it one after
    // the other, each at the button with the focus, until one answers it. A
    // key typed before then would move the focus where no one sees it.
    std::shared_ptr<Typed> TypeIntoMessageBox(std::vector<std::pair<int, int>> keys)
    {
        auto typed = std::make_shared<Typed>();
        WhenShown(
            []() -> QWidget * {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || !box->isVisible() || !box->isActiveWindow())
                    return nullptr;
                auto *button = qobject_cast<QAbstractButton *>(box->focusWidget());
                return button && button->hasFocus() ? box : nullptr;
            },
            [keys, typed](QWidget *box) {
                typed->focus = static_cast<QAbstractButton *>(box->focusWidget())->text().toStdString();
                for (const auto &[key, modifiers] : keys) {
                    if (!box->isVisible())
                        break;  // answered: the keys after go nowhere
                    QWidget *target = box->focusWidget() ? box->focusWidget() : box;
                    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
                }
                typed->done = true;
            });
        return typed;
    }

    // Once a context menu is open, reads its entries and chooses one by its
    // access key.
    std::shared_ptr<std::vector<std::string>> ChooseFromMenu(int accessKey)
    {
        auto offered = std::make_shared<std::vector<std::string>>();
        WhenShown([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); },
                  [offered, accessKey](QWidget *menu) {
                      for (QAction *action : menu->actions())
                          if (action->isVisible() && !action->isSeparator())
                              offered->push_back(action->text().toStdString());
                      QTest::keyClick(menu, Qt::Key(accessKey));
                  });
        return offered;
    }

    void TearDown() override
    {
        watcher.reset();
        EndToEndFixture::TearDown();
    }

    std::unique_ptr<QTimer> watcher;
    std::string filePath;
};

TEST_F(KeyboardEndToEndTest, EveryDialogTakesEscapeAndEnter)
{
    StartApp("expert");
    AnswerPopups();
    gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;

    // Only while disconnected.
    RunBoth({"COM Port Setup", Menu(MENU_CONFIG_COM_SETUP),
             [](int panel) { PLATFORM_OperatorSetValue(panel, COMSETUPPANEL_ComPortNumber, 12); }, nullptr, 0,
             [] { return gAppSettings.subseaConnection.comPort == 12; }, false});
    APPSETTINGS_SetSubseaConnectionSettings(kComPort, 115200, FMD_GAUGE_TYPE);

    ConnectToReady();
    RunBoth({"Test Setup", Menu(MENU_TEST_SETUP), nullptr, nullptr, 0,
             [] { return (gAppStatus.flags & APPSTATUS_FLAG__MEMBER_CONFIRMED) != 0; }, false});
    const int calibrations = CountCommands("FMD mode=4 start=1");
    RunBoth({"Probe Position Sensor Calibration", Menu(MENU_CONFIG_PPS_CALIBRATION), nullptr, nullptr, 0,
             [&] { return CountCommands("FMD mode=4 start=1") > calibrations; }, false});
    Run({"Instrument Status", Menu(MENU_CONFIG_STATUS), nullptr, nullptr, Qt::Key_Escape,
         [] { return giStatusPanelVisible != 0; }, false});
    RunBoth({"FMD Gain Settings", Menu(MENU_CONFIG_GAIN_SETTINGS), nullptr, nullptr, 0, SettingsWritten(), false});
    RunBoth({"Settings", Menu(MENU_CONFIG_SETTINGS), nullptr, nullptr, 0, SettingsWritten(), false});
    RunBoth({"Results Output Setup", Menu(MENU_CONFIG_RESULTS_OUTPUT), nullptr, nullptr, 0, SettingsWritten(), false});
    RunBoth({"Report Setup", Menu(MENU_CONFIG_REPORT_SETUP), nullptr, nullptr, 0, SettingsWritten(), false});
    RunBoth({"Survey Table Columns", Menu(MENU_VIEW_COLUMNS), nullptr, nullptr, 0, SettingsWritten(), false});
    // A dry test: it may be overridden and logged.
    sim::CycleSpec dry;
    dry.kind = sim::CycleKind::Valid;
    sim::Options o = simulator.GetOptions();
    o.cycles = {dry, dry, dry};
    simulator.SetOptions(o);
    PressStart(200, MEMBER_TYPE__VERTICAL);
    ASSERT_TRUE(WaitForTestEnd(3));
    Pump(0.1);
    RunBoth({"Override Test Result", Button(MAINPANEL_OverrideButton),
             [](int panel) { PLATFORM_OperatorSetValue(panel, OVERRIDE_OverrideReason, "Seen flooded"); }, nullptr,
             0, [] { return FMDTEST_Get()->result == FMD_RESULT__FLOODED_OVERRIDDEN; }, false});
    // Enter in the notes starts a new line of them; it logs nothing.
    Run({"Log Test Results", Button(MAINPANEL_LogResultButton),
         [](int panel) {
             SetActiveCtrl(panel, LOGPANEL_Notes);
             OperatorKey(panel, Qt::Key_Return);
         },
         nullptr, Qt::Key_Escape, [] { return SURVEYS_NumberOfTestResults() > 0; }, false});
    RunBoth({"Log Test Results", Button(MAINPANEL_LogResultButton),
             [](int panel) { PLATFORM_OperatorSetValue(panel, LOGPANEL_TestId, "K7"); }, nullptr, 0,
             [] { return SURVEYS_NumberOfTestResults() > 0; }, false});

    RunBoth({"Survey Details", Menu(MENU_FILE_SURVEY_DETAILS),
             [](int panel) { PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_SurveyTitle, "Keyed"); }, nullptr, 0,
             [] { return std::string(SURVEY_Get()->title) == "Keyed"; }, false});
    filePath = tmp.File("plan.csv");
    std::ofstream(filePath, std::ios::binary) << "Location,ID,Size,Orientation\nLeg A,N-1,300,HM\n";
    RunBoth({"Work Package Import", Menu(MENU_FILE_IMPORT_WORK_PACKAGE),
             [](int panel) { PLATFORM_OperatorCommit(panel, WORKPACKAGE_BrowseButton); }, nullptr, 0,
             [] { return SURVEY_Get()->surveyType != SURVEY_TYPE__ORDINARY; }, false});
    // Update is usable once the instrument has sent its parameters, and asks
    // before it sends them.
    RunBoth({"Subsea FMD Test Parameters", Menu(MENU_CONFIG_SUBSEA_PARAMETERS), nullptr,
             [](int panel) { return !ControlDimmed(panel, PARAMSFMDPANEL_UpdateButton); }, 0,
             [this] { return CountCommands(kSetParams) > 0; }, false});
}

// Escape ends the scan as the close box does, which is what Stop does; then
// Done, the button left usable, takes Enter.
TEST_F(KeyboardEndToEndTest, AutoDetectStopsOnEscapeAndClosesOnEnter)
{
    StartApp();
    ASSERT_TRUE(PumpUntil(
        [] {
            int dimmed = 1;
            GetMenuBarAttribute(GetPanelMenuBar(ghMainPanel), MENU_CONNECT_AUTO_DETECT, ATTR_DIMMED, &dimmed);
            return dimmed == 0;
        },
        kWait));
    int panel = 0;
    TEST_OnPanelShown("Auto Detect FMD System", [&panel](int shown) {
        panel = shown;
        OperatorKey(shown, Qt::Key_Escape);
        TEST_OnMainThreadWhen([shown] { return !ControlDimmed(shown, AUTODETECT_AutoDetectDoneButton); },
                              [shown] { OperatorKey(shown, Qt::Key_Return); });
    });
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_AUTO_DETECT));
    EXPECT_GT(panel, 0);
    EXPECT_FALSE(PanelOpen(panel));
    EXPECT_EQ(GAUGE_TYPE__NONE, AutoDetectGauge_GetGaugeType()) << "stopped before it reached the instrument";
    EXPECT_LT(AutoDetectGauge_GetComPort(), kComPort);
}

// Start takes Enter and opens the monitor; Escape aborts the monitor as
// Abort does; in a second monitor Enter starts the test once the level allows.
TEST_F(KeyboardEndToEndTest, SystemTestStartsAndAbortsByKeys)
{
    StartApp();
    ConnectToReady();
    for (int monitorKey : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(monitorKey == Qt::Key_Escape ? "Escape in the monitor" : "Enter in the monitor");
        const int monitorCommands = CountCommands("SYSTEMTEST mode=1 start=1");
        const int offCommands = CountCommands("SYSTEMTEST mode=0 start=1");
        TEST_OnPanelShown("Start System Test", [](int panel) { OperatorKey(panel, Qt::Key_Return); });
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONFIG_SYSTEM_TEST));
        const int monitor = WaitForMonitorAnswer(monitorCommands);
        ASSERT_GT(monitor, 0) << Join(CommandList());
        ASSERT_TRUE(PumpUntil([monitor] { return !ControlDimmed(monitor, SYSTESTMONITOR_MonitorStartButton); }, kWait));
        ASSERT_TRUE(OperatorKey(monitor, monitorKey));
        EXPECT_FALSE(PanelOpen(monitor));
        ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kTimeoutWait)) << "state " << State();
        const bool aborted = monitorKey == Qt::Key_Escape;
        // Abort switches the monitor mode off; Start runs the test.
        EXPECT_TRUE(PumpUntil([&] { return CountCommands("SYSTEMTEST mode=0 start=1") > offCommands; }, kWait) ||
                    !aborted)
            << Join(CommandList());
        EXPECT_EQ(aborted ? 0 : 1, CountCommands("SYSTEMTEST mode=2 start=1")) << Join(CommandList());
    }
    EXPECT_EQ(1, CountLogLines("System Test Passed!"));
}

// The operator Tabs to Start Test; the signal dips, so the program dims it and
// the focus moves on to Abort. Once the level is back, Enter presses the
// monitor's Enter button, Start, not Abort where the program put the focus.
TEST_F(KeyboardEndToEndTest, MonitorEnterIgnoresTheFocusTheProgramMoved)
{
    StartApp();
    ConnectToReady();
    const int monitorCommands = CountCommands("SYSTEMTEST mode=1 start=1");
    TEST_OnPanelShown("Start System Test", [](int panel) { OperatorKey(panel, Qt::Key_Return); });
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONFIG_SYSTEM_TEST));
    const int monitor = WaitForMonitorAnswer(monitorCommands);
    ASSERT_GT(monitor, 0) << Join(CommandList());
    ASSERT_TRUE(PumpUntil([monitor] { return !ControlDimmed(monitor, SYSTESTMONITOR_MonitorStartButton); }, kWait));
    ASSERT_TRUE(OperatorKey(monitor, Qt::Key_Tab));
    ASSERT_EQ(SYSTESTMONITOR_MonitorStartButton, FocusedControl(monitor));

    sim::Options o = simulator.GetOptions();
    o.monitorSignalLevel = 10;
    simulator.SetOptions(o);
    ASSERT_TRUE(PumpUntil([monitor] { return ControlDimmed(monitor, SYSTESTMONITOR_MonitorStartButton); }, kWait));
    ASSERT_EQ(SYSTESTMONITOR_MonitorAbortButton, FocusedControl(monitor));
    o.monitorSignalLevel = 80;
    simulator.SetOptions(o);
    ASSERT_TRUE(PumpUntil([monitor] { return !ControlDimmed(monitor, SYSTESTMONITOR_MonitorStartButton); }, kWait));

    ASSERT_TRUE(OperatorKey(monitor, Qt::Key_Return));
    EXPECT_FALSE(PanelOpen(monitor));
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kTimeoutWait)) << "state " << State();
    EXPECT_EQ(1, CountCommands("SYSTEMTEST mode=2 start=1")) << "the system test ran\n" << Join(CommandList());
    EXPECT_EQ(1, CountLogLines("System Test Passed!"));
}

// The shortcut keys reach File New, Open and Save from the main window
// whatever control has the focus, and not while a dialog is open over it.
TEST_F(KeyboardEndToEndTest, FileShortcutsReachNewOpenAndSave)
{
    StartApp();
    AnswerPopups();
    ASSERT_EQ(0, SetActiveCtrl(ghMainPanel, MAINPANEL_SurveyTable));
    ProcessSystemEvents();

    popups.clear();
    // New: the details of the new survey, confirmed with Enter. Ctrl+S
    // typed into that dialog saves nothing.
    Run({"Survey Details", [] { ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_N, Qt::ControlModifier)); },
         [](int panel) {
             OperatorKey(panel, Qt::Key_S, Qt::ControlModifier);
             PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_SurveyTitle, "By Ctrl+N");
         },
         nullptr, Qt::Key_Return, [] { return std::string(SURVEY_Get()->title) == "By Ctrl+N"; }, true});
    EXPECT_TRUE(popups.empty()) << "no file dialog while the details dialog was open";
    // The desktop gives the window its focus back once the dialog has gone.
    ASSERT_EQ(0, SetActivePanel(ghMainPanel));
    ProcessSystemEvents();

    struct Case {
        int key;
        const char *fileDialog;
    };
    for (const Case &c : {Case{Qt::Key_O, "Open Survey File"}, Case{Qt::Key_S, "Save Survey File"}}) {
        popups.clear();
        ASSERT_TRUE(OperatorKey(ghMainPanel, c.key, Qt::ControlModifier));
        ASSERT_EQ(1u, popups.size()) << c.fileDialog;
        EXPECT_EQ(c.fileDialog, popups[0].title);
    }
}

// The unsaved question on leaving, shown as it is: the button the operator
// Tabs to is the one Enter presses. Cancel keeps the program and the survey,
// Don't Save leaves without saving; Enter with no move still means Save.
TEST_F(KeyboardEndToEndTest, UnsavedQuestionTakesEnterOnTheButtonTabbedTo)
{
    StartApp();
    std::vector<std::string> fileDialogs;
    PLATFORM_SetPopupResponder([&](PopupRequest &r) {
        popups.push_back({r.title, r.message});
        if (r.kind == POPUP_FILE_SELECT) {
            fileDialogs.push_back(r.title);
            return int(VAL_NO_FILE_SELECTED);
        }
        return r.kind == POPUP_GENERIC ? int(POPUP_SHOW) : 1;
    });
    ASSERT_NO_FATAL_FAILURE(OneTestInTheSurvey());
    const std::pair<int, int> tab{Qt::Key_Tab, 0}, enter{Qt::Key_Return, 0},
        keypadEnter{Qt::Key_Enter, Qt::KeypadModifier};
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> keys;
        bool exits;
        bool asksForAFile;  // Save, whose file dialog the operator cancels
    };
    const Case cases[] = {
        {"Tab to Cancel, Enter", {tab, tab, enter}, false, false},
        {"Tab to Cancel, keypad Enter", {tab, tab, keypadEnter}, false, false},
        {"Enter", {enter}, false, true},
        {"Tab to Don't Save, Enter", {tab, enter}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        popups.clear();
        fileDialogs.clear();
        giExitApp = 0;
        const auto typed = TypeIntoMessageBox(c.keys);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_EXIT));
        EXPECT_TRUE(typed->done);
        EXPECT_EQ("Save", typed->focus);
        ASSERT_FALSE(popups.empty());
        EXPECT_EQ("Un-Saved Survey", popups[0].title);
        EXPECT_EQ(c.exits ? 1 : 0, giExitApp);
        EXPECT_EQ(c.asksForAFile ? std::vector<std::string>{"Save Survey File"} : std::vector<std::string>{},
                  fileDialogs);
        EXPECT_EQ(1, SURVEYS_NumberOfTestResults());
        EXPECT_EQ(1, SURVEY_Get()->unsaved);
        EXPECT_STREQ("", SURVEYS_GetCurrentPath());
    }
    giExitApp = 0;
}

// The delete question, shown as it is, binds nothing to Enter although it
// opens on Delete: Tab held with Ctrl, Alt or Meta moves no choice there, so
// Enter keeps the test (Escape then answers Cancel). Enter deletes only
// once the operator has moved onto Delete.
TEST_F(KeyboardEndToEndTest, DeleteQuestionTakesEnterOnlyOnTheButtonTabbedTo)
{
    StartApp();
    PLATFORM_SetPopupResponder([&](PopupRequest &r) {
        popups.push_back({r.title, r.message});
        return r.kind == POPUP_GENERIC ? int(POPUP_SHOW) : 1;
    });
    const std::pair<int, int> tab{Qt::Key_Tab, 0}, shiftTab{Qt::Key_Tab, Qt::ShiftModifier},
        enter{Qt::Key_Return, 0}, escape{Qt::Key_Escape, 0};
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> keys;
        int testsLeft;
    };
    const Case cases[] = {
        {"Ctrl+Tab, Enter", {{Qt::Key_Tab, Qt::ControlModifier}, enter, escape}, 1},
        {"Alt+Tab, Enter", {{Qt::Key_Tab, Qt::AltModifier}, enter, escape}, 1},
        {"Meta+Tab, Enter", {{Qt::Key_Tab, Qt::MetaModifier}, enter, escape}, 1},
        {"Enter", {enter, escape}, 1},
        {"Tab to Cancel, Enter", {tab, enter}, 1},
        {"Tab to Cancel, Shift+Tab back to Delete, Enter", {tab, shiftTab, enter}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (SURVEYS_NumberOfTestResults() == 0)
            ASSERT_NO_FATAL_FAILURE(OneTestInTheSurvey());
        ASSERT_EQ(0, SetActiveCtrl(ghMainPanel, MAINPANEL_SurveyTable));
        ProcessSystemEvents();
        popups.clear();
        const auto typed = TypeIntoMessageBox(c.keys);
        ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_Delete));
        EXPECT_TRUE(typed->done);
        EXPECT_EQ("&Delete", typed->focus);
        ASSERT_EQ(1u, popups.size());
        EXPECT_EQ("Delete Test Results", popups[0].title);
        EXPECT_EQ(c.testsLeft, SURVEYS_NumberOfTestResults());
        EXPECT_EQ(nullptr, QApplication::activeModalWidget()) << "the question was answered";
    }
}

// Characters typed into the survey table are no commands: U+0100 once asked
// to delete the test, its code being that of Delete, and U+0101 and U+0102
// stood for Enter and Escape. The Delete key still asks.
TEST_F(KeyboardEndToEndTest, TypedCharactersInTheSurveyTableAreNoCommands)
{
    StartApp();
    AnswerPopups();
    ASSERT_NO_FATAL_FAILURE(OneTestInTheSurvey());
    ASSERT_EQ(0, SetActiveCtrl(ghMainPanel, MAINPANEL_SurveyTable));
    ProcessSystemEvents();
    const char *const characters[] = {
        "\xC4\x80", "\xC4\x81", "\xC4\x82", "\xC4\x83", "\xC4\x84",  // U+0100..U+0104
        "\xC4\xBF", "\xC5\x93", "\xC6\x80", "\xC7\xBF", "\xC8\x80",  // U+013F, U+0153, U+0180, U+01FF, U+0200
        "\xE2\x82\xAC", "\xF0\x9F\x98\x80",                          // the euro sign, an emoji
        "d", " ", "\xC3\xBF",                                        // Latin-1 ones: d, space, y diaeresis
    };
    for (const char *c : characters) {
        SCOPED_TRACE(c);
        popups.clear();
        ASSERT_EQ(MAINPANEL_SurveyTable, FocusedControl(ghMainPanel));
        ASSERT_TRUE(OperatorType(ghMainPanel, c));
        Pump(0.05);
        EXPECT_EQ(0u, popups.size()) << Join(PopupMessages());
        EXPECT_EQ(1, SURVEYS_NumberOfTestResults());
    }
    popups.clear();
    ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_Delete));
    Pump(0.05);
    ASSERT_EQ(1u, popups.size());
    EXPECT_EQ("Delete Test Results", popups[0].title);
    EXPECT_EQ(1, SURVEYS_NumberOfTestResults()) << "the question was answered Cancel";
}

// Nothing keeps the keyboard: Tab and Shift+Tab leave the survey table and
// come back; Shift+F10 opens the row's context menu, whose entries work;
// Tab leaves the Notes box of the details dialog without typing a tab.
TEST_F(KeyboardEndToEndTest, TabLeavesTheTableAndTheNotesShiftF10OpensTheRowMenu)
{
    StartApp();
    AnswerPopups();
    ConnectToReady();  // other controls of the window then take the focus
    ASSERT_NO_FATAL_FAILURE(OneTestInTheSurvey());
    ASSERT_EQ(0, SetActiveCtrl(ghMainPanel, MAINPANEL_SurveyTable));
    ProcessSystemEvents();
    ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_Tab));
    EXPECT_NE(MAINPANEL_SurveyTable, FocusedControl(ghMainPanel));
    EXPECT_NE(0, FocusedControl(ghMainPanel));
    ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_Tab, Qt::ShiftModifier));
    ASSERT_EQ(MAINPANEL_SurveyTable, FocusedControl(ghMainPanel));

    // Delete Result from the menu asks about the test.
    popups.clear();
    auto offered = ChooseFromMenu(Qt::Key_D);
    ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_F10, Qt::ShiftModifier));
    Pump(0.05);
    const std::vector<std::string> entries = {"&View Result", "&Edit Result", "&Delete Result", "&Clear Result",
                                              "&Log Here Next"};
    EXPECT_EQ(entries, *offered);
    ASSERT_EQ(1u, popups.size()) << Join(PopupMessages());
    EXPECT_EQ("Delete Test Results", popups[0].title);

    // Edit Result opens the details; in its Notes, Tab moves on and Shift+Tab back.
    std::string notesAfterTab;
    int focusAfterTab = -1, focusAfterBackTab = -1;
    TEST_OnPanelShown("Edit Test Results", [&](int panel) {
        SetActiveCtrl(panel, LOGPANEL_Notes);
        OperatorKey(panel, Qt::Key_A);
        OperatorKey(panel, Qt::Key_Tab);
        focusAfterTab = FocusedControl(panel);
        OperatorKey(panel, Qt::Key_Tab, Qt::ShiftModifier);
        focusAfterBackTab = FocusedControl(panel);
        char notes[16] = "";
        GetCtrlVal(panel, LOGPANEL_Notes, notes);
        notesAfterTab = notes;
        OperatorKey(panel, Qt::Key_Escape);
    });
    offered = ChooseFromMenu(Qt::Key_E);
    ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_F10, Qt::ShiftModifier));
    ASSERT_TRUE(PumpUntil([&] { return focusAfterBackTab >= 0; }, kWait));
    EXPECT_NE(LOGPANEL_Notes, focusAfterTab);
    EXPECT_NE(0, focusAfterTab);
    EXPECT_EQ(LOGPANEL_Notes, focusAfterBackTab);
    EXPECT_EQ("a", notesAfterTab);
}

// Each Notes box holds what its field keeps, 254 characters: typing stops
// there, and what the box shows is what the survey keeps.
TEST_F(KeyboardEndToEndTest, NotesBoxesHoldWhatTheirFieldsKeep)
{
    StartApp();
    AnswerPopups();
    ASSERT_NO_FATAL_FAILURE(OneTestInTheSurvey());
    std::string typed;
    for (int i = 0; i < 30; ++i)
        typed += "0123456789";
    const std::string kept = typed.substr(0, 254);
    struct Case {
        const char *dialog;
        int notes, ok;
        std::function<void()> open;
        std::function<std::string()> stored;
    };
    const Case cases[] = {
        {"Edit Test Results", LOGPANEL_Notes, LOGPANEL_LogButton, [] { SURVEYS_EditTestResults(1); },
         [] {
             FmdTestRecord test{};
             SURVEYS_GetCopyTestResults(1, &test);
             return std::string(test.notes, strnlen(test.notes, sizeof test.notes));
         }},
        {"Survey Details", SURVEYDETAILS_SurveyNotes, SURVEYDETAILS_SurveyDetailsOkButton,
         [] { PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SURVEY_DETAILS); },
         [] { return std::string(SURVEY_Get()->notes, strnlen(SURVEY_Get()->notes, sizeof SURVEY_Get()->notes)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        std::string shown;
        bool done = false;
        TEST_OnPanelShown(c.dialog, [&](int panel) {
            SetActiveCtrl(panel, c.notes);
            OperatorType(panel, typed.c_str());
            char text[512] = "";
            GetCtrlVal(panel, c.notes, text);
            shown = text;
            PLATFORM_OperatorCommit(panel, c.ok);
            done = true;
        });
        c.open();
        ASSERT_TRUE(PumpUntil([&] { return done; }, kWait));
        EXPECT_EQ(kept, shown);
        EXPECT_EQ(kept, c.stored());
    }
}

}  // namespace
}  // namespace e2e
