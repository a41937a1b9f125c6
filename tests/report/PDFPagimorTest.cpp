/*
 * Checks how the Pagimor report binding is loaded and closed, and how its methods report failure.
 * Initialize_Pagimor and Close_Pagimor return a positive value or 0 depending on whether anything
 * changed. A failing method returns PAGIMOR_E_EXCEPTION together with a message handle that the
 * test reads through Message and then discards, or it returns PAGIMOR_E_NULL_INSTANCE for a
 * missing instance or an instance of the wrong class.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UserInterface.h"
#include "report/PDFPagimor.h"

namespace {

// The buffer's size is passed so the call knows its limit; the returned string runs up to the
// text's first terminator, and callers either compare short messages whole or search them for a
// path.
std::string Message(CDotNetHandle ex)
{
    char text[256];
    PAGIMOR_GetExceptionMessage(ex, text, sizeof text);
    return text;
}

TEST(PDFPagimor, LoadingAndClosing)
{
    // Closes any load left over from an earlier test; the second close then finds nothing loaded
    // and must return 0.
    Close_Pagimor();
    EXPECT_EQ(0, Close_Pagimor()) << "nothing loaded";
    // Non-null sentinels show that a Create refused for want of a load writes nullptr to both
    // outputs rather than leaving them as they were.
    Pagimor_SurveyReport report = reinterpret_cast<Pagimor_SurveyReport>(1);
    CDotNetHandle ex = reinterpret_cast<CDotNetHandle>(1);
    EXPECT_EQ(PAGIMOR_E_NOT_LOADED, Pagimor_SurveyReport__Create(&report, &ex));
    EXPECT_EQ(nullptr, report);
    EXPECT_EQ(nullptr, ex);
    // A first load returns a positive value, and a second load while already loaded returns 0.
    EXPECT_GT(Initialize_Pagimor(), 0);
    EXPECT_EQ(0, Initialize_Pagimor()) << "already loaded";
    EXPECT_EQ(0, Pagimor_SurveyReport__Create(&report, &ex));
    EXPECT_NE(nullptr, report);
    PAGIMOR_DiscardInstance(report);
}

TEST(PDFPagimor, MethodsRefuseWhatTheyCannotDo)
{
    ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
    // Its result is ignored because the previous test may have left the binding loaded.
    Initialize_Pagimor();
    Pagimor_SurveyReport report = nullptr;
    Pagimor_SystemTestCertificate certificate = nullptr;
    // A null exception output is accepted when the call succeeds.
    ASSERT_EQ(0, Pagimor_SurveyReport__Create(&report, nullptr));
    ASSERT_EQ(0, Pagimor_SystemTestCertificate__Create(&certificate, nullptr));
    int value = -1;
    CDotNetHandle ex = nullptr;
    const std::vector<int> samples(PAGIMOR_ASCAN_SAMPLES, 100);

    // Before CreateDocument.
    EXPECT_EQ(PAGIMOR_E_EXCEPTION, Pagimor_SurveyReport_RenderMigraDocument(report, &value, &ex));
    EXPECT_EQ("CreateDocument has not been called.", Message(ex));
    PAGIMOR_DiscardException(ex);
    // An instance of the other class, or none.
    EXPECT_EQ(PAGIMOR_E_NULL_INSTANCE, Pagimor_SurveyReport_RenderMigraDocument(certificate, &value, &ex));
    EXPECT_EQ(PAGIMOR_E_NULL_INSTANCE, Pagimor_SystemTestCertificate_RenderMigraDocument(nullptr, &value, &ex));

    // CreateDocument must come first; the graph, logo and file calls below depend on it.
    ASSERT_EQ(0, Pagimor_SurveyReport_CreateDocument(report, "T", "R", "I", &value, &ex));
    // A graph needs its test's group, and samples.
    EXPECT_EQ(PAGIMOR_E_EXCEPTION,
              Pagimor_SurveyReport_AddAScanGraph(report, 4, "g", 100, 50, 0, samples.data(), samples.size(), &value,
                                                 &ex));
    EXPECT_EQ("There is no A-scan group for test 4.", Message(ex));
    PAGIMOR_DiscardException(ex);
    ASSERT_EQ(0, Pagimor_SurveyReport_CreateNewAScanGroup(report, "L", "ID", 4, &value, &ex));
    // With the group now present, null samples with a count of 640 are still refused.
    EXPECT_EQ(PAGIMOR_E_EXCEPTION,
              Pagimor_SurveyReport_AddAScanGraph(report, 4, "g", 100, 50, 0, nullptr, 640, &value, &ex));
    PAGIMOR_DiscardException(ex);
    EXPECT_EQ(0, Pagimor_SurveyReport_AddAScanGraph(report, 4, "g", 100, 50, 0, samples.data(), samples.size(),
                                                    &value, &ex));
    // On success the exception output is set to nullptr, so no handle needs discarding.
    EXPECT_EQ(nullptr, ex);
    // A logo that is not an image.
    EXPECT_EQ(PAGIMOR_E_EXCEPTION, Pagimor_SurveyReport_AddReportLogoJPG(report, "/nonexistent/logo.jpg", &value, &ex));
    EXPECT_NE(std::string::npos, Message(ex).find("/nonexistent/logo.jpg"));
    PAGIMOR_DiscardException(ex);
    // An output file that cannot be written.
    EXPECT_EQ(PAGIMOR_E_EXCEPTION, Pagimor_SurveyReport_GenerateFile(report, "/nonexistent/r.pdf", 1, &value, &ex));
    EXPECT_NE(std::string::npos, Message(ex).find("/nonexistent/r.pdf"));
    PAGIMOR_DiscardException(ex);

    PAGIMOR_DiscardInstance(report);
    PAGIMOR_DiscardInstance(certificate);
}

}  // namespace
