// The results-output line and the output thread against a pseudo-terminal:
// what a logger on the second COM port receives, and how the output copes
// with a missing port, a port that never drains and a reader that goes away.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/AppLog.h"
#include "core/AppStatus.h"
#include "platform/SerialTesting.h"
#include "platform/Timing.h"
#include "report/ResultsOutput.h"
#include "tests/support/AppDataFixture.h"
#include "tests/support/Pty.h"

namespace {

// Each port test's SetUp maps COM21 to the reader's pseudo-terminal.
constexpr int kOutputPort = 21;

// 02-Apr-19 09:05:00 in struct tm order.
void SetTime(FmdTestRecord &r)
{
    // The fields are tm_sec, tm_min, tm_hour, tm_mday, then tm_mon counted from 0 (3 is April),
    // tm_year since 1900 (119 is 2019), weekday and day of the year; the line shows this as
    // 2019-04-02 09:05:00.
    const int32_t t[9] = {0, 5, 9, 2, 3, 119, 2, 91, 0};
    memcpy(r.testTimeLocal, t, sizeof t);
}

FmdTestRecord FloodedTest()
{
    // Zero-initialised, so every text field is NUL-padded and every unset number and flag is 0.
    FmdTestRecord r{};
    strcpy(r.location, "LOC001");
    strcpy(r.testId, "ID1234");
    strcpy(r.positionAlongMember, "200mm");
    r.memberType = MEMBER_TYPE__HORIZONTAL;
    r.result = FMD_RESULT__FLOODED;
    r.memberDiameter = 450;
    r.maxFloodedPosition = 455;
    r.surfaceCondition = SURFACE_CONDITION__GOOD;
    SetTime(r);
    return r;
}

// Every text filling its field, the widest numbers and names.
FmdTestRecord FullWidthTest()
{
    FmdTestRecord r = FloodedTest();
    // Texts are filled to their full size with no terminator, and both distances get 4000000000,
    // so every field is as long as it can be.
    memset(r.location, 'L', sizeof r.location);
    memset(r.testId, 'I', sizeof r.testId);
    memset(r.positionAlongMember, 'P', sizeof r.positionAlongMember);
    r.memberDiameter = r.maxFloodedPosition = 4000000000u;
    r.memberType = MEMBER_TYPE__HORIZ_DIAGONAL;
    r.surfaceCondition = SURFACE_CONDITION__MODERATE;
    r.surfacePreparation = SURFACE_PREP__HAMMERING | SURFACE_PREP__FILING | SURFACE_PREP__GRINDING;
    return r;
}

ResultsOutputSettings AllFields()
{
    ResultsOutputSettings a;
    RESULTSOUTPUT_SetDefaults(&a);
    // Turns on the four switches the defaults leave off, so every field goes on the line.
    for (int32_t *f : {&a.sendPosition, &a.sendPreparation, &a.sendSurfaceCondition, &a.sendSerialNumber})
        *f = 1;
    return a;
}

ResultsOutputSettings Defaults()
{
    ResultsOutputSettings a;
    RESULTSOUTPUT_SetDefaults(&a);
    return a;
}

ResultsOutputSettings NoFields()
{
    ResultsOutputSettings a = Defaults();
    // Every send switch is off, so each case turns on only the fields it checks.
    for (int32_t *f : {&a.sendDateTime, &a.sendLocation, &a.sendId, &a.sendDiameter, &a.sendMemberType,
                       &a.sendPosition, &a.sendResult, &a.sendFloodedDistance, &a.sendPreparation,
                       &a.sendSurfaceCondition, &a.sendSerialNumber})
        *f = 0;
    return a;
}

std::string Build(const ResultsOutputSettings &a, const FmdTestRecord &r, ResultCode *rc = nullptr)
{
    char line[RESULTSOUTPUT_MAX_LINE_SIZE];
    // Build passes lineSize as the buffer size, not the size of the array, so the settings decide
    // where a line is refused.
    const size_t size = size_t(a.lineSize);
    size_t length = 0;
    ResultCode result = RESULTSOUTPUT_BuildLine(&a, &r, 1234, line, size, &length);
    if (rc)
        *rc = result;
    // The length must equal strlen even for a refused line, so the buffer always ends with a
    // terminator.
    EXPECT_EQ(strlen(line), length);
    return std::string(line, length);
}

TEST(ResultsOutputLine, DefaultsAreTheStoredBlock)
{
    ResultsOutputSettings a;
    // Filled with 0x5A first, so any field SetDefaults did not write would still show the pattern.
    memset(&a, 0x5A, sizeof a);
    RESULTSOUTPUT_SetDefaults(&a);
    EXPECT_EQ(0, a.enabled);
    EXPECT_EQ(8, a.comPort);
    EXPECT_EQ(115200, a.baudRate);
    EXPECT_EQ(',', a.separatorChar);
    EXPECT_EQ(10, a.terminatorChar);
    EXPECT_EQ(0, a.startChar);
    EXPECT_EQ(255, a.lineSize);
    EXPECT_EQ(10, a.queueDepth);
    const int32_t switches[] = {a.sendDateTime,   a.sendLocation,        a.sendId,          a.sendDiameter,
                                a.sendMemberType, a.sendPosition,        a.sendResult,      a.sendFloodedDistance,
                                a.sendPreparation, a.sendSurfaceCondition, a.sendSerialNumber};
    // A nonzero value means the field is sent, but the number does not set its place: the date has
    // 3, yet in the default line it comes after the flooded distance.
    const int32_t expected[] = {3, 1, 2, 4, 5, 0, 6, 7, 0, 0, 0};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(expected[i], switches[i]) << "switch " << i;
    RESULTSOUTPUT_SetDefaults(nullptr);  // ignored
}

TEST(ResultsOutputLine, FormatTable)
{
    struct Case {
        const char *name;
        void (*setUp)(ResultsOutputSettings &, FmdTestRecord &);
        std::string line;
    };
    // Each case starts from the default block and the flooded record and changes only what its
    // name says. In the inch case, 450 mm / 25.4 = 17.72 is shown as 17.7, and 455 / 25.4 = 17.91
    // as 17.9.
    const Case cases[] = {
        {"defaults", [](ResultsOutputSettings &, FmdTestRecord &) {},
         "LOC001,ID1234,450,HM,Flooded,455,2019-04-02 09:05:00,\n"},
        {"inch", [](ResultsOutputSettings &, FmdTestRecord &r) { r.flags |= FMDTEST_FLAG__UNITS_INCH; },
         "LOC001,ID1234,17.7,HM,Flooded,17.9,2019-04-02 09:05:00,\n"},
        {"serial number only, start 2, terminator 3",
         [](ResultsOutputSettings &a, FmdTestRecord &) {
             a = NoFields();
             // Build passes serial 1234, which comes out zero-padded to six digits; it is the last
             // field and has no separator after it, only the terminator byte.
             a.sendSerialNumber = 1;
             a.startChar = 2;
             a.terminatorChar = 3;
         },
         std::string("\x02") + "001234" + "\x03"},
        {"preparation without bits",
         [](ResultsOutputSettings &a, FmdTestRecord &) {
             a = NoFields();
             // With no preparation bits set, the field is empty but still followed by its
             // separator.
             a.sendPreparation = 1;
         },
         ",\n"},
        {"preparation letters in order",
         [](ResultsOutputSettings &a, FmdTestRecord &r) {
             a = NoFields();
             a.sendPreparation = 1;
             // The letters come out with hammering before grinding, whatever the order of the OR.
             r.surfacePreparation = SURFACE_PREP__GRINDING | SURFACE_PREP__HAMMERING;
         },
         "HG,\n"},
        {"position, condition and the rest in their fixed order",
         [](ResultsOutputSettings &a, FmdTestRecord &r) {
             a = NoFields();
             a.sendSurfaceCondition = 1;
             // Any nonzero value turns a field on; 9 does not move position, which still comes
             // after location and before condition.
             a.sendPosition = 9;
             a.sendLocation = 1;
             a.startChar = '$';
         },
         "$LOC001,200mm,Good,\n"},
        {"separator 0 means none",
         [](ResultsOutputSettings &a, FmdTestRecord &) { a.separatorChar = 0; },
         "LOC001ID1234450HMFlooded4552019-04-02 09:05:00\n"},
        {"out-of-range table indices",
         [](ResultsOutputSettings &a, FmdTestRecord &r) {
             // Values outside each name table are written as Unknown.
             a = NoFields();
             a.sendMemberType = a.sendResult = a.sendSurfaceCondition = 1;
             r.memberType = 99;
             r.result = -1;
             r.surfaceCondition = 5;
         },
         "Unknown,Unknown,Unknown,\n"},
    };
    for (const Case &c : cases) {
        ResultsOutputSettings a = Defaults();
        FmdTestRecord r = FloodedTest();
        c.setUp(a, r);
        ResultCode rc = -1;
        EXPECT_EQ(c.line, Build(a, r, &rc)) << c.name;
        EXPECT_EQ(ERROR__SUCCESS, rc) << c.name;
    }
}

TEST(ResultsOutputLine, FullWidthTextsAreReadToTheirWidthAndAnOverlongLineIsRefused)
{
    FmdTestRecord r = FloodedTest();
    memset(r.location, 'L', sizeof r.location);  // no terminator: the next field follows
    ResultsOutputSettings a = NoFields();
    a.sendLocation = 1;
    // The 64 bytes of location are read by size, so the field stops after them instead of running
    // on into testId.
    EXPECT_EQ(std::string(64, 'L') + ",\n", Build(a, r));

    ResultCode rc = ERROR__SUCCESS;
    // All fields at full width overflow 255 bytes: the line is refused with ERROR__DATA, and what
    // was written stays within the buffer, at most 254 characters before the terminator.
    const std::string cut = Build(AllFields(), FullWidthTest(), &rc);
    EXPECT_EQ(ERROR__DATA, rc);
    EXPECT_LE(cut.size(), 254u);

    // Exactly lineSize - 1 characters fit, one more does not.
    a = NoFields();
    a.sendLocation = 1;
    // 67 = 64 letters + separator + line feed + terminator, so the line just fits; 66 leaves no
    // room for the terminator and is refused.
    a.lineSize = 67;
    EXPECT_EQ(std::string(64, 'L') + ",\n", Build(a, r, &rc));
    EXPECT_EQ(ERROR__SUCCESS, rc);
    a.lineSize = 66;
    Build(a, r, &rc);
    EXPECT_EQ(ERROR__DATA, rc);
}

class ResultsOutputSettingsFileTest : public AppDataFixture
{};

TEST_F(ResultsOutputSettingsFileTest, AFirstStartWritesTheDefaultBlock)
{
    APPSETTINGS_SetDefaultValues();
    ASSERT_EQ(ERROR__SUCCESS, APPSETTINGS_SaveApplicationSettings());
    const std::vector<uint8_t> b = ReadBytes("appdata.dat");
    ASSERT_EQ(size_t(APPSETTINGS_RECORD_SIZE), b.size());
    // Little-endian int32 fields start at offset 416 with enabled, comPort and baudRate. Three
    // single bytes follow at 432 to 434 (separator at 433, terminator 10 at 434). lineSize then
    // sits at the odd offset 435 with no padding, and queueDepth at 439.
    EXPECT_EQ(0, LeI32(b, 416));
    EXPECT_EQ(8, LeI32(b, 420));
    EXPECT_EQ(115200, LeI32(b, 424));
    EXPECT_EQ(0, b[432]);
    EXPECT_EQ(',', b[433]);
    EXPECT_EQ(10, b[434]);
    EXPECT_EQ(255, LeI32(b, 435));
    EXPECT_EQ(10, LeI32(b, 439));
    // The eleven send switches start at 443, four bytes apart: 471 is the eighth, the flooded
    // distance with its default 7, and 483 is the eleventh, the serial number, which is off.
    EXPECT_EQ(3, LeI32(b, 443));
    EXPECT_EQ(7, LeI32(b, 471));
    EXPECT_EQ(0, LeI32(b, 483));
}

// ---- the output thread against a pseudo-terminal ------------------------------------

class ResultsOutputPortTest : public AppDataFixture
{
protected:
    void SetUp() override
    {
        AppDataFixture::SetUp();
        setenv("TVX_COMPORTS", tmp.File("comports").c_str(), 1);
        ASSERT_TRUE(reader.Open());
        TEST_MapComPort(kOutputPort, reader.SlavePath());
        settings = Defaults();
        settings.enabled = 1;
        settings.comPort = kOutputPort;
        // gAppStatus is cleared and given serial 1234, which the sent lines carry as 001234.
        memset(&gAppStatus, 0, sizeof gAppStatus);
        gAppStatus.status.serialNumber = 1234;
    }

