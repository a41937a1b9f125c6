// The live FMD test record: creation, storing cycles, the verdict rules
// (dry, flooded, partially flooded on horizontal members, aborted), repeated
// and final cycles, and the operator override.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "core/FMDTest.h"
#include "core/SystemTest.h"
#include "tests/support/AppDataFixture.h"

namespace {

// Shorthand status bits for the cycle tables: FLOODED always carries the valid bit as well, and
// INVALID has no bits at all, so a cycle built with it counts as not valid and aborts the verdict.
const uint32_t VALID = CYCLE_BIT__VALID;
const uint32_t FLOODED = CYCLE_BIT__VALID | CYCLE_BIT__FLOODED;
const uint32_t INVALID = 0;

// Only the fields a case varies; index names the record slot the cycle lands in, and only 0 to 2
// are accepted.
struct CycleInput {
    int16_t index;
    uint32_t bits;
    int32_t floodedPosition;
    int32_t diameter;
};

// Zero-initialised first, so every field not listed here is 0. Gain and the first A-scan byte are
// derived from the index so a test can tell which cycle filled a slot: index 1 gives gain 21 and
// byte 0x11.
FmdCycleResult MakeCycle(const CycleInput &c)
{
    FmdCycleResult cycle{};
    cycle.size = FMD_CYCLE_RESULT_SIZE;
    cycle.cycleIndex = c.index;
    cycle.statusBits = c.bits;
    cycle.floodedPosition = c.floodedPosition;
    cycle.memberDiameter = c.diameter;
    cycle.gainDb = int16_t(20 + c.index);
    cycle.aScan[0] = uint8_t(0x10 + c.index);
    return cycle;
}

class FmdTestRecordTest : public AppDataFixture
{
protected:
    // The base fixture runs first. The dialog hook is cleared so no test inherits a scripted
    // dialog installed by an earlier one.
    void SetUp() override
    {
        AppDataFixture::SetUp();
        APPSETTINGS_SetDefaultValues();
        SYSTEMTEST_ClearSystemTestResults();
        FMDTEST_SetOverrideReasonDialog(nullptr);
    }
    // Clears the hook again after each test, so no scripted dialog stays installed for the next
    // test.
    void TearDown() override { FMDTEST_SetOverrideReasonDialog(nullptr); }

