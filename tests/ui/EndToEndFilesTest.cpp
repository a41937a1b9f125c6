// Files as the operator names them, end to end against the simulator:
// surveys saved into folders with accented and Cyrillic names through the
// real file dialog and opened again from the recent list, reports written
// there, where the file dialogs start, a named pipe or a folder given as a
// survey, the temporary files a killed save left beside a survey, an open
// cancelled in its progress popup, and a survey file that another program
// changed between this program's open or save and its next save, or during
// that save, also where Save As or a first Save chose the file, and a
// symbolic link, to no file or looping, where the survey is saved.
#include "tests/ui/EndToEndFixture.h"
#include "tests/support/OperatorKeys.h"
#include "tests/support/PanelOperator.h"

#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/SafeFile.h"
#include "survey/RecentSurveyList.h"
#include "survey/SurveyCommands.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "tests/support/NamedPipe.h"
#include "tests/survey/SurveyTestData.h"
#include "ui/MainMenu.h"
#include "ReportUI.h"
#include "WorkPackageUI.h"

namespace e2e {
namespace {

using survey_test::DryTestsFile;

// Names in UTF-8, as the file system holds them, and as Latin-1 text.
const std::string kBjorn = "Bj\xC3\xB8rn";
const std::string kBjornLatin1 = "Bj\xF8rn";
const std::string kJorg = "J\xC3\xB6rg";
const std::string kJorgLatin1 = "J\xF6rg";
const std::string kReports = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B";  // "Отчёты"
const std::string kInventory = "\xD0\x9E\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C";     // "Опись"

// The state the file-dialog operator shares with the test.
struct Chooser {
    std::mutex lock;
    std::string next;  // what the operator types; empty: Cancel
    bool stop = false;
    // The dialog's own questions whether to replace the file chosen, each
    // answered Yes.
    std::vector<std::string> replaceQuestions;
};

class EndToEndFilesTest : public EndToEndFixture
{
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        SaveEnv("XDG_CONFIG_HOME");
        SaveEnv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_DOCUMENTS_DIR");
        setenv("XDG_CONFIG_HOME", tmp.File("config").c_str(), 1);
        mkdir(tmp.File("config").c_str(), 0700);
    }
    void TearDown() override
    {
        if (chooser) {
            {
                std::lock_guard<std::mutex> hold(chooser->lock);
                chooser->stop = true;
            }
            chooserThread.join();
            ProcessSystemEvents();
        }
        PLATFORM_SetDefaultProgramOpener({});
        PLATFORM_SetReplaceHook({});
        EndToEndFixture::TearDown();
        for (const auto &[name, value] : savedEnv) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void SaveEnv(const char *name)
    {
        const char *value = getenv(name);
        savedEnv[name] = {value != nullptr, value ? value : ""};
    }

    // Starts the program with every popup recorded; file dialogs are shown
    // for real and the operator types `Choose`'s path into them.
    void StartWithRealFileDialogs()
    {
        ASSERT_NO_FATAL_FAILURE(StartApp());
        PLATFORM_SetPopupResponder([this](PopupRequest &r) {
            if (r.kind == POPUP_FILE_SELECT) {
                fileRequests.push_back(r);
                return (int)POPUP_SHOW;
            }
            popups.push_back({r.title, r.message});
            generic.push_back(r);
            if (r.kind == POPUP_GENERIC && r.title == "Un-Saved Survey")
                return unsavedAnswer;
            if (r.kind == POPUP_GENERIC && r.message.rfind(kChangedQuestion, 0) == 0)
                return changedAnswer;
            return 1;
        });
        chooser = std::make_shared<Chooser>();
        auto state = chooser;
        const int mainThread = PLATFORM_MainThreadId();
        chooserThread = std::thread([state, mainThread] {
            auto tries = std::make_shared<std::atomic<int>>(0);
            // The file dialog's replace question opens inside the accept of
            // the path typed; until that returns, no path is typed again.
            auto typing = std::make_shared<bool>(false);
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                {
                    std::lock_guard<std::mutex> hold(state->lock);
                    if (state->stop)
                        return;
                }
                PLATFORM_PostToThread(mainThread, [state, tries, typing] {
                    if (std::string question; PLATFORM_OperatorAnswerReplaceQuestion(true, &question) == UIE_NoError) {
                        std::lock_guard<std::mutex> hold(state->lock);
                        state->replaceQuestions.push_back(question);
                        return;
                    }
                    if (*typing)
                        return;
                    std::string path;
                    {
                        std::lock_guard<std::mutex> hold(state->lock);
                        path = state->next;
                    }
                    // A dialog that keeps refusing the path is cancelled:
                    // the test fails instead of hanging.
                    const bool giveUp = ++*tries > 60;
                    *typing = true;
                    if (PLATFORM_OperatorChooseFile(giveUp || path.empty() ? nullptr : path.c_str()) != UIE_NoError)
                        *tries = 0;
                    *typing = false;
                });
            }
        });
    }
    void Choose(const std::string &path)
    {
        std::lock_guard<std::mutex> hold(chooser->lock);
        chooser->next = path;
    }
    std::vector<std::string> ReplaceQuestions()
    {
        std::lock_guard<std::mutex> hold(chooser->lock);
        return chooser->replaceQuestions;
    }

