// The stored system-test record: the instrument's result codes, the file
// "SystemTestResults.dat" (layout, refused files, failed saves) and the
// validity rules (demo mode, never done, failed, another instrument, 24 hours).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "core/AppMain.h"
#include "core/AppStatus.h"
#include "core/SystemTest.h"
#include "tests/support/AppDataFixture.h"

namespace {

// Relative name of the record file. The fixture's File, ReadBytes and WriteBytes helpers resolve
// it, and the tests delete, cut short or overwrite it to drive each load case.
const char kFile[] = "SystemTestResults.dat";

// Builds an instrument result whose fields hold distinct non-zero values, so the offset test can
// tell a misplaced field from a right one. aScan sample k holds k*7 truncated to a byte; for
// example, sample 40 holds 280 - 256 = 24, a pattern that memcmp checks.
SystemTestResult MakeResult(int32_t code, int32_t serial)
{
    SystemTestResult r{};
    r.size = SYSTEMTEST_RESULT_SIZE;
    r.timeReceived = 1000;  // the record takes the PC clock, not this
    r.serialNumber = serial;
    r.resultCode = code;
    r.systemTestValue1 = 111;
    r.potDiameter = 325;
    r.gainDb = 24;
    r.systemTestValue2 = -2;
    r.systemTestValue3 = 333333;
    r.signalPercent = 87;
    r.noisePercent = 4;
    r.ringdownNs = 1500;
    r.aScanRange = 420;
    for (int k = 0; k < ASCAN_SAMPLES; ++k)
        r.aScan[k] = uint8_t(k * 7);
    return r;
}

// Each test starts with demo mode off, a default AppStatus and a cleared record. TearDown turns
// demo mode off again because the last validity test sets it to 1.
class SystemTestRecordTest : public AppDataFixture
{
protected:
    void SetUp() override
    {
        AppDataFixture::SetUp();
        giDemoModeSystem = 0;
        gAppStatus = AppStatus{};
        // The record behind SYSTEMTEST_GetResults persists between calls. Clearing it here keeps
        // one test's verdict from leaking into the next.
        SYSTEMTEST_ClearSystemTestResults();
    }
    void TearDown() override { giDemoModeSystem = 0; }

    // This is the state that a cleared record or a refused load must leave. The header keeps size
    // 760 and version 2, verdict, time and serial return to their not-run values, and the status
    // reads not done.
    static void ExpectEmptyRecord()
    {
        const SystemTestRecord &r = *SYSTEMTEST_GetResults();
        EXPECT_EQ(760, r.size);
        EXPECT_EQ(2, r.version);
        EXPECT_EQ(SYSTEMTEST_RESULT__NOT_RUN, r.verdict);
        EXPECT_EQ(0, r.testTime);
        EXPECT_EQ(0, r.serialNumber);
        EXPECT_EQ(SYSTEMTEST_VALIDITY__NOT_DONE, SYSTEMTEST_GetSystemTestStatus());
    }

