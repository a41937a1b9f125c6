// The survey commands: the unsaved question, New, Save As and Open through
// their workers, what a failed or cancelled open or save leaves, a refused
// save that a look cannot explain, and one survey operation at a time.
#include "tests/support/SurveyTableFixture.h"
#include "tests/support/PanelOperator.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/AppLog.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/SafeFile.h"
#include "survey/RecentSurveyList.h"
#include "survey/SurveyCommands.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "ui/MainMenu.h"
#include "MainWindowUI.h"
#include "ReportUI.h"

namespace {

// Drives the survey menu commands against a real survey table, with every popup answered by the
// fixture instead of a person. SetUp installs Answer as the popup responder, so each test steers
// the outcome by setting choice (the answer to the unsaved question) and chosen (the file dialog's
// path) before it calls a command. Afterwards it checks what was asked, the grid rows, the recent
// list and the application log. AddTests inserts records straight into the survey and refreshes
// the grid, which leaves the survey unsaved without going through any command. PanelOperator
// objects act on panels such as Survey Details or a progress popup while a command waits on them.
class SurveyCommandsTest : public SurveyTableFixture
{
protected:
    void SetUp() override
    {
        SurveyTableFixture::SetUp();
        // The lambda captures this, so every popup raised during the test, including those raised
        // while a command waits on its worker, goes to this fixture's Answer.
        PLATFORM_SetPopupResponder([this](PopupRequest &r) { return Answer(r); });
    }
    // Popups: the unsaved question gets `choice`, file dialogs get `chosen`
    // (none when empty); everything is recorded.
    int Answer(PopupRequest &r)
    {
        // Each request is recorded before the reply is chosen, so a file dialog answered with no
        // file is still counted; later tests rely on this to see that Save asked for a file.
        asked.push_back(r);
        popups.push_back(r.message);
        if (r.kind == POPUP_GENERIC)
            return choice;
        if (r.kind == POPUP_FILE_SELECT) {
            if (chosen.empty())
                return VAL_NO_FILE_SELECTED;
            // Writing the path into the request is how the chosen file reaches the command; the
            // return value only says that a file was picked.
            r.path = chosen;
            return VAL_NEW_FILE_SELECTED;
        }
        // Any other kind, such as a plain message, is dismissed with 1.
        return 1;
    }

    static void AddTests(int n, int result = FMD_RESULT__DRY)
    {
        // Records get ids T1, T2 and so on in insertion order, so a later check can match record i
        // to "T" followed by i. The grid is refreshed once, after all the inserts.
        for (int i = 0; i < n; ++i) {
            FmdTestRecord t = {};
            snprintf(t.testId, sizeof t.testId, "T%d", i + 1);
            t.result = result;
            t.memberDiameter = 300;
            SetLocalTime(t.testTimeLocal, kTestTime);
            SURVEYS_InsertTest(&t);
        }
        SURVEYGRID_RefreshCurrentSurvey();
    }

