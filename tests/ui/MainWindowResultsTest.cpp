// The result display: FMD cycles as they arrive, a logged test on view,
// system-test results, and records damaged or crafted in a survey file.
#include <cmath>
#include <cstring>

#include "tests/support/MainPanelFixture.h"
#include "ui/MainWindow.h"

namespace {

// Builds one cycle whose A-scan is a repeating ramp of 0..199; the index is narrowed to int16_t,
// so values outside that range wrap.
FmdCycleResult Cycle(int index, uint32_t bits, int32_t floodedMm = 0, int16_t gainDb = 20)
{
    // Zero-initialised, so any field not set here, such as other status bits, reads as zero.
    FmdCycleResult c = {};
    c.size = FMD_CYCLE_RESULT_SIZE;
    c.cycleIndex = (int16_t)index;
    c.statusBits = bits;
    c.floodedPosition = floodedMm;
    c.gainDb = gainDb;
    for (int i = 0; i < ASCAN_SAMPLES; ++i)
        c.aScan[i] = (uint8_t)(i % 200);
    return c;
}

// Copies the cycles in the order given and sets cyclesReceived to how many were passed; the
// default flags mark the record as final.
FmdTestRecord Record(int result, std::initializer_list<FmdCycleResult> cycles, uint32_t flags = FMDTEST_FLAG__FINAL)
{
    FmdTestRecord r = {};
    r.size = FMDTEST_RECORD_SIZE;
    r.version = FMDTEST_RECORD_VERSION;
    r.result = result;
    r.memberDiameter = 500;
    r.flags = flags;
    // Every record uses kTestTime, which the expected texts show as "Tested 02-Apr-19 09:05".
    SetLocalTime(r.testTimeLocal, kTestTime);
    int n = 0;
    for (const FmdCycleResult &c : cycles)
        r.cycles[n++] = c;
    r.cyclesReceived = n;
    return r;
}

class MainWindowResultsTest : public MainWindowFixture
{
protected:
    // Feeds each received cycle in index order, as a live test delivers them; a failed ASSERT here
    // returns only from this helper, not from the test.
    void ShowAll(const FmdTestRecord &r)
    {
        for (int i = 0; i < r.cyclesReceived; ++i)
            ASSERT_EQ(0, MAINPANEL_DisplayFMDTestCycleResults(&r, i));
    }
    // Folds "lamp off" into -1, so one value covers both whether the lamp is lit and its on
    // colour.
    int LampColour() { return MainValue(MAINPANEL_ResultLamp) ? MainAttribute(MAINPANEL_ResultLamp, ATTR_ON_COLOR) : -1; }
};

// FLOODED includes VALID, so a flooded cycle is also a valid one.
const uint32_t VALID = CYCLE_BIT__VALID;
const uint32_t FLOODED = CYCLE_BIT__VALID | CYCLE_BIT__FLOODED;
const uint32_t FINAL = CYCLE_BIT__FINAL;
const uint32_t SELECTED = CYCLE_BIT__SELECTED;

TEST_F(MainWindowResultsTest, DryTestShowsTestingUntilItsFinalCycle)
{
    // The gains 20, 31 and 45 dB are expected as Normal, Mid and High, and cycle indices 0..2 are
    // shown as Cycle 1..3.
    FmdTestRecord r = Record(FMD_RESULT__DRY,
                             {Cycle(0, VALID, 0, 20), Cycle(1, VALID, 0, 31), Cycle(2, VALID | FINAL | SELECTED, 0, 45)});
    // Before the cycle carrying FINAL arrives, the lamp stays off and the result box reads
    // Testing.
    ASSERT_EQ(0, MAINPANEL_DisplayFMDTestCycleResults(&r, 0));
    EXPECT_EQ(-1, LampColour());
    EXPECT_EQ("Testing", MainText(MAINPANEL_ResultBox));
    ASSERT_EQ(0, MAINPANEL_DisplayFMDTestCycleResults(&r, 1));
    EXPECT_EQ("Testing", MainText(MAINPANEL_ResultBox));
    // Only the final cycle brings the record's result into the result box. The cycle box then
    // lists all three cycles, a blank line, NOT FLOODED and the test time.
    ASSERT_EQ(0, MAINPANEL_DisplayFMDTestCycleResults(&r, 2));
    EXPECT_EQ(0x00FF00, LampColour());
    EXPECT_EQ("Dry", MainText(MAINPANEL_ResultBox));
    EXPECT_EQ("Cycle 1 Gain Normal 20 dB\nCycle 2 Gain Mid 31 dB\nCycle 3 Gain High 45 dB\n"
              "\nNOT FLOODED\n\nTested 02-Apr-19 09:05",
              MainText(MAINPANEL_CycleResultsBox));
    // A live test has no member block.
    EXPECT_EQ(0, MainAttribute(MAINPANEL_MemberInfoBox, ATTR_VISIBLE));
}

// One row per flooded-type result: the units bit, the position in mm, the expected result box and
// cycle text, and the lamp colour.
struct FloodedCase {
    const char *name;
    int result;
    uint32_t unitsBit;
    int32_t positionMm;
    const char *resultBox;
    const char *cycleText;
    int lamp;
};

TEST_F(MainWindowResultsTest, FloodedResultsShowThePositionOfTheCycle)
{
    // In the inch row, 356 mm is expected as 14 inch, since 356 / 25.4 = 14.02 is shown in whole
    // inches. The aborted row keeps the flooded cycle text, while its result box reads only
    // Aborted.
    const FloodedCase cases[] = {
        {"flooded, mm", FMD_RESULT__FLOODED, 0, 350, "Flooded\n350 mm",
         "Cycle 1 Gain Normal 20 dB\n> FLOODED @ 350 mm\n\nTested 02-Apr-19 09:05", 0xFF0000},
        {"partially flooded, inch", FMD_RESULT__PARTIALLY_FLOODED, CYCLE_BIT__UNITS_INCH, 356,
         "Partially\nFlooded\n14 inch", "Cycle 1 Gain Normal 20 dB\n> FLOODED @ 14 inch\n\nTested 02-Apr-19 09:05",
         0xFF0000},
        {"overridden", FMD_RESULT__FLOODED_OVERRIDDEN, 0, 350, "Flooded\nOverridden",
         "Cycle 1 Gain Normal 20 dB\n> FLOODED @ 350 mm\n\nTested 02-Apr-19 09:05", 0xFF6600},
        {"aborted", FMD_RESULT__ABORTED, 0, 350, "Aborted",
         "Cycle 1 Gain Normal 20 dB\n> FLOODED @ 350 mm\n\nTested 02-Apr-19 09:05", 0xFF0000},
    };
    for (const FloodedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears between rows so that text or the lamp left from the previous row cannot pass for
        // this row's output.
        MAINPANEL_ClearAllTestResultsAndAScanControls();
        ShowAll(Record(c.result, {Cycle(0, FLOODED | FINAL | SELECTED | c.unitsBit, c.positionMm)}));
        EXPECT_EQ(c.resultBox, MainText(MAINPANEL_ResultBox));
        EXPECT_EQ(c.cycleText, MainText(MAINPANEL_CycleResultsBox));
        EXPECT_EQ(c.lamp, LampColour());
    }
}

TEST_F(MainWindowResultsTest, FailedCyclesNameTheFirstReasonThatApplies)
{
    // The rows show the order of reasons: lost contact wins over noisy, and a cycle with no reason
    // bits reads TEST FAILED. None of these cycles is valid, and no gain line is expected.
    const struct {
        uint32_t bits;
        const char *text;
    } cases[] = {
        {CYCLE_BIT__LOST_CONTACT | CYCLE_BIT__NOISY, "Cycle 1\n> PROBE LOST CONTACT\n\n"},
        {CYCLE_BIT__NOISY, "Cycle 1\n> SIGNAL NOISY\n\n"},
        {0, "Cycle 1\n> TEST FAILED\n\n"},
    };
    for (const auto &c : cases) {
        MAINPANEL_ClearAllTestResultsAndAScanControls();
        // Flags 0 means the record is not final, so the result box stays empty and the lamp stays
        // off.
        ShowAll(Record(FMD_RESULT__TESTING, {Cycle(0, c.bits)}, 0));
        EXPECT_EQ(c.text, MainText(MAINPANEL_CycleResultsBox));
        EXPECT_EQ("", MainText(MAINPANEL_ResultBox));
        EXPECT_EQ(-1, LampColour());
    }
}

TEST_F(MainWindowResultsTest, NullRecordsAndSlotsOutsideTheRecordShowNothing)
{
    // Seeds the box so the last check shows that none of the failing calls wrote to it.
    ResetTextBox(ghMainPanel, MAINPANEL_CycleResultsBox, "before");
    FmdTestRecord r = Record(FMD_RESULT__DRY, {Cycle(0, VALID | FINAL)});
    EXPECT_EQ(ERROR__NULL_POINTER, MAINPANEL_DisplayFMDTestCycleResults(nullptr, 0));
    // The record holds one cycle, so both 3 and -1 lie outside it and are rejected with
    // ERROR__DATA.
    EXPECT_EQ(ERROR__DATA, MAINPANEL_DisplayFMDTestCycleResults(&r, 3));
    EXPECT_EQ(ERROR__DATA, MAINPANEL_DisplayFMDTestCycleResults(&r, -1));
    EXPECT_EQ(ERROR__NULL_POINTER, MAINPANEL_DisplaySystemTestResults(nullptr));
    EXPECT_EQ(ERROR__NULL_POINTER, MAINPANEL_DisplayLoggedFMDTestResults(nullptr));
    EXPECT_EQ("before", MainText(MAINPANEL_CycleResultsBox));
}

FmdTestRecord LoggedRecord()
{
    // A record opened for viewing: final, logged, a view copy, in inches. The fields below fill
    // every line of the member block.
    FmdTestRecord r = Record(FMD_RESULT__FLOODED_OVERRIDDEN,
                             {Cycle(0, VALID | FINAL | SELECTED | CYCLE_BIT__UNITS_INCH)},
                             FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED | FMDTEST_FLAG__VIEW_COPY |
                                 FMDTEST_FLAG__UNITS_INCH);
    // 762 mm is expected as "30.0 in", because 762 / 25.4 = 30.0.
    r.memberDiameter = 762;
    r.memberType = MEMBER_TYPE__HORIZONTAL;
    r.clockPosition = 3;
    r.wallThickness = 12.5;
    r.surfaceCondition = SURFACE_CONDITION__LIGHT;
    r.surfacePreparation = SURFACE_PREP__HAMMERING | SURFACE_PREP__GRINDING;
    // One hour before the test time, expected as 08:05 against the test's 09:05.
    r.systemTestTime = kTestTime - 3600;
    strcpy(r.testId, "N12-A");
    strcpy(r.positionAlongMember, "2 m from node");
    strcpy(r.notes, "marine growth removed");
    strcpy(r.overrideReason, "diver saw water");
    return r;
}

TEST_F(MainWindowResultsTest, LoggedTestShowsItsMemberBlockAndKeepsTheNextTestsSettings)
{
    // The live settings differ from the record (200 mm, metric), so each check can tell which
    // source a value came from.
    gAppSettings.memberDiameter = 200;
    gAppSettings.unitsInch = 0;
    gAppStatus.flags = APPSTATUS_FLAG__MEMBER_CONFIRMED;
    const FmdTestRecord r = LoggedRecord();

    ASSERT_EQ(0, MAINPANEL_DisplayLoggedFMDTestResults(&r));

    EXPECT_EQ("Member ID = N12-A,  Type = Horizontal,  Size = 30.0 in,  WT = 12.50\n"
              "Position along Member = 2 m from node,  Clock Position = 3\n"
              "Surface Condition = Light Surface Corrosion,  Surface Preparation = HG\n"
              "System Test performed on 02-Apr-19 at 08:05\n"
              "Notes = marine growth removed\n"
              "Overridden as Flooded, Reason = diver saw water\n",
              MainText(MAINPANEL_MemberInfoBox));
    EXPECT_EQ(1, MainAttribute(MAINPANEL_MemberInfoBox, ATTR_VISIBLE));
    EXPECT_EQ(0xFF6600, LampColour());
    // Viewing a logged test sets this flag in gAppStatus.
    EXPECT_NE(0u, gAppStatus.flags & APPSTATUS_FLAG__VIEWING_LOGGED_TEST);
    // The next test's gains come from these: they stay as set up.
    EXPECT_EQ(200, gAppSettings.memberDiameter);
    EXPECT_EQ(0, gAppSettings.unitsInch);
    // The graph is scaled for the viewed member: 1.3 x 762 mm in inches.
    int mode = 0;
    double xMin = 0, xMax = 0;
    GetAxisScalingMode(ghMainPanel, MAINPANEL_AScanGraphCtrl, VAL_XAXIS, &mode, &xMin, &xMax);
    // 762 / 25.4 = 30 in, and 1.3 x 30 = 39.0 in, so the axis uses the record's diameter and units
    // rather than the live 200 mm.
    EXPECT_NEAR(1.3 * 762 / 25.4, xMax, 1e-3);
    // Viewed traces are cyan.
    EXPECT_GT(CountPixels(0x00FFFF), 0);
    EXPECT_EQ(0, CountPixels(0x00FF00));
}

TEST_F(MainWindowResultsTest, MemberBlockLeavesOutWhatTheTestDidNotRecord)
{
    // Each change removes a part of the block. A wall thickness of 0 drops WT, a system-test time
    // of 0 drops its line, and the Dry result drops the override line. Preparation 0 prints as
    // "Non", and metric units print the raw 762 mm. The clock position is also absent for the
    // vertical member, although it is still 3.
    FmdTestRecord r = LoggedRecord();
    r.result = FMD_RESULT__DRY;
    r.flags &= ~FMDTEST_FLAG__UNITS_INCH;
    r.memberType = MEMBER_TYPE__VERTICAL;
    r.wallThickness = 0;
    r.systemTestTime = 0;
    r.surfacePreparation = 0;
    ASSERT_EQ(0, MAINPANEL_DisplayLoggedFMDTestResults(&r));
    EXPECT_EQ("Member ID = N12-A,  Type = Vertical,  Size = 762 mm\n"
              "Position along Member = 2 m from node\n"
              "Surface Condition = Light Surface Corrosion,  Surface Preparation = Non\n"
              "Notes = marine growth removed\n",
              MainText(MAINPANEL_MemberInfoBox));
}

TEST_F(MainWindowResultsTest, DamagedRecordIsShownWithinItsBounds)
{
    FmdTestRecord r = LoggedRecord();
    // The count is far above the array. The expected text shows three cycles and no fourth.
    r.cyclesReceived = 1000;
    r.result = 77;
    r.memberType = 42;
    r.surfaceCondition = -5;
    for (int i = 0; i < FMDTEST_MAX_CYCLES; ++i)
        r.cycles[i] = Cycle(i % 2 ? 9 : -3, VALID | FINAL);
    // Each string fills its whole array with no terminator. The checks below expect them cut at
    // 64, 64 and 255 characters.
    memset(r.testId, 'I', sizeof r.testId);
    memset(r.positionAlongMember, 'P', sizeof r.positionAlongMember);
    memset(r.notes, 'N', sizeof r.notes);
    memset(r.overrideReason, 'R', sizeof r.overrideReason);
    for (int32_t &field : r.testTimeLocal)
        field = -2000000000;

    ASSERT_EQ(0, MAINPANEL_DisplayLoggedFMDTestResults(&r));

    const std::string cycles = MainText(MAINPANEL_CycleResultsBox);
    EXPECT_EQ(0u, cycles.find("Cycle 1 Unknown 20 dB\n"));
    EXPECT_NE(std::string::npos, cycles.find("Cycle 3 Unknown 20 dB\n"));
    EXPECT_EQ(std::string::npos, cycles.find("Cycle 4"));
    EXPECT_EQ("", MainText(MAINPANEL_ResultBox));
    const std::string member = MainText(MAINPANEL_MemberInfoBox);
    EXPECT_EQ(0u, member.find("Member ID = " + std::string(64, 'I') + ",  Type = Unknown,"));
    EXPECT_NE(std::string::npos, member.find("Position along Member = " + std::string(64, 'P') + "\n"));
    EXPECT_NE(std::string::npos, member.find("Surface Condition = Unknown,"));
    EXPECT_NE(std::string::npos, member.find("Notes = " + std::string(255, 'N') + "\n"));
    EXPECT_EQ(std::string::npos, member.find("Reason"));

    // A negative result and a negative cycle count leave the cycle box empty.
    r.result = -1;
    r.cyclesReceived = -4;
    ASSERT_EQ(0, MAINPANEL_DisplayLoggedFMDTestResults(&r));
    EXPECT_EQ("", MainText(MAINPANEL_CycleResultsBox));
}

// A system-test record whose fixed values kDetails spells out.
SystemTestRecord SystemTest(int verdict, int reason)
{
    SystemTestRecord r = {};
    r.size = SYSTEMTEST_RECORD_SIZE;
    r.version = SYSTEMTEST_RECORD_VERSION;
    r.verdict = verdict;
    r.failureReason = reason;
    r.testTime = kTestTime;
    // Expected zero-padded as "Serial No. 00123".
    r.serialNumber = 123;
    r.potDiameter = 300;
    r.gainDb = 42;
    r.signalPercent = 80;
    r.noisePercent = 5;
    // 1250 ns is expected as "Ringdown 1.25 us".
    r.ringdownNs = 1250;
    r.aScanRange = 400;
    for (int i = 0; i < ASCAN_SAMPLES; ++i)
        r.aScan[i] = (uint8_t)(i % 255);
    return r;
}

struct SystemTestCase {
    const char *name;
    int verdict, reason;
    int lamp;
    const char *resultBox;
    const char *cycleBox;
    bool aScan;
};

const char kDetails[] = "Tested 02-Apr-19 09:05\nSerial No. 00123\nGain 42 dB\nPot Dia. 300 mm\nSignal 80 %\n"
                        "Noise 5 %\nRingdown 1.25 us\n";

TEST_F(MainWindowResultsTest, SystemTestResultsByVerdictAndReason)
{
    const std::string noisy = std::string("> System Test\nFAILED (Too Noisy)\n\n") + kDetails;
    // The rows show that the details list appears only for passed and noisy, and the trace is
    // drawn for passed, noisy and no signal. The unknown verdict 9 with reason 99 still shows as
    // failed.
    const SystemTestCase cases[] = {
        {"not run", SYSTEMTEST_RESULT__NOT_RUN, 0, -1, "", "", false},
        {"passed", SYSTEMTEST_RESULT__PASSED, 0, 0x00FF00, "System Test\nPassed", kDetails, true},
        {"timeout", SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__TIMEOUT, 0xFF0000, "System Test\nFailed",
         "> System Test\nFAILED (Timeout)\n\nTested 02-Apr-19 09:05", false},
        {"noisy", SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NOISE, 0xFF0000, "System Test\nFailed",
         noisy.c_str(), true},
        {"no signal", SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__NO_SIGNAL, 0xFF0000, "System Test\nFailed",
         "> System Test\nFAILED (No Signal)\n\nTested 02-Apr-19 09:05", true},
        {"lost contact", SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__LOST_CONTACT, 0xFF0000,
         "System Test\nFailed", "> System Test\nFAILED (Lost Contact)\n\nTested 02-Apr-19 09:05", false},
        {"ringdown", SYSTEMTEST_RESULT__FAILED, SYSTEMTEST_FAILURE__RINGDOWN, 0xFF0000, "System Test\nFailed",
         "> System Test\nFAILED\nProbe Ringdown exceeded the limit\n\nTested 02-Apr-19 09:05", false},
        {"unknown verdict and reason", 9, 99, 0xFF0000, "System Test\nFailed",
         "> System Test\nFAILED\nUnknown\n\nTested 02-Apr-19 09:05", false},
    };
    for (const SystemTestCase &c : cases) {
        SCOPED_TRACE(c.name);
        MAINPANEL_ClearAllTestResultsAndAScanControls();
        const SystemTestRecord r = SystemTest(c.verdict, c.reason);
        ASSERT_EQ(0, MAINPANEL_DisplaySystemTestResults(&r));
        EXPECT_EQ(c.lamp, LampColour());
        EXPECT_EQ(c.resultBox, MainText(MAINPANEL_ResultBox));
        EXPECT_EQ(c.cycleBox, MainText(MAINPANEL_CycleResultsBox));
        // A drawn trace lights slot 0's check box as ST.1.
        EXPECT_EQ(c.aScan ? 1 : 0, MainValue(MAINPANEL_ChannelCheckBox0));
        EXPECT_EQ(c.aScan ? 1 : 0, MainAttribute(MAINPANEL_ChannelCheckBox0, ATTR_VISIBLE));
        if (c.aScan) {
            char label[32] = "";
            GetCtrlAttribute(ghMainPanel, MAINPANEL_ChannelCheckBox0, ATTR_LABEL_TEXT, label);
            EXPECT_STREQ("ST.1", label);
            int mode = 0;
            double xMin = 0, xMax = 0;
            GetAxisScalingMode(ghMainPanel, MAINPANEL_AScanGraphCtrl, VAL_XAXIS, &mode, &xMin, &xMax);
            // The x axis takes its maximum from the record's aScanRange of 400.
            EXPECT_DOUBLE_EQ(400.0, xMax);
        }
    }
}

TEST_F(MainWindowResultsTest, SystemTestStartAndOverrideUpdateTheResultColumn)
{
    // Starting a system test turns the lamp off and puts "Testing" in the cycle box.
    MAINPANEL_UpdateSystemTestStarted();
    EXPECT_EQ(-1, LampColour());
    EXPECT_EQ("System Test\nIn Progress", MainText(MAINPANEL_ResultBox));
    EXPECT_EQ("Testing", MainText(MAINPANEL_CycleResultsBox));
    EXPECT_EQ("System Test Started..", MainText(MAINPANEL_SystemStatusLine));

    // The override button is enabled first, so the check below shows that the override dims it
    // again.
    SetCtrlAttribute(ghMainPanel, MAINPANEL_OverrideButton, ATTR_DIMMED, 0);
    MAINPANEL_ChangeTestResultToFloodedOverridden();
    EXPECT_EQ(0xFF6600, LampColour());
    EXPECT_EQ("Flooded\nOverridden", MainText(MAINPANEL_ResultBox));
    EXPECT_EQ(1, MainAttribute(MAINPANEL_OverrideButton, ATTR_DIMMED));

    // Clearing turns off the lamp, empties both boxes, hides the member block and dims the log
    // button.
    MAINPANEL_ClearAllTestResultsAndAScanControls();
    EXPECT_EQ(-1, LampColour());
    EXPECT_EQ("", MainText(MAINPANEL_ResultBox));
    EXPECT_EQ("", MainText(MAINPANEL_CycleResultsBox));
    EXPECT_EQ(0, MainAttribute(MAINPANEL_MemberInfoBox, ATTR_VISIBLE));
    EXPECT_EQ(1, MainAttribute(MAINPANEL_LogResultButton, ATTR_DIMMED));
}

}  // namespace
