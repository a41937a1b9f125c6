// The survey model: insert cursor by survey type, summary counts, the
// single-test operations of the survey table, point IDs and snapshots,
// against the real main window offscreen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "survey/Surveys.h"
#include "tests/support/MainPanelFixture.h"
#include "tests/support/PanelOperator.h"
#include "tests/survey/SurveyTestData.h"
#include "MainWindowUI.h"

namespace {

using survey_test::MakeSurvey;
using survey_test::Point;
using survey_test::Result;
using survey_test::Results;
using survey_test::TestId;

// Each test starts from the survey SURVEYS_Init makes on top of the main-window fixture.
// Single-test operations are reached either directly or through the survey functions the table's
// commands call. Tests that set the busy flag rely on TearDown to clear it.
class SurveyModelTest : public MainWindowFixture
{
protected:
    // The base fixture is set up first, so the main window exists before SURVEYS_Init builds the
    // untitled survey that InitMakesAnOrdinaryUntitledSurvey checks unchanged.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        SURVEYS_Init();
    }
    void TearDown() override
    {
        // The busy flag is cleared before the base teardown, so it is off even when a test stops
        // at a failed assertion after setting it.
        SURVEYS_SetOperationInProgress(0);
        MainWindowFixture::TearDown();
    }

    // A live test of three cycles on a member of this diameter (the type is
    // the settings'), every cycle flooded to distance, the last one final.
    static void RunFloodedTest(int32_t diameter, int32_t distance)
    {
        // The ASSERT inside the cycle loop only leaves this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the whole test when a cycle is refused.
        FMDTEST_CreateNewTest();
        FMDTEST_TestStarted();
        for (int k = 0; k < 3; ++k) {
            FmdCycleResult cycle = {};
            cycle.cycleIndex = k;
            cycle.memberDiameter = diameter;
            cycle.floodedPosition = distance;
            // Every cycle is valid and flooded. Only the third (k == 2) carries the final bit, so
            // the test is finished only after all three have been added.
            cycle.statusBits = CYCLE_BIT__VALID | CYCLE_BIT__FLOODED | (k == 2 ? CYCLE_BIT__FINAL : 0u);
            ASSERT_EQ(0, FMDTEST_AddResults(&cycle));
        }
    }
};

TEST_F(SurveyModelTest, InitMakesAnOrdinaryUntitledSurvey)
{
    const SurveyHeader *survey = SURVEY_Get();
    ASSERT_NE(nullptr, survey);
    EXPECT_STREQ("New Survey", survey->title);
    EXPECT_EQ('\0', survey->fileName[0]);
    EXPECT_EQ(SURVEY_TYPE__ORDINARY, survey->surveyType);
    EXPECT_EQ(0, survey->unsaved);
    EXPECT_EQ(0, SURVEYS_NumberOfTestResults());
    EXPECT_STREQ("", SURVEYS_GetCurrentPath());
    // Both result queues must exist straight after init; a zero handle counts as missing.
    EXPECT_NE(0, SURVEYS_GetOpenResultQueue());
    EXPECT_NE(0, SURVEYS_GetSaveResultQueue());
}

