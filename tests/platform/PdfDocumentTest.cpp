// PDF report documents: a write killed part-way, in both ways a save makes
// its temporary file, and what the next report into that folder leaves.
#include "platform/PdfDocument.h"
#include "platform/UserInterface.h"

#include "tests/support/KilledChild.h"
#include "tests/support/ReportOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class PdfDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
        doc.title = "UFMD Survey Report";
        doc.reportNumber = "R-1706";
        doc.identification = "Jacket A";
        PdfBlock fields;
        fields.kind = PDF_BLOCK_FIELDS;
        fields.rows = {{"Structure", "Jacket A"}, {"Operator", "J. Smith"}};
        PdfBlock table;
        table.kind = PDF_BLOCK_TABLE;
        table.headings = {"Test", "Location", "Result"};
        table.widths = {1, 3, 1};
        for (int i = 1; i <= 40; ++i)
            table.rows.push_back({std::to_string(i), "Leg B2, node " + std::to_string(i), "Dry"});
        doc.blocks = {fields, table};
    }

    PdfDocumentSpec doc;
};

bool IsValidPdf(const std::string &path)
{
    return std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

// Where a write is killed.
enum class KillPoint { AsItsFileIsMade, OnceItsFileIsNamed, AtTheCommit, BeforeTheRename };

[[noreturn]] void WriteUntilKilled(const PdfDocumentSpec &doc, const std::string &path, KillPoint at, int tell)
{
    PlatformWriteStop stop;
    stop.commit = [&] {
        if (at == KillPoint::AtTheCommit)
            TEST_WaitToBeKilled(tell);
        return true;
    };
    if (at == KillPoint::AsItsFileIsMade)
        PLATFORM_SetTemporaryCreatedHook([&](const char *) { TEST_WaitToBeKilled(tell); });
    if (at == KillPoint::OnceItsFileIsNamed)
        PLATFORM_SetTemporaryNamedHook([&](const char *) { TEST_WaitToBeKilled(tell); });
    if (at == KillPoint::BeforeTheRename)
        PLATFORM_SetReplaceHook([&](const char *) { TEST_WaitToBeKilled(tell); });
    PLATFORM_WritePdfDocument(doc, path.c_str(), nullptr, nullptr, &stop);
    _exit(1);
}

// A report killed part-way (a crash, the power, the task manager) leaves the
// older report byte for byte and nothing in the operator's folder that
// stays: at most its dead temporary file, which the next report written
// into that folder removes, whatever its name; where temporary files are
// made by name, that includes one killed as it was made, before its lock.
// The operator's own files with names like temporary ones are never taken.
TEST_F(PdfDocument, AReportKilledPartWayLeavesNothingBeyondTheNextReport)
{
    const std::vector<std::string> operators = {"report.pdf.5MNKJN", "report.pdf.new-5MNKJ"};
    const std::string older = OlderReportBytes();
    {
        // Whole, as the children would write it; the fonts are loaded here
        // before any child is forked.
        TempDir first;
        ASSERT_EQ(PDFDOC_OK, PLATFORM_WritePdfDocument(doc, first.File("first.pdf").c_str(), nullptr, nullptr));
        ASSERT_TRUE(IsValidPdf(first.File("first.pdf")));
    }

    const struct {
        const char *name;
        KillPoint at;
        const char *leftNamed;    // the mark of the file left by name; "" none
        const char *leftUnnamed;  // the same with unnamed files; null: never got there
    } moments[] = {
        {"as its temporary file is made, before its lock", KillPoint::AsItsFileIsMade, ".new-", nullptr},
        {"once its temporary file has its name", KillPoint::OnceItsFileIsNamed, ".tmp-", ".tmp-"},
        {"all written, before its sync", KillPoint::AtTheCommit, ".tmp-", ""},
        {"complete, before its rename", KillPoint::BeforeTheRename, ".tmp-", ".tmp-"},
    };
    for (const TemporaryKind &kind : kTemporaryKinds)
        for (const auto &m : moments) {
            const char *mark = kind.unnamed ? m.leftUnnamed : m.leftNamed;
            if (!mark)
                continue;
            SCOPED_TRACE(std::string(kind.name) + ", killed " + m.name);
            UnnamedTemporariesScope unnamed(kind.unnamed);
            TempDir folder;
            const std::string path = folder.File("report.pdf");
            std::ofstream(path, std::ios::binary) << older;
            for (const std::string &name : operators)
                std::ofstream(folder.File(name.c_str())) << "the operator's own";
            ASSERT_TRUE(TEST_RunChildKilledPartWay([&](int tell) { WriteUntilKilled(doc, path, m.at, tell); }));

            EXPECT_TRUE(ReadFileText(path) == older) << "the older report is not as it was";
            std::vector<std::string> left;
            for (const std::string &name : FolderEntries(folder.path))
                if (name != "report.pdf" && std::find(operators.begin(), operators.end(), name) == operators.end())
                    left.push_back(name);
            if (*mark) {
                ASSERT_EQ(left.size(), 1u);
                EXPECT_TRUE(left[0].size() == 21 && left[0].compare(0, 15, std::string("report.pdf") + mark) == 0)
                    << left[0];
            } else {
                EXPECT_EQ(left, std::vector<std::string>{});
            }

            // Reports are named by the minute: the next one has another name.
            const std::string next = folder.File("report 1706.pdf");
            int pages = 0;
            ASSERT_EQ(PDFDOC_OK, PLATFORM_WritePdfDocument(doc, next.c_str(), nullptr, &pages));
            std::vector<std::string> expected = operators;
            expected.push_back("report 1706.pdf");
            expected.push_back("report.pdf");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(FolderEntries(folder.path), expected);
            EXPECT_TRUE(ReadFileText(path) == older);
            for (const std::string &name : operators)
                EXPECT_EQ(ReadFileText(folder.File(name.c_str())), "the operator's own") << name;
            EXPECT_GE(pages, 1);
            EXPECT_TRUE(IsValidPdf(next));
        }
}

}  // namespace
