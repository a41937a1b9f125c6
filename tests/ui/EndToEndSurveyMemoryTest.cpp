// A closed survey's memory, end to end through the program's menus: once a
// large survey is replaced, the process holds what it held before the survey
// was opened (within 10 MB), whether it is replaced by File > New, by the
// open of a small survey or of a file refused at its header, by a work plan
// imported, or by File > New after it was saved twice. A report's memory
// goes back once its worker has ended.
#include "tests/ui/EndToEndFixture.h"

#include "platform/Files.h"
#include "survey/Surveys.h"
#include "tests/support/PanelOperator.h"
#include "tests/support/ResidentSet.h"
#include "tests/survey/SurveyTestData.h"
#include "ui/MainMenu.h"
#include "WorkPackageUI.h"

namespace {

using namespace e2e;

class EndToEndSurveyMemoryTest : public EndToEndFixture
{
protected:
    // The menu item, with path chosen in its file dialog; every other popup
    // gets its first button. Nothing is left unsaved to ask about.
    void MenuWithFile(int item, const std::string &path)
    {
        if (SurveyHeader *survey = SURVEY_Get())
            survey->unsaved = 0;
        onPopup = [path](PopupRequest &r) {
            if (r.kind == POPUP_FILE_SELECT)
                r.path = path;
        };
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, item));
        Pump(0.05);
    }

    void MenuNew()
    {
        SURVEY_Get()->unsaved = 0;
        PanelOperator details([](int panel) {
            return PanelTitle(panel) == "Survey Details" &&
                   PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton) >= 0;
        });
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_NEW));
        ASSERT_TRUE(details.Done());
        Pump(0.05);
    }

    void MenuImport(const std::string &csv)
    {
        SURVEY_Get()->unsaved = 0;
        onPopup = [csv](PopupRequest &r) {
            if (r.kind == POPUP_FILE_SELECT)
                r.path = csv;
        };
        PanelOperator import([](int panel) {
            if (PanelTitle(panel) != "Work Package Import")
                return false;
            PLATFORM_OperatorCommit(panel, WORKPACKAGE_BrowseButton);
            PLATFORM_OperatorCommit(panel, WORKPACKAGE_ImportButton);
            return true;
        });
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_IMPORT_WORK_PACKAGE));
        ASSERT_TRUE(import.Done());
        Pump(0.05);
    }
};

TEST_F(EndToEndSurveyMemoryTest, AClosedSurveyGivesItsMemoryBack)
{
    if (!kTestResidentSetTellsWhatIsFreed)
        GTEST_SKIP() << "a sanitizer's allocator keeps what the program frees";
    // 20,000 tests are 57 MB. A save of 10,000 (28 MB) builds a file image of
    // a size the allocator would otherwise keep once it had freed one.
    const std::string small = tmp.File("small.csf"), large = tmp.File("large.csf"),
                      middle = tmp.File("middle.csf"), refused = tmp.File("refused.csf"),
                      copy = tmp.File("copy.csf"), plan = tmp.File("plan.csv");
    ASSERT_TRUE(survey_test::WriteSurveyFile(small, 100));
    ASSERT_TRUE(survey_test::WriteSurveyFile(large, 20000));
    ASSERT_TRUE(survey_test::WriteSurveyFile(middle, 10000));
    std::ofstream(refused, std::ios::binary) << std::string(SURVEY_HEADER_SIZE, '\3');
    std::ofstream(plan, std::ios::binary) << "Location,ID,Size,Orientation\r\nLeg A,N-1,1200,VM\r\n";
    StartApp();

    const struct {
        const char *name;
        const std::string &opened;
        std::function<void()> replace;
        int testsLeft;
    } cases[] = {
        {"File > New", large, [&] { MenuNew(); }, 0},
        {"File > Open of a small survey", large, [&] { MenuWithFile(MENU_FILE_OPEN, small); }, 100},
        {"File > Open of a file refused at its header", large, [&] { MenuWithFile(MENU_FILE_OPEN, refused); }, 0},
        {"a work plan imported", large, [&] { MenuImport(plan); }, 1},
        {"File > New after two saves", middle,
         [&] {
             MenuWithFile(MENU_FILE_SAVE_AS, copy);
             MenuWithFile(MENU_FILE_SAVE_AS, copy);
             MenuNew();
         },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // What the program holds with a small survey open, its windows used.
        ASSERT_NO_FATAL_FAILURE(MenuWithFile(MENU_FILE_OPEN, small));
        const long before = TEST_ResidentKb();
        ASSERT_NO_FATAL_FAILURE(MenuWithFile(MENU_FILE_OPEN, c.opened));
        ASSERT_EQ(c.opened, SURVEYS_GetCurrentPath());
        ASSERT_GT(TEST_ResidentKb() - before, 20 * 1024) << "the survey's tests are in memory";
        c.replace();
        EXPECT_EQ(c.testsLeft, SURVEYS_NumberOfTestResults());
        EXPECT_LT(TEST_ResidentKb() - before, kTestResidentSlackKb);
    }
}

TEST_F(EndToEndSurveyMemoryTest, AReportGivesItsMemoryBackWhenItsWorkerEnds)
{
    if (!kTestResidentSetTellsWhatIsFreed)
        GTEST_SKIP() << "a sanitizer's allocator keeps what the program frees";
    // The PDF report and the workbook of 2,000 tests leave some 60 MB free
    // in the allocator's heaps, in blocks of every size.
    constexpr int kReportWaitMs = 300 * 1000;
    const std::string small = tmp.File("small.csf"), surveyed = tmp.File("surveyed.csf");
    ASSERT_TRUE(survey_test::WriteSurveyFile(small, 100));
    ASSERT_TRUE(survey_test::WriteSurveyFile(surveyed, 2000));
    StartApp();
    PLATFORM_SetDefaultProgramOpener([](const char *) { return 0; });
    ASSERT_NO_FATAL_FAILURE(MenuWithFile(MENU_FILE_OPEN, small));
    const long before = TEST_ResidentKb();
    ASSERT_NO_FATAL_FAILURE(MenuWithFile(MENU_FILE_OPEN, surveyed));
    ASSERT_EQ(surveyed, SURVEYS_GetCurrentPath());
    const long opened = TEST_ResidentKb();

    const struct {
        int item;
        std::string file;
        std::string start;  // of the file's content
    } reports[] = {
        {MENU_FILE_REPORT_PDF, tmp.File("report.pdf"), "%PDF"},
        {MENU_FILE_REPORT_EXCEL, tmp.File("book.xlsx"), "PK"},
    };
    for (const auto &r : reports) {
        SCOPED_TRACE(r.file);
        ASSERT_NO_FATAL_FAILURE(MenuWithFile(r.item, r.file));
        ASSERT_EQ(0, PLATFORM_WaitForThreadPoolIdle(kReportWaitMs)) << "the report worker has not ended";
        EXPECT_LT(TEST_ResidentKb() - opened, kTestResidentSlackKb);
        std::string start(r.start.size(), '\0');
        std::ifstream(r.file, std::ios::binary).read(start.data(), std::streamsize(start.size()));
        EXPECT_EQ(r.start, start) << "the report was written";
    }
    ASSERT_NO_FATAL_FAILURE(MenuNew());
    EXPECT_EQ(0, SURVEYS_NumberOfTestResults());
    EXPECT_LT(TEST_ResidentKb() - before, kTestResidentSlackKb);
}

}  // namespace