    // A new test on a member of this type, fed these cycles.
    static void RunTest(int memberType, std::initializer_list<CycleInput> cycles)
    {
        // The member type must be set before creation, because the new record copies it from the
        // settings.
        gAppSettings.memberType = memberType;
        FMDTEST_CreateNewTest();
        FMDTEST_TestStarted();
        for (const CycleInput &c : cycles) {
            FmdCycleResult cycle = MakeCycle(c);
            // An ASSERT in this helper only returns from the helper, so the calling test carries
            // on after a refused cycle.
            ASSERT_EQ(0, FMDTEST_AddResults(&cycle));
        }
    }
};

TEST_F(FmdTestRecordTest, NewTestTakesSettingsAndStoredSystemTestTime)
{
    // Creation copies this stored system-test time into the new record.
    SYSTEMTEST_GetResults()->testTime = 1700000000;
    gAppSettings.unitsInch = 1;
    gAppSettings.memberType = MEMBER_TYPE__DIAGONAL;
    // Dirtied beforehand to show that creation clears the notes.
    FMDTEST_Get()->notes[0] = 'x';
    // Reading the clock before and after creation brackets the stored test time, so the check
    // works without faking the clock.
    time_t before = time(nullptr);
    EXPECT_EQ(0, FMDTEST_CreateNewTest());
    time_t after = time(nullptr);

    const FmdTestRecord &r = *FMDTEST_Get();
    EXPECT_EQ(2839, r.size);
    EXPECT_EQ(11, r.version);
    EXPECT_EQ(FMD_RESULT__NOT_RUN, r.result);
    EXPECT_EQ(FMDTEST_FLAG__UNITS_INCH, r.flags);
    EXPECT_EQ(MEMBER_TYPE__DIAGONAL, r.memberType);
    EXPECT_EQ(1700000000, r.systemTestTime);
    EXPECT_EQ(0, r.cyclesReceived);
    EXPECT_EQ('\0', r.notes[0]);
    EXPECT_GE(r.testTime, before);
    EXPECT_LE(r.testTime, after);
    // The nine local-time fields are stored in struct tm order, from seconds to the DST flag, and
    // are checked against localtime_r of the same stored time.
    time_t t = r.testTime;
    struct tm local {};
    localtime_r(&t, &local);
    const int expected[9] = {local.tm_sec, local.tm_min, local.tm_hour,
                             local.tm_mday, local.tm_mon, local.tm_year, local.tm_wday, local.tm_yday,
                             local.tm_isdst};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(expected[k], r.testTimeLocal[k]) << k;

    // With inch units off, a new record has no inch flag set.
    gAppSettings.unitsInch = 0;
    FMDTEST_CreateNewTest();
    EXPECT_EQ(0u, FMDTEST_Get()->flags & FMDTEST_FLAG__UNITS_INCH);
    // Clearing the results empties the record, which shows as a zero size.
    FMDTEST_ClearResults();
    EXPECT_EQ(0, FMDTEST_Get()->size);
}

// One verdict scenario: the member type, the cycles fed in order, and the expected result, largest
// flooded position and selection.
struct VerdictCase {
    const char *name;
    int memberType;
    std::vector<CycleInput> cycles;
    int32_t result;
    uint32_t maxFlooded;
    uint32_t selectedSlots;  // bit i: slot i has CYCLE_BIT__SELECTED
};

TEST_F(FmdTestRecordTest, VerdictRules)
{
    const int H = MEMBER_TYPE__HORIZONTAL;
    const int V = MEMBER_TYPE__VERTICAL;
    // The horizontal limit is 80 % of the diameter, truncated: 1001 × 0.8 = 800.8 becomes 800, so
    // 799 is partial and 800 is flooded. Only horizontal members go partial. An invalid cycle
    // aborts for good and keeps the maximum at 0. After a verdict of flooded, a dry cycle changes
    // nothing and only the first cycle stays selected. A lower later position turns flooded into
    // partial, and partial never goes back. A position of -1 is read as 0xFFFFFFFF.
    const VerdictCase cases[] = {
        {"horizontal, below 80 %", H, {{0, FLOODED, 799, 1000}}, FMD_RESULT__PARTIALLY_FLOODED, 799, 0b1},
        {"horizontal, at 80 %", H, {{0, FLOODED, 800, 1000}}, FMD_RESULT__FLOODED, 800, 0b1},
        {"horizontal 1001, limit truncates to 800", H, {{0, FLOODED, 799, 1001}}, FMD_RESULT__PARTIALLY_FLOODED,
         799, 0b1},
        {"horizontal 1001, at the limit", H, {{0, FLOODED, 800, 1001}}, FMD_RESULT__FLOODED, 800, 0b1},
        {"vertical never partial", V, {{0, FLOODED, 799, 1000}}, FMD_RESULT__FLOODED, 799, 0b1},
        {"diagonal never partial", MEMBER_TYPE__DIAGONAL, {{0, FLOODED, 10, 1000}}, FMD_RESULT__FLOODED, 10, 0b1},
        {"horizontal diagonal never partial", MEMBER_TYPE__HORIZ_DIAGONAL, {{0, FLOODED, 10, 1000}},
         FMD_RESULT__FLOODED, 10, 0b1},
        {"dry", V, {{0, VALID, 0, 500}}, FMD_RESULT__DRY, 0, 0b1},
        {"dry then flooded", V, {{0, VALID, 0, 500}, {1, FLOODED, 300, 500}}, FMD_RESULT__FLOODED, 300, 0b11},
        {"flooded then dry stays flooded", V, {{0, FLOODED, 300, 500}, {1, VALID, 0, 500}}, FMD_RESULT__FLOODED,
         300, 0b01},
        {"invalid first cycle", V, {{0, INVALID, 0, 500}}, FMD_RESULT__ABORTED, 0, 0b1},
        {"dry then invalid then flooded stays aborted", V,
         {{0, VALID, 0, 500}, {1, INVALID, 0, 500}, {2, FLOODED, 400, 500}}, FMD_RESULT__ABORTED, 0, 0b111},
        {"flooded then lower position turns partial", H, {{0, FLOODED, 900, 1000}, {1, FLOODED, 0, 1000}},
         FMD_RESULT__PARTIALLY_FLOODED, 900, 0b01},
        {"unevaluated cycle still raises the largest position", V,
         {{0, FLOODED, 300, 500}, {1, INVALID, 450, 500}}, FMD_RESULT__FLOODED, 450, 0b01},
        {"partial never returns to flooded", H, {{0, FLOODED, 100, 1000}, {1, FLOODED, 950, 1000}},
         FMD_RESULT__PARTIALLY_FLOODED, 950, 0b01},
        {"flooded position taken as unsigned", V, {{0, FLOODED, -1, 500}}, FMD_RESULT__FLOODED, 0xFFFFFFFFu, 0b1},
    };
    for (const VerdictCase &c : cases) {
        SCOPED_TRACE(c.name);
        gAppSettings.memberType = c.memberType;
        FMDTEST_CreateNewTest();
        FMDTEST_TestStarted();
        for (const CycleInput &s : c.cycles) {
            FmdCycleResult cycle = MakeCycle(s);
            ASSERT_EQ(0, FMDTEST_AddResults(&cycle));
        }
        const FmdTestRecord &r = *FMDTEST_Get();
        EXPECT_EQ(c.result, r.result);
        EXPECT_EQ(c.maxFlooded, r.maxFloodedPosition);
        for (size_t i = 0; i < c.cycles.size(); ++i) {
            // The selection is read from the slot named by the cycle's own index, while the
            // expected bit follows the cycle's place in the list.
            bool selected = (r.cycles[c.cycles[i].index].statusBits & CYCLE_BIT__SELECTED) != 0;
            EXPECT_EQ(((c.selectedSlots >> i) & 1) != 0, selected) << "cycle " << i;
        }
    }
}

TEST_F(FmdTestRecordTest, CyclesFillTheirSlotsAndAccumulateFlags)
{
    // A cycle at index 1 gives a count of 2, because the count is index + 1. Its bit 3 becomes a
    // record flag, and the record takes the member diameter from this cycle.
    RunTest(MEMBER_TYPE__VERTICAL, {{1, VALID | CYCLE_BIT__BIT3, 0, 600}});
    const FmdTestRecord &r = *FMDTEST_Get();
    EXPECT_EQ(2, r.cyclesReceived);
    EXPECT_EQ(1, FMDTEST_GetLastTestCycleIndex());
    EXPECT_EQ(21, r.cycles[1].gainDb);
    EXPECT_EQ(0x11, r.cycles[1].aScan[0]);
    EXPECT_EQ(0, r.cycles[0].size) << "other slots untouched";
    EXPECT_EQ(600u, r.memberDiameter);
    EXPECT_EQ(FMDTEST_FLAG__CYCLE_BIT3, r.flags);

    // Index 2 is the last slot, so besides the lost-contact flag the record is also marked final.
    // The diameter follows this newest cycle.
    FmdCycleResult lost = MakeCycle({2, VALID | CYCLE_BIT__LOST_CONTACT, 0, 650});
    ASSERT_EQ(0, FMDTEST_AddResults(&lost));
    EXPECT_EQ(FMDTEST_FLAG__CYCLE_BIT3 | FMDTEST_FLAG__LOST_CONTACT | FMDTEST_FLAG__FINAL, r.flags);
    EXPECT_EQ(650u, r.memberDiameter);

    // A lower index after a higher one lowers the count; set flags stay.
    FmdCycleResult back = MakeCycle({1, VALID, 0, 700});
    // The count drops from 3 back to 2, as index 1 + 1.
    ASSERT_EQ(0, FMDTEST_AddResults(&back));
    EXPECT_EQ(2, r.cyclesReceived);
    EXPECT_EQ(FMDTEST_FLAG__CYCLE_BIT3 | FMDTEST_FLAG__LOST_CONTACT | FMDTEST_FLAG__FINAL, r.flags);
}

TEST_F(FmdTestRecordTest, FinalByFlagOrByThirdSlot)
{
    // A cycle is final if it carries the final bit or fills slot 2. The count is index + 1 in
    // every case.
    struct Case {
        CycleInput cycle;
        bool final;
    } const cases[] = {
        {{0, VALID | CYCLE_BIT__FINAL, 0, 500}, true},
        {{2, VALID, 0, 500}, true},  // third slot although the final bit is missing
        {{1, VALID, 0, 500}, false},
    };
    for (const Case &c : cases) {
        // RunTest creates a fresh record each time, so flags from the previous case cannot leak
        // into this one.
        RunTest(MEMBER_TYPE__VERTICAL, {c.cycle});
        EXPECT_EQ(c.final, (FMDTEST_Get()->flags & FMDTEST_FLAG__FINAL) != 0) << c.cycle.index;
        EXPECT_EQ(c.cycle.index + 1, FMDTEST_Get()->cyclesReceived);
    }
}

TEST_F(FmdTestRecordTest, CycleIndexOutOfRangeIsRefusedAndChangesNothing)
{
    RunTest(MEMBER_TYPE__VERTICAL, {{0, VALID, 0, 500}});
    // A full copy taken before the refused cycles. The memcmp below checks that none of the
    // refused cycles made even a partial write.
    const FmdTestRecord before = *FMDTEST_Get();
    // Valid indexes are 0 to 2. The values 3, 100 and -1 fall outside on both sides.
    for (int16_t index : {int16_t(3), int16_t(100), int16_t(-1)}) {
        FmdCycleResult cycle = MakeCycle({index, FLOODED, 10, 500});
        EXPECT_EQ(ERROR__DATA, FMDTEST_AddResults(&cycle)) << index;
        EXPECT_EQ(0, memcmp(&before, FMDTEST_Get(), sizeof before)) << index;
    }
}

TEST_F(FmdTestRecordTest, FirstCycleAgainRestartsTheTest)
{
    // Earlier histories that all end before a new cycle at index 0 arrives, including one that
    // only ever filled slot 2.
    const std::vector<CycleInput> before[] = {
        {{0, FLOODED, 300, 500}},
        {{0, FLOODED, 300, 500}, {1, FLOODED, 350, 500}},
        {{2, FLOODED, 350, 500}},
    };
    for (const std::vector<CycleInput> &cycles : before) {
        SCOPED_TRACE(cycles.size());
        gAppSettings.memberType = MEMBER_TYPE__VERTICAL;
        FMDTEST_CreateNewTest();
        for (const CycleInput &c : cycles) {
            FmdCycleResult cycle = MakeCycle(c);
            ASSERT_EQ(0, FMDTEST_AddResults(&cycle));
        }
        // Old notes are written here to show that the restart clears them.
        snprintf(FMDTEST_Get()->notes, sizeof FMDTEST_Get()->notes, "old");
        // The log is cleared so the search below only finds the line written by the restart.
        ClearLog();

        FmdCycleResult again = MakeCycle({0, VALID, 0, 520});
        ASSERT_EQ(0, FMDTEST_AddResults(&again));
        const FmdTestRecord &r = *FMDTEST_Get();
        // The restarted record carries only the repeated flag. Flags from the earlier cycles are
        // gone.
        EXPECT_EQ(FMDTEST_FLAG__CYCLE_REPEATED, r.flags);
        EXPECT_EQ(1, r.cyclesReceived);
        EXPECT_EQ(FMD_RESULT__DRY, r.result) << "the new record starts undecided";
        EXPECT_EQ(0u, r.maxFloodedPosition);
        EXPECT_EQ(0, r.cycles[1].size) << "later slots cleared";
        EXPECT_EQ(0, r.cycles[2].size);
        EXPECT_EQ('\0', r.notes[0]);
        EXPECT_EQ(11, r.version);
        EXPECT_NE(std::string::npos, LogText().find(" : FMD Test Cycle Repeated from Cycle 1\r\n"));
    }
}

// Records the reason request and answers as the operator would.
struct DialogScript {
    // calls counts how often the dialog was opened. answer is returned unchanged to the override,
    // and reason is the text the operator types.
    int calls = 0;
    int answer = 0;
    std::string reason;
};
DialogScript g_dialog;
// Lets a case change the application's state while the dialog is open, the way events handled
// during a modal dialog would.
std::function<void()> g_whileAsked;  // what happens while the dialog is up

// Stands in for the reason dialog: it runs the in-dialog hook first, then copies the scripted
// reason bounded by the given size, and returns the scripted answer. An answer of 0 confirms the
// override.
int ScriptedDialog(char *reason, size_t size)
{
    ++g_dialog.calls;
    if (g_whileAsked)
        g_whileAsked();
    snprintf(reason, size, "%s", g_dialog.reason.c_str());
    return g_dialog.answer;
}

TEST_F(FmdTestRecordTest, OverrideNeedsAFinalUnloggedLiveTest)
{
    // The override is only offered for a final test that is neither logged nor a view copy.
    // Otherwise it returns 1 without opening the dialog. A non-zero dialog answer such as 7 is
    // passed back as is, and in every case the record is left unchanged.
    struct Case {
        const char *name;
        uint32_t flags;
        int dialogAnswer;
        int expected;
        int dialogCalls;
    } const cases[] = {
        {"not final", 0, 0, 1, 0},
        {"logged", FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED, 0, 1, 0},
        {"view copy", FMDTEST_FLAG__FINAL | FMDTEST_FLAG__VIEW_COPY, 0, 1, 0},
        {"cancelled", FMDTEST_FLAG__FINAL, 7, 7, 1},
    };
    FMDTEST_SetOverrideReasonDialog(ScriptedDialog);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunTest(MEMBER_TYPE__VERTICAL, {{0, VALID, 0, 500}});
        // Overwrites all flags so each case sets up exactly the state it names.
        FMDTEST_Get()->flags = c.flags;
        const FmdTestRecord before = *FMDTEST_Get();
        // Resets the call count and sets up the answer for this case.
        g_dialog = DialogScript{0, c.dialogAnswer, "reason"};
        EXPECT_EQ(c.expected, FMDTEST_OverrideAsFlooded());
        EXPECT_EQ(c.dialogCalls, g_dialog.calls);
        EXPECT_EQ(0, memcmp(&before, FMDTEST_Get(), sizeof before));
    }
    // Without a dialog nothing can be confirmed.
    FMDTEST_SetOverrideReasonDialog(nullptr);
    // The final bit is set so only the missing dialog stops the override. The result stays dry.
    RunTest(MEMBER_TYPE__VERTICAL, {{0, VALID | CYCLE_BIT__FINAL, 0, 500}});
    EXPECT_NE(0, FMDTEST_OverrideAsFlooded());
    EXPECT_EQ(FMD_RESULT__DRY, FMDTEST_Get()->result);
}