    // Logs finished tests until the survey holds n of them.
    void LogTests(int n)
    {
        gAppSettings.settingsFlags |= SETTINGS_FLAG__AUTO_LOG;
        while (SURVEYS_NumberOfTestResults() < n) {
            const int before = SURVEYS_NumberOfTestResults();
            PressStart(500, MEMBER_TYPE__VERTICAL);
            ASSERT_TRUE(PumpUntil([before] { return SURVEYS_NumberOfTestResults() == before + 1; }, kWait));
            ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait));
        }
    }

    // The program started against the simulator, one test logged and saved
    // as path through the file dialog.
    void SaveOneTestAs(const std::string &path)
    {
        ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
        ConnectToReady();
        ASSERT_NO_FATAL_FAILURE(LogTests(1));
        Choose(path);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    }
    // The question before a save over a file another program changed, and
    // the log line of the operator's answer.
    static std::string ChangedQuestion(const std::string &path)
    {
        return "The survey file '" + path +
               "' has been changed by another program since it was opened or saved here.\r\rSave over it?";
    }
    static std::string ChangedLine(const char *answer, const std::string &path)
    {
        return std::string("SURVEYS_Save :: File Changed By Another Program, ") + answer + " (" + path + ")";
    }

    static int MenuBar() { return GetPanelMenuBar(ghMainPanel); }
    // The items of the recent-survey submenu and their captions.
    static std::vector<std::pair<int, std::string>> RecentItems()
    {
        std::vector<std::pair<int, std::string>> items;
        int subMenu = 0;
        GetMenuBarAttribute(MenuBar(), MENU_FILE_RECENT, ATTR_SUBMENU_ID, &subMenu);
        int item = 0;
        if (subMenu > 0)
            GetMenuBarAttribute(MenuBar(), subMenu, ATTR_FIRST_ITEM_ID, &item);
        while (item > 0) {
            char caption[300] = "";
            GetMenuBarAttribute(MenuBar(), item, ATTR_ITEM_NAME, caption);
            items.emplace_back(item, caption);
            int next = 0;
            GetMenuBarAttribute(MenuBar(), item, ATTR_NEXT_ITEM_ID, &next);
            item = next;
        }
        return items;
    }
    // A fresh empty survey, as after New, without the details dialog.
    static void EmptySurvey()
    {
        SurveyHeader empty = {};
        SURVEYS_Create(&empty);
        SURVEYS_SetCurrentPath(nullptr);
        SURVEYGRID_RefreshCurrentSurvey();
    }
    static bool Exists(const std::string &path)
    {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    }
    static std::string Head(const std::string &path, size_t n) { return ReadFileText(path).substr(0, n); }
    // The temporary files of the survey file called name in the test's folder.
    int Temporaries(const std::string &name) const
    {
        int n = 0;
        for (const std::string &entry : FolderEntries(tmp.path))
            n += entry.rfind(name + ".tmp-", 0) == 0;
        return n;
    }
    static void WriteInPlace(const std::string &path, const std::string &bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Recent-list entries, most recent first.
    static std::vector<std::string> RecentPaths()
    {
        std::vector<std::string> paths;
        for (int i = 0; i < RECENTSURVEYLIST_GetNumItemsInList(); ++i)
            paths.push_back(RECENTSURVEYLIST_GetList()[i]);
        return paths;
    }
    static int Rows()
    {
        int n = -1;
        GetNumTableRows(ghMainPanel, MAINPANEL_SurveyTable, &n);
        return n;
    }

    static constexpr const char *kChangedQuestion = "The survey file '";
    std::shared_ptr<Chooser> chooser;
    std::thread chooserThread;
    std::vector<PopupRequest> fileRequests;
    std::vector<PopupRequest> generic;  // every popup but the file dialogs
    int unsavedAnswer = UNSAVED_SURVEY__DONT_SAVE;
    int changedAnswer = 2;  // "Cancel"
    std::map<std::string, std::pair<bool, std::string>> savedEnv;
};

TEST_F(EndToEndFilesTest, SurveysSavedIntoForeignNamedFoldersOpenAgainFromTheRecentList)
{
    // The program's own folder has an accented name too.
    const std::string dataHome = tmp.File("D\xC3\xA5ta");
    ASSERT_EQ(0, mkdir(dataHome.c_str(), 0700));
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    ConnectToReady();
    ASSERT_NO_FATAL_FAILURE(LogTests(2));

    const struct {
        std::string folder, file;
        std::string shownName, shownPath;  // Latin-1 texts
    } cases[] = {
        {kBjorn, kJorg + ".csf", kJorgLatin1 + ".csf", tmp.path + "/" + kBjornLatin1 + "/" + kJorgLatin1 + ".csf"},
        {kReports, kInventory + ".csf", "?????.csf", tmp.path + "/??????/?????.csf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shownPath);
        const std::string folder = tmp.File(c.folder.c_str());
        const std::string path = folder + "/" + c.file;
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        Choose(path);
        popups.clear();
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
        EXPECT_EQ(std::vector<std::string>{}, PopupMessages());
        EXPECT_EQ(std::vector<std::string>{c.file}, FolderEntries(folder)) << "saved under the name chosen";
        EXPECT_EQ(path, SURVEYS_GetCurrentPath());
        EXPECT_EQ(0, SURVEY_Get()->unsaved);
        EXPECT_EQ(1, CountLogLines("SURVEYS_Save :: Survey Saved Ok (" + path + ")")) << "the log keeps the bytes";
        // The survey's file-name field, in memory and in the file, is Latin-1 text.
        EXPECT_EQ(c.shownName, SURVEY_Get()->fileName);
        EXPECT_EQ(c.shownName, std::string(ReadFileText(path).c_str() + 8));
        const std::vector<std::pair<int, std::string>> recent = RecentItems();
        ASSERT_FALSE(recent.empty());
        EXPECT_EQ(c.shownPath, recent[0].second);
        EXPECT_EQ(path, RECENTSURVEYLIST_GetList()[0]);

        EmptySurvey();
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, RecentItems()[0].first));
        EXPECT_EQ(2, SURVEYS_NumberOfTestResults());
        EXPECT_EQ(path, SURVEYS_GetCurrentPath());
        EXPECT_EQ(1, CountLogLines("SURVEYS_Open :: Survey Opened Ok (" + path + ")"));
    }
    // The list survives in the program's own folder, as bytes.
    EXPECT_EQ(2600u, ReadFileText(dataHome + "/Tarvex K7-FMD/recent.dat").size());
    ASSERT_EQ(RECENTSURVEYLIST_Initialise(), ERROR__SUCCESS);
    EXPECT_EQ(tmp.path + "/" + kReports + "/" + kInventory + ".csf", RECENTSURVEYLIST_GetList()[0]);
    // The log viewer gets the log's path as it is.
    std::string opened;
    PLATFORM_SetDefaultProgramOpener([&](const char *p) {
        opened = p;
        return 0;
    });
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_HELP_LOG_FILE));
    EXPECT_EQ(dataHome + "/Tarvex K7-FMD/logfile.txt", opened);
}