    // A passed test on serial 1234, recorded age seconds before now; the
    // check is retried should the clock tick between recording and checking.
    static int ValidityAtAge(time_t age, int32_t serial)
    {
        // The record is rewritten on every pass and the pass is kept only if the clock did not
        // tick. For example, an age of 86399 read at second now, but checked a second later,
        // becomes 86400 and would wrongly read as expired.
        for (;;) {
            time_t now = time(nullptr);
            SYSTEMTEST_GetResults()->verdict = SYSTEMTEST_RESULT__PASSED;
            // The stored serial is always 1234, while the checked serial comes from the caller.
            // Passing any other serial is how the another-instrument case is built.
            SYSTEMTEST_GetResults()->serialNumber = 1234;
            SYSTEMTEST_GetResults()->testTime = int32_t(now - age);
            int validity = SYSTEMTEST_UpdateSystemTestStatus(serial);
            if (time(nullptr) == now)
                return validity;
        }
    }
};

// Codes 3 to 8 each give their own verdict and reason, and the log line ends with the reason text.
// Codes outside that range, here 0, 9 and -1, are stored as failed with the noise reason, and
// their log is not checked.
TEST_F(SystemTestRecordTest, InstrumentCodesMapToVerdictAndReason)
{
    struct Case {
        int32_t code;
        int32_t verdict;
        int32_t reason;
        int validity;
        const char *logLine;
    } const cases[] = {
        {3, SYSTEMTEST_RESULT__PASSED, SYSTEMTEST_FAILURE__NONE, SYSTEMTEST_VALIDITY__VALID,
         "APPLOGIC_EventUpdate :: System Test Passed!"},
        {4, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NO_SIGNAL, SYSTEMTEST_VALIDITY__FAILED,
         "APPLOGIC_EventUpdate :: System Test Failed! : Failed, Loss of Ultrasound signal during test"},
        {5, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__LOST_CONTACT, SYSTEMTEST_VALIDITY__FAILED,
         "APPLOGIC_EventUpdate :: System Test Failed! : Failed, Probe lost contact with surface during test"},
        {6, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NOISE, SYSTEMTEST_VALIDITY__FAILED,
         "APPLOGIC_EventUpdate :: System Test Failed! : Failed, Excessive noise detected on Ultrasound signal"},
        {7, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__RINGDOWN, SYSTEMTEST_VALIDITY__FAILED,
         "APPLOGIC_EventUpdate :: System Test Failed! : Failed, Probe Ringdown exceeded the limit"},
        {8, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__SIGNAL_LOW, SYSTEMTEST_VALIDITY__FAILED,
         "APPLOGIC_EventUpdate :: System Test Failed! : Failed, Signal was below the minimum limit"},
        {0, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NOISE, SYSTEMTEST_VALIDITY__FAILED, nullptr},
        {9, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NOISE, SYSTEMTEST_VALIDITY__FAILED, nullptr},
        {-1, SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NOISE, SYSTEMTEST_VALIDITY__FAILED, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Clearing per case keeps the previous code's verdict and reason from masking a code that
        // sets nothing.
        SYSTEMTEST_ClearSystemTestResults();
        ClearLog();
        SystemTestResult result = MakeResult(c.code, 1234);
        EXPECT_EQ(ERROR__SUCCESS, SYSTEMTEST_AddSysTestResults(&result));
        EXPECT_EQ(c.verdict, SYSTEMTEST_GetResults()->verdict);
        EXPECT_EQ(c.reason, SYSTEMTEST_GetResults()->failureReason);
        EXPECT_EQ(c.validity, SYSTEMTEST_GetSystemTestStatus());
        if (c.logLine) {
            // The match runs from " : " to CRLF, so the expected text must be the whole tail of
            // one log line and not a fragment of a longer one.
            EXPECT_NE(std::string::npos, LogText().find(std::string(" : ") + c.logLine + "\r\n"));
        }
    }
}

TEST_F(SystemTestRecordTest, ResultIsStoredAtItsOffsets)
{
    // The two version parts are packed into the 32-bit field at offset 44 as 2*65536+5 = 131077.
    gAppStatus.status.versionFV = 2;
    gAppStatus.status.versionMV = 5;
    SystemTestResult result = MakeResult(SYSTEMTEST_CODE__PASSED, 1234);
    // The saved time is the PC clock at save, not timeReceived, so it is bounded by clock readings
    // taken on either side.
    time_t before = time(nullptr);
    ASSERT_EQ(ERROR__SUCCESS, SYSTEMTEST_AddSysTestResults(&result));
    time_t after = time(nullptr);

    std::vector<uint8_t> b = ReadBytes(kFile);
    ASSERT_EQ(760u, b.size());
    // This table is the little-endian layout of the 760-byte file. Two-byte fields are read as
    // signed 16-bit values, so -2 at offset 30 passes only if its sign survives.
    struct {
        size_t offset;
        int width;
        int32_t expected;
        const char *field;
    } const fields[] = {
        {0, 4, 760, "size"}, {4, 4, 2, "version"}, {8, 4, 1, "verdict"}, {12, 4, 0, "failureReason"},
        {20, 4, 1234, "serialNumber"}, {24, 4, 325, "potDiameter"}, {28, 2, 24, "gainDb"},
        {30, 2, -2, "systemTestValue2"}, {32, 4, 333333, "systemTestValue3"}, {36, 2, 87, "signalPercent"},
        {38, 2, 4, "noisePercent"}, {40, 4, 1500, "ringdownNs"}, {44, 4, 2 * 65536 + 5, "instrumentVersion"},
        {116, 4, 420, "aScanRange"},
    };
    for (const auto &f : fields)
        EXPECT_EQ(f.expected, f.width == 2 ? LeI16(b, f.offset) : LeI32(b, f.offset)) << f.field;
    EXPECT_GE(LeI32(b, 16), before);
    EXPECT_LE(LeI32(b, 16), after);
    // Bytes 48 to 115 are reserved and must be zero. The samples start at 120, right after
    // aScanRange at 116.
    for (size_t k = 48; k < 116; ++k)
        EXPECT_EQ(0, b[k]) << "reserved byte " << k;
    EXPECT_EQ(0, memcmp(&b[120], result.aScan, ASCAN_SAMPLES));

    // And it loads back as it was.
    SystemTestRecord saved = *SYSTEMTEST_GetResults();
    // The reload is compared with the saved copy byte for byte over the whole record, so reserved
    // space and padding must round-trip as well.
    ASSERT_EQ(ERROR__SUCCESS, SYSTEMTEST_LoadTestResults());
    EXPECT_EQ(0, memcmp(&saved, SYSTEMTEST_GetResults(), sizeof saved));
    EXPECT_EQ(SYSTEMTEST_VALIDITY__NOT_DONE, SYSTEMTEST_GetSystemTestStatus()) << "not worked out at load";
}

TEST_F(SystemTestRecordTest, RefusedFilesLeaveTheRecordEmpty)
{
    SystemTestResult result = MakeResult(SYSTEMTEST_CODE__PASSED, 1234);
    ASSERT_EQ(ERROR__SUCCESS, SYSTEMTEST_AddSysTestResults(&result));
    // A genuine saved file is the template that each case damages. Memory already holds a passed
    // record, so the later empty checks show that a refused load clears it.
    const std::vector<uint8_t> valid = ReadBytes(kFile);
    struct Case {
        const char *name;
        size_t length;
        int32_t sizeField;     // written at 0 unless 0
        int32_t versionField;  // written at 4 unless 0
        ResultCode expected;
        const char *logLine;
    } const cases[] = {
        {"version 1", 760, 0, 1, ERROR__DATA, "LoadSystemTestResults :: Data Error : Ver=1(20, Size=760(760)"},
        {"size field 761", 760, 761, 0, ERROR__DATA, "LoadSystemTestResults :: Data Error : Ver=2(20, Size=761(760)"},
        {"short file", 759, 0, 0, ERROR__FILE_READ, "LoadSystemTestResults :: fread"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The image is the valid file cut to the case's length. The short case keeps 759 bytes,
        // one under a full record, so the read fails before any field is checked.
        std::vector<uint8_t> image(valid.begin(), valid.begin() + c.length);
        if (c.sizeField)
            SetLeI32(image, 0, c.sizeField);
        if (c.versionField)
            SetLeI32(image, 4, c.versionField);
        WriteBytes(kFile, image);
        ClearLog();
        EXPECT_EQ(c.expected, SYSTEMTEST_LoadTestResults());
        EXPECT_NE(std::string::npos, LogText().find(std::string(" : ") + c.logLine + "\r\n"));
        ExpectEmptyRecord();
    }

    // With the file gone, the open itself fails, which gives its own error code and log line,
    // distinct from a short read.
    ASSERT_EQ(0, remove(File(kFile).c_str()));
    ClearLog();
    EXPECT_EQ(ERROR__FILE_OPEN, SYSTEMTEST_LoadTestResults());
    EXPECT_NE(std::string::npos, LogText().find(" : LoadSystemTestResults :: fopen\r\n"));
    ExpectEmptyRecord();

    // A file padded with 0xEE up to 800 bytes still loads, because only the first 760 bytes are
    // taken.
    std::vector<uint8_t> longer = valid;
    longer.resize(800, 0xEE);
    WriteBytes(kFile, longer);
    EXPECT_EQ(ERROR__SUCCESS, SYSTEMTEST_LoadTestResults()) << "bytes after the record are ignored";
    EXPECT_EQ(1234, SYSTEMTEST_GetResults()->serialNumber);
}

TEST_F(SystemTestRecordTest, FailedSaveLeavesOldFileButKeepsTheNewResultInMemory)
{
    SystemTestResult result = MakeResult(SYSTEMTEST_CODE__PASSED, 1234);
    ASSERT_EQ(ERROR__SUCCESS, SYSTEMTEST_AddSysTestResults(&result));
    const std::vector<uint8_t> old = ReadBytes(kFile);

    ResultCode saved = ERROR__SUCCESS;
    {
        // The temporary file cannot be created (nor the log opened).
        NoFreeDescriptors full;
        // Asserting Active keeps the test from passing just because descriptors were still free.
        ASSERT_TRUE(full.Active());
        saved = SYSTEMTEST_FailTest(SYSTEMTEST_FAILURE__TIMEOUT);
    }
    EXPECT_EQ(ERROR__FILE_OPEN, saved);
    // The failed save leaves the previous file untouched, byte for byte.
    EXPECT_EQ(old, ReadBytes(kFile));
    // Memory holds the new failed verdict even though it never reached the file, so the status
    // reflects the latest result.
    EXPECT_EQ(SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_GetResults()->verdict);
    EXPECT_EQ(SYSTEMTEST_VALIDITY__FAILED, SYSTEMTEST_GetSystemTestStatus());
}

TEST_F(SystemTestRecordTest, TimeOutFailureKeepsTheOtherFields)
{
    ClearLog();
    time_t before = time(nullptr);
    // After the fixture's clear there is no instrument result, so serial stays 0 while verdict,
    // reason and time are filled in.
    ASSERT_EQ(ERROR__SUCCESS, SYSTEMTEST_FailTest(SYSTEMTEST_FAILURE__TIMEOUT));
    const SystemTestRecord &r = *SYSTEMTEST_GetResults();
    EXPECT_EQ(SYSTEMTEST_RESULT__FAILED, r.verdict);
    EXPECT_EQ(SYSTEMTEST_FAILURE__TIMEOUT, r.failureReason);
    EXPECT_EQ(0, r.serialNumber);
    EXPECT_GE(r.testTime, before);
    EXPECT_NE(std::string::npos,
              LogText().find(" : APPLOGIC_EventUpdate :: System Test Failed! : Failed, Timeout waiting from Reply "
                             "from Subsea Instrument\r\n"));
    std::vector<uint8_t> b = ReadBytes(kFile);
    ASSERT_EQ(760u, b.size());
    // Offset 12 is failureReason in the layout checked above.
    EXPECT_EQ(SYSTEMTEST_FAILURE__TIMEOUT, LeI32(b, 12));
}

// An age of 86399 s is valid and one of 86400 s is expired, so the limit is strictly under
// 24*3600. A serial other than the stored 1234 reads as never done. A record an hour in the future
// still reads as valid.
TEST_F(SystemTestRecordTest, ValidityRules)
{
    struct Case {
        const char *name;
        time_t age;
        int32_t serial;
        int expected;
        const char *logLine;
    } const cases[] = {
        {"just under 24 hours", 86399, 1234, SYSTEMTEST_VALIDITY__VALID,
         "CheckSystemTestIsValid :: Valid for Serial No 1234"},
        {"at 24 hours", 86400, 1234, SYSTEMTEST_VALIDITY__EXPIRED, "CheckSystemTestIsValid :: Expired > 24 Hrs old."},
        {"another instrument", 10, 1235, SYSTEMTEST_VALIDITY__NOT_DONE,
         "CheckSystemTestIsValid :: Never Done for Serial No. 1235"},
        {"in the future", -3600, 1234, SYSTEMTEST_VALIDITY__VALID, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        EXPECT_EQ(c.expected, ValidityAtAge(c.age, c.serial));
        // The status getter returns what the last update stored, with no separate recalculation.
        EXPECT_EQ(c.expected, SYSTEMTEST_GetSystemTestStatus());
        if (c.logLine) {
            EXPECT_NE(std::string::npos, LogText().find(std::string(" : ") + c.logLine + "\r\n"));
        }
    }
}

TEST_F(SystemTestRecordTest, ValidityWithoutAPassedTest)
{
    // Never done: the time is still formatted and logged.
    ClearLog();
    // A cleared record has testTime 0, which is logged as the epoch even though no test exists.
    EXPECT_EQ(SYSTEMTEST_VALIDITY__NOT_DONE, SYSTEMTEST_UpdateSystemTestStatus(1234));
    EXPECT_NE(std::string::npos, LogText().find(" : CheckSystemTestIsValid :: Last Done 01-Jan-70 00:00:00\r\n"));
    EXPECT_NE(std::string::npos, LogText().find(" : CheckCalibrationIsValid :: Never been done!\r\n"));

    // A time-out failure counts for every instrument.
    ASSERT_EQ(ERROR__SUCCESS, SYSTEMTEST_FailTest(SYSTEMTEST_FAILURE__TIMEOUT));
    // A failed verdict is reported for each serial tried (0, the stored 0 and 99 alike), so the
    // serial comparison does not override a failure.
    for (int32_t serial : {0, 1234, 99})
        EXPECT_EQ(SYSTEMTEST_VALIDITY__FAILED, SYSTEMTEST_UpdateSystemTestStatus(serial)) << serial;

    // A time but no verdict is not a test.
    SYSTEMTEST_ClearSystemTestResults();
    SYSTEMTEST_GetResults()->testTime = int32_t(time(nullptr));
    SYSTEMTEST_GetResults()->serialNumber = 1234;
    // A time and a matching serial without a verdict still read as not done, because the verdict
    // is what marks a test.
    EXPECT_EQ(SYSTEMTEST_VALIDITY__NOT_DONE, SYSTEMTEST_UpdateSystemTestStatus(1234));

    // Demo mode: valid with an empty record and no file, and nothing logged.
    SYSTEMTEST_ClearSystemTestResults();
    // The file is removed to show that demo mode needs neither a record nor a file.
    ASSERT_EQ(0, remove(File(kFile).c_str()));
    ClearLog();
    giDemoModeSystem = 1;
    EXPECT_EQ(SYSTEMTEST_VALIDITY__VALID, SYSTEMTEST_UpdateSystemTestStatus(1234));
    // In demo mode the check writes nothing to the log.
    EXPECT_EQ("", LogText());
}

}  // namespace