    static int Rows()
    {
        // -1 stays if the table query fails, so a failed read cannot pass for an empty grid.
        int n = -1;
        GetNumTableRows(ghMainPanel, MAINPANEL_SurveyTable, &n);
        return n;
    }
    // Index 0 is taken as the most recently added path; the list must not be empty when this is
    // called.
    static std::string RecentHead() { return RECENTSURVEYLIST_GetList()[0]; }
    static std::string LogText()
    {
        // The whole log is reread on every call, so each search sees every entry written up to
        // that moment, including those from earlier steps.
        std::ifstream in(APPLOG_GetFilenameIncPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Messages(PopupKind kind) const
    {
        std::vector<std::string> list;
        for (const PopupRequest &r : asked)
            if (r.kind == kind)
                list.push_back(r.message);
        return list;
    }

    // Defaults to Don't Save, so a command that asks about unsaved changes goes on without saving
    // unless a test says otherwise.
    int choice = UNSAVED_SURVEY__DONT_SAVE;
    std::string chosen;
    std::vector<PopupRequest> asked;
};

TEST_F(SurveyCommandsTest, UnsavedQuestionFitsItsTextWithALongTitle)
{
    const std::string end = "' is un-saved.\r\rDo you want to save changes made to this survey?\r";
    // Titles of up to 181 characters appear in full. From 182 characters on, the title is cut to
    // 178 characters and "..." is added, which makes 181 again; 254 x's also show as 178 x's plus
    // the ellipsis.
    const struct {
        std::string title;
        std::string shown;
    } cases[] = {
        {"Jacket A", "Jacket A"},
        {"", ""},
        {std::string(181, 'x'), std::string(181, 'x')},  // the longest that fits
        {std::string(182, 'x'), std::string(178, 'x') + "..."},
        {std::string(254, 'x'), std::string(178, 'x') + "..."},
    };
    for (const auto &c : cases) {
        char text[SURVEYS_QUESTION_LEN];
        SURVEYS_UnsavedQuestionText(c.title.c_str(), text);
        EXPECT_EQ("Survey '" + c.shown + end, text) << c.title.size();
    }

    // Asked only once something changed, with the three choices.
    EXPECT_EQ(UNSAVED_SURVEY__SAVE, SURVEYS_CheckIfUnsaved());
    EXPECT_TRUE(asked.empty());
    AddTests(1);
    // Cancel is returned as given, so callers can stop their own command.
    choice = UNSAVED_SURVEY__CANCEL;
    EXPECT_EQ(UNSAVED_SURVEY__CANCEL, SURVEYS_CheckIfUnsaved());
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("Un-Saved Survey", asked[0].title);
    EXPECT_EQ("Survey 'New Survey" + end, asked[0].message);
    EXPECT_EQ((std::vector<std::string>{"Save", "Don't Save", "Cancel"}), asked[0].buttons);
}

TEST_F(SurveyCommandsTest, NewAsksAboutTheUnsavedSurveyThenTakesTheDetails)
{
    // Two tests leave the survey unsaved, so New first asks the unsaved question, which is
    // answered Don't Save by default.
    AddTests(2);
    {
        // Cancel in the details dialog keeps the old survey.
        PanelOperator cancel([](int panel) {
            return PanelTitle(panel) == "Survey Details" &&
                   PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsCancelButton) >= 0;
        });
        // New returns 0 even when the details dialog is cancelled.
        EXPECT_EQ(0, SURVEYS_FromMenu_New());
        EXPECT_TRUE(cancel.Done());
    }
    // The survey keeps its two tests, and the question was asked exactly once.
    EXPECT_EQ(2, SURVEYS_NumberOfTestResults());
    EXPECT_EQ(1u, Messages(POPUP_GENERIC).size());

    // A path is set here so that the test can see New clear it.
    ASSERT_EQ(0, SURVEYS_SetCurrentPath((tmp.path + "/old.csf").c_str()));
    std::string startDate;
    PanelOperator ok([&](int panel) {
        if (PanelTitle(panel) != "Survey Details")
            return false;
        // The start date is read before OK is pressed, to check that the dialog fills in today's
        // date.
        char date[64] = "";
        GetCtrlVal(panel, SURVEYDETAILS_SurveyStartDate, date);
        startDate = date;
        PLATFORM_OperatorSetValue(panel, SURVEYDETAILS_SurveyTitle, "Platform B");
        return PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton) >= 0;
    });
    EXPECT_EQ(0, SURVEYS_FromMenu_New());
    // The second New asks again, because the survey still holds its two tests.
    EXPECT_EQ(2u, Messages(POPUP_GENERIC).size());
    EXPECT_EQ(0, SURVEYS_NumberOfTestResults());
    EXPECT_STREQ("Platform B", SURVEY_Get()->title);
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_STREQ("", SURVEYS_GetCurrentPath());  // the next Save asks for a file
    char today[64];
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    // The same form the dialog is expected to use: day, abbreviated month and four-digit year,
    // joined by hyphens.
    strftime(today, sizeof today, "%d-%b-%Y", &local);
    EXPECT_EQ(today, startDate);
    EXPECT_EQ(0, Rows());
    EXPECT_EQ("Survey: Platform B    Results: 0", MainText(MAINPANEL_SurveyInfoLine));
}

TEST_F(SurveyCommandsTest, SaveAsThenOpenBringsTheTestsBack)
{
    AddTests(3);
    // The name holds a space and an ampersand; it must come through unchanged in the path,
    // fileName, recent list and log.
    chosen = tmp.path + "/Jacket & Legs.csf";
    EXPECT_EQ(0, SURVEYS_FromMenu_SaveAs());
    EXPECT_EQ(chosen, SURVEYS_GetCurrentPath());
    EXPECT_STREQ("Jacket & Legs.csf", SURVEY_Get()->fileName);
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(chosen, RecentHead());
    EXPECT_NE(std::string::npos, LogText().find("SURVEYS_Save :: Survey Saved Ok (" + chosen + ")"));
    // asked[0] is the Save As file dialog, since Save As does not ask the unsaved question first.
    EXPECT_EQ("*.csf", asked[0].defaultFileSpec);
    EXPECT_EQ(VAL_SAVE_BUTTON, asked[0].buttonLabel);
    EXPECT_EQ("Save Survey File", asked[0].title);

    // The survey is replaced directly with an empty header, outside any command, so that Open
    // starts from zero rows.
    SurveyHeader empty = {};
    SURVEYS_Create(&empty);
    SURVEYGRID_RefreshCurrentSurvey();
    ASSERT_EQ(0, Rows());
    chosen = tmp.path + "/Jacket & Legs.csf";
    EXPECT_EQ(0, SURVEYS_FromMenu_Open());
    EXPECT_EQ(3, Rows());
    EXPECT_EQ(3, SURVEYS_NumberOfTestResults());
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    // The Open dialog starts in the folder of the recent list's head, which Save As has just set.
    EXPECT_EQ(tmp.path, asked.back().defaultDirectory);  // the folder of the most recent survey
    EXPECT_NE(std::string::npos, LogText().find("SURVEYS_Open :: Survey Opened Ok (" + chosen + ")"));
    EXPECT_FALSE(SURVEYS_IsOperationInProgress());
}

TEST_F(SurveyCommandsTest, AFailedOpenLeavesAnEmptySurveyAndForgetsThePath)
{
    AddTests(2);
    const std::string good = tmp.path + "/good.csf";
    ASSERT_EQ(0, SURVEYS_SaveToFile(good.c_str()));
    std::ifstream in(good, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<char> version3 = bytes;
    // Only the first byte changes, which gives a file that the open refuses with a version error.
    version3[0] = 3;
    // Dropping the last 100 bytes leaves a file that ends early.
    const std::vector<char> truncated(bytes.begin(), bytes.end() - 100);
    std::ofstream(tmp.path + "/v3.csf", std::ios::binary).write(version3.data(), (std::streamsize)version3.size());
    std::ofstream(tmp.path + "/cut.csf", std::ios::binary).write(truncated.data(), (std::streamsize)truncated.size());
    // deleted.csf is never written, so opening it fails. It also heads the recent list, to show
    // that failures leave the list alone.
    RECENTSURVEYLIST_AddSurveyToList((tmp.path + "/deleted.csf").c_str());
    MAINMENU_UpdateRecentFileList();

    const struct {
        const char *file;
        const char *error;
    } cases[] = {
        {"v3.csf", "Survey Version Error"},
        {"cut.csf", "File Read Error"},
        {"deleted.csf", "Survey File Error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared on every pass so Open does not ask the unsaved question, and asked holds only
        // the failure message.
        SURVEY_Get()->unsaved = 0;
        asked.clear();
        const std::string path = tmp.path + "/" + c.file;
        EXPECT_NE(0, SURVEYS_Open(path.c_str()));
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ("Failed to Open Survey\r\r[" + std::string(c.error) + "]", asked[0].message);
        EXPECT_STREQ("", SURVEYS_GetCurrentPath());
        EXPECT_EQ(tmp.path + "/deleted.csf", RecentHead());  // the list is not changed
        EXPECT_NE(std::string::npos, LogText().find("SURVEYS_Open :: Survey Opened Failed (" + path + ")"));

        // Save asks for a file rather than writing over the one that failed.
        asked.clear();
        // With chosen empty the dialog returns no file, so the save stops after asking.
        chosen.clear();
        SURVEYS_FromMenu_Save();
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(POPUP_FILE_SELECT, asked[0].kind);
    }
    // A failed open leaves the file on disk byte for byte as it was written.
    std::ifstream again(tmp.path + "/v3.csf", std::ios::binary);
    EXPECT_EQ(version3, std::vector<char>((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()));
}

TEST_F(SurveyCommandsTest, AFailedSaveIsReportedAndChangesNothing)
{
    AddTests(2);
    const std::string regular = tmp.path + "/regular";
    // A regular file where a folder is expected makes the chosen path impossible to create.
    std::ofstream(regular) << "not a folder";
    chosen = regular + "/survey.csf";
    SURVEYS_FromMenu_SaveAs();
    EXPECT_EQ((std::vector<std::string>{"Failed to Save Survey\r\r[Survey File Error]"}), Messages(POPUP_MESSAGE));
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_EQ(0, RECENTSURVEYLIST_GetNumItemsInList());
    EXPECT_EQ(std::string::npos, LogText().find("Survey Saved Ok"));
    EXPECT_NE(std::string::npos, LogText().find("SURVEYS_Save :: Survey Save Failed (" + chosen + ")"));
}

TEST_F(SurveyCommandsTest, ASaveCancelledInItsProgressPopupIsNoSuccess)
{
    // 3000 tests make the save long enough for its progress popup to appear and be cancelled.
    AddTests(3000);
    chosen = tmp.path + "/big.csf";
    PanelOperator cancel([](int panel) {
        return PanelTitle(panel) == "Save Survey" && PLATFORM_OperatorCommit(panel, PROGRESSPANEL_CancelButton) >= 0;
    });
    SURVEYS_FromMenu_SaveAs();
    ASSERT_TRUE(cancel.Done());
    EXPECT_TRUE(Messages(POPUP_MESSAGE).empty());
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_EQ(0, RECENTSURVEYLIST_GetNumItemsInList());
    EXPECT_EQ(std::string::npos, LogText().find("Survey Saved Ok"));
    long size = 0;
    // The cancelled save leaves no file at the chosen path.
    EXPECT_EQ(0, FileExists(chosen.c_str(), &size));
    EXPECT_EQ(3000, Rows());
}

// The Open command of a large survey: its progress popup shows while the
// tests are read and is gone when the command returns, whether the open ends
// whole, cancelled at once (leaving an empty survey and no path),
// cut short or refused at its header.
TEST_F(SurveyCommandsTest, AnOpenShowsItsProgressPopupUntilItEnds)
{
    AddTests(3000);
    chosen = tmp.path + "/big.csf";
    ASSERT_EQ(0, SURVEYS_FromMenu_SaveAs());
    std::ifstream in(chosen, std::ios::binary);
    const std::vector<char> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The saved file is a fixed part plus the same amount for each of the 3000 tests; the cut copy
    // keeps the fixed part, 2000 whole tests and 10 bytes of the next.
    ASSERT_EQ(2249u + 3000u * 2839u, whole.size());
    std::vector<char> version3 = whole;
    version3[0] = 3;
    const std::vector<char> cut(whole.begin(), whole.begin() + 2249 + 2000 * 2839 + 10);

    const struct {
        const char *name;
        // A reference, so the cases share the vectors above instead of each holding a copy.
        const std::vector<char> &bytes;
        bool cancel;
        int result;
        int kept;
        std::vector<std::string> failure;
    } cases[] = {
        {"whole", whole, false, 0, 3000, {}},
        {"cancelled", whole, true, ERROR__CANCELLED, 0, {}},
        {"cut short", cut, false, ERROR__FILE_READ, 2000, {"Failed to Open Survey\r\r[File Read Error]"}},
        {"unknown version", version3, false, ERROR__SURVEY_VERSION, 0,
         {"Failed to Open Survey\r\r[Survey Version Error]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.path + "/open " + c.name + ".csf";
        std::ofstream(path, std::ios::binary).write(c.bytes.data(), std::streamsize(c.bytes.size()));
        SURVEY_Get()->unsaved = 0;
        asked.clear();
        int shown = 0;
        PanelOperator watch([&](int panel) {
            if (PanelTitle(panel) != "Open Survey")
                return false;
            shown = panel;
            // Without cancel the operator only records the panel and reports done; with cancel it
            // also presses Cancel.
            return !c.cancel || PLATFORM_OperatorCommit(panel, PROGRESSPANEL_CancelButton) >= 0;
        });
        EXPECT_EQ(c.result, SURVEYS_Open(path.c_str()));
        ASSERT_TRUE(watch.Done()) << "the progress popup was shown";
        int visible = 0;
        // A negative return means the panel id no longer exists, so the popup was discarded, not
        // just hidden.
        EXPECT_LT(GetPanelAttribute(shown, ATTR_VISIBLE, &visible), 0) << "and is gone";
        EXPECT_EQ(c.failure, Messages(POPUP_MESSAGE));
        // Only a whole open keeps the path; every other ending leaves it empty.
        EXPECT_EQ(c.result == 0 ? path : "", SURVEYS_GetCurrentPath());
        ASSERT_EQ(c.kept, SURVEYS_NumberOfTestResults());
        EXPECT_EQ(c.kept, Rows());
        // Checks the first, middle and last kept tests by id. For the cut file that means T1,
        // T1000 and T2000; with nothing kept, every index is skipped.
        for (int i : {1, c.kept / 2, c.kept}) {
            FmdTestRecord t;
            if (i > 0 && SURVEYS_GetCopyTestResults(i, &t) == 0)
                EXPECT_EQ("T" + std::to_string(i), std::string(t.testId));
        }
    }
    EXPECT_FALSE(SURVEYS_IsOperationInProgress());
}

// Once the survey has another path (Save As onto an existing file, or a file
// chosen after New or a failed open), what was known of its old file does
// not count: saving into the file chosen asks nothing more.
TEST_F(SurveyCommandsTest, AFileChosenForTheSurveyIsNotTakenForItsOldFileChanged)
{
    AddTests(2);
    const std::string old = tmp.path + "/old.csf", other = tmp.path + "/other.csf", v3 = tmp.path + "/v3.csf";
    // v3 is the file that the "a failed open" route opens.
    std::ofstream(v3, std::ios::binary) << std::string("\x03\0\0\0", 4) << std::string(3000, 'v');
    const struct {
        const char *how;
        std::function<void()> leave;  // what takes the survey off its file
        bool saveAs;
    } routes[] = {
        {"Save As", [] {}, true},
        {"New",
         [] {
             PanelOperator ok([](int panel) {
                 return PanelTitle(panel) == "Survey Details" &&
                        PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton) >= 0;
             });
             SURVEYS_FromMenu_New();
             AddTests(1);
         },
         false},
        {"a failed open",
         [&] {
             SURVEYS_Open(v3.c_str());
             AddTests(1);
         },
         false},
    };
    // Each pass first saves to old so the survey has that path, then leaves that path by the
    // route, writes an unrelated file at other and saves the survey there.
    for (const auto &r : routes) {
        SCOPED_TRACE(r.how);
        chosen = old;
        SURVEYS_FromMenu_SaveAs();
        ASSERT_EQ(old, SURVEYS_GetCurrentPath());
        r.leave();
        std::ofstream(other) << "another program's file, which the operator chose to replace";
        asked.clear();
        chosen = other;
        if (r.saveAs)
            SURVEYS_FromMenu_SaveAs();
        else
            SURVEYS_FromMenu_Save();
        // Only the file dialog is asked; nothing is raised about other already existing or about
        // the old file.
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(POPUP_FILE_SELECT, asked[0].kind);
        EXPECT_EQ(0, SURVEY_Get()->unsaved);
        // The chosen file now holds every record of the survey.
        EXPECT_EQ(SURVEYS_NumberOfTestResults(), SURVEYS_GetNumberOfRecordsInFile(other.c_str()));
    }
}

// Another program puts its file where the save's worker is about to rename,
// and takes it away again before the command looks once more: the worker's
// refusal has nothing left to ask about. The save is not started again by
// itself; it ends as a failure the operator is told of, the survey unsaved.
TEST_F(SurveyCommandsTest, ARefusedSaveThatALookCannotExplainIsAFailure)
{
    AddTests(2);
    const std::string path = tmp.path + "/survey.csf";
    chosen = path;
    ASSERT_EQ(0, SURVEYS_FromMenu_SaveAs());
    ASSERT_EQ(0, SURVEY_Get()->unsaved);
    // One more test after the good save leaves the survey unsaved again, so SURVEYS_Save has a
    // change to write.
    AddTests(1);
    const std::string refused = "SURVEYS_SaveToFile :: File Changed By Another Program, Not Replaced";
    const std::string savedOk = "SURVEYS_Save :: Survey Saved Ok (" + path + ")";
    const auto count = [this](const std::string &line) {
        const std::string log = LogText();
        int n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    };
    const auto refusals = [&] { return count(refused); };
    // Baselines are taken because the log already holds entries from the earlier save.
    const int refusalsBefore = refusals(), savesBefore = count(savedOk);
    std::atomic<int> tries{0};
    bool gone = false;
    // The hook runs on every replace the worker tries. Only the first call acts; later calls only
    // bump tries, which shows whether the save was tried again.
    PLATFORM_SetReplaceHook([&](const char *) {
        if (tries++ > 0)
            return;
        // A file written just before the replace is what the worker sees as changed by another
        // program.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "another program's";
        // Taken away once the worker has refused it, before the command
        // takes the worker's result.
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [&] {
            // Polls up to 2000 times at 5 ms, about 10 seconds, until the worker's refusal appears
            // in the log.
            for (int i = 0; i < 2000 && refusals() == refusalsBefore; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // gone is true only if the refusal was logged and the file was then removed.
            gone = refusals() > refusalsBefore && unlink(path.c_str()) == 0;
        });
    });
    asked.clear();
    const ResultCode result = SURVEYS_Save(path.c_str());
    // The hook is cleared at once because it captures locals of this test by reference.
    PLATFORM_SetReplaceHook({});

    ASSERT_TRUE(gone);
    EXPECT_EQ(ERROR__FILE_CHANGED, result);
    EXPECT_EQ(1, tries.load()) << "saved again without the operator";
    EXPECT_EQ((std::vector<std::string>{"Failed to Save Survey\r\r[File Changed By Another Program]"}),
              Messages(POPUP_MESSAGE));
    EXPECT_TRUE(Messages(POPUP_GENERIC).empty()) << "nothing to ask about";
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_NE(std::string::npos, LogText().find("SURVEYS_Save :: Survey Save Failed (" + path + ")"));
    EXPECT_EQ(savesBefore, count(savedOk));
    EXPECT_FALSE(SURVEYS_IsOperationInProgress());
}

TEST_F(SurveyCommandsTest, NothingChangesTheSurveyWhileAnOpenOrSaveRuns)
{
    AddTests(2);
    RECENTSURVEYLIST_AddSurveyToList((tmp.path + "/other.csf").c_str());
    MAINMENU_UpdateRecentFileList();
    int recentItem = 0, subMenu = 0;
    const int bar = GetPanelMenuBar(ghMainPanel);
    GetMenuBarAttribute(bar, MENU_FILE_RECENT, ATTR_SUBMENU_ID, &subMenu);
    GetMenuBarAttribute(bar, subMenu, ATTR_FIRST_ITEM_ID, &recentItem);
    ASSERT_GT(recentItem, 0);
    chosen = tmp.path + "/new.csf";

    // An operation is marked as running by hand, so every command below must be turned away with
    // one message and not run.
    SURVEYS_SetOperationInProgress(1);
    // The list ends with the first item of the recent-files submenu, found above, so opening a
    // recent survey is covered too.
    const int items[] = {MENU_FILE_NEW,      MENU_FILE_OPEN, MENU_FILE_SAVE,
                         MENU_FILE_SAVE_AS,  MENU_FILE_SURVEY_DETAILS, MENU_FILE_IMPORT_WORK_PACKAGE,
                         MENU_FILE_EXIT,     recentItem};
    for (int item : items) {
        asked.clear();
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, item)) << item;
        ASSERT_EQ(1u, asked.size()) << item;
        EXPECT_EQ(0u, asked[0].message.find("A survey is being opened or saved.")) << item;
    }
    asked.clear();
    // Closing the main panel is turned away the same way; events are processed so that the close
    // request is handled.
    ASSERT_GE(PLATFORM_OperatorClosePanel(ghMainPanel), 0);
    ProcessSystemEvents();
    EXPECT_EQ(1u, asked.size());
    // giExitApp stays 0, so the application does not begin to exit.
    EXPECT_EQ(0, giExitApp);
    // The survey keeps its two tests and no path, so neither Save nor Save As ran.
    EXPECT_EQ(2, SURVEYS_NumberOfTestResults());
    EXPECT_STREQ("", SURVEYS_GetCurrentPath());
}

}  // namespace