    void TearDown() override
    {
        RESULTSOUTPUT_Shutdown();
        // The stall is undone after Shutdown, so the next test's port drains again.
        PLATFORM_StallOutQueue(kOutputPort, 0);
        // No test may leave the output thread running.
        EXPECT_EQ(0, RESULTSOUTPUT_GetThreadCount());
    }

    std::string ReadLines(int count) { return TEST_ReadLines(reader, count, 3000); }

    static bool WaitFor(bool (*done)(), double seconds)
    {
        // Polls with a short Delay until done or the deadline, then calls done() once more so that
        // a success right at the deadline still counts.
        const double end = Timer() + seconds;
        while (!done() && Timer() < end)
            Delay(0.01);
        return done();
    }

    int CountInLog(const std::string &part) const
    {
        const std::string log = LogText();
        int n = 0;
        // The search resumes at at + 1, so overlapping matches are each counted.
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
            ++n;
        return n;
    }

    Pty reader;
    ResultsOutputSettings settings;
};

TEST_F(ResultsOutputPortTest, LinesArriveInOrder)
{
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
    EXPECT_EQ(1, RESULTSOUTPUT_GetThreadCount());
    FmdTestRecord r = FloodedTest();
    for (const char *id : {"A1", "A2", "A3"}) {
        // Cleared before each copy, so the field holds only the new id.
        memset(r.testId, 0, sizeof r.testId);
        strcpy(r.testId, id);
        ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_SendFMDTestResults(&r));
    }
    EXPECT_EQ("LOC001,A1,450,HM,Flooded,455,2019-04-02 09:05:00,\n"
              "LOC001,A2,450,HM,Flooded,455,2019-04-02 09:05:00,\n"
              "LOC001,A3,450,HM,Flooded,455,2019-04-02 09:05:00,\n",
              ReadLines(3));
    // The lambda captures nothing, so it converts to the plain function pointer WaitFor takes; the
    // send count is polled because it may be updated after the reader has already seen the lines.
    EXPECT_TRUE(WaitFor([] { return RESULTSOUTPUT_GetSendCount() == 3; }, 2.0));
}