TEST_F(EndToEndFilesTest, ReportsAreWrittenIntoAnAccentedFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    ConnectToReady();
    ASSERT_NO_FATAL_FAILURE(LogTests(1));
    const std::string folder = tmp.File(kBjorn.c_str());
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    Choose(folder + "/" + kJorg + ".csf");
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));

    std::string workbookOpened;
    PLATFORM_SetDefaultProgramOpener([&](const char *p) {
        workbookOpened = p;
        return 0;
    });
    const struct {
        int item;
        std::string file;
        std::string offered;  // the default name's start
        const char *extension;
        const char *start;    // of the file's content
    } reports[] = {
        {MENU_FILE_REPORT_PDF, folder + "/" + kJorg + " report.pdf", kJorg + "_", ".pdf", "%PDF"},
        {MENU_FILE_REPORT_EXCEL, folder + "/" + kJorg + " book.xlsx", kJorg + "_", ".xlsx", "PK"},
        {MENU_CONFIG_SYSTEM_TEST_REPORT, folder + "/Sertifikat " + kJorg + ".pdf", "SystemTest_001234_", ".pdf",
         "%PDF"},
    };
    for (const auto &r : reports) {
        SCOPED_TRACE(r.file);
        fileRequests.clear();
        popups.clear();
        Choose(r.file);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, r.item));
        EXPECT_TRUE(PumpUntil([&] { return Head(r.file, strlen(r.start)) == r.start; }, kTimeoutWait));
        Pump(0.3);  // the worker finishes
        EXPECT_EQ(std::vector<std::string>{}, PopupMessages());
        ASSERT_EQ(1u, fileRequests.size());
        // Offered under the survey file's own name, as the file system spells it.
        const std::string offered = fileRequests[0].defaultFileSpec;
        EXPECT_EQ(0u, offered.find(r.offered)) << offered;
        EXPECT_EQ(offered.size() - strlen(r.extension), offered.rfind(r.extension)) << offered;
    }
    EXPECT_EQ(reports[1].file, workbookOpened);
    const std::vector<std::string> expected = {kJorg + " book.xlsx", kJorg + " report.pdf", kJorg + ".csf",
                                               "Sertifikat " + kJorg + ".pdf"};
    EXPECT_EQ(expected, FolderEntries(folder));
}

TEST_F(EndToEndFilesTest, FileDialogsStartInTheDocumentsFolderUntilThereIsASurvey)
{
    const std::string documents = tmp.File("Dokumenter");
    ASSERT_EQ(0, mkdir(documents.c_str(), 0700));
    std::ofstream(tmp.File("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenter\"\n";
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    Choose("");  // every dialog cancelled

    // The survey, CSV and logo dialogs, as the operator opens them.
    auto ask = [this](int item) {
        fileRequests.clear();
        if (item == MENU_FILE_IMPORT_WORK_PACKAGE) {
            OperatePopup([](int panel) {
                PLATFORM_OperatorCommit(panel, WORKPACKAGE_BrowseButton);
                PLATFORM_OperatorCommit(panel, WORKPACKAGE_CancelButton);
            });
        }
        EXPECT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, item)) << item;
        StopOperator();
        if (item == MENU_CONFIG_REPORT_SETUP) {
            const int panel = GetActivePanel();
            EXPECT_EQ("Report Setup", PanelTitle(panel));
            PLATFORM_OperatorCommit(panel, REPORTSETUP_ChooseLogoButton);
            PLATFORM_OperatorCommit(panel, REPORTSETUP_CancelButton);
        }
        return fileRequests.size() == 1 ? fileRequests[0].defaultDirectory : "asked " + std::to_string(fileRequests.size());
    };
    const int items[] = {MENU_FILE_OPEN, MENU_FILE_SAVE_AS, MENU_FILE_IMPORT_WORK_PACKAGE, MENU_CONFIG_REPORT_SETUP};
    for (int item : items)
        EXPECT_EQ(documents, ask(item)) << item;

    // Once a survey was saved, its folder is where the survey dialogs start.
    const std::string surveys = tmp.File("surveys");
    ASSERT_EQ(0, mkdir(surveys.c_str(), 0700));
    Choose(surveys + "/Jacket A.csf");
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    ASSERT_TRUE(Exists(surveys + "/Jacket A.csf"));
    Choose("");
    const std::string expected[] = {surveys, surveys, documents, documents};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], ask(items[i])) << items[i];
}

TEST_F(EndToEndFilesTest, ANamedPipeOrAFolderIsRefusedAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    ConnectToReady();
    ASSERT_NO_FATAL_FAILURE(LogTests(1));
    const std::string saved = tmp.File("saved.csf");
    Choose(saved);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    NamedPipe pipe(tmp.File("pipe.csf"));
    ASSERT_TRUE(pipe.Made());
    const std::string folder = tmp.File("folder.csf");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));

    const struct {
        std::string path;
        bool fromRecentList;
    } cases[] = {{pipe.path, false}, {pipe.path, true}, {folder, true}};  // the dialog opens a folder it is given
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + (c.fromRecentList ? " from the recent list" : " through File Open"));
        if (c.fromRecentList) {
            RECENTSURVEYLIST_AddSurveyToList(c.path.c_str());
            MAINMENU_UpdateRecentFileList();
        }
        popups.clear();
        Choose(c.path);
        const int refusals = CountLogLines("SURVEYS_ReadFromFile :: Not a file " + c.path);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, c.fromRecentList ? RecentItems()[0].first : MENU_FILE_OPEN));
        EXPECT_EQ(std::vector<std::string>{"Failed to Open Survey\r\r[File Read Error]"}, PopupMessages());
        EXPECT_FALSE(SURVEYS_IsOperationInProgress());
        EXPECT_EQ(0, SURVEYS_NumberOfTestResults());
        EXPECT_STREQ("", SURVEYS_GetCurrentPath());
        EXPECT_EQ(refusals + 1, CountLogLines("SURVEYS_ReadFromFile :: Not a file " + c.path));

        // The survey commands work on.
        popups.clear();
        Choose(saved);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
        EXPECT_EQ(std::vector<std::string>{}, PopupMessages());
        EXPECT_EQ(1, SURVEYS_NumberOfTestResults());
    }
    EXPECT_FALSE(pipe.Rescued()) << "the open waited on the pipe";
    // A path too long for the program is refused, not cut into another name.
    EXPECT_EQ(ERROR__DATA, SURVEYS_Open((tmp.path + "/" + std::string(SURVEY_PATH_LEN, 'x')).c_str()));
    EXPECT_EQ(saved, SURVEYS_GetCurrentPath());
}

