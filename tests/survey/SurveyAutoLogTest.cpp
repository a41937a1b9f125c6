// Automatic logging while a survey command runs: a test that finishes during
// a save goes into the survey as soon as the save ends, whatever came of it;
// one that finishes while New, Open or the work-plan import runs goes into
// neither survey, the operator is told, and Log Result logs it afterwards;
// the unsaved question never discards a test logged after it was asked; and
// Log Result while a worker runs says why it does nothing.
#include "tests/support/SurveyTableFixture.h"
#include "tests/support/PanelOperator.h"

#include <fstream>
#include <iterator>

#include "core/AppLog.h"
#include "survey/SurveyCommands.h"
#include "survey/WorkPackageImportPanel.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowCallbacks.h"
#include "MainWindowUI.h"
#include "ReportUI.h"
#include "WorkPackageUI.h"

namespace {

const char kNotLoggedOne[] =
    "An FMD test finished while a survey was being opened, created or imported, so it has not been logged.";
const char kLogItNow[] = "\r\rPress Log Result to log it into the survey now on view.";
const char kReplaced[] = "\r\rIt can no longer be logged: a newer test has replaced it.";
const char kLoggedMeanwhile[] = "An FMD test finished meanwhile and has been logged into the survey, which is now "
                                "un-saved.\r\rThe survey has been kept so that the test is not lost.";
const char kBusy[] = "A survey is being opened or saved.\r\rPlease wait until it has finished.";

class SurveyAutoLogTest : public SurveyTableFixture
{
protected:
    void SetUp() override
    {
        SurveyTableFixture::SetUp();
        PLATFORM_SetPopupResponder([this](PopupRequest &r) { return Answer(r); });
    }

    // Popups are recorded; the unsaved question gets `unsavedAnswer`, a file
    // dialog `chosen`; `inPopup` runs once inside the next question or file
    // dialog, as a test that finishes while it is open.
    int Answer(PopupRequest &r)
    {
        if (r.kind != POPUP_FILE_SELECT)
            popups.push_back(r.message);
        if ((r.kind == POPUP_GENERIC || r.kind == POPUP_FILE_SELECT) && inPopup) {
            auto action = inPopup;
            inPopup = nullptr;
            action();
        }
        if (r.kind == POPUP_GENERIC)
            return unsavedAnswer;
        if (r.kind == POPUP_FILE_SELECT) {
            r.path = chosen;
            return chosen.empty() ? VAL_NO_FILE_SELECTED : VAL_EXISTING_FILE_SELECTED;
        }
        return 1;
    }