TEST_F(ResultsOutputPortTest, DisabledOrBadBlocksStartNothing)
{
    EXPECT_EQ(ERROR__NULL_POINTER, RESULTSOUTPUT_Initialise(nullptr));
    // A pointer to member runs lineSize and queueDepth through the same bad values: zero,
    // negative, and 2^30.
    for (int32_t ResultsOutputSettings::*field : {&ResultsOutputSettings::lineSize, &ResultsOutputSettings::queueDepth})
        for (int32_t bad : {0, -1, 1 << 30}) {
            ResultsOutputSettings a = settings;
            a.*field = bad;
            EXPECT_EQ(ERROR__DATA, RESULTSOUTPUT_Initialise(&a)) << bad;
        }
    settings.enabled = 0;
    // Disabled is not an error: Initialise succeeds and starts no thread, and sends are then
    // refused with ERROR__SERIAL_THREAD.
    EXPECT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
    EXPECT_EQ(0, RESULTSOUTPUT_GetThreadCount());
    FmdTestRecord r = FloodedTest();
    EXPECT_EQ(ERROR__SERIAL_THREAD, RESULTSOUTPUT_SendFMDTestResults(&r));
}

TEST_F(ResultsOutputPortTest, AnOverlongLineIsRefusedAndLogged)
{
    ResultsOutputSettings all = AllFields();
    all.enabled = 1;
    all.comPort = kOutputPort;
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&all));
    FmdTestRecord r = FullWidthTest();
    EXPECT_EQ(ERROR__DATA, RESULTSOUTPUT_SendFMDTestResults(&r));
    // 255 is the default lineSize, and the refusal is logged once.
    EXPECT_EQ(1, CountInLog("RESULTSOUTPUT_SendFMDTestResults :: line does not fit in 255 bytes"));
    // The output goes on with the next test.
    r = FloodedTest();
    EXPECT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_SendFMDTestResults(&r));
    // Every field is on; the empty field before 001234 is the preparation, because FloodedTest
    // sets no preparation bits.
    EXPECT_EQ("LOC001,ID1234,450,HM,200mm,Flooded,455,2019-04-02 09:05:00,Good,,001234\n", ReadLines(1));
}

