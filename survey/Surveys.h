// The current survey: its header, its list of logged FMD tests, the insert
// cursor that says where the next logged test goes, the summary counts, the
// survey file (".csf") and logging the live test into the survey.
//
// The survey lives on the main thread. Workers never touch it: a report
// worker reads a snapshot, the save worker reads it while the busy guard
// keeps every command off it, and the open worker builds the survey it reads
// on its own and hands it to the main thread whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/FMDTest.h"
#include "core/ResultCode.h"
#include "platform/Files.h"
#include "platform/Lists.h"
#include "platform/ThreadsQueues.h"

enum {
    SURVEY_FILE_NAME_LEN = 256,
    SURVEY_TEXT_LEN = 255,
    SURVEY_SHORT_TEXT_LEN = 64,
    SURVEY_PATH_LEN = 260,              // the current path, with its terminator
    SURVEY_RESULT_MESSAGE_SIZE = 263,   // items of the open and save result queues
    SURVEY_RESULT_QUEUE_ITEMS = 2,
    SURVEY_PROGRESS_MIN_TESTS = 50,     // from here on a save or open shows the progress popup
};

// SurveyType.
typedef int32_t SurveyType;
enum {
    SURVEY_TYPE__ORDINARY = 0,
    SURVEY_TYPE__WORKPLAN_FIXED = 1,
    SURVEY_TYPE__WORKPLAN_OPEN = 2,
};
inline bool SURVEYS_IsWorkPlan(int type)
{
    return type == SURVEY_TYPE__WORKPLAN_FIXED || type == SURVEY_TYPE__WORKPLAN_OPEN;
}

// Texts are zero-padded; a text that fills its field has no terminator.
struct SurveyHeader {
    char fileName[SURVEY_FILE_NAME_LEN];  // without its folder; empty when never saved or opened
    char title[SURVEY_TEXT_LEN];
    char client[SURVEY_TEXT_LEN];
    char location[SURVEY_TEXT_LEN];
    char assetReference[SURVEY_TEXT_LEN];
    char surveyCompany[SURVEY_TEXT_LEN];
    char startDate[SURVEY_SHORT_TEXT_LEN];
    char endDate[SURVEY_SHORT_TEXT_LEN];
    char reportNumber[SURVEY_SHORT_TEXT_LEN];
    char surveyor[SURVEY_TEXT_LEN];
    char notes[SURVEY_TEXT_LEN];
    int32_t unsaved;           // 1 when changed since created, read or saved
    ListType testList;         // FmdTestRecord items, 1-based, in logging order
    int32_t testCount;         // as of the last insertion or save
    int32_t surveyType;        // SURVEY_TYPE__...
    int32_t workPlanComplete;  // a fixed work plan with no Not Run point left at or after the cursor
};

struct SurveyTestSummary {
    char text[SURVEY_TEXT_LEN];      // left empty
    int32_t instrumentSerialNumber;  // of the connected instrument
    int32_t total;
    int32_t tested;      // dry, flooded, partially flooded, flooded overridden
    int32_t notRun;
    int32_t dry;
    int32_t flooded;     // flooded, partially flooded, flooded overridden
    int32_t overridden;
    int32_t partial;
    int32_t firstNotRun;  // 1-based; 0 when none
    int32_t count;        // always 0
};

// A copy of the whole survey for a worker that must not read the live one.
struct SurveySnapshot {
    SurveyHeader header;  // its list handle is null
    std::vector<FmdTestRecord> tests;
    SurveyTestSummary summary;
    char path[SURVEY_PATH_LEN];  // the current path: the survey's file, empty when none
};

// ---- The survey (main thread) ----

// Start-up: clears the current path, makes the result queues and the first
// survey, titled "New Survey". Without queues there is no survey.
void SURVEYS_Init(void);
// An empty survey, as at start-up, becomes the current one: titled
// "New Survey", nothing unsaved. Always 0.
int SURVEYS_CreateEmpty(void);
// A copy of the template (not its list or unsaved flag) becomes the current
// survey, with an empty list, unsaved 0 and insert cursor 0; always 0.
int SURVEYS_Create(const SurveyHeader *templateHeader);
// The same with a list of tests that the survey takes over (the reader and
// imports build theirs aside); a null list gives an empty one. Always 0.
int SURVEYS_CreateWithTests(const SurveyHeader *templateHeader, ListType tests);
// Releases the current survey, its memory back to the system; afterwards
// there is none. Always 0.
int SURVEY_Destroy(void);
// The same for a survey read next at once (the Open command): the block of a
// large test list stays with the process for the list read, until
// ListReleaseSpareBlock. Always 0.
int SURVEY_DestroyKeepingBlock(void);
// The current survey, or null.
SurveyHeader *SURVEY_Get(void);
// Counts the surveys let go (created over, destroyed): a change tells that
// the survey on view is another one.
unsigned SURVEYS_ReplacementCount(void);
// The test list; null without a survey.
ListType SURVEYS_GetTestList(void);
// Number of tests; 0 without a survey.
int SURVEYS_NumberOfTestResults(void);
// Copies test position (1..count) into out: 0, or ERROR__LIST_EMPTY.
int SURVEYS_GetTest(int position, FmdTestRecord *out);
// As SURVEYS_GetTest; ERROR__LIST_EMPTY also for a position outside 1..count.
int SURVEYS_GetCopyTestResults(int position, FmdTestRecord *out);
// The survey's type; ordinary without a survey.
SurveyType SURVEYS_GetSurveyType(void);
// Counts over the tests; nothing written without a survey or out. Always 0.
int SURVEYS_GetTestSummary(SurveyTestSummary *out);
// A copy of header, tests and summary: 0, or ERROR__LIST_EMPTY without a survey.
int SURVEYS_TakeSnapshot(SurveySnapshot *out);