// The cursor is a 1-based list position, and 0 means no point: the next test is appended. Worked
// case "fixed skips points before the cursor": {N, D, D, N} with cursor 3 finds 4, because a fixed
// plan searches from the cursor and never looks back at point 1. "Open takes the first point": {D,
// D, N, D, N} with cursor 5 goes back to 3, because an open plan searches from the start.
TEST_F(SurveyModelTest, InsertCursorFollowsTheSurveyType)
{
    // Short names keep the case table readable: N is a planned, not-run point and D a dry result.
    const int N = FMD_RESULT__NOT_RUN, D = FMD_RESULT__DRY;
    struct Case {
        const char *name;
        int type;
        std::vector<int> results;
        int cursorBefore;
        int cursor;
        int complete;
    } cases[] = {
        {"fixed from the start", SURVEY_TYPE__WORKPLAN_FIXED, {N, N, N}, 0, 1, 0},
        {"fixed finds the cursor's own point", SURVEY_TYPE__WORKPLAN_FIXED, {D, N, N}, 2, 2, 0},
        {"fixed skips points before the cursor", SURVEY_TYPE__WORKPLAN_FIXED, {N, D, D, N}, 3, 4, 0},
        {"fixed with nothing left is complete", SURVEY_TYPE__WORKPLAN_FIXED, {N, D, D}, 2, 0, 1},
        {"fixed complete restarts at 1", SURVEY_TYPE__WORKPLAN_FIXED, {D, N, D}, 0, 2, 0},
        {"open takes the first point", SURVEY_TYPE__WORKPLAN_OPEN, {D, D, N, D, N}, 5, 3, 0},
        {"open with no point appends", SURVEY_TYPE__WORKPLAN_OPEN, {D, D}, 1, 0, 0},
        {"ordinary fills a cleared point", SURVEY_TYPE__ORDINARY, {D, N, D}, 0, 2, 0},
        {"ordinary with nothing left appends", SURVEY_TYPE__ORDINARY, {D, D}, 1, 0, 0},
        {"unknown type acts as ordinary", 7, {D, D, N}, 0, 3, 0},
        {"a cursor past the end finds nothing", SURVEY_TYPE__WORKPLAN_FIXED, {N, N}, 5, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeSurvey(c.type, Results(c.results));
        *SURVEYS_InsertCursor_Get() = c.cursorBefore;
        // The cursor was written through the pointer Get returns just above, so Update starts from
        // cursorBefore rather than from what MakeSurvey left.
        ASSERT_EQ(0, SURVEYS_InsertCursor_Update());
        EXPECT_EQ(c.cursor, *SURVEYS_InsertCursor_Get());
        EXPECT_EQ(c.complete, SURVEY_Get()->workPlanComplete);
    }
}

// Inserting at a cursor point replaces that point's record. The id becomes "X" while the count
// stays at 2, so a filled plan point does not grow the list.
TEST_F(SurveyModelTest, InsertingFillsTheCursorPointOrAppends)
{
    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, {Point("L1", "P1"), Point("L2", "P2")});
    SURVEYS_InsertCursor_Update();
    FmdTestRecord test = {};
    test.result = FMD_RESULT__DRY;
    strcpy(test.testId, "X");
    ASSERT_EQ(0, SURVEYS_InsertTest(&test));
    // The logged flag is written into the caller's own struct as well as into the list, so the
    // same record cannot be inserted as new twice by mistake.
    EXPECT_NE(0u, test.flags & FMDTEST_FLAG__LOGGED) << "the caller's record is marked too";
    EXPECT_EQ(2, SURVEYS_NumberOfTestResults());
    EXPECT_EQ("X", TestId(1));
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_EQ(2, SURVEY_Get()->testCount);
    EXPECT_EQ(1, *SURVEYS_InsertCursor_Get()) << "inserting does not move the cursor";

    // The second insert fills point 2. The update then finds no planned point after it, so the
    // cursor drops to 0 and the plan is marked complete.
    SURVEYS_InsertCursor_Update();
    SURVEYS_InsertTest(&test);
    SURVEYS_InsertCursor_Update();
    EXPECT_EQ(0, *SURVEYS_InsertCursor_Get());
    EXPECT_EQ(1, SURVEY_Get()->workPlanComplete);
    SURVEYS_InsertTest(&test);
    EXPECT_EQ(3, SURVEYS_NumberOfTestResults()) << "cursor 0 appends";

    // A null record is refused with ERROR__LIST_EMPTY, not ERROR__NULL_POINTER. After
    // SURVEY_Destroy the insert still gives LIST_EMPTY, while the cursor functions report
    // NULL_POINTER.
    EXPECT_EQ(ERROR__LIST_EMPTY, SURVEYS_InsertTest(nullptr));
    SURVEY_Destroy();
    EXPECT_EQ(ERROR__LIST_EMPTY, SURVEYS_InsertTest(&test));
    EXPECT_EQ(ERROR__NULL_POINTER, SURVEYS_InsertCursor_Update());
    int found = 42;
    EXPECT_EQ(ERROR__NULL_POINTER, SURVEYS_FindNextNotRunTest(1, &found));
    // The search leaves its output untouched when it fails, so the 42 set beforehand survives.
    EXPECT_EQ(42, found);
}

TEST_F(SurveyModelTest, SummaryCountsResults)
{
    MakeSurvey(SURVEY_TYPE__ORDINARY, {});
    gAppStatus.status.serialNumber = 77;
    SurveyTestSummary empty;
    // The 0x55 fill shows that GetTestSummary writes total, firstNotRun and the text even for an
    // empty list, rather than relying on the caller to zero them.
    memset(&empty, 0x55, sizeof empty);
    SURVEYS_GetTestSummary(&empty);
    EXPECT_EQ(77, empty.instrumentSerialNumber);
    EXPECT_EQ(0, empty.total);
    EXPECT_EQ(0, empty.firstNotRun);
    EXPECT_EQ('\0', empty.text[0]);

    MakeSurvey(SURVEY_TYPE__ORDINARY, Results({2, 3, 0, 4, 5, 6, 1, 0}));
    SurveyTestSummary s = {};
    SURVEYS_GetTestSummary(&s);
    // Of the 8 entries, 4 are tested (1 dry + 3 flooded) and 2 are not run, the first of them at
    // position 3. The 2 left over appear only in total.
    EXPECT_EQ(8, s.total);
    EXPECT_EQ(4, s.tested);
    EXPECT_EQ(2, s.notRun);
    EXPECT_EQ(1, s.dry);
    EXPECT_EQ(3, s.flooded);
    EXPECT_EQ(1, s.overridden);
    EXPECT_EQ(1, s.partial);
    EXPECT_EQ(3, s.firstNotRun);
    EXPECT_EQ(0, s.count);
}

