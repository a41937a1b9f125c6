// A logout (SIGTERM) or Ctrl+C (SIGINT) ends the program through its normal
// shut-down: the link stopped, the port freed, the settings written, and a
// line in the log for an unsaved survey that nobody could be asked about,
// also while a dialog is open.
#include "tests/ui/EndToEndFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>

#include <climits>
#include <iterator>

#include "platform/Files.h"
#include "platform/SerialPorts.h"
#include "platform/ThreadsQueues.h"
#include "survey/Surveys.h"
#include "MainWindowUI.h"
#include "ReportUI.h"

namespace e2e {
namespace {

using ShutdownSignalTest = EndToEndFixture;

TEST_F(ShutdownSignalTest, SigtermWhileConnectedWithAnUnsavedSurvey)
{
    StartApp();
    ConnectToReady();
    FmdTestRecord test = {};
    test.result = FMD_RESULT__DRY;
    ASSERT_EQ(0, SURVEYS_InsertTest(&test));

    const double start = Timer();
    ASSERT_EQ(0, raise(SIGTERM));
    EXPECT_EQ(0, APPMAIN_MainLoop());
    started = false;
    EXPECT_LT(Timer() - start, 2.0);

    EXPECT_TRUE(InOrder(LogLines(), {"ShutdownApp :: signal 15", "Un-Saved Survey 'New Survey' discarded",
                                     "ShutdownApp"}))
        << LogText();
    EXPECT_EQ(0, OpenComConfig(kComPort, "", 115200, 0, 8, 1, 512, 512)) << "port still held";
    CloseCom(kComPort);
    long size = 0;
    EXPECT_EQ(1, FileExists((tmp.path + "/Tarvex K7-FMD/appdata.dat").c_str(), &size));
}

TEST_F(ShutdownSignalTest, CtrlCEndsTheProgramNormally)
{
    char self[PATH_MAX] = "";
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string program = std::string(self).substr(0, std::string(self).rfind('/')) + "/tvxfmd";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), (char *)nullptr);
        _exit(127);
    }
    const std::string log = tmp.path + "/Tarvex K7-FMD/logfile.txt";
    // Started once the main window is up and the start line written.
    const bool running = PumpUntil(
        [&] {
            long size = 0;
            return FileExists(log.c_str(), &size) == 1 && size > 0;
        },
        kWait);
    Delay(0.5);
    kill(child, SIGINT);
    int status = -1;
    for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i)
        Delay(0.01);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "still running 5 s after SIGINT";
    }
    ASSERT_TRUE(running);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("ShutdownApp :: signal 2\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("ShutdownApp\r\n")) << text;
    long size = 0;
    EXPECT_EQ(1, FileExists((tmp.path + "/Tarvex K7-FMD/appdata.dat").c_str(), &size));
}

// Leaving while a report worker writes a long report: the report ends as
// cancelled and the shut-down waits for its worker, which uses the toolkit,
// before the toolkit closes; no worker is left running and no report.
TEST_F(ShutdownSignalTest, ExitWhileAReportIsWrittenEndsTheWorkerFirst)
{
    StartApp();
    const std::string report = tmp.path + "/report.pdf";
    PLATFORM_SetPopupResponder([&](PopupRequest &request) {
        if (request.kind != POPUP_FILE_SELECT)
            return 1;
        request.path = report;
        return int(VAL_NEW_FILE_SELECTED);
    });
    for (int i = 0; i < 3000; ++i) {
        FmdTestRecord test = {};
        test.result = FMD_RESULT__DRY;
        ASSERT_EQ(0, SURVEYS_InsertTest(&test));
    }
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_REPORT_PDF));
    ASSERT_TRUE(PumpUntil([] { return GetActivePanel() > 0 && GetActivePanel() != ghMainPanel; }, kWait))
        << "no progress popup";

    giExitApp = 1;
    const double start = Timer();
    EXPECT_EQ(0, APPMAIN_MainLoop());
    started = false;
    EXPECT_LT(Timer() - start, 2.0);
    EXPECT_EQ(0, PLATFORM_WaitForThreadPoolIdle(0)) << "a worker still runs";
    long size = 0;
    EXPECT_EQ(0, FileExists(report.c_str(), &size));
}