TEST_F(EndToEndFilesTest, SaveAndOpenRemoveTheUnfinishedSavesOfTheSurveyOnly)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    ConnectToReady();
    ASSERT_NO_FATAL_FAILURE(LogTests(1));
    const std::string folder = tmp.File(kBjorn.c_str());
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    const std::string survey = folder + "/" + kJorg + ".csf";
    Choose(survey);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    ASSERT_TRUE(Exists(survey));

    // What killed saves leave, a save of this survey still under way in
    // another program (it holds its lock), and files that are not this
    // survey's unfinished saves.
    auto leave = [&](const char *suffix) { std::ofstream(survey + suffix) << std::string(4096, 's'); };
    const char *const others[] = {".tmp-LIVE01", ".tmp-12345", ".bak"};
    for (const char *suffix : others)
        leave(suffix);
    std::ofstream(folder + "/Other.csf.tmp-Ab12Z9") << "another survey's";
    const int live = open((survey + ".tmp-LIVE01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(0, flock(live, LOCK_EX));
    std::vector<std::string> kept = {"Other.csf.tmp-Ab12Z9", kJorg + ".csf"};
    for (const char *suffix : others)
        kept.push_back(kJorg + ".csf" + suffix);
    std::sort(kept.begin(), kept.end());

    const struct {
        const char *how;
        int item;  // 0: the first item of the recent list
    } commands[] = {{"save", MENU_FILE_SAVE}, {"open", 0}};
    for (const auto &command : commands) {
        SCOPED_TRACE(command.how);
        leave(".tmp-Ab12Z9");
        leave(".tmp-x0Y1z2");
        SURVEY_Get()->unsaved = command.item == MENU_FILE_SAVE;
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, command.item ? command.item : RecentItems()[0].first));
        EXPECT_EQ(kept, FolderEntries(folder));
        EXPECT_EQ(1, SURVEYS_NumberOfTestResults());
    }
    close(live);
    EXPECT_EQ(2, CountLogLines("SURVEYS :: 2 unfinished save(s) of " + survey + " removed"));
}

// An open cancelled in its progress popup, by Escape or by its Cancel
// button, opens nothing: nothing of the file stays on view, where the part
// read could pass for the whole survey, but an empty survey as at start-up,
// so Save asks for a file and the survey file stays as it was; the recent
// list does not take it, and the file opens whole afterwards.
TEST_F(EndToEndFilesTest, ACancelledOpenLeavesTheFileToItselfAndSaveAsksForAFile)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    const std::string big = tmp.File("big.csf");
    const std::string bytes = DryTestsFile("Jacket B", 3000);
    WriteInPlace(big, bytes);
    const std::string other = tmp.File("other.csf");

    const struct {
        const char *how;
        std::function<void()> open;  // with a cancel waiting for the popup
        std::function<void(int panel)> cancel;
        std::function<void()> save;
        std::vector<std::string> recent;  // the list before and after
    } cases[] = {
        {"Ctrl+O, Escape, Ctrl+S",
         [&] {
             Choose(big);
             ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_O, Qt::ControlModifier));
         },
         [](int panel) { OperatorKey(panel, Qt::Key_Escape); },
         [] { ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_S, Qt::ControlModifier)); },
         {}},
        {"the recent list, Cancel, File > Save",
         [&] { ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, RecentItems()[1].first)); },
         [](int panel) { PLATFORM_OperatorCommit(panel, PROGRESSPANEL_CancelButton); },
         [] { ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE)); },
         {other, big}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        for (auto path = c.recent.rbegin(); path != c.recent.rend(); ++path)
            RECENTSURVEYLIST_AddSurveyToList(path->c_str());
        MAINMENU_UpdateRecentFileList();
        ASSERT_EQ(c.recent, RecentPaths());
        popups.clear();
        fileRequests.clear();
        const int cancels = CountLogLines("SURVEYS_Open :: Survey Open Cancelled (" + big + ")");
        bool cancelled = false;
        PanelOperator op([&](int panel) {
            if (PanelTitle(panel) != "Open Survey")
                return false;
            c.cancel(panel);
            cancelled = true;
            return true;
        });
        ASSERT_NO_FATAL_FAILURE(c.open());
        ASSERT_TRUE(cancelled);

        EXPECT_EQ(std::vector<std::string>{}, PopupMessages()) << "a cancel is no failure to report";
        EXPECT_EQ(0, SURVEYS_NumberOfTestResults());
        EXPECT_EQ(0, Rows());
        EXPECT_EQ("Survey: New Survey    Results: 0", Text(MAINPANEL_SurveyInfoLine));
        EXPECT_EQ(0, SURVEY_Get()->unsaved);
        EXPECT_STREQ("", SURVEYS_GetCurrentPath());
        EXPECT_EQ(c.recent, RecentPaths());
        EXPECT_EQ(cancels + 1, CountLogLines("SURVEYS_Open :: Survey Open Cancelled (" + big + ")"));
        EXPECT_EQ(0, CountLogLines("SURVEYS_Open :: Survey Opened Ok"));
        EXPECT_FALSE(SURVEYS_IsOperationInProgress());

        // Save asks where to; the operator cancels that too. (The desktop
        // gives the window its focus back once the popups have gone.)
        Choose("");
        fileRequests.clear();
        ASSERT_EQ(0, SetActivePanel(ghMainPanel));
        ProcessSystemEvents();
        ASSERT_NO_FATAL_FAILURE(c.save());
        ASSERT_EQ(1u, fileRequests.size());
        EXPECT_EQ("Save Survey File", fileRequests[0].title);
        EXPECT_EQ(bytes, ReadFileText(big)) << "the survey file is untouched";
        EXPECT_EQ(0, CountLogLines("SURVEYS_Save :: Survey Saved Ok"));
    }
    Choose(big);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
    EXPECT_EQ(3000, Rows()) << "the file opens whole once the operator lets it";
    EXPECT_EQ(big, SURVEYS_GetCurrentPath());
}