TEST_F(ResultsOutputPortTest, APortThatDoesNotExistFailsQuicklyAndLeavesNothing)
{
    TEST_MapComPort(kOutputPort, tmp.File("no-such-port"));
    const double start = Timer();
    EXPECT_EQ(ERROR__SERIAL_THREAD, RESULTSOUTPUT_Initialise(&settings));
    // Must fail within 2 s instead of waiting on a device that never appears.
    EXPECT_LT(Timer() - start, 2.0);
    EXPECT_EQ(RESULTSOUTPUT_STATUS__OPEN_FAILED, RESULTSOUTPUT_GetThreadStatus());
    // The open failure is logged exactly once, with the port and the error code.
    EXPECT_EQ(1, CountInLog("RESULTSOUTPUT_Thread::OpenComConfig COM21 Error -4"));
    EXPECT_EQ(0, RESULTSOUTPUT_GetThreadCount());
    FmdTestRecord r = FloodedTest();
    EXPECT_EQ(ERROR__SERIAL_THREAD, RESULTSOUTPUT_SendFMDTestResults(&r));

    // Once the port is there, a restart works.
    TEST_MapComPort(kOutputPort, reader.SlavePath());
    EXPECT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
}

TEST_F(ResultsOutputPortTest, AStalledPortIsAWriteErrorWithinItsAllowance)
{
    // With handshake on and the out queue stalled, the written line never drains.
    settings.ctsHandshake = 1;
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
    PLATFORM_StallOutQueue(kOutputPort, 1);
    FmdTestRecord r = FloodedTest();
    const double start = Timer();
    // The send itself succeeds; the failure shows only in the thread.
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_SendFMDTestResults(&r));
    ASSERT_TRUE(WaitFor([] { return RESULTSOUTPUT_GetThreadCount() == 0; }, 6.0));
    // Taking more than 1.9 s shows the thread waited out its drain allowance before giving up.
    EXPECT_GT(Timer() - start, 1.9);
    EXPECT_EQ(RESULTSOUTPUT_STATUS__WRITE_FAILED, RESULTSOUTPUT_GetThreadStatus());
    EXPECT_EQ(0, RESULTSOUTPUT_GetSendCount());
    // One log line for the queue that stayed full and one for the write error; the thread ends
    // with nothing counted as sent.
    EXPECT_EQ(1, CountInLog("RESULTSOUTPUT_Thread::GetOutQLen COM21 still"));
    EXPECT_EQ(1, CountInLog("RESULTSOUTPUT_Thread::ComWrt Error -99"));
    EXPECT_EQ(ERROR__SERIAL_THREAD, RESULTSOUTPUT_SendFMDTestResults(&r));
    // The port was closed: it opens again.
    PLATFORM_StallOutQueue(kOutputPort, 0);
    EXPECT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
}