// The summary is compared after each kind of list change. Passing relies on every path keeping the
// counts in step with the list, including an insert made straight into the list.
TEST_F(SurveyModelTest, SummaryFollowsEveryChangeOfTheList)
{
    // The summary is kept as the list changes: after each change it must be
    // what counting every test gives.
    auto counted = [] {
        SurveyTestSummary c = {};
        c.total = SURVEYS_NumberOfTestResults();
        for (int i = 1; i <= c.total; ++i) {
            FmdTestRecord t;
            SURVEYS_GetCopyTestResults(i, &t);
            const int r = t.result;
            c.notRun += r == FMD_RESULT__NOT_RUN;
            // firstNotRun keeps the first 1-based position found and is 0 when nothing is not run.
            c.firstNotRun = c.firstNotRun == 0 && r == FMD_RESULT__NOT_RUN ? i : c.firstNotRun;
            c.dry += r == FMD_RESULT__DRY;
            c.partial += r == FMD_RESULT__PARTIALLY_FLOODED;
            c.overridden += r == FMD_RESULT__FLOODED_OVERRIDDEN;
            // Flooded counts the whole range from FLOODED to FLOODED_OVERRIDDEN, not one code, and
            // tested is dry plus that range.
            c.flooded += r >= FMD_RESULT__FLOODED && r <= FMD_RESULT__FLOODED_OVERRIDDEN;
        }
        c.tested = c.dry + c.flooded;
        return c;
    };
    auto same = [&](const char *after) {
        SurveyTestSummary s = {};
        SURVEYS_GetTestSummary(&s);
        const SurveyTestSummary c = counted();
        EXPECT_EQ(c.total, s.total) << after;
        EXPECT_EQ(c.tested, s.tested) << after;
        EXPECT_EQ(c.notRun, s.notRun) << after;
        EXPECT_EQ(c.dry, s.dry) << after;
        EXPECT_EQ(c.flooded, s.flooded) << after;
        EXPECT_EQ(c.partial, s.partial) << after;
        EXPECT_EQ(c.overridden, s.overridden) << after;
        EXPECT_EQ(c.firstNotRun, s.firstNotRun) << after;
    };
    auto insert = [](int result) {
        FmdTestRecord t = Point("L", "T", result);
        ASSERT_EQ(0, SURVEYS_InsertTest(&t));
    };
    ClearPopups();
    // The codes 7 and -3 are in the plan too, so the kept summary must match the recount for them
    // as well.
    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, Results({0, 0, 2, 0, 7, -3}));
    same("a new work plan");
    SURVEYS_InsertCursor_Update();
    insert(FMD_RESULT__PARTIALLY_FLOODED);  // fills point 1
    same("a point filled");
    SURVEYS_InsertCursor_Update();
    insert(FMD_RESULT__FLOODED_OVERRIDDEN);  // fills point 2
    SURVEYS_InsertCursor_Update();
    insert(FMD_RESULT__ABORTED);  // fills point 4
    same("three points filled");
    SURVEYS_InsertCursor_Update();
    ASSERT_EQ(0, *SURVEYS_InsertCursor_Get()) << "no point left: the next test is appended";
    insert(FMD_RESULT__DRY);
    same("a test appended");
    // The cursor was 0 here, so clearing point 3 puts the cursor on it. Compare
    // FixedPlanSkipsAClearedPointUntilLogHereNext, where a nonzero cursor stays put.
    ASSERT_EQ(0, SURVEYS_ClearTestResults(3));
    same("a test cleared");
    EXPECT_EQ(3, *SURVEYS_InsertCursor_Get());
    ASSERT_EQ(0, SURVEYS_DeleteTestResults(1));  // the popup answers Delete
    same("a test deleted");
    const FmdTestRecord point = Point("L", "P9");
    // The insert bypasses the survey functions, yet the summary must still agree. The planned
    // point added at 2 is then found by the next cursor update.
    ListInsertItem(SURVEYS_GetTestList(), &point, 2);  // the list changed elsewhere
    same("a test put in by hand");
    SURVEYS_InsertCursor_Update();
    EXPECT_EQ(2, *SURVEYS_InsertCursor_Get());
    // A new ordinary survey whose two tests are both dry leaves no point to fill, so the cursor is
    // 0 and the next test appends.
    MakeSurvey(SURVEY_TYPE__ORDINARY, Results({2, 2}));
    same("a survey replaced");
    SURVEYS_InsertCursor_Update();
    EXPECT_EQ(0, *SURVEYS_InsertCursor_Get());
}