// An open, a save or a report whose worker the system refuses to start is a
// failure the operator is told of, like any other: the open leaves no path,
// so a later Save asks for a file instead of writing an empty survey over
// the one on disk, and the save leaves the survey unsaved.
TEST_F(EndToEndFilesTest, AWorkerThatCannotStartIsAFailure)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    ConnectToReady();
    const std::string file = tmp.File("five.csf");
    const std::string bytes = DryTestsFile("Five", 5);
    WriteInPlace(file, bytes);

    Choose(file);
    PLATFORM_RefuseThreadStarts(true);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
    PLATFORM_RefuseThreadStarts(false);
    EXPECT_EQ(std::vector<std::string>{"Failed to Open Survey\r\r[Could not start a thread]"}, PopupMessages());
    EXPECT_STREQ("", SURVEYS_GetCurrentPath());
    EXPECT_EQ("Survey: New Survey    Results: 0", Text(MAINPANEL_SurveyInfoLine));
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(std::vector<std::string>{}, RecentPaths());
    Choose("");
    fileRequests.clear();
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
    EXPECT_EQ(1u, fileRequests.size()) << "Save asks for a file";
    EXPECT_EQ(bytes, ReadFileText(file));

    // The file opened, a test logged, and the save's worker refused.
    popups.clear();
    Choose(file);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
    ASSERT_EQ(5, SURVEYS_NumberOfTestResults());
    ASSERT_NO_FATAL_FAILURE(LogTests(6));
    PLATFORM_RefuseThreadStarts(true);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
    PLATFORM_RefuseThreadStarts(false);
    EXPECT_EQ(std::vector<std::string>{"Failed to Save Survey\r\r[Could not start a thread]"}, PopupMessages());
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_EQ(bytes, ReadFileText(file));
    EXPECT_EQ(0, CountLogLines("SURVEYS_Save :: Survey Saved Ok"));
    // A report that cannot start says so instead of doing nothing.
    for (const int report : {MENU_FILE_REPORT_PDF, MENU_FILE_REPORT_EXCEL}) {
        popups.clear();
        PLATFORM_RefuseThreadStarts(true);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, report));
        PLATFORM_RefuseThreadStarts(false);
        EXPECT_EQ(std::vector<std::string>{"Failed to Start Report\r\r[Could not start a thread]"}, PopupMessages());
    }
    // Exit asks first, and its Save, refused again, keeps the program.
    popups.clear();
    unsavedAnswer = UNSAVED_SURVEY__SAVE;
    PLATFORM_RefuseThreadStarts(true);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_EXIT));
    PLATFORM_RefuseThreadStarts(false);
    unsavedAnswer = UNSAVED_SURVEY__DONT_SAVE;
    EXPECT_EQ(1, CountPopups("Failed to Save Survey"));
    EXPECT_EQ(0, giExitApp);
    EXPECT_EQ(6, SURVEYS_NumberOfTestResults());
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
}

// One copy of the program, opening, logging and saving its survey again and
// again, through Save, Save As and the recent list, is never asked about
// another program.
TEST_F(EndToEndFilesTest, ASurveyOnlyThisProgramSavesIsSavedWithoutAQuestion)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    ConnectToReady();
    const std::string first = tmp.File("first.csf"), second = tmp.File("second.csf");
    ASSERT_NO_FATAL_FAILURE(LogTests(1));
    Choose(first);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    EmptySurvey();
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, RecentItems()[0].first));
    ASSERT_EQ(1, SURVEYS_NumberOfTestResults());
    for (int tests = 2; tests <= 3; ++tests) {
        ASSERT_NO_FATAL_FAILURE(LogTests(tests));
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        EXPECT_EQ(tests, SURVEYS_GetNumberOfRecordsInFile(first.c_str()));
    }
    Choose(second);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    ASSERT_NO_FATAL_FAILURE(LogTests(4));
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
    EXPECT_EQ(4, SURVEYS_GetNumberOfRecordsInFile(second.c_str()));
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(std::vector<std::string>{}, PopupMessages());
    EXPECT_EQ(0, CountLogLines("Changed By Another Program"));
}