TEST_F(ResultsOutputPortTest, ShutdownDuringAStalledDrainWaitsForTheThread)
{
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
    PLATFORM_StallOutQueue(kOutputPort, 1);
    FmdTestRecord r = FloodedTest();
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_SendFMDTestResults(&r));
    Delay(0.3);  // the thread is inside the drain now
    // Shutdown returns with the thread count already 0, which shows it waited for the thread to
    // leave the drain.
    EXPECT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Shutdown());
    EXPECT_EQ(0, RESULTSOUTPUT_GetThreadCount());
    EXPECT_EQ(ERROR__SERIAL_THREAD, RESULTSOUTPUT_SendFMDTestResults(&r));
}

TEST_F(ResultsOutputPortTest, AReaderClosingMidLineEndsTheOutputWithAWriteError)
{
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
    FmdTestRecord r = FloodedTest();
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_SendFMDTestResults(&r));
    char part[10];
    // Ten bytes read show the line had started going out before the reader closes.
    ASSERT_EQ(int(sizeof part), reader.Read(part, sizeof part, 2000));
    reader.Close();  // the logger goes away in the middle of the line
    // More lines are sent so the thread keeps writing to the closed terminal; their results are
    // not checked.
    for (int i = 0; i < 3; ++i)
        RESULTSOUTPUT_SendFMDTestResults(&r);
    ASSERT_TRUE(WaitFor([] { return RESULTSOUTPUT_GetThreadCount() == 0; }, 6.0));
    EXPECT_EQ(RESULTSOUTPUT_STATUS__WRITE_FAILED, RESULTSOUTPUT_GetThreadStatus());
    // However many writes fail, the error is logged once as the thread ends.
    EXPECT_EQ(1, CountInLog("RESULTSOUTPUT_Thread::ComWrt Error"));
    EXPECT_EQ(ERROR__SERIAL_THREAD, RESULTSOUTPUT_SendFMDTestResults(&r));
}