TEST_F(SurveyModelTest, ClearKeepsOnlyThePlannedDetails)
{
    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, Results({2, 2, 2, 2, 2}));
    for (int i = 1; i <= 5; ++i) {
        // The records are edited in place through the list pointer, so every field clear must
        // reset is set to something nonzero first.
        FmdTestRecord *t = static_cast<FmdTestRecord *>(ListGetPtrToItem(SURVEYS_GetTestList(), i));
        snprintf(t->location, sizeof t->location, "L%d", i);
        snprintf(t->testId, sizeof t->testId, "P%d", i);
        strcpy(t->notes, "noted");
        t->memberType = 1;
        t->memberDiameter = 500 + i;
        t->cyclesReceived = 3;
        t->flags = FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED;
        t->size = FMDTEST_RECORD_SIZE;
        t->version = FMDTEST_RECORD_VERSION;
    }
    SURVEYS_InsertCursor_Update();
    // All five points are tested, so the update marks the plan complete before the clear.
    ASSERT_EQ(1, SURVEY_Get()->workPlanComplete);

    ASSERT_EQ(0, SURVEYS_ClearTestResults(2));
    FmdTestRecord expected = {};
    strcpy(expected.location, "L2");
    strcpy(expected.testId, "P2");
    expected.memberType = 1;
    expected.memberDiameter = 502;
    FmdTestRecord cleared;
    SURVEYS_GetCopyTestResults(2, &cleared);
    // memcmp covers the whole struct, padding included. Only location, id, member type and
    // diameter (502 for point 2) may survive the clear; notes, cycles, flags, size and version
    // must all be zero.
    EXPECT_EQ(0, memcmp(&expected, &cleared, sizeof cleared));
    EXPECT_EQ(2, *SURVEYS_InsertCursor_Get());
    // Clearing a point of a complete plan takes the completion away and puts the cursor on the
    // cleared point.
    EXPECT_EQ(0, SURVEY_Get()->workPlanComplete);
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
}

TEST_F(SurveyModelTest, FixedPlanSkipsAClearedPointUntilLogHereNext)
{
    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, Results({0, 0, 0, 0, 0}));
    FmdTestRecord test = {};
    test.result = FMD_RESULT__DRY;
    for (int i = 0; i < 3; ++i) {
        SURVEYS_InsertCursor_Update();
        SURVEYS_InsertTest(&test);
    }
    SURVEYS_InsertCursor_Update();
    // Three inserts filled points 1 to 3, so the cursor sits at 4.
    ASSERT_EQ(4, *SURVEYS_InsertCursor_Get());
    SURVEYS_ClearTestResults(2);
    EXPECT_EQ(4, *SURVEYS_InsertCursor_Get()) << "the search starts at the cursor";
    for (int i = 0; i < 2; ++i) {
        SURVEYS_InsertTest(&test);
        SURVEYS_InsertCursor_Update();
    }
    // Points 4 and 5 are filled. The search never wraps back to the cleared point 2, so the plan
    // counts as complete with the cursor at 0.
    EXPECT_EQ(0, *SURVEYS_InsertCursor_Get());
    EXPECT_EQ(1, SURVEY_Get()->workPlanComplete);

    // On a tested point, Log Here Next still returns 0 but leaves the cursor and completion alone.
    EXPECT_EQ(0, SURVEYS_SetNextTestInsertCursor(3)) << "a tested point is not offered";
    EXPECT_EQ(0, *SURVEYS_InsertCursor_Get());
    // A planned point is accepted: the cursor moves to 2 and the plan is no longer complete.
    EXPECT_EQ(0, SURVEYS_SetNextTestInsertCursor(2));
    EXPECT_EQ(2, *SURVEYS_InsertCursor_Get());
    EXPECT_EQ(0, SURVEY_Get()->workPlanComplete);
}

TEST_F(SurveyModelTest, LogHereNextOnlyMovesAFixedPlan)
{
    // In ordinary and open surveys, SetNextTestInsertCursor returns 0 without moving the cursor
    // from the first planned point.
    for (int type : {SURVEY_TYPE__ORDINARY, SURVEY_TYPE__WORKPLAN_OPEN}) {
        SCOPED_TRACE(type);
        MakeSurvey(type, Results({0, 2, 0}));
        SURVEYS_InsertCursor_Update();
        ASSERT_EQ(1, *SURVEYS_InsertCursor_Get());
        EXPECT_EQ(0, SURVEYS_SetNextTestInsertCursor(3));
        EXPECT_EQ(1, *SURVEYS_InsertCursor_Get());
    }
}

