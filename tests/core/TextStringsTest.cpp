// The texts the operator sees, exactly as the system words them, and the
// fallback for table indexes that come from files or the instrument.
#include "core/ResultCode.h"
#include "core/TextStrings.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace {

// Pairs a lookup result with its expected text. The what field names the case in a failure
// message.
struct TextCase
{
    const char *what;
    const char *actual;
    const char *expected;
};

// Texts are compared byte for byte, so spelling, capitals, trailing dots and the \r or \r\n breaks
// are all part of what is pinned. An entry expected to be empty must be an empty string, since
// EXPECT_STREQ does not accept a null pointer in its place.
TEST(TextStrings, WordingIsExactIncludingTyposAndLineBreaks)
{
    const TextCase cases[] = {
        {"app name", TEXT_GetAppName(), "TvxFMD"},
        {"success", apcTEXT_ErrorMessages[ERROR__SUCCESS], "Success"},
        {"allocation", apcTEXT_ErrorMessages[ERROR__DMA], "DMA Error"},
        {"data", apcTEXT_ErrorMessages[ERROR__DATA], "Data Error"},
        {"survey empty", apcTEXT_ErrorMessages[ERROR__SURVEY_EMPTY], "Survey Is Empty"},
        {"file seek", apcTEXT_ErrorMessages[ERROR__FILE_SEEK], "File Seek Error"},
        {"active x", apcTEXT_ErrorMessages[ERROR__ACTIVEX], "Active X Error"},
        {"last code", apcTEXT_ErrorMessages[ERROR__FILE_CHANGED], "File Changed By Another Program"},
        {"partial long", apcTEXT_FMDTestResult[4], "Partially\r\nFlooded"},
        {"partial short", apcTEXT_FMDTestResultShort[4], "Partial"},
        {"override long", apcTEXT_FMDTestResult[5], "Flooded\r\nOverridden"},
        {"override short", apcTEXT_FMDTestResultShort[5], "Flooded!"},
        {"member short", apcTEXT_MemberTypeShort[3], "HDM"},
        {"member long", apcTEXT_MemberType[4], "Vert-Diagonal"},
        {"surface", apcTEXT_SurfaceCondition[1], "Good - No Visible Corrosion"},
        {"no preparation", apcTEXT_SurfacePreperation[0], "Non"},
        {"gain mode", apcTEXT_GainMode[2], "Gain High"},
        {"timeout reason", apcTEXT_SystemTestFailureReason[1], "Timeout waiting from Reply from Subsea Instrument"},
        {"ringdown", apcTEXT_SystemTestFailureReason[8], "Probe Ringdown exceeded the limit"},
        {"low signal", apcTEXT_SystemTestFailureReason[9], "Signal was below the minimum limit"},
        {"unknown fault", apcTEXT_SystemTestFailureReason[10], "Unknown Fault Occurred"},
        {"calibrating", apcTEXT_SystemStatusMessages[2], "Calibrating Probe Position Sensor.."},
        {"comms error", apcTEXT_CommsStatusMessages[4], "Serial Comms Error with Subsea Instrument!"},
        {"busy", apcTEXT_StartTestMessages[2], "FMD System is Busy\rtry again later."},
        {"config empty", apcTEXT_MenuConfigMessages[1], ""},
        {"test running", apcTEXT_MenuConfigMessages[11],
         "Cannot change settings while a test in running!\r\rStop the test or wait until the test stops."},
        {"no tests ever", apcTEXT_SystemTestMessages[1],
         "You must perform a successful System Test\rbefore FMD Testing can begin.\r\rNo System Tests have ever "
         "been recorded on\rthis system."},
        {"start info", apcTEXT_SystemTestStartInfo[0],
         "The System Test checks the ultrasonic performance of the FMD System using the Test Pot.It ensures the "
         "system is capable of performing an FMD test and must be carried out before deployment in to water."},
        {"send error", pcTEXT_CommsSendToSubseaError,
         "Comms Error!\r\rFailed to send commands to the Subsea Unit.\rCheck the comms setup.\r"},
    };
    for (const TextCase &c : cases)
        EXPECT_STREQ(c.actual, c.expected) << c.what;
}

TEST(TextStrings, EveryResultCodeHasItsText)
{
    // Each code from ERROR__SUCCESS to ERROR__FILE_CHANGED has exactly one entry, so a table and a
    // code list of different lengths fail here.
    EXPECT_EQ(sizeof apcTEXT_ErrorMessages / sizeof apcTEXT_ErrorMessages[0], size_t(ERROR__FILE_CHANGED) + 1);
    for (int code = ERROR__SUCCESS; code <= ERROR__FILE_CHANGED; ++code) {
        // This is an ASSERT so that a null entry stops the loop before EXPECT_STREQ is handed a
        // null pointer.
        ASSERT_NE(apcTEXT_ErrorMessages[code], nullptr) << code;
        // For any code in range, TEXT_ErrorMessage gives the table entry itself.
        EXPECT_STREQ(TEXT_ErrorMessage(code), apcTEXT_ErrorMessages[code]) << code;
    }
}

TEST(TextStrings, OutOfRangeIndexesGiveTheFallback)
{
    // Both ends of the range are covered, including the extremes of int, and every out-of-range
    // code gives "Unknown".
    for (int code : {-1, ERROR__FILE_CHANGED + 1, INT_MAX, INT_MIN})
        EXPECT_STREQ(TEXT_ErrorMessage(code), "Unknown") << code;

    // The bound is per table: member types end after index 4, failure reasons after 10, and start
    // info after 0. One index past each end, or a negative index, gives the fallback.
    EXPECT_STREQ(TEXT_Entry(apcTEXT_MemberType, 5), "Unknown");
    EXPECT_STREQ(TEXT_Entry(apcTEXT_MemberType, -1), "Unknown");
    EXPECT_STREQ(TEXT_Entry(apcTEXT_SystemTestFailureReason, 11), "Unknown");
    EXPECT_STREQ(TEXT_Entry(apcTEXT_SystemTestStartInfo, 1), "Unknown");

    // In-range entries come back unchanged. "Non" at failure reason 0 is a real entry and not the
    // fallback.
    EXPECT_STREQ(TEXT_Entry(apcTEXT_MemberType, 4), "Vert-Diagonal");
    EXPECT_STREQ(TEXT_Entry(apcTEXT_SystemTestFailureReason, 0), "Non");
    EXPECT_STREQ(TEXT_Entry(apcTEXT_FMDTestResultShort, 6), "Aborted");
}

} // namespace
