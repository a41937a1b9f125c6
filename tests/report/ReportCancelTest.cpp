// Cancel in a report's progress popup, at every moment the popup is up, for
// the PDF survey report, the workbook and the system-test certificate: a
// Cancel pressed at any step, the long final one that lays out and writes
// the file included, stops the report with no new file, the older file of
// that name byte for byte, no temporary file, no message and no workbook
// opened. Cancel is taken away (dimmed) only for the steps that cannot be
// stopped, and a report that got there is finished, never thrown away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Files.h"
#include "platform/SafeFile.h"
#include "report/ReportEXCEL.h"
#include "report/ReportPDF.h"
#include "report/SystemTestReportDocument.h"
#include "survey/Surveys.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/CancelQuestions.h"
#include "tests/support/ReportOutput.h"
#include "tests/survey/SurveyTestData.h"

namespace {

// What a report is made of, as the menu starts it.
struct ReportKind {
    const char *name;
    const char *file;
    ThreadFunctionPtr worker;
    bool survey;                              // the worker is given the current survey
    const char *finalStep;                    // the step that writes the file
    std::vector<const char *> earlierSteps;   // steps that look at Cancel before it
    const char *start;                        // of a finished file's content
    bool opened;                              // a finished report is opened with the desktop's program
};

const ReportKind kReports[] = {
    {"PDF survey report", "report.pdf", REPORTPDF_GenerateReportThread, true, "Creating PDF File",
     {"Adding Test Results", "Adding Test Result A-Scans"}, "%PDF", false},
    {"workbook", "report.xlsx", REPORTEXCEL_GenerateReportThread, true, "Creating Excel File",
     {"Adding Test Results", "Adding A-Scans"}, "PK", true},
    {"system-test certificate", "certificate.pdf", SYSTEMTESTREPORTPDF_GenerateReportThread, false,
     "Creating PDF File", {"Adding Test Result A-Scan"}, "%PDF", false},
};

class ReportCancel : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        out = tmp.File("out");
        ASSERT_EQ(0, mkdir(out.c_str(), 0755));
        // A survey of twelve tests of three A-scans each.
        SURVEYS_Init();
        std::vector<FmdTestRecord> tests;
        for (int i = 1; i <= 12; ++i)
            tests.push_back(survey_test::FullTest(i));
        survey_test::MakeSurvey(SURVEY_TYPE__ORDINARY, tests);
    }
    void TearDown() override
    {
        PLATFORM_SetReplaceHook({});
        outputPath.clear();
        ReportFixture::TearDown();
    }

    // Runs the report to its end, the main thread serving its popups.
    void Make(const ReportKind &r)
    {
        outputPath = out + "/" + r.file;
        recorded.clear();
        RunWorker(r.worker, r.survey ? SURVEY_Get() : nullptr);
    }

    std::vector<std::string> Opened() { return opened.Paths(); }

    std::string out;
    OpenedFiles opened;
};

TEST_F(ReportCancel, ACancelAtAnyStepKeepsTheOlderFileByteForByte)
{
    const std::string older = OlderReportBytes();
    for (const ReportKind &r : kReports) {
        SCOPED_TRACE(r.name);
        // How often the final step asks about Cancel, in a report let run.
        int asked = 0;
        {
            CancelQuestions count(r.finalStep, CancelQuestions::COUNT_ONLY);
            Make(r);
            asked = count.Asked();
        }
        EXPECT_GT(asked, 2) << "the file is written without a look at Cancel";
        ASSERT_EQ(r.start, ReadFileText(outputPath).substr(0, strlen(r.start)));

        struct Moment {
            std::string step;
            int question;
        };
        std::vector<Moment> moments;
        for (const char *step : r.earlierSteps)
            moments.push_back({step, 1});
        moments.push_back({r.finalStep, 1});
        moments.push_back({r.finalStep, std::max(asked / 2, 1)});
        moments.push_back({r.finalStep, std::max(asked, 1)});  // the last look before Cancel is taken away
        moments.push_back({r.finalStep, CancelQuestions::AT_WITHDRAWAL});
        for (const Moment &m : moments) {
            SCOPED_TRACE(m.step + ", question " + std::to_string(m.question));
            std::ofstream(outputPath, std::ios::binary) << older;
            const size_t launched = Opened().size();
            CancelQuestions cancel(m.step, m.question);
            Make(r);
            EXPECT_TRUE(cancel.Pressed());
            EXPECT_TRUE(ReadFileText(outputPath) == older) << "the older file is not as it was";
            EXPECT_EQ(std::vector<std::string>{r.file}, FolderEntries(out)) << "no temporary file";
            EXPECT_TRUE(Messages().empty()) << Messages()[0].message;
            EXPECT_EQ(launched, Opened().size()) << "no workbook opened";
        }
        unlink(outputPath.c_str());
    }
}

// Once only the steps that cannot be stopped are left (here: the file all on
// disk, before its rename), Cancel is dimmed and takes no press, and the
// report is finished and kept; a finished workbook is opened.
TEST_F(ReportCancel, CancelIsDimmedForTheStepsThatCannotBeStopped)
{
    for (const ReportKind &r : kReports) {
        SCOPED_TRACE(r.name);
        std::ofstream(out + "/" + r.file, std::ios::binary) << OlderReportBytes();
        int dimmed = -1;
        int pressed = 0;
        PLATFORM_SetReplaceHook([&](const char *) {
            const int popup = GetActivePanel();
            GetCtrlAttribute(popup, PROGRESSPANEL_CancelButton, ATTR_DIMMED, &dimmed);
            pressed = PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton) >= 0;
        });
        const size_t launched = Opened().size();
        Make(r);
        PLATFORM_SetReplaceHook({});
        EXPECT_EQ(1, dimmed);
        EXPECT_FALSE(pressed);
        EXPECT_EQ(r.start, ReadFileText(outputPath).substr(0, strlen(r.start))) << "the report is kept";
        EXPECT_EQ(std::vector<std::string>{r.file}, FolderEntries(out));
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(launched + (r.opened ? 1 : 0), Opened().size());
        unlink(outputPath.c_str());
    }
}

}  // namespace