TEST_F(SurveyModelTest, DeleteAsksAndClosesTheGap)
{
    MakeSurvey(SURVEY_TYPE__ORDINARY, {Point("A", "T1", 2), Point("B", "T2", 2), Point("C", "T3", 2)});
    std::vector<PopupRequest> asked;
    int answer = 2;
    // The responder returns the 1-based button pressed: 2 is Cancel, 1 is Delete, in the order of
    // the buttons list checked below.
    PLATFORM_SetPopupResponder([&](PopupRequest &r) {
        asked.push_back(r);
        return answer;
    });
    ASSERT_EQ(0, SURVEYS_DeleteTestResults(1));
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("Delete Test Results", asked[0].title);
    // The message names the 1-based position and the record's location and id, with \r as line
    // breaks.
    EXPECT_EQ("Confirm Delete of Test Results number 1\r\rLocation = A\rID = T1\r", asked[0].message);
    EXPECT_EQ((std::vector<std::string>{"__Delete", "__Cancel", ""}), asked[0].buttons);
    EXPECT_EQ(3, SURVEYS_NumberOfTestResults()) << "cancelled";
    EXPECT_EQ(0, SURVEY_Get()->unsaved);

    answer = 1;
    ASSERT_EQ(0, SURVEYS_DeleteTestResults(1));
    EXPECT_EQ(2, SURVEYS_NumberOfTestResults());
    EXPECT_EQ("T2", TestId(1));
    EXPECT_EQ("T3", TestId(2));
    // After the delete no planned point is left in this ordinary survey, so the cursor is 0.
    EXPECT_EQ(0, *SURVEYS_InsertCursor_Get());
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_EQ(3, SURVEY_Get()->testCount) << "a delete leaves the count to the next save";
}

TEST_F(SurveyModelTest, SingleTestOperationsRefusePositionsOutsideTheList)
{
    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, Results({0, 2}));
    // All five commands share the int(int) signature, so one loop checks each of them at every bad
    // position.
    int (*const operations[])(int) = {SURVEYS_ViewTestResults, SURVEYS_EditTestResults, SURVEYS_ClearTestResults,
                                      SURVEYS_DeleteTestResults, SURVEYS_SetNextTestInsertCursor};
    FmdTestRecord out = {};
    // Positions 0 and -1 fall below the 1-based range and 3 is one past a list of two. Each must
    // give ERROR__LIST_EMPTY without a popup or a change.
    for (int position : {0, -1, 3}) {
        SCOPED_TRACE(position);
        for (auto operation : operations)
            EXPECT_EQ(ERROR__LIST_EMPTY, operation(position));
        EXPECT_EQ(ERROR__LIST_EMPTY, SURVEYS_GetCopyTestResults(position, &out));
    }
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_TRUE(popups.empty());
}

TEST_F(SurveyModelTest, TheBusyGuardKeepsCommandsOffTheSurvey)
{
    MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, Results({2, 0, 2}));
    SURVEYS_SetOperationInProgress(1);
    // While an open or save is under way, each command returns 0 but changes nothing: no row,
    // result, cursor, popup or unsaved mark.
    EXPECT_EQ(0, SURVEYS_ClearTestResults(1));
    EXPECT_EQ(0, SURVEYS_DeleteTestResults(1));
    EXPECT_EQ(0, SURVEYS_SetNextTestInsertCursor(2));
    EXPECT_EQ(3, SURVEYS_NumberOfTestResults());
    EXPECT_EQ(FMD_RESULT__DRY, survey_test::Result(1));
    // No cursor update ran after MakeSurvey, so 0 shows that Log Here Next did not move it.
    EXPECT_EQ(0, *SURVEYS_InsertCursor_Get());
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
}

TEST_F(SurveyModelTest, SnapshotIsACopy)
{
    MakeSurvey(SURVEY_TYPE__WORKPLAN_OPEN, {Point("A", "P1", 2), Point("B", "P2", 0)});
    SurveySnapshot snap;
    ASSERT_EQ(0, SURVEYS_TakeSnapshot(&snap));
    // The header copy has its list pointer nulled, so the snapshot holds nothing that points into
    // the live list.
    EXPECT_EQ(nullptr, snap.header.testList);
    EXPECT_EQ(SURVEY_TYPE__WORKPLAN_OPEN, snap.header.surveyType);
    ASSERT_EQ(2u, snap.tests.size());
    EXPECT_STREQ("P2", snap.tests[1].testId);
    EXPECT_EQ(1, snap.summary.tested);
    EXPECT_EQ(2, snap.summary.firstNotRun);
    SURVEY_Destroy();
    // The tests were copied into the snapshot's vector, so they stay readable after the survey is
    // destroyed.
    EXPECT_STREQ("A", snap.tests[0].location);
    EXPECT_EQ(ERROR__LIST_EMPTY, SURVEYS_TakeSnapshot(&snap));
}

