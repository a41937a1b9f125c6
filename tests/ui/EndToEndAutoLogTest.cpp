// Automatic logging while the survey is being saved or opened, through the
// real window against the simulator. A test whose last cycle arrives while
// the save's worker holds the survey is in the survey once the save ends,
// also when the expert repeat runs several tests meanwhile; a test whose last
// cycle arrives while another survey is opened goes into neither survey, the
// operator is told, and Log Result logs it into the survey opened.
#include "tests/ui/EndToEndFixture.h"

#include <condition_variable>
#include <mutex>

#include "platform/SafeFile.h"
#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "ui/MainMenu.h"

namespace e2e {
namespace {

const char kNotLogged[] =
    "An FMD test finished while a survey was being opened, created or imported, so it has not been logged."
    "\r\rPress Log Result to log it into the survey now on view.";

class EndToEndAutoLogTest : public EndToEndFixture
{
protected:
    void TearDown() override
    {
        PLATFORM_SetReplaceHook({});
        EndToEndFixture::TearDown();
    }

    // Ready for tests, automatic logging on; file dialogs choose `chosen`.
    void StartLogging()
    {
        ASSERT_NO_FATAL_FAILURE(StartApp());
        PLATFORM_SetPopupResponder([this](PopupRequest &r) {
            if (r.kind == POPUP_FILE_SELECT) {
                r.path = chosen;
                return chosen.empty() ? (int)VAL_NO_FILE_SELECTED : (int)VAL_NEW_FILE_SELECTED;
            }
            popups.push_back({r.title, r.message});
            return 1;
        });
        ASSERT_NO_FATAL_FAILURE(ConnectToReady());
        gAppSettings.settingsFlags |= SETTINGS_FLAG__AUTO_LOG;
    }

    // The operator confirms a 1000 mm vertical member and presses Start.
    static void PressStartNow()
    {
        gAppSettings.memberDiameter = 1000;
        gAppSettings.memberType = MEMBER_TYPE__VERTICAL;
        gAppStatus.flags |= APPSTATUS_FLAG__MEMBER_CONFIRMED;
        EXPECT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton), 0);
    }
    // The tests of one Start have all ended, the last cycle handled.
    static bool TestsEnded(uint32_t tests)
    {
        return gAppStatus.fmdTestsSinceStart == tests && State() == FMD_SYSTEM_STATE__FMDTEST_READY &&
               (FMDTEST_Get()->flags & FMDTEST_FLAG__FINAL) != 0;
    }

    static std::vector<std::string> TestIds()
    {
        std::vector<std::string> ids;
        for (int i = 1; i <= SURVEYS_NumberOfTestResults(); ++i) {
            FmdTestRecord t = {};
            SURVEYS_GetCopyTestResults(i, &t);
            ids.push_back(t.testId);
        }
        return ids;
    }
    static FmdTestRecord Test(int position)
    {
        FmdTestRecord t = {};
        SURVEYS_GetCopyTestResults(position, &t);
        return t;
    }
    static bool LiveLogged() { return (FMDTEST_Get()->flags & FMDTEST_FLAG__LOGGED) != 0; }

    std::string chosen;
};

// Ctrl+S while a test runs its last cycle: the save's worker is held, with
// the survey written but not yet in place, until the test's last cycle has
// been handled; the save writes the survey as it was, and the test is
// logged into it as soon as the save ends, with the next ID. In expert mode
// the three tests of one Start all finish during one save, and all three
// are logged, in order.
TEST_F(EndToEndAutoLogTest, TestsThatFinishWhileTheSurveyIsSavedAreLoggedWhenItEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartLogging());
    const std::string survey = tmp.File("jacket.csf");
    PressStartNow();
    ASSERT_TRUE(PumpUntil([] { return SURVEYS_NumberOfTestResults() == 1; }, kWait));
    chosen = survey;
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    ASSERT_EQ(0, SURVEY_Get()->unsaved);

    // The hook runs on the save's worker: it has the operator start the
    // tests, and holds the worker until the main thread, which processes
    // events while it waits for the worker, has handled the last cycle.
    std::mutex lock;
    std::condition_variable wake;
    bool ended = false;
    std::atomic<bool> armed{false};
    uint32_t tests = 0;
    PLATFORM_SetReplaceHook([&](const char *path) {
        if (survey != path || !armed.exchange(false))
            return;
        const int mainThread = PLATFORM_MainThreadId();
        PLATFORM_PostToThread(mainThread, [] { PressStartNow(); });
        std::unique_lock<std::mutex> hold(lock);
        for (int i = 0; i < 1500 && !ended; ++i) {
            PLATFORM_PostToThread(mainThread, [&] {
                if (!TestsEnded(tests))
                    return;
                std::lock_guard<std::mutex> done(lock);
                ended = true;
                wake.notify_all();
            });
            wake.wait_for(hold, std::chrono::milliseconds(20));
        }
    });

    const struct {
        const char *how;
        bool expert;
        uint32_t tests;  // finishing during the save
    } rounds[] = {
        {"one test", false, 1},
        {"the expert repeat, three tests", true, 3},
    };
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.how);
        giFullModeSystem = r.expert ? 1 : 0;
        gAppSettings.fmdTestsPerStart = int(r.tests);
        if (SURVEY_Get()->unsaved) {
            ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        }
        const int before = SURVEYS_NumberOfTestResults();
        const size_t logBefore = LogLines().size();
        popups.clear();
        tests = r.tests;
        ended = false;
        armed = true;

        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        ASSERT_TRUE(ended) << "the tests ended while the save's worker was held";
        EXPECT_FALSE(armed);

        std::vector<std::string> ids = TestIds();
        ASSERT_EQ(before + int(r.tests), int(ids.size())) << "every test finished during the save is logged";
        for (int i = 1; i <= int(ids.size()); ++i) {
            EXPECT_EQ("T" + std::to_string(i), ids[i - 1]);
            EXPECT_EQ(FMD_RESULT__DRY, Test(i).result);
            EXPECT_EQ(3, Test(i).cyclesReceived);
        }
        EXPECT_TRUE(LiveLogged()) << "Log Result does not log the last test again";
        EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, kWait));
        EXPECT_EQ(1, SURVEY_Get()->unsaved) << "the tests logged after the save are not on disk yet";
        EXPECT_EQ(before, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
        EXPECT_EQ(std::vector<std::string>{}, PopupMessages());

        const std::vector<std::string> all = LogLines();
        const std::vector<std::string> log(all.begin() + long(logBefore), all.end());
        std::vector<std::string> expected = {"SURVEYS_SaveToFile :: " + std::to_string(before) + " FMD Tests"};
        for (uint32_t t = 0; t < r.tests; ++t) {
            expected.push_back("FMD Test Cycle : Cycle=2");
            expected.push_back("SURVEYS_AutoLogTest :: Survey Being Saved, Test Logged When It Ends");
        }
        for (int i = before + 1; i <= int(ids.size()); ++i)
            expected.push_back("SURVEYS_AutoLogTest :: Test T" + std::to_string(i) + " Logged After The Save");
        expected.push_back("SURVEYS_Save :: Survey Saved Ok (" + survey + ")");
        EXPECT_TRUE(InOrder(log, expected)) << Join(log);

        // The next save writes them.
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        EXPECT_EQ(0, SURVEY_Get()->unsaved);
        EXPECT_EQ(int(ids.size()), SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
    }
}