// ---- The insert cursor ----

void SURVEYS_InsertCursor_Reset(void);
// Where the insert cursor lives: 0 = append, else the Not Run point to fill.
int *SURVEYS_InsertCursor_Get(void);
// Moves the cursor to the next point the survey type gives: 0, or ERROR__NULL_POINTER.
int SURVEYS_InsertCursor_Update(void);
// First Not Run position at or after start (0 counts as 1), 0 when none:
// 0, or ERROR__NULL_POINTER without a survey (found untouched).
int SURVEYS_FindNextNotRunTest(int start, int *found);
// Marks the record logged and puts a copy at the insert cursor (or at the
// end): 0, or ERROR__LIST_EMPTY for no survey or record, ERROR__LIST when
// the list cannot grow.
int SURVEYS_InsertTest(FmdTestRecord *record);

// ---- Single tests, from the survey table: 0, or ERROR__LIST_EMPTY for no
// survey or a position outside 1..count ----

int SURVEYS_ViewTestResults(int position);          // shows the test on the main window
int SURVEYS_EditTestResults(int position);          // log details dialog in edit mode
int SURVEYS_ClearTestResults(int position);         // back to a Not Run point
int SURVEYS_DeleteTestResults(int position);        // after the operator confirms
int SURVEYS_SetNextTestInsertCursor(int position);  // Log Here Next, work plans only

// ---- One survey operation at a time ----

// Set by the open and save commands while their worker runs.
void SURVEYS_SetOperationInProgress(int busy);
int SURVEYS_IsOperationInProgress(void);

// ---- The current path and the result queues of the open and save workers ----

// Full path of the survey's file; empty for a new survey.
const char *SURVEYS_GetCurrentPath(void);
// 0, or ERROR__DATA for a path that does not fit (the current path is then
// unchanged). A null path clears it. A path set or cleared forgets what a
// save expects to find there.
int SURVEYS_SetCurrentPath(const char *path);
// What a save of the current path expects to find there, so that it can
// tell whether another program has put a file there since: the file as this
// program last read or wrote it, the file the operator chose to replace, or
// none for a new name. Main thread; ignored unless path is the current path.
void SURVEYS_ExpectFile(const char *path, const FileExpectation &expected);
// The survey file as this program last read or wrote it at path, expected.
void SURVEYS_RememberFileIdentity(const char *path, const FileIdentity &identity);
// What a save of the current path expects; EXPECT_ANY_FILE when nothing is
// known.
FileExpectation SURVEYS_ExpectedFile(void);
CmtTSQHandle SURVEYS_GetOpenResultQueue(void);
CmtTSQHandle SURVEYS_GetSaveResultQueue(void);

// ---- The survey file (worker threads) ----

// Writes the current survey to path as a version-2 file, through a temporary
// file that replaces the old one only when complete. 0 saved (unsaved
// cleared, the file's identity remembered); ERROR__CANCELLED when the
// operator cancelled (nothing written); ERROR__FILE_CHANGED when the
// current path holds a file its save does not expect (SURVEYS_ExpectedFile):
// another program saved there meanwhile (nothing written); ERROR__LIST_EMPTY
// without a survey; ERROR__SURVEY_FILE, ERROR__FILE_WRITE.
ResultCode SURVEYS_SaveToFile(const char *path);
// Reads a version-1 or version-2 file into a new current survey: 0, or
// ERROR__SURVEY_EMPTY for no tests (both remember the file's identity);
// ERROR__CANCELLED when the operator cancelled (an empty survey, as at
// start-up, replaces the one read so far); ERROR__SURVEY_FILE for a file
// that cannot be opened; ERROR__SURVEY_VERSION, ERROR__SURVEY_SIZE, ERROR__FILE_READ for a damaged
// file (a header fault keeps the survey as it was, a record fault keeps the
// tests before it).
ResultCode SURVEYS_ReadFromFile(const char *path);
// Version-2 records the file's size allows; 0 when it cannot be opened.
int SURVEYS_GetNumberOfRecordsInFile(const char *path);
// The reader on an open file (positioned at its start); path only names it
// in the log. estimate sizes the list and decides on the popup.
ResultCode SURVEYS_ReadFromOpenFile(FILE *file, const char *path, int estimate);