TEST_F(SurveyModelTest, CurrentPathIsRefusedRatherThanCut)
{
    ASSERT_EQ(0, SURVEYS_SetCurrentPath("/data/a.csf"));
    // The new path is SURVEY_PATH_LEN + 5 characters long. It is refused whole and the earlier
    // path is kept, rather than a cut path being stored.
    const std::string tooLong = "/" + std::string(SURVEY_PATH_LEN, 'x') + ".csf";
    EXPECT_EQ(ERROR__DATA, SURVEYS_SetCurrentPath(tooLong.c_str()));
    EXPECT_STREQ("/data/a.csf", SURVEYS_GetCurrentPath());
    // SURVEY_PATH_LEN - 1 characters leaves room for the terminator, so this is the longest path
    // accepted.
    const std::string fits(SURVEY_PATH_LEN - 1, 'y');
    EXPECT_EQ(0, SURVEYS_SetCurrentPath(fits.c_str()));
    EXPECT_EQ(fits, SURVEYS_GetCurrentPath());
}

// Only trailing digits are counted up, and leading zeros are dropped: "T007" gives "T8" and "T000"
// gives "T1". An id with no trailing digits ("A12B", "T1 " or empty) gives "". "X2147483647" and
// twenty nines show the count is not bounded by 32- or 64-bit integers.
TEST_F(SurveyModelTest, NextPointIdFollowsTheLastTest)
{
    struct Case {
        std::string last;
        std::string next;
    } cases[] = {
        {"T1", "T2"},
        {"T9", "T10"},
        {"T007", "T8"},
        {"P-12", "P-13"},
        {"12", "13"},
        {"A12B", ""},
        {"T1 ", ""},
        {"", ""},
        {"T000", "T1"},
        {"T0000000000099", "T100"},
        {"X2147483647", "X2147483648"},
        {"N99999999999999999999", "N100000000000000000000"},
        {std::string(63, '9') + "9", "1" + std::string(63, '0')},  // cut to the field
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last);
        FmdTestRecord last = {};
        // memcpy with the size capped lets an id of the field's full length be stored with no
        // terminator, as the last case needs.
        memcpy(last.testId, c.last.data(), std::min(c.last.size(), sizeof last.testId));
        MakeSurvey(SURVEY_TYPE__ORDINARY, {Point("", "T5"), last});
        char id[FMDTEST_TEST_ID_LEN];
        // The 'z' fill lets the loop below see that every byte after the new id is zeroed.
        memset(id, 'z', sizeof id);
        ASSERT_EQ(0, SURVEYS_GetNextPointID(id));
        // strnlen stops at the buffer's size, so a result filling the whole buffer with no
        // terminator is still compared. The 64 nines would become a 65-character number and are
        // cut to the field.
        EXPECT_EQ(c.next, std::string(id, strnlen(id, sizeof id)));
        for (size_t i = std::min(c.next.size(), sizeof id); i < sizeof id; ++i)
            ASSERT_EQ('\0', id[i]) << "zero-padded";
    }
    MakeSurvey(SURVEY_TYPE__ORDINARY, {});
    char id[FMDTEST_TEST_ID_LEN] = "T1";
    // An empty survey has no last test to follow, so the call fails and leaves the buffer's "T1"
    // as it was.
    EXPECT_EQ(ERROR__LIST_EMPTY, SURVEYS_GetNextPointID(id));
    EXPECT_STREQ("T1", id);
}

