// Cancel late in a report, end to end through the real window: a survey of
// 300 tests opened from the File menu, the PDF report or the workbook asked
// for over an older file of the same name, and the operator's Escape in the
// progress popup while it reads "Creating PDF File" or "Creating Excel File".
// The report stops: the older file stays byte for byte, no temporary file is
// left, no message is shown and no workbook is opened. For the steps that
// cannot be stopped the popup's Cancel is dimmed, Escape does nothing, and
// the report is finished and kept.
#include "tests/ui/EndToEndFixture.h"
#include "tests/support/OperatorKeys.h"
#include "tests/support/ReportOutput.h"
#include "tests/support/WorkerHold.h"

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/SafeFile.h"
#include "survey/Surveys.h"
#include "tests/survey/SurveyTestData.h"
#include "ui/MainMenu.h"
#include "ui/ReportProgressPanel.h"
#include "ReportUI.h"

namespace e2e {
namespace {

constexpr int kTests = 300;
constexpr double kReportWait = 120.0;

struct Report {
    const char *name;
    int item;
    const char *file;
    const char *step;  // what the popup reads while the file is written
    // A late question about Cancel in that step: the PDF asks at every block
    // and table row of its two layout passes (some 4 per test), the
    // workbook at every row it writes (one per test, then 646 of A-scans).
    int lateQuestion;
    const char *start;  // of a finished file's content
    bool opened;        // a finished report is opened with the desktop's program
};

const Report kReports[] = {
    {"PDF report", MENU_FILE_REPORT_PDF, "report.pdf", "Creating PDF File", 3 * kTests, "%PDF", false},
    {"workbook", MENU_FILE_REPORT_EXCEL, "report.xlsx", "Creating Excel File", kTests + 600, "PK", true},
};

class EndToEndReportCancelTest : public EndToEndFixture
{
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        out = tmp.File("reports");
        ASSERT_EQ(0, mkdir(out.c_str(), 0700));
        const std::string survey = tmp.File("survey.csf");
        ASSERT_TRUE(survey_test::WriteSurveyFile(survey, kTests));
        ASSERT_NO_FATAL_FAILURE(StartApp());
        ASSERT_NO_FATAL_FAILURE(Menu(MENU_FILE_OPEN, survey));
        ASSERT_EQ(kTests, SURVEYS_NumberOfTestResults());
    }
    void TearDown() override
    {
        // A worker held by a failed test goes on and ends first.
        PROGRESSPANEL_SetCancelQuestionHook({});
        PLATFORM_SetReplaceHook({});
        PLATFORM_WaitForThreadPoolIdle(int(kReportWait * 1000));
        EndToEndFixture::TearDown();
    }

    // The menu item, with path chosen in its file dialog.
    void Menu(int item, const std::string &path)
    {
        SURVEY_Get()->unsaved = 0;
        onPopup = [this, path](PopupRequest &r) {
            if (r.kind == POPUP_FILE_SELECT)
                r.path = path;
            else
                messages.push_back(r.title + ": " + r.message);
        };
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, item));
    }

    static std::string Label(int popup)
    {
        char text[256] = "";
        GetCtrlAttribute(popup, PROGRESSPANEL_ProgressBar, ATTR_LABEL_TEXT, text);
        return text;
    }

    std::vector<std::string> Opened() { return opened.Paths(); }

    std::string out;
    std::vector<std::string> messages;  // of message popups
    OpenedFiles opened;
};