TEST_F(FmdTestRecordTest, OverrideStoresTheReasonBoundedToItsField)
{
    FMDTEST_SetOverrideReasonDialog(ScriptedDialog);
    RunTest(MEMBER_TYPE__VERTICAL, {{0, VALID | CYCLE_BIT__FINAL, 0, 500}});
    ClearLog();
    // The reason field holds 255 bytes, so this 300-character reason keeps 200 'a' and 55 'b',
    // fills the field with no terminator, and must not spill into the location field that follows.
    g_dialog = DialogScript{0, 0, std::string(200, 'a') + std::string(100, 'b')};  // 300 characters
    ASSERT_EQ(0, FMDTEST_OverrideAsFlooded());

    const FmdTestRecord &r = *FMDTEST_Get();
    EXPECT_EQ(FMD_RESULT__FLOODED_OVERRIDDEN, r.result);
    const std::string kept = std::string(200, 'a') + std::string(55, 'b');
    // The whole field is compared byte for byte, since no terminating NUL is stored.
    EXPECT_EQ(kept, std::string(r.overrideReason, sizeof r.overrideReason)) << "255 characters, no terminator";
    EXPECT_EQ('\0', r.location[0]) << "the next field is untouched";
    // The override changes the result only: the flooded maximum stays 0, while the first cycle is
    // marked selected.
    EXPECT_EQ(0u, r.maxFloodedPosition);
    EXPECT_NE(0u, r.cycles[0].statusBits & CYCLE_BIT__SELECTED);
    EXPECT_NE(std::string::npos, LogText().find(" : Result Overridden Flooded : " + kept + "\r\n"));

    // A second override is allowed while the test is not logged.
    g_dialog = DialogScript{0, 0, "short"};
    // A new reason replaces the longer one and is terminated this time.
    ASSERT_EQ(0, FMDTEST_OverrideAsFlooded());
    EXPECT_STREQ("short", r.overrideReason);
    FMDTEST_SetLoggedInSurvey();
    // Once the test is logged in the survey, the override is refused with 1.
    EXPECT_EQ(1, FMDTEST_OverrideAsFlooded());
}