// SURVEYS_LogCurrentTestIntoSurvey returns 0 when it logged and 1 when it refused. A refusal must
// leave the list at its single test; a logged test is appended with the next id, T4 after T3.
TEST_F(SurveyModelTest, LoggingRefusesWhatCannotBeLogged)
{
    struct Case {
        const char *name;
        uint32_t flags;
        int type;
        bool complete;
        bool busy;
        int result;
    } cases[] = {
        {"finished", FMDTEST_FLAG__FINAL, SURVEY_TYPE__ORDINARY, false, false, 0},
        {"not finished", 0, SURVEY_TYPE__ORDINARY, false, false, 1},
        {"already logged", FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED, SURVEY_TYPE__ORDINARY, false, false, 1},
        {"complete fixed plan", FMDTEST_FLAG__FINAL, SURVEY_TYPE__WORKPLAN_FIXED, true, false, 1},
        {"open plan is never complete", FMDTEST_FLAG__FINAL, SURVEY_TYPE__WORKPLAN_OPEN, true, false, 0},
        {"a save or open under way", FMDTEST_FLAG__FINAL, SURVEY_TYPE__ORDINARY, false, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeSurvey(c.type, {Point("L", "T3", FMD_RESULT__DRY)});
        // The completion flag is set directly, so the fixed and open cases differ only in survey
        // type. An open plan logs even with the flag set.
        SURVEY_Get()->workPlanComplete = c.complete ? 1 : 0;
        FMDTEST_ClearResults();
        FMDTEST_Get()->flags = c.flags;
        FMDTEST_Get()->result = FMD_RESULT__DRY;
        SURVEYS_SetOperationInProgress(c.busy ? 1 : 0);
        EXPECT_EQ(c.result, SURVEYS_LogCurrentTestIntoSurvey(0));
        SURVEYS_SetOperationInProgress(0);
        EXPECT_EQ(c.result == 0 ? 2 : 1, SURVEYS_NumberOfTestResults());
        if (c.result == 0)
            EXPECT_EQ("T4", TestId(2));
    }
}

// A work plan's point takes only a test run with its member: put there, the
// verdict stored would contradict the member stored with it. The operator is
// told which member each is; the point stays planned, and the test stays
// live and waits, to be logged at a point of its own member (Log Here Next).
TEST_F(SurveyModelTest, APointOfAWorkPlanTakesOnlyATestRunWithItsMember)
{
    const struct {
        const char *name;
        uint32_t diameter;  // of the point at the cursor
        int32_t type;
        int showDialog;
    } cases[] = {
        {"the member agrees", 1600, MEMBER_TYPE__HORIZONTAL, 0},
        {"the member agrees, with the dialog", 1600, MEMBER_TYPE__HORIZONTAL, 1},
        {"another type", 1600, MEMBER_TYPE__VERTICAL, 0},
        {"another diameter", 800, MEMBER_TYPE__HORIZONTAL, 0},
        {"another member, with the dialog", 800, MEMBER_TYPE__VERTICAL, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FmdTestRecord planned = Point("Node 7", "P01");
        planned.memberDiameter = c.diameter;
        planned.memberType = c.type;
        FmdTestRecord own = Point("Node 9", "P02");
        own.memberDiameter = 1600;
        own.memberType = MEMBER_TYPE__HORIZONTAL;
        MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, {planned, own});
        ASSERT_EQ(0, SURVEYS_InsertCursor_Update());
        // The live test takes its member type from the settings, so a horizontal 1600 mm run is
        // compared with the planned point.
        gAppSettings.memberType = MEMBER_TYPE__HORIZONTAL;
        ASSERT_NO_FATAL_FAILURE(RunFloodedTest(1600, 900));
        ASSERT_EQ(FMD_RESULT__PARTIALLY_FLOODED, FMDTEST_Get()->result);
        const FmdTestRecord ran = *FMDTEST_Get();
        popups.clear();
        // The operator presses Log if the details dialog opens, and Done then reports whether it
        // ran. A refused test must be turned away before the dialog.
        PanelOperator log([](int panel) { return PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton) >= 0; });

        const int logged = SURVEYS_LogCurrentTestIntoSurvey(c.showDialog);
        const auto expectAt = [](int position, const char *id, const char *location) {
            FmdTestRecord t = {};
            ASSERT_EQ(0, SURVEYS_GetCopyTestResults(position, &t));
            EXPECT_STREQ(id, t.testId);
            EXPECT_STREQ(location, t.location);
            EXPECT_EQ(FMD_RESULT__PARTIALLY_FLOODED, t.result);
            EXPECT_EQ(1600u, t.memberDiameter);
            EXPECT_EQ(MEMBER_TYPE__HORIZONTAL, t.memberType);
        };
        // A matching member fills point 1 with the run's result and member, while the planned id
        // P01 and location Node 7 are kept.
        if (c.diameter == 1600 && c.type == MEMBER_TYPE__HORIZONTAL) {
            EXPECT_EQ(0, logged);
            EXPECT_EQ(c.showDialog != 0, log.Done());
            expectAt(1, "P01", "Node 7");
            EXPECT_EQ(std::vector<std::string>{}, popups);
            EXPECT_FALSE(SURVEYS_TestRefusedByItsPoint());
            continue;
        }
        EXPECT_EQ(1, logged);
        EXPECT_FALSE(log.Done()) << "refused before the details are asked for";
        // The planned member is spelt from the case, for example "800 mm Vertical", to match the
        // refusal text.
        const std::string planText = std::to_string(c.diameter) + " mm " +
                                     (c.type == MEMBER_TYPE__VERTICAL ? "Vertical" : "Horizontal");
        EXPECT_EQ(std::vector<std::string>{"The FMD test has not been logged: it was run on another member than the "
                                           "work plan plans at point P01.\r\rTest run on:  1600 mm Horizontal\rPoint "
                                           "P01 plans:  " +
                                           planText +
                                           "\r\rThe test can still be logged at a point of its own member (Log "
                                           "Here Next), or into another survey."},
                  popups);
        FmdTestRecord point = {};
        ASSERT_EQ(0, SURVEYS_GetCopyTestResults(1, &point));
        EXPECT_EQ(FMD_RESULT__NOT_RUN, point.result) << "the point stays planned";
        EXPECT_EQ(c.diameter, point.memberDiameter);
        EXPECT_EQ(c.type, point.memberType);
        // Comparing the whole live record shows the refusal set no logged flag, id or notes on it.
        EXPECT_EQ(0, memcmp(&ran, FMDTEST_Get(), sizeof ran)) << "the test stays as it ran, not logged";
        EXPECT_TRUE(SURVEYS_TestRefusedByItsPoint());
        EXPECT_TRUE(SURVEYS_FinishedTestWaits()) << "no test of a series may start in its place";

        // Point 2 plans the run's own member, so after Log Here Next the same test logs there,
        // point 1 stays planned and the waiting state ends.
        ASSERT_EQ(0, SURVEYS_SetNextTestInsertCursor(2));  // Log Here Next
        EXPECT_EQ(0, SURVEYS_LogCurrentTestIntoSurvey(0));
        expectAt(2, "P02", "Node 9");
        EXPECT_EQ(FMD_RESULT__NOT_RUN, Result(1));
        EXPECT_FALSE(SURVEYS_TestRefusedByItsPoint());
        EXPECT_FALSE(SURVEYS_FinishedTestWaits());
    }
}