TEST_F(EndToEndReportCancelTest, EscapeWhileTheFileIsWrittenCancelsTheReport)
{
    for (const Report &r : kReports) {
        SCOPED_TRACE(r.name);
        const std::string file = out + "/" + r.file;
        std::ofstream(file, std::ios::binary) << OlderReportBytes();
        messages.clear();
        // The worker waits at a late look at Cancel until the operator has
        // pressed Escape: the moment is the operator's, not the machine's.
        auto late = std::make_shared<WorkerHold>();
        auto asked = std::make_shared<std::atomic<int>>(0);
        const std::string step = r.step;
        const int question = r.lateQuestion;
        PROGRESSPANEL_SetCancelQuestionHook([late, asked, step, question](int, const std::string &text, bool) {
            if (text == step && ++*asked == question)
                late->Wait();
        });
        ASSERT_NO_FATAL_FAILURE(Menu(r.item, file));
        PumpUntil([&] { return late->Held() || PLATFORM_WaitForThreadPoolIdle(0) == 0; }, kReportWait);
        const int popup = GetActivePanel();
        if (late->Held()) {
            ASSERT_GT(popup, 0);
            ASSERT_NE(ghMainPanel, popup);
            ASSERT_TRUE(PumpUntil([&] { return Label(popup) == r.step; }, kWait)) << Label(popup);
            int dimmed = -1;
            GetCtrlAttribute(popup, PROGRESSPANEL_CancelButton, ATTR_DIMMED, &dimmed);
            EXPECT_EQ(0, dimmed) << "Cancel is offered";
            ASSERT_TRUE(OperatorKey(popup, Qt::Key_Escape));
            late->Release();
        } else {
            ADD_FAILURE() << "the report ended after " << asked->load() << " looks at Cancel in its last step";
        }
        ASSERT_EQ(0, PLATFORM_WaitForThreadPoolIdle(int(kReportWait * 1000)));
        PROGRESSPANEL_SetCancelQuestionHook({});
        ProcessSystemEvents();

        EXPECT_TRUE(ReadFileText(file) == OlderReportBytes()) << "the older file is not as it was";
        EXPECT_EQ(std::vector<std::string>{r.file}, FolderEntries(out)) << "no temporary file";
        EXPECT_EQ(std::vector<std::string>{}, messages);
        EXPECT_EQ(std::vector<std::string>{}, Opened()) << "nothing opened";
        int visible = 0;
        EXPECT_LT(GetPanelAttribute(popup, ATTR_VISIBLE, &visible), 0) << "the progress popup is gone";
        EXPECT_EQ(kTests, SURVEYS_NumberOfTestResults());
        unlink(file.c_str());
    }
}

// Once only the steps that cannot be stopped are left (here: the file is
// all on disk, just before it is renamed over the older one), the popup's
// Cancel is dimmed, Escape does nothing, and the report is kept.
TEST_F(EndToEndReportCancelTest, CancelIsDimmedOnceTheReportCannotBeStopped)
{
    for (const Report &r : kReports) {
        SCOPED_TRACE(r.name);
        const std::string file = out + "/" + r.file;
        std::ofstream(file, std::ios::binary) << OlderReportBytes();
        messages.clear();
        const size_t launched = Opened().size();
        auto last = std::make_shared<WorkerHold>();
        PLATFORM_SetReplaceHook([last](const char *) { last->Wait(); });
        ASSERT_NO_FATAL_FAILURE(Menu(r.item, file));
        ASSERT_TRUE(PumpUntil([&] { return last->Held() || PLATFORM_WaitForThreadPoolIdle(0) == 0; }, kReportWait));
        ASSERT_TRUE(last->Held());
        const int popup = GetActivePanel();
        ASSERT_GT(popup, 0);
        ASSERT_NE(ghMainPanel, popup);
        int dimmed = -1;
        GetCtrlAttribute(popup, PROGRESSPANEL_CancelButton, ATTR_DIMMED, &dimmed);
        EXPECT_EQ(1, dimmed) << "Cancel is no longer offered";
        OperatorKey(popup, Qt::Key_Escape);
        EXPECT_EQ(0, PROGRESSPANEL_GetCancelPressed(popup)) << "Escape does nothing";
        last->Release();
        ASSERT_EQ(0, PLATFORM_WaitForThreadPoolIdle(int(kReportWait * 1000)));
        PLATFORM_SetReplaceHook({});
        ProcessSystemEvents();

        EXPECT_EQ(r.start, ReadFileText(file).substr(0, strlen(r.start))) << "the report replaced the older file";
        EXPECT_EQ(std::vector<std::string>{r.file}, FolderEntries(out));
        EXPECT_EQ(std::vector<std::string>{}, messages);
        EXPECT_EQ(launched + (r.opened ? 1 : 0), Opened().size());
        unlink(file.c_str());
    }
}

}  // namespace
}  // namespace e2e