// A save under way when SIGTERM comes runs to its end, and the window waits
// for it asleep: every pass of the wait is woken by something, the worker's
// calls on the window or its result, not by the quit request over and over.
// The save is held on its log line (the log is a full pipe here), so a wait
// that did not sleep would make many passes meanwhile.
TEST_F(ShutdownSignalTest, SigtermWhileASaveRunsWaitsAsleepForIt)
{
    StartApp();
    for (int i = 0; i < 3; ++i) {
        FmdTestRecord test = {};
        test.result = FMD_RESULT__DRY;
        ASSERT_EQ(0, SURVEYS_InsertTest(&test));
    }
    const std::string survey = tmp.File("survey.csf");
    ASSERT_EQ(0, SURVEYS_SetCurrentPath(survey.c_str()));

    std::atomic<long> passes{0};  // of the main thread's event processing
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&passes] { ++passes; });

    const std::string log = APPLOG_GetFilenameIncPath();
    ASSERT_EQ(0, unlink(log.c_str()));
    ASSERT_EQ(0, mkfifo(log.c_str(), 0600));
    const int pipe = open(log.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    const char fill[4096] = {};
    while (write(pipe, fill, sizeof fill) > 0) {
    }
    while (write(pipe, fill, 1) > 0) {
    }
    std::atomic<bool> quitting{false}, stop{false};
    std::atomic<long> passesAtQuit{0};
    std::thread reader([&] {
        while (!quitting && !stop)
            Delay(0.001);
        // The save stays held for a while, or until the wait has shown that
        // it does not sleep.
        for (int i = 0; i < 300 && !stop && passes - passesAtQuit < 1000; ++i)
            Delay(0.001);
        char drained[4096];
        while (!stop)
            if (read(pipe, drained, sizeof drained) <= 0)
                Delay(0.001);
    });

    PLATFORM_PostToThread(PLATFORM_MainThreadId(), [&] {
        passesAtQuit = passes.load();
        quitting = true;
        raise(SIGTERM);
    });
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE));
    const long waited = passes - passesAtQuit;
    stop = true;
    reader.join();
    QObject::disconnect(counting);
    close(pipe);
    unlink(log.c_str());

    EXPECT_TRUE(quitting);
    EXPECT_LE(waited, 20) << "passes of the wait after the quit request";
    EXPECT_EQ(3, SURVEYS_GetNumberOfRecordsInFile(survey.c_str()));
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(0, APPMAIN_MainLoop());
    started = false;
    EXPECT_TRUE(InOrder(LogLines(), {"ShutdownApp :: signal 15", "ShutdownApp"})) << LogText();
    EXPECT_EQ(0, CountLogLines("discarded"));
}

// Looks for a file at every round of the main thread's events, and raises
// SIGTERM once it is there. The next look is queued before this one looks,
// so a task that a worker queues after writing the file runs after a look
// that sees it.
struct SignalWhenWritten {
    std::string path;
    std::atomic<bool> signalled{false};
    bool stop = false;
};

void LookAgain(const std::shared_ptr<SignalWhenWritten> &watch)
{
    if (watch->stop || watch->signalled)
        return;
    PLATFORM_PostToThread(PLATFORM_MainThreadId(), [watch] { LookAgain(watch); });
    long size = 0;
    if (FileExists(watch->path.c_str(), &size) == 1) {
        watch->signalled = true;
        raise(SIGTERM);
    }
}