enum {
    SURVEY_FILE_VERSION_1 = 1,
    SURVEY_FILE_VERSION_2 = 2,
    SURVEY_HEADER_SIZE = 2249,     // version 2, and the size field of both versions
    SURVEY_HEADER_V1_SIZE = 2245,
    SURVEY_RECORD_SIZE = 2839,     // version 2
    SURVEY_RECORD_V1_SIZE = 2852,
    SURVEY_CYCLE_SIZE = 681,
    SURVEY_CYCLE_SIZE_TAG = 684,   // what a cycle block's size field says in the file
};
// Appends the version-2 header of the survey (its test count as it stands):
// 0, or ERROR__FILE_WRITE without memory.
int SURVEYS_WriteHeader(std::vector<uint8_t> &out, const SurveyHeader *header);
// Appends one version-2 test record: 0, or ERROR__FILE_WRITE.
int SURVEYS_WriteTest(std::vector<uint8_t> &out, const FmdTestRecord *test);
// Reads and checks the header from the file's start; sets version only on
// success: 0, ERROR__SURVEY_VERSION, ERROR__SURVEY_SIZE or ERROR__FILE_READ.
int SURVEYS_ReadHeaderByFileVersion(FILE *file, int *version, SurveyHeader *header);
// Reads and checks the next test record of that version into out (zeroed
// by the caller): 0, ERROR__SURVEY_VERSION, ERROR__SURVEY_SIZE or ERROR__FILE_READ.
int SURVEYS_ReadTestByFileVersion(FILE *file, int version, FmdTestRecord *out);

// ---- Logging the live test ----

// Logs the finished live test, with the log details dialog when showDialog
// is not 0: 0 logged, 1 not logged. A work plan's point takes only a test
// run with its member; for another the operator is told and the test stays
// live (SURVEYS_TestRefusedByItsPoint).
int SURVEYS_LogCurrentTestIntoSurvey(int showDialog);
// The same, without the dialog, for a copy of a finished test that is no
// longer the live one; the live record is not touched. 0 or 1.
int SURVEYS_LogTestCopyIntoSurvey(FmdTestRecord *copy);
// Tests logged so far in this run: a change tells that one went in meanwhile.
unsigned SURVEYS_TestsLoggedCount(void);
// The live test is finished, not logged, and its logging was refused since
// the point at the cursor plans another member: it waits for the operator.
bool SURVEYS_TestRefusedByItsPoint(void);

// ---- Automatic logging while a survey command runs ----

// Auto-logging of the live test that has just finished: into the survey at
// once; while a save runs, as soon as it ends; while a command that may
// replace the survey runs, when it ends, into the survey on view if the
// command replaced nothing; else the operator is told and logs it with Log
// Result.
void SURVEYS_AutoLogTest(void);
// A save's worker is done, whatever came of it: the tests that finished
// meanwhile are logged now, in order. Returns how many went in.
int SURVEYS_LogTestsFinishedDuringSave(void);
// The operator changed the live test (an override): a test waiting for the
// save to end is logged as it is now.
void SURVEYS_LiveTestChanged(void);
// A finished test waits to be logged: for a save or a survey command to
// end, or for the operator's Log Result, the survey having been replaced
// meanwhile or the point at the cursor planning another member. No test may
// start meanwhile: it would discard that test, or run with the set-up of the
// point before it.
bool SURVEYS_FinishedTestWaits(void);
// The same, only while the save or command it waits for still runs.
bool SURVEYS_FinishedTestWaitsForCommand(void);
// New, Open and the work-plan import hold a SurveyReplacement from their
// start to their end, dialogs included. Nested holds count as one. At the
// end of one that replaced the survey, a finished test not logged yet is
// shown again, since the command cleared the results area.
void SURVEYS_BeginReplacing(void);
void SURVEYS_EndReplacing(void);
struct SurveyReplacement {
    SurveyReplacement() { SURVEYS_BeginReplacing(); }
    ~SurveyReplacement() { SURVEYS_EndReplacing(); }
    SurveyReplacement(const SurveyReplacement &) = delete;
    SurveyReplacement &operator=(const SurveyReplacement &) = delete;
};
// Empty location, position and notes, ID "T1", no surface condition or
// preparation. Always 0.
int SURVEYS_SetDefaultTestValues(FmdTestRecord *record);
// The ID that follows the last test's into id (64 characters): 0, or
// ERROR__LIST_EMPTY when there is no test (id untouched).
int SURVEYS_GetNextPointID(char id[FMDTEST_TEST_ID_LEN]);