TEST_F(ResultsOutputPortTest, RestartingNeverRunsASecondThread)
{
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
    // Started again without a shutdown first: the old thread ends, the port
    // is reopened by the new one.
    settings.separatorChar = ';';
    // A second Initialise without Shutdown still leaves one thread, and the ';' separator in the
    // line shows the new settings are in use.
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
    EXPECT_EQ(1, RESULTSOUTPUT_GetThreadCount());
    FmdTestRecord r = FloodedTest();
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_SendFMDTestResults(&r));
    EXPECT_EQ("LOC001;ID1234;450;HM;Flooded;455;2019-04-02 09:05:00;\n", ReadLines(1));

    EXPECT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Shutdown());
    EXPECT_EQ(0, RESULTSOUTPUT_GetThreadCount());
    EXPECT_EQ(ERROR__SERIAL_THREAD, RESULTSOUTPUT_SendFMDTestResults(&r));
    EXPECT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Shutdown());  // twice is harmless
    // After a full shutdown, the output starts again on the same port.
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&settings));
    EXPECT_EQ(1, RESULTSOUTPUT_GetThreadCount());
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_SendFMDTestResults(&r));
    EXPECT_EQ("LOC001;ID1234;450;HM;Flooded;455;2019-04-02 09:05:00;\n", ReadLines(1));
}

}  // namespace