// Another program (a second copy of this one) writes the survey file between
// this program's save or open and its next Save: Save asks before writing
// over it. Cancel keeps the other program's file and the survey unsaved, so
// the unsaved question's "Save" keeps the program from leaving; Overwrite
// saves. A file deleted since is saved again without a question.
TEST_F(EndToEndFilesTest, ASaveOverAFileAnotherProgramChangedAsksFirst)
{
    const std::string survey = tmp.File("survey.csf");
    ASSERT_NO_FATAL_FAILURE(SaveOneTestAs(survey));
    const std::string question = ChangedQuestion(survey);
    const std::string cancelLine = ChangedLine("Save Cancelled", survey);

    const struct {
        const char *how;
        bool reopen;  // this program opens the file from the recent list first
        std::function<std::string()> change;  // the other program's write: the file's content
    } routes[] = {
        {"another copy saves its own survey there", false,
         [&] {
             const std::string theirs = DryTestsFile("Other Copy", 5);
             EXPECT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(survey.c_str(), theirs.data(), theirs.size()));
             return theirs;
         }},
        {"another survey file copied over it in place", false,
         [&] {
             const std::string theirs = DryTestsFile("Other Copy", 7);
             WriteInPlace(survey, theirs);
             return theirs;
         }},
        {"after an open, its title edited in place at the same size", true,
         [&] {
             std::string theirs = ReadFileText(survey);
             theirs[264] = 'Z';  // the title's first letter
             WriteInPlace(survey, theirs);
             return theirs;
         }},
    };
    for (const auto &r : routes) {
        SCOPED_TRACE(r.how);
        if (r.reopen) {
            EmptySurvey();
            ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, RecentItems()[0].first));
            ASSERT_EQ(survey, SURVEYS_GetCurrentPath());
        }
        const int tests = SURVEYS_NumberOfTestResults() + 1;
        ASSERT_NO_FATAL_FAILURE(LogTests(tests));
        const std::string theirs = r.change();

        // Ctrl+S asks; Cancel writes nothing.
        generic.clear();
        changedAnswer = 2;
        const int cancels = CountLogLines(cancelLine);
        ASSERT_EQ(0, SetActivePanel(ghMainPanel));
        ProcessSystemEvents();
        ASSERT_TRUE(OperatorKey(ghMainPanel, Qt::Key_S, Qt::ControlModifier));
        ASSERT_EQ(1u, generic.size());
        EXPECT_EQ("TvxFMD", generic[0].title);
        EXPECT_EQ(question, generic[0].message);
        EXPECT_EQ((std::vector<std::string>{"Overwrite", "Cancel", ""}), generic[0].buttons);
        EXPECT_EQ(theirs, ReadFileText(survey));
        EXPECT_EQ(1, SURVEY_Get()->unsaved);
        EXPECT_EQ(cancels + 1, CountLogLines(cancelLine));

        // "Save" in the unsaved question meets the same question; its Cancel
        // keeps the program running with the survey unsaved.
        generic.clear();
        unsavedAnswer = UNSAVED_SURVEY__SAVE;
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_EXIT));
        unsavedAnswer = UNSAVED_SURVEY__DONT_SAVE;
        ASSERT_EQ(2u, generic.size());
        EXPECT_EQ("Un-Saved Survey", generic[0].title);
        EXPECT_EQ(question, generic[1].message);
        EXPECT_EQ(0, giExitApp);
        EXPECT_EQ(theirs, ReadFileText(survey));
        EXPECT_EQ(1, SURVEY_Get()->unsaved);

        // Overwrite saves this program's survey there, and the next save
        // asks nothing.
        generic.clear();
        changedAnswer = 1;
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        EXPECT_EQ(1u, generic.size());
        EXPECT_EQ(0, SURVEY_Get()->unsaved);
        EXPECT_EQ(tests, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
        ASSERT_NO_FATAL_FAILURE(LogTests(tests + 1));
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        EXPECT_EQ(1u, generic.size());
        EXPECT_EQ(tests + 1, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
    }

    // Cancel leaves Save As to another file free to use.
    const int tests = SURVEYS_NumberOfTestResults() + 1;
    ASSERT_NO_FATAL_FAILURE(LogTests(tests));
    WriteInPlace(survey, DryTestsFile("Other Copy", 2));
    generic.clear();
    changedAnswer = 2;
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
    const std::string elsewhere = tmp.File("elsewhere.csf");
    Choose(elsewhere);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    EXPECT_EQ(1u, generic.size());
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(tests, SURVEYS_GetNumberOfRecordsInFile(elsewhere.c_str()));
    EXPECT_EQ(2, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));

    // A file deleted since holds nothing to lose.
    ASSERT_NO_FATAL_FAILURE(LogTests(tests + 1));
    ASSERT_EQ(0, unlink(elsewhere.c_str()));
    generic.clear();
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
    EXPECT_EQ(0u, generic.size());
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(tests + 1, SURVEYS_GetNumberOfRecordsInFile(elsewhere.c_str()));
}

// Another copy of the program saves the survey file while this one writes
// it, after this save's first look found the file as it was opened: the look
// just before the rename finds that save and nothing is replaced; the
// operator is asked as before a save. Cancel keeps the other copy's file byte
// for byte and the survey unsaved; Overwrite replaces only the file it asked
// about, so another save landing during the second try asks again. A file
// deleted during the save is saved again without a question.
TEST_F(EndToEndFilesTest, AnotherCopysSaveDuringThisSaveIsNotLost)
{
    const std::string survey = tmp.File("survey.csf");
    ASSERT_NO_FATAL_FAILURE(SaveOneTestAs(survey));
    ASSERT_EQ(survey, SURVEYS_GetCurrentPath());
    const std::string question = ChangedQuestion(survey);
    const std::string cancelLine = ChangedLine("Save Cancelled", survey);
    const std::string overwriteLine = ChangedLine("Overwritten", survey);

    // The other copy's saves land where this copy's save has its file written
    // and not yet renamed.
    const std::string theirs = DryTestsFile("Other Copy", 5);
    std::atomic<int> landings{0};
    bool deletes = false;
    bool landing = false;  // the other copy's own save passes the hook too
    PLATFORM_SetReplaceHook([&](const char *path) {
        if (survey != path || landing || landings == 0)
            return;
        landing = true;
        --landings;
        if (deletes)
            EXPECT_EQ(0, unlink(survey.c_str()));
        else
            EXPECT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(survey.c_str(), theirs.data(), theirs.size()));
        landing = false;
    });

    const struct {
        const char *how;
        int landings;  // saves of the other copy during this one's
        bool deletes;  // another program deletes the file instead
        int answer;    // to the question
        size_t questions;
    } rounds[] = {
        {"Cancel keeps the other copy's save", 1, false, 2, 1},
        {"Overwrite saves this survey over it", 1, false, 1, 1},
        {"another save during the second try asks again", 2, false, 1, 2},
        {"a file deleted during the save is saved again", 1, true, 2, 0},
    };
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.how);
        // Each round starts from the file as this copy opened it.
        EmptySurvey();
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, RecentItems()[0].first));
        ASSERT_EQ(survey, SURVEYS_GetCurrentPath());
        const int tests = SURVEYS_NumberOfTestResults() + 1;
        ASSERT_NO_FATAL_FAILURE(LogTests(tests));
        landings = r.landings;
        deletes = r.deletes;
        generic.clear();
        changedAnswer = r.answer;
        const int cancels = CountLogLines(cancelLine);
        const int overwrites = CountLogLines(overwriteLine);

        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        EXPECT_EQ(0, landings.load());
        EXPECT_EQ(r.questions, generic.size());
        for (const PopupRequest &p : generic) {
            EXPECT_EQ(question, p.message);
            EXPECT_EQ((std::vector<std::string>{"Overwrite", "Cancel", ""}), p.buttons);
        }
        EXPECT_EQ(0, Temporaries("survey.csf"));
        if (r.answer == 2 && r.questions > 0) {
            EXPECT_TRUE(ReadFileText(survey) == theirs) << "the other copy's save is lost";
            EXPECT_EQ(1, SURVEY_Get()->unsaved);
            EXPECT_EQ(cancels + 1, CountLogLines(cancelLine));
        } else {
            EXPECT_EQ(tests, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
            EXPECT_EQ(0, SURVEY_Get()->unsaved);
            EXPECT_EQ(overwrites + int(r.questions), CountLogLines(overwriteLine));
            // The next save, with nobody else saving, asks nothing.
            ASSERT_NO_FATAL_FAILURE(LogTests(tests + 1));
            ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
            EXPECT_EQ(r.questions, generic.size());
            EXPECT_EQ(tests + 1, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
        }
    }
}

