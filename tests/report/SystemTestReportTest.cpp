/*
 * Checks the system test certificate. SYSTEMTESTREPORTPDF_BuildTexts turns a record into eleven
 * fixed texts, and DefaultFileName names the file from the serial and local test time. The worker
 * reads the results held by SYSTEMTEST_GetResults and writes the PDF through the report fixture.
 * The worker tests cover a written certificate, Cancel, no file chosen, a missing folder, and a
 * bad or missing custom logo.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/AppLog.h"
#include "core/SystemTest.h"
#include "report/SystemTestReportDocument.h"
#include "tests/report/ReportFixture.h"

namespace {

// 14:05 on 2 April 2019, UTC (the fixture sets TZ=UTC).
constexpr int32_t kTestAt = 1554213900;

// Fixed values for every case; only the verdict and the failure reason vary.
SystemTestRecord Record(int verdict, int reason)
{
    SystemTestRecord r{};
    r.verdict = verdict;
    r.failureReason = reason;
    r.testTime = kTestAt;
    r.serialNumber = 1234;
    r.potDiameter = 150;
    r.signalPercent = 85;
    r.noisePercent = 7;
    // 1234 ns is shown as "1.23us".
    r.ringdownNs = 1234;
    // The low half, 0x0203 or 515, appears after MV, and the high half, 0x0102 or 258, appears
    // after FV, giving "MV0515 FV0258".
    r.instrumentVersion = (0x0102u << 16) | 0x0203u;
    r.aScanRange = 195;
    for (int i = 0; i < ASCAN_SAMPLES; ++i)
        r.aScan[i] = uint8_t(i < 40 ? 250 : (i % 97 == 0 ? 180 : 10));
    return r;
}

struct TextsCase {
    const char *name;
    int verdict;
    int reason;
    const char *verdictText;
    const char *signal;
    const char *noise;
    const char *ringdown;
};

void PrintTo(const TextsCase &c, std::ostream *os) { *os << c.name; }

class CertificateTexts : public ::testing::TestWithParam<TextsCase>
{
};

TEST_P(CertificateTexts, ElevenTextsFollowTheRecord)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const TextsCase &c = GetParam();
    const SystemTestRecord r = Record(c.verdict, c.reason);
    char t[SYSTEMTESTREPORT_TEXTS][SYSTEMTESTREPORT_TEXT_LEN];
    // Pre-filled with 'x' so that any text left unterminated fails its STREQ.
    memset(t, 'x', sizeof t);
    SYSTEMTESTREPORTPDF_BuildTexts(&r, t);
    EXPECT_STREQ("System Test Report", t[0]);
    EXPECT_STREQ("v1.1.15", t[1]);
    EXPECT_STREQ("001234", t[2]);
    EXPECT_STREQ("MV0515 FV0258", t[3]);
    EXPECT_STREQ("02-Apr-2019 14:05", t[4]);
    EXPECT_STREQ("150 mm", t[5]);
    EXPECT_STREQ(c.verdictText, t[6]);
    // Text 7 is empty in every case.
    EXPECT_STREQ("", t[7]);
    EXPECT_STREQ(c.signal, t[8]);
    EXPECT_STREQ(c.noise, t[9]);
    EXPECT_STREQ(c.ringdown, t[10]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateTexts,
    ::testing::Values(
        TextsCase{"Passed", SYSTEMTEST_RESULT__PASSED, SYSTEMTEST_FAILURE__NONE, "Passed", "85% (Ok)", "7% (Ok)",
                  "1.23us (Ok)"},
        TextsCase{"FailedNoise", SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NOISE,
                  "Failed\nExcessive noise detected on Ultrasound signal", "85% (Ok)", "7% (Fail)", "1.23us (Ok)"},
        TextsCase{"FailedSignal", SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__SIGNAL_LOW,
                  "Failed\nSignal was below the minimum limit", "85% (Fail)", "7% (Ok)", "1.23us (Ok)"},
        // The marks follow the failure reason alone, whatever the verdict.
        TextsCase{"PassedWithRingdownReason", SYSTEMTEST_RESULT__PASSED, SYSTEMTEST_FAILURE__RINGDOWN, "Passed",
                  "85% (Ok)", "7% (Ok)", "1.23us (Fail)"},
        // A damaged record: values outside their tables.
        TextsCase{"DamagedVerdict", 9, SYSTEMTEST_FAILURE__NONE, "Unknown", "85% (Ok)", "7% (Ok)", "1.23us (Ok)"},
        TextsCase{"DamagedReason", SYSTEMTEST_RESULT__FAILED, 44, "Failed\nUnknown", "85% (Ok)", "7% (Ok)",
                  "1.23us (Ok)"}),
    [](const ::testing::TestParamInfo<TextsCase> &info) { return std::string(info.param.name); });

TEST(CertificateFileName, SerialAndLocalTestTime)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const SystemTestRecord r = Record(SYSTEMTEST_RESULT__PASSED, 0);
    char name[260];
    // "SystemTest_" then the serial in six digits, then DDMMYY_HHMM of kTestAt in UTC.
    SYSTEMTESTREPORTPDF_DefaultFileName(&r, name, sizeof name);
    EXPECT_STREQ("SystemTest_001234_020419_1405.pdf", name);
}

class CertificateWorker : public ReportFixture
{
};

TEST_F(CertificateWorker, WritesTheCertificateWithItsTextsGraphAndLogo)
{
    *SYSTEMTEST_GetResults() = Record(SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NOISE);
    // The worker takes no argument and reads the record stored just above.
    RunWorker(SYSTEMTESTREPORTPDF_GenerateReportThread, nullptr);

    ASSERT_EQ(1u, fileRequests.size());
    EXPECT_EQ("Save System Test Report", fileRequests[0].title);
    EXPECT_EQ("SystemTest_001234_020419_1405.pdf", fileRequests[0].defaultFileSpec);
    EXPECT_EQ("*.pdf", fileRequests[0].fileTypeList);
    EXPECT_EQ(VAL_SAVE_BUTTON, fileRequests[0].buttonLabel);
    EXPECT_TRUE(Messages().empty());

    ASSERT_TRUE(Exists(outputPath));
    EXPECT_TRUE(QpdfCheckPasses(outputPath));
    EXPECT_TRUE(FontsEmbedded(outputPath));
    EXPECT_EQ(1, ImageCount(outputPath));  // the logo
    const std::string text = PdfText(outputPath);
    for (const char *expected : {"System Test Report", "v1.1.15", "001234", "MV0515 FV0258", "02-Apr-2019 14:05",
                                 "150 mm", "Failed", "Excessive noise detected on Ultrasound signal", "85% (Ok)",
                                 "7% (Fail)", "1.23us (Ok)", "System Test A-Scan", "Page 1 of 1"})
        EXPECT_NE(std::string::npos, text.find(expected)) << expected << "\n" << text;
    // A successful write leaves no ".tmp" file behind.
    EXPECT_FALSE(Exists(outputPath + ".tmp"));
}

TEST_F(CertificateWorker, CancelWritesNoFileAndRemovesThePopup)
{
    *SYSTEMTEST_GetResults() = Record(SYSTEMTEST_RESULT__PASSED, 0);
    int popup = 0;
    RunWorker(SYSTEMTESTREPORTPDF_GenerateReportThread, nullptr, [&](int shown) {
        popup = shown;
        PLATFORM_OperatorCommit(shown, PROGRESSPANEL_CancelButton);
    });
    EXPECT_GT(popup, 0);
    EXPECT_LT(PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton), 0) << "removed";
    EXPECT_FALSE(Exists(outputPath));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CertificateWorker, NoFileChosenDoesNothingMore)
{
    // outputPath is emptied before the run. The check is that only the file question happens, with
    // no message and nothing more.
    outputPath.clear();
    RunWorker(SYSTEMTESTREPORTPDF_GenerateReportThread, nullptr);
    EXPECT_EQ(1u, fileRequests.size());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CertificateWorker, UnwritableFolderIsReportedAndLeavesNothing)
{
    // The folder does not exist, so the write fails, and the message names the file.
    outputPath = tmp.File("missing-folder/cert.pdf");
    RunWorker(SYSTEMTESTREPORTPDF_GenerateReportThread, nullptr);
    const auto messages = Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("System Test Report", messages[0].title);
    EXPECT_NE(std::string::npos, messages[0].message.find("cert.pdf")) << messages[0].message;
    EXPECT_FALSE(Exists(outputPath));
}

TEST_F(CertificateWorker, UnreadableLogoIsReportedAndTheCertificateStillWritten)
{
    // A file that is not a picture, used as the custom logo.
    const std::string bad = tmp.File("bad.jpg");
    FILE *f = fopen(bad.c_str(), "w");
    fputs("not a picture", f);
    fclose(f);
    ReportSettings &rs = APPSETTINGS_Get()->reportSettings;
    rs.useCustomLogo = 1;
    // The custom name is taken relative to the application-data folder.
    const std::string appData = APPSETTINGS_GetLocalAppDataPath();
    // Moved into the application-data folder, since the custom logo name is taken relative to it.
    rename(bad.c_str(), (appData + "/bad.jpg").c_str());
    snprintf(rs.logoFilename, sizeof rs.logoFilename, "bad.jpg");

    RunWorker(SYSTEMTESTREPORTPDF_GenerateReportThread, nullptr);
    const auto messages = Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("System Test Report", messages[0].title);
    EXPECT_NE(std::string::npos, messages[0].message.find("bad.jpg")) << messages[0].message;
    ASSERT_TRUE(Exists(outputPath));
    // The failure is reported, yet the certificate is still written, with no image.
    EXPECT_EQ(0, ImageCount(outputPath));
}

// A custom logo that does not exist: the default logo is used (one image) and the missing name
// goes to the application log rather than a message box.
TEST_F(CertificateWorker, MissingCustomLogoFallsBackToTheDefaultWithALogLine)
{
    ReportSettings &rs = APPSETTINGS_Get()->reportSettings;
    rs.useCustomLogo = 1;
    snprintf(rs.logoFilename, sizeof rs.logoFilename, "gone.jpg");
    RunWorker(SYSTEMTESTREPORTPDF_GenerateReportThread, nullptr);
    EXPECT_TRUE(Messages().empty());
    ASSERT_TRUE(Exists(outputPath));
    EXPECT_EQ(1, ImageCount(outputPath));
    const std::string log = Run(std::string("cat '") + APPLOG_GetFilenameIncPath() + "'");
    EXPECT_NE(std::string::npos, log.find("gone.jpg")) << log;
}

}  // namespace