    // A test starts as the state machine starts one: a fresh live record.
    static void StartTest()
    {
        FMDTEST_CreateNewTest();
        FMDTEST_TestStarted();
    }
    // The live test ends as the state machine ends one with automatic
    // logging on: its final cycle stored, then the automatic log.
    static void FinishTest(bool flooded = false)
    {
        StartTest();
        FmdCycleResult cycle = {};
        cycle.size = SURVEY_CYCLE_SIZE;
        cycle.memberDiameter = 1000;
        cycle.floodedPosition = flooded ? 900 : 0;
        cycle.statusBits = CYCLE_BIT__VALID | CYCLE_BIT__FINAL | (flooded ? CYCLE_BIT__FLOODED : 0u);
        ASSERT_EQ(0, FMDTEST_AddResults(&cycle));
        SURVEYS_AutoLogTest();
    }
    // The operator overrides the live test as flooded.
    static void Override()
    {
        FMDTEST_SetOverrideReasonDialog([](char *reason, size_t size) {
            snprintf(reason, size, "%s", "Marine growth");
            return 0;
        });
        cbMainPanelControls(ghMainPanel, MAINPANEL_OverrideButton, EVENT_COMMIT, nullptr, 0, 0);
        FMDTEST_SetOverrideReasonDialog(nullptr);
    }
    // What happens while the next command waits for its survey worker: a
    // task on the main thread, which that wait runs.
    void WhileWorkerRuns(std::function<void()> what)
    {
        ranInWorkerWait = false;
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [this, what] {
            ranInWorkerWait = SURVEYS_IsOperationInProgress() != 0;
            what();
        });
    }
    // The operator presses Log Result and logs with the details offered.
    static void PressLogResult()
    {
        PanelOperator log([](int panel) {
            return PanelTitle(panel) == "Log Test Results" && PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton) >= 0;
        });
        cbMainPanelControls(ghMainPanel, MAINPANEL_LogResultButton, EVENT_COMMIT, nullptr, 0, 0);
    }

    // A saved ordinary survey of n dry tests T1..Tn at path.
    void SavedSurvey(const std::string &path, int n)
    {
        SurveyHeader header = {};
        snprintf(header.title, sizeof header.title, "%s", "Jacket A");
        SURVEYS_Create(&header);
        for (int i = 1; i <= n; ++i) {
            FmdTestRecord t = {};
            snprintf(t.testId, sizeof t.testId, "T%d", i);
            t.result = FMD_RESULT__DRY;
            t.flags = FMDTEST_FLAG__FINAL;
            SURVEYS_InsertTest(&t);
        }
        ASSERT_EQ(0, SURVEYS_SetCurrentPath(path.c_str()));
        ASSERT_EQ(0, SURVEYS_SaveToFile(path.c_str()));
        SURVEYGRID_RefreshCurrentSurvey();
        ASSERT_EQ(0, SURVEY_Get()->unsaved);
    }

    static std::vector<std::string> TestIds()
    {
        std::vector<std::string> ids;
        for (int i = 1; i <= SURVEYS_NumberOfTestResults(); ++i) {
            FmdTestRecord t = {};
            SURVEYS_GetCopyTestResults(i, &t);
            ids.push_back(std::string(t.testId, strnlen(t.testId, sizeof t.testId)));
        }
        return ids;
    }
    static FmdTestRecord Test(int position)
    {
        FmdTestRecord t = {};
        EXPECT_EQ(0, SURVEYS_GetCopyTestResults(position, &t)) << position;
        return t;
    }
    static bool LiveLogged() { return (FMDTEST_Get()->flags & FMDTEST_FLAG__LOGGED) != 0; }
    static bool LogResultOffered() { return MainAttribute(MAINPANEL_LogResultButton, ATTR_DIMMED) == 0; }
    static std::string LogText()
    {
        std::ifstream in(APPLOG_GetFilenameIncPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static int Count(const std::string &text, const std::string &part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    int unsavedAnswer = UNSAVED_SURVEY__DONT_SAVE;
    std::string chosen;
    std::function<void()> inPopup;
    bool ranInWorkerWait = false;
};

// Whatever comes of the save, the survey stays the same, and every test that
// finished while its worker read the survey is logged into it once it ends,
// as automatic logging logs a test: the next point ID, in the order they
// finished. The live record, when it is still that test, ends up logged, so
// Log Result does not log it again; a newer test in its place is untouched.
TEST_F(SurveyAutoLogTest, TestsThatFinishDuringASaveAreLoggedWhenItEnds)
{
    const std::string good = tmp.path + "/jacket.csf";
    const std::string unwritable = tmp.path + "/no such folder/jacket.csf";
    const struct Case {
        const char *name;
        int tests;                  // in the saved survey
        std::string path;           // where the save writes
        std::function<void()> during;
        bool cancel;                // in the save's progress popup
        std::vector<int> results;   // of the tests logged after the save
        bool liveLogged;            // the live record at the end
        int inFile;                 // records the file holds afterwards
        std::vector<std::string> failure;
    } cases[] = {
        {"one test", 2, good, [] { FinishTest(true); }, false, {FMD_RESULT__FLOODED}, true, 2, {}},
        {"two tests, the expert repeat", 2, good, [] { FinishTest(); FinishTest(true); }, false,
         {FMD_RESULT__DRY, FMD_RESULT__FLOODED}, true, 2, {}},
        {"a new test started after it", 2, good, [] { FinishTest(true); StartTest(); }, false,
         {FMD_RESULT__FLOODED}, false, 2, {}},
        {"overridden, then a new test", 2, good, [] { FinishTest(); Override(); StartTest(); }, false,
         {FMD_RESULT__FLOODED_OVERRIDDEN}, false, 2, {}},
        {"the save failed", 2, unwritable, [] { FinishTest(); }, false, {FMD_RESULT__DRY}, true, 2,
         {"Failed to Save Survey\r\r[Survey File Error]"}},
        {"the save cancelled", 3000, good, [] { FinishTest(); }, true, {FMD_RESULT__DRY}, true, 3000, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SavedSurvey(good, c.tests));
        ASSERT_EQ(0, SURVEYS_SetCurrentPath(c.path.c_str()));
        FMDTEST_ClearResults();
        popups.clear();
        const std::string logBefore = LogText();
        std::unique_ptr<PanelOperator> cancel;
        if (c.cancel) {
            ranInWorkerWait = false;
            cancel = std::make_unique<PanelOperator>([&](int panel) {
                if (PanelTitle(panel) != "Save Survey")
                    return false;
                ranInWorkerWait = SURVEYS_IsOperationInProgress() != 0;
                c.during();
                return PLATFORM_OperatorCommit(panel, PROGRESSPANEL_CancelButton) >= 0;
            });
        } else {
            WhileWorkerRuns(c.during);
        }
        SURVEYS_FromMenu_Save();
        ASSERT_TRUE(ranInWorkerWait) << "the test finished while the worker ran";

        std::vector<std::string> ids;
        for (int i = 1; i <= c.tests; ++i)
            ids.push_back("T" + std::to_string(i));
        for (size_t k = 0; k < c.results.size(); ++k)
            ids.push_back("T" + std::to_string(c.tests + 1 + int(k)));
        if (c.tests < 100) {
            EXPECT_EQ(ids, TestIds());
        } else {
            ASSERT_EQ(int(ids.size()), SURVEYS_NumberOfTestResults());
            EXPECT_EQ(ids.back(), TestIds().back());
        }
        for (size_t k = 0; k < c.results.size(); ++k) {
            const FmdTestRecord t = Test(c.tests + 1 + int(k));
            EXPECT_EQ(c.results[k], t.result) << k;
            EXPECT_NE(0u, t.flags & FMDTEST_FLAG__LOGGED);
            if (c.results[k] == FMD_RESULT__FLOODED_OVERRIDDEN) {
                EXPECT_STREQ("Marine growth", t.overrideReason);
            }
        }
        EXPECT_EQ(1, SURVEY_Get()->unsaved) << "the tests logged since are not on disk";
        EXPECT_EQ(c.inFile, SURVEYS_GetNumberOfRecordsInFile(good.c_str()));
        EXPECT_EQ(c.liveLogged, LiveLogged());
        if (!c.liveLogged) {
            EXPECT_EQ(FMD_RESULT__TESTING, FMDTEST_Get()->result) << "the newer test is not touched";
            EXPECT_STREQ("", FMDTEST_Get()->testId);
        }
        EXPECT_FALSE(LogResultOffered());
        EXPECT_EQ(1, SURVEYS_LogCurrentTestIntoSurvey(0)) << "nothing is logged twice";
        EXPECT_EQ(int(ids.size()), SURVEYS_NumberOfTestResults());
        EXPECT_EQ(c.failure, popups);
        const std::string log = LogText().substr(logBefore.size());
        EXPECT_EQ(int(c.results.size()),
                  Count(log, "SURVEYS_AutoLogTest :: Survey Being Saved, Test Logged When It Ends"));
        EXPECT_EQ(1, Count(log, "SURVEYS_AutoLogTest :: Test " + ids.back() + " Logged After The Save"));
    }
}

// New, Open and the work-plan import replace the survey, and run dialogs and
// workers during which events run. A test that finishes while one of them
// runs waits for its end. A command that replaced nothing logs it into the
// survey on view, as automatic logging does. After a replacement it is in
// neither survey: the operator is told, Log Result logs it into the survey
// on view, and until then no test may start in its place.
TEST_F(SurveyAutoLogTest, ATestThatFinishesWhileTheSurveyIsReplacedIsLoggedByTheOperator)
{
    const std::string file = tmp.path + "/jacket.csf";
    const std::string other = tmp.path + "/other.csf";
    ASSERT_NO_FATAL_FAILURE(SavedSurvey(other, 4));
    const std::string plan = tmp.path + "/plan.csv";
    std::ofstream(plan, std::ios::binary) << "Location,ID,Size,Orientation\r\nL1,P01,1000,VM\r\nL2,P02,800,VM\r\n";
    const auto finish = [] { FinishTest(true); };
    const auto inPanel = [finish](const char *title, int button) {
        return std::make_shared<PanelOperator>([=](int panel) {
            if (PanelTitle(panel) != title)
                return false;
            finish();
            return PLATFORM_OperatorCommit(panel, button) >= 0;
        });
    };
    const auto importPlan = [&] {
        WorkPackageImportSettings &o = *WORKPACKAGEIMPORT_GetSettings();
        o = WorkPackageImportSettings{};
        snprintf(o.csvPath, sizeof o.csvPath, "%s", plan.c_str());
        o.useLocation = o.useId = o.useSize = o.useOrientation = o.fixedWorkPlan = 1;
    };
    using Ids = std::vector<std::string>;
    const struct Case {
        const char *name;
        bool unsaved;  // the survey on view has a test not saved
        int answer;    // to the unsaved question
        std::function<void()> command;
        Ids after;     // the survey on view afterwards
        Ids afterLog;  // and once Log Result has logged the test; empty: it cannot
        int inFile;    // records in the survey's file afterwards
        bool replaced = true;  // else the test went into the survey on view at the command's end
    } cases[] = {
        {"Open, while its worker reads", false, UNSAVED_SURVEY__DONT_SAVE,
         [&] {
             WhileWorkerRuns(finish);
             SURVEYS_Open(other.c_str());
             EXPECT_TRUE(ranInWorkerWait);
         },
         {"T1", "T2", "T3", "T4"}, {"T1", "T2", "T3", "T4", "T5"}, 2},
        {"Open, while its file dialog is open", false, UNSAVED_SURVEY__DONT_SAVE,
         [&] {
             chosen = other;
             inPopup = finish;
             SURVEYS_FromMenu_Open();
         },
         {"T1", "T2", "T3", "T4"}, {"T1", "T2", "T3", "T4", "T5"}, 2},
        {"Open, cancelled at the unsaved question", true, UNSAVED_SURVEY__CANCEL,
         [&] {
             inPopup = finish;
             SURVEYS_Open(other.c_str());
         },
         {"T1", "T2", "T3", "T4"}, {}, 2, false},
        {"Open, a newer test started meanwhile", false, UNSAVED_SURVEY__DONT_SAVE,
         [&] {
             WhileWorkerRuns([finish] {
                 finish();
                 StartTest();
             });
             SURVEYS_Open(other.c_str());
         },
         {"T1", "T2", "T3", "T4"}, {}, 2},
        {"New, while its details dialog is open", false, UNSAVED_SURVEY__DONT_SAVE,
         [&] {
             auto op = inPanel("Survey Details", SURVEYDETAILS_SurveyDetailsOkButton);
             SURVEYS_FromMenu_New();
         },
         {}, {"T1"}, 2},
        {"New, cancelled in its details dialog", false, UNSAVED_SURVEY__DONT_SAVE,
         [&] {
             auto op = inPanel("Survey Details", SURVEYDETAILS_SurveyDetailsCancelButton);
             SURVEYS_FromMenu_New();
         },
         {"T1", "T2", "T3"}, {}, 2, false},
        {"New, while the unsaved question's save runs", true, UNSAVED_SURVEY__SAVE,
         [&] {
             PanelOperator ok([](int panel) {
                 return PanelTitle(panel) == "Survey Details" &&
                        PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton) >= 0;
             });
             WhileWorkerRuns(finish);
             SURVEYS_FromMenu_New();
             EXPECT_TRUE(ranInWorkerWait);
         },
         {}, {"T1"}, 3},
        {"the import, while its dialog is open", false, UNSAVED_SURVEY__DONT_SAVE,
         [&] {
             importPlan();
             auto op = inPanel("Work Package Import", WORKPACKAGE_ImportButton);
             WORKPACKAGEIMPORT_LoadPanel();
         },
         {"P01", "P02"}, {"P01", "P02"}, 2},
        {"the import, cancelled in its dialog", false, UNSAVED_SURVEY__DONT_SAVE,
         [&] {
             importPlan();
             auto op = inPanel("Work Package Import", WORKPACKAGE_CancelButton);
             WORKPACKAGEIMPORT_LoadPanel();
         },
         {"T1", "T2", "T3"}, {}, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SavedSurvey(file, 2));
        if (c.unsaved) {
            FmdTestRecord t = {};
            snprintf(t.testId, sizeof t.testId, "T3");
            t.result = FMD_RESULT__DRY;
            SURVEYS_InsertTest(&t);
        }
        gAppSettings.settingsFlags |= SETTINGS_FLAG__AUTO_LOG;
        FMDTEST_ClearResults();
        MAINPANEL_ClearAllTestResultsAndAScanControls();
        unsavedAnswer = c.answer;
        chosen.clear();
        popups.clear();
        const std::string logBefore = LogText();

        c.command();
        EXPECT_EQ(nullptr, inPopup) << "the test finished";
        EXPECT_EQ(c.inFile, SURVEYS_GetNumberOfRecordsInFile(file.c_str()));
        const std::string log = LogText().substr(logBefore.size());
        EXPECT_EQ(1, Count(log, "SURVEYS_AutoLogTest :: Survey Being Replaced, Test Not Logged"));
        if (!c.replaced) {
            EXPECT_EQ(c.after, TestIds()) << "logged into the survey still on view";
            EXPECT_EQ(FMD_RESULT__FLOODED, Test(int(c.after.size())).result);
            for (const std::string &p : popups)
                EXPECT_EQ(std::string::npos, p.find(kNotLoggedOne)) << "nothing to tell";
            EXPECT_EQ(1, Count(log, "SURVEYS_AutoLogTest :: Test " + c.after.back() +
                                        " Logged, The Survey Was Not Replaced"));
            EXPECT_TRUE(LiveLogged());
            EXPECT_EQ(1, SURVEY_Get()->unsaved);
            EXPECT_FALSE(SURVEYS_FinishedTestWaits());
            continue;
        }
        EXPECT_EQ(c.after, TestIds()) << "the test is in neither survey";
        EXPECT_EQ(kNotLoggedOne + std::string(c.afterLog.empty() ? kReplaced : kLogItNow),
                  popups.empty() ? "" : popups.back());
        EXPECT_FALSE(LiveLogged());
        EXPECT_EQ(!c.afterLog.empty(), SURVEYS_FinishedTestWaits()) << "no test may start in its place";
        if (c.afterLog.empty()) {
            EXPECT_EQ(0u, FMDTEST_Get()->flags & FMDTEST_FLAG__FINAL) << "the newer test is under way";
            continue;
        }
        EXPECT_TRUE(LogResultOffered());
        EXPECT_EQ(1, MainValue(MAINPANEL_ResultLamp)) << "the test to log is on view";

        PressLogResult();
        EXPECT_FALSE(SURVEYS_FinishedTestWaits());
        EXPECT_EQ(c.afterLog, TestIds());
        // Appended, or into the plan's first point.
        const int at = c.after.size() < c.afterLog.size() ? int(c.afterLog.size()) : 1;
        EXPECT_EQ(FMD_RESULT__FLOODED, Test(at).result);
        EXPECT_TRUE(LiveLogged());
        EXPECT_EQ(1, SURVEY_Get()->unsaved);
    }
}

// Leaving the program asks about the unsaved survey. A test logged after the
// question was asked, during its Save or while it was open, is not part of
// the answer: the survey is kept, and the operator is told why.
TEST_F(SurveyAutoLogTest, TheUnsavedQuestionDiscardsNoTestLoggedAfterItWasAsked)
{
    const std::string file = tmp.path + "/jacket.csf";
    const struct Case {
        const char *name;
        int answer;
        bool duringSave;  // else while the question is open
        int inFile;
    } cases[] = {
        {"Save, a test finished while it saved", UNSAVED_SURVEY__SAVE, true, 3},
        {"Don't Save, a test finished while it was asked", UNSAVED_SURVEY__DONT_SAVE, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SavedSurvey(file, 2));
        FmdTestRecord t = {};
        snprintf(t.testId, sizeof t.testId, "T3");
        SURVEYS_InsertTest(&t);
        FMDTEST_ClearResults();
        unsavedAnswer = c.answer;
        popups.clear();
        giExitApp = 0;
        if (c.duringSave)
            WhileWorkerRuns([] { FinishTest(); });
        else
            inPopup = [] { FinishTest(); };

        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_EXIT));
        EXPECT_EQ(0, giExitApp) << "the program stays";
        EXPECT_EQ((std::vector<std::string>{"T1", "T2", "T3", "T4"}), TestIds());
        EXPECT_EQ(1, SURVEY_Get()->unsaved);
        EXPECT_EQ(c.inFile, SURVEYS_GetNumberOfRecordsInFile(file.c_str()));
        EXPECT_EQ(2u, popups.size());
        EXPECT_EQ(kLoggedMeanwhile, popups.back());

        // Asked again, the operator's answer stands.
        popups.clear();
        unsavedAnswer = UNSAVED_SURVEY__SAVE;
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_EXIT));
        EXPECT_EQ(1, giExitApp);
        EXPECT_EQ(1u, popups.size());
        EXPECT_EQ(4, SURVEYS_GetNumberOfRecordsInFile(file.c_str()));
    }
    giExitApp = 0;
}

// Log Result while an open or save runs does nothing to the survey, and says so.
TEST_F(SurveyAutoLogTest, LogResultWhileAWorkerRunsSaysWhy)
{
    FinishTest();
    ASSERT_EQ(1, SURVEYS_NumberOfTestResults()) << "logged at once when nothing holds the survey";
    StartTest();
    FmdCycleResult cycle = {};
    cycle.statusBits = CYCLE_BIT__VALID | CYCLE_BIT__FINAL;
    FMDTEST_AddResults(&cycle);
    SURVEYS_SetOperationInProgress(1);
    cbMainPanelControls(ghMainPanel, MAINPANEL_LogResultButton, EVENT_COMMIT, nullptr, 0, 0);
    SURVEYS_SetOperationInProgress(0);
    EXPECT_EQ(std::vector<std::string>{kBusy}, popups);
    EXPECT_EQ(1, SURVEYS_NumberOfTestResults());
    EXPECT_FALSE(LiveLogged());
}

}  // namespace