// A file dialog chooses the path (Save As, or the first Save of a new
// survey), and another copy of the program saves there: before the dialog
// onto this survey's own file, which this copy opened; or during this save
// onto another file the operator agreed in the dialog to replace, or onto a
// new name. The save does not replace what it did not expect: the operator
// is asked. Cancel keeps the other copy's file byte for byte, the survey
// unsaved and no temporary file; Overwrite saves this survey there.
TEST_F(EndToEndFilesTest, AFileChosenInTheDialogThatAnotherCopySavedMeanwhileIsNotLost)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    ConnectToReady();
    const std::string theirs = DryTestsFile("Other Copy", 7);
    std::string target;     // where the other copy saves during this save; empty: nowhere
    bool landing = false;   // the other copy's own save passes the hook too
    PLATFORM_SetReplaceHook([&](const char *path) {
        if (target != path || landing)
            return;
        landing = true;
        EXPECT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path, theirs.data(), theirs.size()));
        target.clear();
        landing = false;
    });

    enum When { BEFORE_THE_DIALOG, DURING_THE_SAVE };
    const struct {
        const char *how;
        const char *name;  // the file chosen in the dialog
        int menu;
        bool opened;       // this copy opened that file before
        bool exists;       // a file is there when the dialog is answered
        When when;         // the other copy's save
        int answer;        // to the changed-file question: 1 Overwrite, 2 Cancel
    } rounds[] = {
        {"Save As onto its own file, saved by another copy since it was opened, Cancel", "own.csf",
         MENU_FILE_SAVE_AS, true, true, BEFORE_THE_DIALOG, 2},
        {"Save As onto its own file, saved by another copy since it was opened, Overwrite", "own.csf",
         MENU_FILE_SAVE_AS, true, true, BEFORE_THE_DIALOG, 1},
        {"Save As onto another file, saved by another copy during the save, Cancel", "other.csf",
         MENU_FILE_SAVE_AS, false, true, DURING_THE_SAVE, 2},
        {"Save As onto another file, saved by another copy during the save, Overwrite", "other.csf",
         MENU_FILE_SAVE_AS, false, true, DURING_THE_SAVE, 1},
        {"Save As to a new name, taken by another copy during the save, Cancel", "new.csf", MENU_FILE_SAVE_AS,
         false, false, DURING_THE_SAVE, 2},
        {"the first Save of a new survey, its name taken by another copy during the save, Overwrite", "first.csf",
         MENU_FILE_SAVE, false, false, DURING_THE_SAVE, 1},
    };
    int round = 0;
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.how);
        const std::string folder = tmp.File(("round-" + std::to_string(++round)).c_str());
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        const std::string path = folder + "/" + r.name;
        if (r.opened) {
            WriteInPlace(path, DryTestsFile("Jacket", 2));
            Choose(path);
            ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_OPEN));
            ASSERT_EQ(path, SURVEYS_GetCurrentPath());
            ASSERT_EQ(2, SURVEYS_NumberOfTestResults());
        } else {
            EmptySurvey();
            if (r.exists)
                WriteInPlace(path, DryTestsFile("Other Copy", 5));
        }
        const int tests = SURVEYS_NumberOfTestResults() + 1;
        ASSERT_NO_FATAL_FAILURE(LogTests(tests));
        if (r.when == BEFORE_THE_DIALOG)
            ASSERT_EQ(SAFEFILE_OK, PLATFORM_WriteFileReplacing(path.c_str(), theirs.data(), theirs.size()));
        else
            target = path;
        const size_t replaceQuestions = ReplaceQuestions().size();
        const std::string cancelLine = ChangedLine("Save Cancelled", path);
        const std::string overwriteLine = ChangedLine("Overwritten", path);
        const int cancels = CountLogLines(cancelLine), overwrites = CountLogLines(overwriteLine);
        generic.clear();
        changedAnswer = r.answer;

        Choose(path);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, r.menu));
        EXPECT_TRUE(target.empty()) << "the other copy's save did not land";
        target.clear();
        const std::vector<std::string> asked = ReplaceQuestions();
        ASSERT_EQ(replaceQuestions + (r.exists ? 1 : 0), asked.size()) << "the dialog asks to replace a file";
        if (r.exists)
            EXPECT_EQ(std::string(r.name) + " already exists.\nDo you want to replace it?", asked.back());
        EXPECT_EQ(path, SURVEYS_GetCurrentPath());
        EXPECT_EQ(1u, generic.size()) << "the changed-file question";
        for (const PopupRequest &p : generic) {
            EXPECT_EQ(ChangedQuestion(path), p.message);
            EXPECT_EQ((std::vector<std::string>{"Overwrite", "Cancel", ""}), p.buttons);
        }
        EXPECT_EQ(std::vector<std::string>{r.name}, FolderEntries(folder)) << "no temporary file left";
        if (r.answer == 2) {
            EXPECT_TRUE(ReadFileText(path) == theirs) << "the other copy's save is lost";
            EXPECT_EQ(1, SURVEY_Get()->unsaved);
            EXPECT_EQ(cancels + 1, CountLogLines(cancelLine));
        } else {
            EXPECT_EQ(tests, SURVEYS_GetNumberOfRecordsInFile(path.c_str()));
            EXPECT_EQ(0, SURVEY_Get()->unsaved);
            EXPECT_EQ(overwrites + 1, CountLogLines(overwriteLine));
            // The file saved is this survey's own from now on.
            ASSERT_NO_FATAL_FAILURE(LogTests(tests + 1));
            ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
            EXPECT_EQ(1u, generic.size());
            EXPECT_EQ(tests + 1, SURVEYS_GetNumberOfRecordsInFile(path.c_str()));
        }
    }
}