// SIGTERM as a workbook is finished: the workbook is kept, but the
// spreadsheet program is not started behind the ending program. The signal
// comes after the file is written and before the worker removes its
// progress popup, which it does on the main thread.
TEST_F(ShutdownSignalTest, WorkbookFinishedAfterSigtermIsKeptButNotOpened)
{
    StartApp();
    const std::string report = tmp.path + "/report.xlsx";
    PLATFORM_SetPopupResponder([&](PopupRequest &request) {
        popups.push_back({request.title, request.message});
        if (request.kind != POPUP_FILE_SELECT)
            return 1;
        request.path = report;
        return int(VAL_NEW_FILE_SELECTED);
    });
    std::atomic<int> opened{0};
    PLATFORM_SetDefaultProgramOpener([&opened](const char *) {
        ++opened;
        return 0;
    });
    for (int i = 0; i < 3; ++i) {
        FmdTestRecord test = {};
        test.result = FMD_RESULT__DRY;
        ASSERT_EQ(0, SURVEYS_InsertTest(&test));
    }
    auto watch = std::make_shared<SignalWhenWritten>();
    watch->path = report;
    LookAgain(watch);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_REPORT_EXCEL));
    const bool signalled = PumpUntil([&] { return watch->signalled.load(); }, kWait);
    watch->stop = true;
    ASSERT_TRUE(signalled) << "the workbook was not written";

    EXPECT_EQ(0, APPMAIN_MainLoop());
    started = false;
    PLATFORM_SetDefaultProgramOpener({});
    EXPECT_EQ(0, PLATFORM_WaitForThreadPoolIdle(0)) << "a worker still runs";
    EXPECT_EQ(0, opened.load());
    long size = 0;
    EXPECT_EQ(1, FileExists(report.c_str(), &size));
    EXPECT_GT(size, 0);
    EXPECT_EQ(1, CountLogLines("Excel report \"" + report + "\" written; it could not be opened (The program is ending)"))
        << LogText();
}

// A termination signal while a dialog is open: the dialog ends as cancelled
// and the program ends through its normal shut-down at once, with the
// unsaved survey logged as discarded, whatever the dialog is.
TEST_F(ShutdownSignalTest, SigtermEndsTheProgramWhateverDialogIsOpen)
{
    struct Case {
        const char *kind;
        const char *what;
    };
    const Case cases[] = {
        {"message", "a message box (Help > About)"},
        {"unsaved", "the unsaved question (File > Exit)"},
        {"file", "a file dialog (File > Save)"},
        {"panel", "a dialog panel (View > Survey Table Columns)"},
        {"progress", "a report worker's progress popup"},
    };
    char self[PATH_MAX] = "";
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string program = std::string(self).substr(0, std::string(self).rfind('/')) + "/tvx_dialog_child";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string home = tmp.path + "/" + c.kind;
        ASSERT_EQ(0, mkdir(home.c_str(), 0700));
        const std::string marker = home + "/dialog-open";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(program.c_str(), program.c_str(), c.kind, marker.c_str(), (char *)nullptr);
            _exit(127);
        }
        int status = -1;
        const bool open = PumpUntil(
            [&] {
                long size = 0;
                return FileExists(marker.c_str(), &size) == 1 || waitpid(child, &status, WNOHANG) != 0;
            },
            kWait);
        ASSERT_TRUE(open) << "the dialog did not open";
        ASSERT_EQ(-1, status) << "ended before the signal";

        kill(child, SIGTERM);
        const double start = Timer();
        while (waitpid(child, &status, WNOHANG) == 0 && Timer() - start < 2.0)
            Delay(0.01);
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "still running 2 s after SIGTERM";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        std::ifstream in(home + "/Tarvex K7-FMD/logfile.txt", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        EXPECT_TRUE(InOrder(lines, {"ShutdownApp :: signal 15", "Un-Saved Survey 'New Survey' discarded",
                                    "ShutdownApp"}))
            << Join(lines);
        long size = 0;
        EXPECT_EQ(1, FileExists((home + "/Tarvex K7-FMD/appdata.dat").c_str(), &size));
        EXPECT_EQ(0, FileExists((marker + ".pdf").c_str(), &size)) << "a report cut short is left";
    }
}

}  // namespace
}  // namespace e2e