// A Flooded 900 mm test whose last cycle arrives while another survey is
// opened: the open's worker is under way when the operator presses Start, and
// the command does not take the worker's result before the test has ended.
// The test is in neither survey; the operator is told, the test stays on
// view, and Log Result logs it into the survey opened, with its next ID.
TEST_F(EndToEndAutoLogTest, ATestThatFinishesWhileASurveyOpensIsLoggedByTheOperator)
{
    sim::CycleSpec flooded;
    flooded.kind = sim::CycleKind::Flooded;
    flooded.floodedDistanceMm = 900;
    options.cycles = {flooded, flooded, flooded};
    ASSERT_NO_FATAL_FAILURE(StartLogging());
    const std::string other = tmp.File("other.csf");
    {
        SurveyHeader header = {};
        snprintf(header.title, sizeof header.title, "%s", "Jacket B");
        header.testCount = 5;
        std::vector<uint8_t> bytes;
        SURVEYS_WriteHeader(bytes, &header);
        for (int i = 1; i <= 5; ++i) {
            FmdTestRecord t = {};
            t.result = FMD_RESULT__DRY;
            snprintf(t.testId, sizeof t.testId, "X%d", i);
            SURVEYS_WriteTest(bytes, &t);
        }
        ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(other.c_str(), bytes.data(), bytes.size()));
    }

    // The operator starts the test once the open's worker runs: the task
    // waits for that in the command's own wait, and runs the test there.
    bool ranWhileOpening = false;
    std::function<void()> whenOpening = [&] {
        if (!SURVEYS_IsOperationInProgress()) {
            PLATFORM_PostToThread(PLATFORM_MainThreadId(), whenOpening);
            return;
        }
        ranWhileOpening = true;
        PressStartNow();
        EXPECT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
        EXPECT_TRUE(SURVEYS_IsOperationInProgress()) << "the open has not taken its result";
    };
    PLATFORM_PostToThread(PLATFORM_MainThreadId(), whenOpening);
    chosen = other;
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
    ASSERT_TRUE(ranWhileOpening);

    EXPECT_EQ((std::vector<std::string>{"X1", "X2", "X3", "X4", "X5"}), TestIds()) << "not in the survey opened";
    EXPECT_STREQ("Jacket B", SURVEY_Get()->title);
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(std::vector<std::string>{kNotLogged}, PopupMessages());
    EXPECT_TRUE(InOrder(LogLines(), {"FMD Test Cycle : Cycle=2",
                                     "SURVEYS_AutoLogTest :: Survey Being Replaced, Test Not Logged",
                                     "SURVEYS_Open :: Survey Opened Ok (" + other + ")"}))
        << LogText();
    EXPECT_FALSE(LiveLogged());
    EXPECT_EQ(FMD_RESULT__FLOODED, FMDTEST_Get()->result);
    EXPECT_EQ("Flooded\n900 mm", Text(MAINPANEL_ResultBox)) << "the test to log is on view";
    ASSERT_TRUE(PumpUntil([] { return !Dimmed(MAINPANEL_LogResultButton); }, kWait)) << "Log Result is offered";

    std::string offeredId;
    OperatePopup([&](int panel) {
        char id[64] = "";
        GetCtrlVal(panel, LOGPANEL_TestId, id);
        offeredId = id;
        PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
    });
    ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_LogResultButton), 0);
    StopOperator();
    EXPECT_EQ("X6", offeredId);
    ASSERT_EQ((std::vector<std::string>{"X1", "X2", "X3", "X4", "X5", "X6"}), TestIds());
    EXPECT_EQ(FMD_RESULT__FLOODED, Test(6).result);
    EXPECT_EQ(900u, Test(6).maxFloodedPosition);
    EXPECT_TRUE(LiveLogged());
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, kWait));
}

}  // namespace
}  // namespace e2e