// A symbolic link that leads to no file where the survey is saved: the
// survey file replaced by one since this program saved it (File > Save of
// three tests and one more logged since), or the name chosen in the dialog
// (Save As, the first Save of a new survey). A link to nothing holds nothing
// to lose: one save puts the survey file in the link's place, with no
// question and no popup, and nothing is made where the link pointed.
TEST_F(EndToEndFilesTest, ASaveOntoALinkToNoFileReplacesTheLink)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRealFileDialogs());
    ConnectToReady();
    // The tries of the save of the link's path. A save that keeps trying
    // finds the link gone at its third, so that it ends here and says so.
    std::string linked;
    std::atomic<int> tries{0};
    PLATFORM_SetReplaceHook([&](const char *path) {
        if (linked == path && ++tries == 3)
            unlink(path);
    });
    const std::string refusal = "SURVEYS_SaveToFile :: File Changed By Another Program, Not Replaced";

    const struct {
        const char *how;
        int menu;
        bool ownFile;    // the link replaced the survey's file, saved here before
        bool newSurvey;  // a new survey, saved for the first time
    } routes[] = {
        {"File > Save of a survey whose file was replaced by the link", MENU_FILE_SAVE, true, false},
        {"Save As onto the link", MENU_FILE_SAVE_AS, false, false},
        {"the first Save of a new survey onto the link", MENU_FILE_SAVE, false, true},
    };
    int round = 0;
    for (const auto &r : routes) {
        SCOPED_TRACE(r.how);
        const std::string folder = tmp.File(("round-" + std::to_string(++round)).c_str());
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        const std::string path = folder + "/survey.csf";
        if (r.newSurvey)
            EmptySurvey();
        ASSERT_NO_FATAL_FAILURE(LogTests(SURVEYS_NumberOfTestResults() + 3));
        if (r.ownFile) {
            Choose(path);
            ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
            ASSERT_EQ(0, SURVEY_Get()->unsaved);
            ASSERT_NO_FATAL_FAILURE(LogTests(SURVEYS_NumberOfTestResults() + 1));
            ASSERT_EQ(0, unlink(path.c_str()));
        }
        ASSERT_EQ(0, symlink((folder + "/missing.csf").c_str(), path.c_str()));
        const int tests = SURVEYS_NumberOfTestResults();
        const std::string savedLine = "SURVEYS_Save :: Survey Saved Ok (" + path + ")";
        const int saves = CountLogLines(savedLine), refusals = CountLogLines(refusal);
        popups.clear();
        linked = path;
        tries = 0;

        Choose(path);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, r.menu));
        linked.clear();
        EXPECT_EQ(1, tries.load()) << "saved more than once";
        EXPECT_EQ(std::vector<std::string>{}, PopupMessages());
        EXPECT_EQ(path, SURVEYS_GetCurrentPath());
        struct stat entry {};
        ASSERT_EQ(0, lstat(path.c_str(), &entry));
        EXPECT_TRUE(S_ISREG(entry.st_mode)) << "the link itself is replaced";
        EXPECT_EQ(tests, SURVEYS_GetNumberOfRecordsInFile(path.c_str()));
        EXPECT_EQ(0, SURVEY_Get()->unsaved);
        EXPECT_EQ(std::vector<std::string>{"survey.csf"}, FolderEntries(folder))
            << "nothing made where the link pointed, no temporary file left";
        EXPECT_EQ(saves + 1, CountLogLines(savedLine));
        EXPECT_EQ(refusals, CountLogLines(refusal));

        // The file saved is the survey's own from now on.
        ASSERT_NO_FATAL_FAILURE(LogTests(tests + 1));
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        EXPECT_EQ(std::vector<std::string>{}, PopupMessages());
        EXPECT_EQ(tests + 1, SURVEYS_GetNumberOfRecordsInFile(path.c_str()));
    }
}

// A symbolic link to itself where the survey file was: no file can be read
// through it, and it is not the file this program saved, so the operator is
// asked, once. Cancel keeps the link and the survey unsaved; Overwrite
// replaces the link it asked about with the survey file, with no second
// question, and the next save asks nothing.
TEST_F(EndToEndFilesTest, ASaveOntoALinkLoopAsksOnceAndOverwriteReplacesIt)
{
    const std::string survey = tmp.File("survey.csf");
    ASSERT_NO_FATAL_FAILURE(SaveOneTestAs(survey));
    ASSERT_NO_FATAL_FAILURE(LogTests(2));
    ASSERT_EQ(0, unlink(survey.c_str()));
    ASSERT_EQ(0, symlink("survey.csf", survey.c_str()));
    // The tries of the save. One that asks again after each Overwrite is
    // answered Cancel after its third, so that it ends here and says so.
    std::atomic<int> tries{0};
    PLATFORM_SetReplaceHook([&](const char *path) {
        if (survey == path && ++tries == 3)
            PLATFORM_PostToThread(PLATFORM_MainThreadId(), [this] { changedAnswer = 2; });
    });

    const struct {
        const char *how;
        int answer;  // 1 Overwrite, 2 Cancel
        const char *logged;
    } rounds[] = {
        {"Cancel keeps the link", 2, "Save Cancelled"},
        {"Overwrite replaces it", 1, "Overwritten"},
    };
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.how);
        const std::string answerLine = ChangedLine(r.logged, survey);
        const int answers = CountLogLines(answerLine);
        generic.clear();
        changedAnswer = r.answer;
        tries = 0;

        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
        ASSERT_EQ(1u, generic.size()) << "asked once";
        EXPECT_EQ(ChangedQuestion(survey), generic[0].message);
        EXPECT_EQ((std::vector<std::string>{"Overwrite", "Cancel", ""}), generic[0].buttons);
        EXPECT_EQ(answers + 1, CountLogLines(answerLine));
        EXPECT_EQ(0, Temporaries("survey.csf"));
        struct stat entry {};
        ASSERT_EQ(0, lstat(survey.c_str(), &entry));
        if (r.answer == 2) {
            EXPECT_EQ(0, tries.load());
            ASSERT_TRUE(S_ISLNK(entry.st_mode)) << "the link is kept";
            EXPECT_EQ("survey.csf", std::filesystem::read_symlink(survey).string());
            EXPECT_EQ(1, SURVEY_Get()->unsaved);
        } else {
            EXPECT_EQ(1, tries.load()) << "saved more than once";
            EXPECT_TRUE(S_ISREG(entry.st_mode)) << "the link itself is replaced";
            EXPECT_EQ(2, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
            EXPECT_EQ(0, SURVEY_Get()->unsaved);
        }
    }
    ASSERT_NO_FATAL_FAILURE(LogTests(3));
    generic.clear();
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
    EXPECT_EQ(0u, generic.size());
    EXPECT_EQ(3, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
}

}  // namespace
}  // namespace e2e