// The reason dialog runs events: the reason confirmed is for the test the
// dialog was opened for, never for a test logged or started meanwhile.
TEST_F(FmdTestRecordTest, AnOverrideIsForTheTestItsDialogWasOpenedFor)
{
    // Each case changes the state while the dialog is open. The override must then return 1 and
    // write nothing after the dialog returns.
    const struct {
        const char *name;
        std::function<void()> meanwhile;
    } cases[] = {
        {"a new test ran to its end", [] { RunTest(MEMBER_TYPE__VERTICAL, {{0, VALID | CYCLE_BIT__FINAL, 0, 800}}); }},
        {"the test was logged", [] { FMDTEST_SetLoggedInSurvey(); }},
    };
    FMDTEST_SetOverrideReasonDialog(ScriptedDialog);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunTest(MEMBER_TYPE__VERTICAL, {{0, VALID | CYCLE_BIT__FINAL, 0, 500}});
        ClearLog();
        FmdTestRecord after{};
        g_dialog = DialogScript{0, 0, "Diver saw water"};
        // Captures the record as it is when the dialog closes, so the memcmp shows the override
        // wrote nothing afterwards.
        g_whileAsked = [&] {
            c.meanwhile();
            after = *FMDTEST_Get();
        };
        EXPECT_EQ(1, FMDTEST_OverrideAsFlooded());
        EXPECT_EQ(0, memcmp(&after, FMDTEST_Get(), sizeof after)) << "nothing changed after the dialog";
        EXPECT_EQ(FMD_RESULT__DRY, FMDTEST_Get()->result);
        EXPECT_NE(std::string::npos, LogText().find("FMDTEST_OverrideAsFlooded :: Test Changed, Result Not Overridden"));
        EXPECT_EQ(std::string::npos, LogText().find("Result Overridden Flooded"));
    }
    // Removes the hook so it cannot run during later dialogs.
    g_whileAsked = nullptr;
}

}  // namespace