// The log details dialog runs events, so the link may drop and clear the
// live record, or a new test replace it, before the operator answers. What
// goes into the survey is the finished test the dialog was opened for, with
// its readings and the details typed; a live record that is no longer that
// test is left alone.
TEST_F(SurveyModelTest, LogResultLogsTheTestItsDialogWasOpenedFor)
{
    // The meanwhile step runs inside the dialog after the notes are typed and before the button is
    // pressed, standing for events handled while the dialog is open.
    struct Case {
        const char *name;
        std::function<void()> meanwhile;
        int button;
        bool stillLive;  // the live record is the finished test afterwards
    } cases[] = {
        {"nothing else", [] {}, LOGPANEL_LogButton, true},
        {"the link dropped", [] { FMDTEST_ClearResults(); }, LOGPANEL_LogButton, false},
        {"a new test started", [] { FMDTEST_CreateNewTest(); FMDTEST_TestStarted(); }, LOGPANEL_LogButton, false},
        {"cancelled", [] {}, LOGPANEL_CancelButton, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeSurvey(SURVEY_TYPE__ORDINARY, {Point("L", "T3", FMD_RESULT__DRY)});
        ASSERT_NO_FATAL_FAILURE(RunFloodedTest(1000, 700));
        // The finished record is copied before the dialog so its test time can be checked against
        // what was stored after the live record changed.
        const FmdTestRecord finished = *FMDTEST_Get();

        PanelOperator log([&](int panel) {
            SetCtrlVal(panel, LOGPANEL_Notes, "Anode nearby");
            c.meanwhile();
            return PLATFORM_OperatorCommit(panel, c.button) >= 0;
        });
        const int logged = SURVEYS_LogCurrentTestIntoSurvey(1);
        ASSERT_TRUE(log.Done());

        const bool cancelled = c.button == LOGPANEL_CancelButton;
        // A cancel returns 1 and adds nothing; a logged test is appended after T3 as position 2.
        EXPECT_EQ(cancelled ? 1 : 0, logged);
        ASSERT_EQ(cancelled ? 1 : 2, SURVEYS_NumberOfTestResults());
        if (!cancelled) {
            FmdTestRecord t = {};
            ASSERT_EQ(0, SURVEYS_GetCopyTestResults(2, &t));
            EXPECT_EQ("T4", TestId(2));
            EXPECT_STREQ("Anode nearby", t.notes);
            // Three cycles flooded at 700 on a 1000 mm member give FLOODED, and the stored record
            // keeps those readings even when the live record was cleared or replaced meanwhile.
            EXPECT_EQ(FMD_RESULT__FLOODED, t.result);
            EXPECT_EQ(700u, t.maxFloodedPosition);
            EXPECT_EQ(3, t.cyclesReceived);
            EXPECT_EQ(finished.testTime, t.testTime);
            EXPECT_NE(0u, t.flags & FMDTEST_FLAG__FINAL);
        }
        const FmdTestRecord *live = FMDTEST_Get();
        if (c.stillLive) {
            // The live record is marked logged only when the log went through. Its id T4 stays
            // either way, so a cancelled dialog offers the same details again.
            EXPECT_EQ(cancelled ? 0u : FMDTEST_FLAG__LOGGED, live->flags & FMDTEST_FLAG__LOGGED);
            EXPECT_STREQ("T4", live->testId) << "the details stay with the test, offered again after a cancel";
        } else {
            // A cleared or new live record must get neither the final nor the logged flag, nor the
            // id meant for the finished test.
            EXPECT_EQ(0u, live->flags & (FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED))
                << "the newer record is untouched";
            EXPECT_STREQ("", live->testId);
        }
    }
}

}  // namespace
