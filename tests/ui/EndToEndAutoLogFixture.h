// Automatic logging and the expert series against the simulator, through
// the real window: a fixture that starts the program ready for tests with
// automatic logging on, and the operator's ways to leave a finished test
// waiting to be logged (a save, an open, a dropped link).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SafeFile.h"
#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "tests/support/WorkerHold.h"
#include "tests/survey/SurveyTestData.h"
#include "tests/ui/EndToEndFixture.h"
#include "ui/MainMenu.h"

namespace e2e {

const char kBusy[] = "A survey is being opened or saved.\r\rPlease wait until it has finished.";
const char kNotLogged[] =
    "An FMD test finished while a survey was being opened, created or imported, so it has not been logged."
    "\r\rPress Log Result to log it into the survey now on view.";

class AutoLogFixture : public EndToEndFixture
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

    // Ctrl+S, with the save's worker held, the survey written but not yet
    // in place, while the operator starts a test (confirming a 1000 mm
    // member, or the plan's point) and it ends, and the program handles a
    // STATUS after it: the moment the expert repeat would start the next
    // test. With startAgain the operator then presses Start once more. The
    // FMD start commands sent by then are in startsDuringSave.
    void SaveWhileTheFirstTestEnds(const std::string &path, bool confirmMember = true, bool startAgain = false)
    {
        auto hold = std::make_shared<WorkerHold>();
        PLATFORM_SetReplaceHook([path, hold](const char *saving) {
            if (path == saving)
                hold->Wait();
        });
        bool ran = false;
        std::function<void()> whenHeld = [&] {
            if (!hold->Held()) {
                PLATFORM_PostToThread(PLATFORM_MainThreadId(), whenHeld);
                return;
            }
            ran = true;
            if (confirmMember) {
                PressStartNow();
            } else {
                EXPECT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton), 0);
            }
            const uint32_t started = FMDTEST_GetSerial();
            EXPECT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
            EXPECT_TRUE(AStatusHandled());
            if (startAgain) {
                EXPECT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton), 0);
            }
            EXPECT_EQ(started, FMDTEST_GetSerial()) << "the finished test is still the live one";
            startsDuringSave = CountCommands("FMD mode=0 start=1");
            hold->Release();
        };
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), whenHeld);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        PLATFORM_SetReplaceHook({});
        ASSERT_TRUE(ran) << "the test ran while the save's worker was held";
    }

    // Every cycle of the simulator's tests flooded to distanceMm.
    void StartFlooded(int32_t distanceMm)
    {
        sim::CycleSpec flooded;
        flooded.kind = sim::CycleKind::Flooded;
        flooded.floodedDistanceMm = distanceMm;
        options.cycles = {flooded, flooded, flooded};
        ASSERT_NO_FATAL_FAILURE(StartLogging());
    }

    // A saved survey "Jacket B" of n dry tests X1..Xn.
    static void WriteSurveyFile(const std::string &path, int n)
    {
        const std::string bytes = survey_test::DryTestsFile("Jacket B", n);
        ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), bytes.data(), bytes.size()));
    }

    // File > Open of another survey, saved with five tests X1..X5 at
    // `other`. The operator starts a test once the open's worker runs: a
    // task waits for that in the command's own wait, runs the test to its
    // end there, and lets the program handle a STATUS after it, the moment
    // the expert repeat would start the next test; or, with dropLink, the
    // link drops instead.
    void OpenAnotherWhileATestEnds(bool dropLink = false)
    {
        ASSERT_NO_FATAL_FAILURE(WriteSurveyFile(other, 5));
        bool ranWhileOpening = false;
        std::function<void()> whenOpening = [&] {
            if (!SURVEYS_IsOperationInProgress()) {
                PLATFORM_PostToThread(PLATFORM_MainThreadId(), whenOpening);
                return;
            }
            ranWhileOpening = true;
            PressStartNow();
            EXPECT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
            const uint32_t ended = FMDTEST_GetSerial();
            if (dropLink) {
                EXPECT_TRUE(DropLink());
            } else {
                EXPECT_TRUE(AStatusHandled());
            }
            EXPECT_EQ(ended, FMDTEST_GetSerial()) << "no test replaced the one that ended";
            EXPECT_TRUE(SURVEYS_IsOperationInProgress()) << "the open has not taken its result";
        };
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), whenOpening);
        chosen = other;
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
        ASSERT_TRUE(ranWhileOpening);
    }

    // The Flooded test that ended during the open of the survey at `other`
    // is in neither survey, the operator has been told, and it is on view
    // with Log Result offered.
    void ExpectNotLoggedButOffered()
    {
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
    }

    // Log Result, and Log in its dialog with the details offered: the ID
    // offered.
    std::string LogResultAsOperator()
    {
        std::string offeredId;
        OperatePopup([&](int panel) {
            char id[64] = "";
            GetCtrlVal(panel, LOGPANEL_TestId, id);
            offeredId = id;
            PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
        });
        EXPECT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_LogResultButton), 0);
        StopOperator();
        return offeredId;
    }

    // The instrument's side of the link closes, as a pulled cable: true
    // once the program has handled the disconnection.
    bool DropLink()
    {
        simulator.ClosePort();
        return WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait);
    }

    // A point of a work plan, and what a member flooded to the simulator's
    // distance gives there.
    struct PlanPoint {
        const char *id;
        uint32_t diameter;
        int32_t type;
        int32_t result;
    };
    // A fixed work plan of the points at "Node 7", none tested, saved at
    // `plan` and opened by File > Open.
    void OpenPlan(const std::vector<PlanPoint> &points)
    {
        SurveyHeader header = {};
        snprintf(header.title, sizeof header.title, "%s", "Platform C");
        header.surveyType = SURVEY_TYPE__WORKPLAN_FIXED;
        header.testCount = int32_t(points.size());
        std::vector<uint8_t> bytes;
        SURVEYS_WriteHeader(bytes, &header);
        for (const PlanPoint &p : points) {
            FmdTestRecord t = {};
            snprintf(t.location, sizeof t.location, "%s", "Node 7");
            snprintf(t.testId, sizeof t.testId, "%s", p.id);
            t.memberDiameter = p.diameter;
            t.memberType = p.type;
            t.result = FMD_RESULT__NOT_RUN;
            SURVEYS_WriteTest(bytes, &t);
        }
        ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(plan.c_str(), bytes.data(), bytes.size()));
        chosen = plan;
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
        ASSERT_EQ(int(points.size()), SURVEYS_NumberOfTestResults());
    }

    // File > Import Work Package of the plan file at csv, through the import
    // window; whileOpen runs in the window before Browse and Import.
    void ImportPlanThroughTheWindow(const std::string &csv, const std::function<void()> &whileOpen = {})
    {
        chosen = csv;
        ASSERT_NO_FATAL_FAILURE(ImportThroughTheWindow(whileOpen));
    }

    // Log Here Next on the survey table's row, from its context menu.
    static void LogHereNext(int row)
    {
        ASSERT_GE(PLATFORM_OperatorTableClick(ghMainPanel, MAINPANEL_SurveyTable, row, 1, 0), 0);
        ASSERT_GE(PLATFORM_OperatorCtrlMenuItem(ghMainPanel, MAINPANEL_SurveyTable, 5), 0);
        ASSERT_EQ(row, *SURVEYS_InsertCursor_Get());
    }

    // The member diameter each FMD start command carried, in order.
    std::vector<uint32_t> StartedMembers() const
    {
        std::vector<uint32_t> started;
        for (const sim::ReceivedCommand &c : simulator.Commands())
            if (Describe(c) == "FMD mode=0 start=1")
                started.push_back(sim::GetU32(c.bytes, 9));
        return started;
    }

    std::string chosen;
    int startsDuringSave = 0;
    const std::string other = tmp.File("other.csf");
    const std::string plan = tmp.File("plan.csf");
};


}  // namespace e2e
