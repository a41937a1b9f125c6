// Owns the current survey (header and test list), the insert cursor, the
// current path and its file's identity, the result queues of the open and
// save workers and the busy guard that keeps one survey operation at a
// time. Main thread, apart from the busy guard and the queues.
#include "survey/Surveys.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/AppStatus.h"
#include "platform/EventLoop.h"
#include "platform/UserInterface.h"
#include "survey/SurveyGrid.h"
#include "ui/LogDetailsPanelCallbacks.h"
#include "ui/MainWindow.h"


namespace {

// How many tests of each result the list holds, kept as the list changes,
// so that the info line and the cursor rule after each logged test need not
// read every test. Counted afresh whenever the list's length is not the one
// counted (a list filled elsewhere).
struct ResultTally {
    int ofResult[FMD_RESULT__ABORTED + 2];  // the last: any other value
    size_t items;
    bool valid;
};

struct SurveysModule {
    SurveyHeader survey;
    bool exists;
    ResultTally tally;
    char currentPath[SURVEY_PATH_LEN];
    // What a save of the current path expects to find there.
    FileExpectation expectedFile;
    int insertCursor;
    CmtTSQHandle openResultQueue;
    CmtTSQHandle saveResultQueue;
    std::atomic<int> busy;
    unsigned replacements;  // surveys let go, so a command can tell it replaced the one on view
};
SurveysModule s_module;

SurveyHeader *Current() { return s_module.exists ? &s_module.survey : nullptr; }

int Count()
{
    SurveyHeader *survey = Current();
    return survey ? (int)ListNumItems(survey->testList) : 0;
}

bool InRange(int position) { return position >= 1 && position <= Count(); }

FmdTestRecord *Item(int position)
{
    SurveyHeader *survey = Current();
    return survey ? static_cast<FmdTestRecord *>(ListGetPtrToItem(survey->testList, position)) : nullptr;
}

int Slot(int32_t result)
{
    return result >= 0 && result <= FMD_RESULT__ABORTED ? result : FMD_RESULT__ABORTED + 1;
}

ResultTally &Tally()
{
    ResultTally &tally = s_module.tally;
    const int count = Count();
    if (!tally.valid || tally.items != (size_t)count) {
        memset(tally.ofResult, 0, sizeof tally.ofResult);
        for (int i = 1; i <= count; ++i)
            tally.ofResult[Slot(Item(i)->result)]++;
        tally.items = (size_t)count;
        tally.valid = true;
    }
    return tally;
}

// Around a change of the test at a position (or one appended there): the
// tally forgets what it held and counts what it holds now.
void Untally(int position)
{
    Tally().ofResult[Slot(Item(position)->result)]--;
}

void Retally(int position)
{
    s_module.tally.ofResult[Slot(Item(position)->result)]++;
    s_module.tally.items = (size_t)Count();
}

// The table and the info line under it, which counts the results, follow
// every change of the list.
void RefillTable()
{
    SurveyHeader *survey = Current();
    if (!survey)
        return;
    SURVEYGRID_PopulateTable(survey->testList);
    SURVEYGRID_UpdateInfoMessage(survey);
}

void ReleaseCurrent(bool keepBlock)
{
    s_module.replacements++;
    if (s_module.exists) {
        SURVEYGRID_ForgetRows();
        if (keepBlock)
            ListDisposeKeepingBlock(s_module.survey.testList);
        else
            ListDispose(s_module.survey.testList);
    }
    memset(&s_module.survey, 0, sizeof s_module.survey);
    s_module.exists = false;
    s_module.tally.valid = false;
}

// First Not Run position at or after start, 0 when none.
int ForwardSearch(int start)
{
    if (Tally().ofResult[FMD_RESULT__NOT_RUN] == 0)
        return 0;
    const int count = Count();
    for (int i = start < 1 ? 1 : start; i <= count; ++i)
        if (Item(i)->result == FMD_RESULT__NOT_RUN)
            return i;
    return 0;
}

}  // namespace

void SURVEYS_Init(void)
{
    SURVEYS_SetCurrentPath(nullptr);
    if (!s_module.openResultQueue &&
        CmtNewTSQ(SURVEY_RESULT_QUEUE_ITEMS, SURVEY_RESULT_MESSAGE_SIZE, 0, &s_module.openResultQueue) < 0) {
        s_module.openResultQueue = 0;
        return;
    }
    if (!s_module.saveResultQueue &&
        CmtNewTSQ(SURVEY_RESULT_QUEUE_ITEMS, SURVEY_RESULT_MESSAGE_SIZE, 0, &s_module.saveResultQueue) < 0) {
        s_module.saveResultQueue = 0;
        return;
    }
    SURVEYS_CreateEmpty();
}

int SURVEYS_CreateEmpty(void)
{
    SurveyHeader first = {};
    snprintf(first.title, sizeof first.title, "%s", "New Survey");
    return SURVEYS_Create(&first);
}

int SURVEYS_Create(const SurveyHeader *templateHeader) { return SURVEYS_CreateWithTests(templateHeader, nullptr); }

int SURVEYS_CreateWithTests(const SurveyHeader *templateHeader, ListType tests)
{
    // The open worker replaces the survey too; the survey only ever changes
    // on the main thread.
    PLATFORM_OnMainThread([templateHeader, tests] {
        SurveyHeader fresh = {};
        if (templateHeader)
            fresh = *templateHeader;
        fresh.testList = tests ? tests : ListCreate(sizeof(FmdTestRecord));
        fresh.unsaved = 0;
        ReleaseCurrent(false);
        s_module.survey = fresh;
        s_module.exists = true;
        s_module.insertCursor = 0;
        SURVEYGRID_UpdateInfoMessage(&s_module.survey);
    });
    return 0;
}

int SURVEY_Destroy(void)
{
    PLATFORM_OnMainThread([] { ReleaseCurrent(false); });
    return 0;
}

int SURVEY_DestroyKeepingBlock(void)
{
    PLATFORM_OnMainThread([] { ReleaseCurrent(true); });
    return 0;
}

SurveyHeader *SURVEY_Get(void) { return Current(); }

unsigned SURVEYS_ReplacementCount(void) { return s_module.replacements; }

ListType SURVEYS_GetTestList(void) { return Current() ? s_module.survey.testList : nullptr; }

int SURVEYS_NumberOfTestResults(void) { return Count(); }

int SURVEYS_GetTest(int position, FmdTestRecord *out) { return SURVEYS_GetCopyTestResults(position, out); }

int SURVEYS_GetCopyTestResults(int position, FmdTestRecord *out)
{
    if (!out || !InRange(position))
        return ERROR__LIST_EMPTY;
    *out = *Item(position);
    return ERROR__SUCCESS;
}

SurveyType SURVEYS_GetSurveyType(void) { return Current() ? s_module.survey.surveyType : SURVEY_TYPE__ORDINARY; }

int SURVEYS_GetTestSummary(SurveyTestSummary *out)
{
    if (!Current() || !out)
        return 0;
    SurveyTestSummary summary = {};
    summary.instrumentSerialNumber = gAppStatus.status.serialNumber;
    summary.total = Count();
    const int *of = Tally().ofResult;
    summary.notRun = of[FMD_RESULT__NOT_RUN];
    summary.dry = of[FMD_RESULT__DRY];
    summary.partial = of[FMD_RESULT__PARTIALLY_FLOODED];
    summary.overridden = of[FMD_RESULT__FLOODED_OVERRIDDEN];
    summary.flooded = of[FMD_RESULT__FLOODED] + summary.partial + summary.overridden;
    summary.tested = summary.dry + summary.flooded;
    summary.firstNotRun = ForwardSearch(1);
    *out = summary;
    return 0;
}

int SURVEYS_TakeSnapshot(SurveySnapshot *out)
{
    if (!out)
        return ERROR__NULL_POINTER;
    return PLATFORM_OnMainThread([out]() -> int {
        if (!Current())
            return ERROR__LIST_EMPTY;
        out->header = s_module.survey;
        out->header.testList = nullptr;
        const int count = Count();
        out->tests.clear();
        out->tests.reserve(count);
        for (int i = 1; i <= count; ++i)
            out->tests.push_back(*Item(i));
        SURVEYS_GetTestSummary(&out->summary);
        memcpy(out->path, s_module.currentPath, sizeof out->path);
        return ERROR__SUCCESS;
    });
}

void SURVEYS_InsertCursor_Reset(void) { s_module.insertCursor = 0; }

int *SURVEYS_InsertCursor_Get(void) { return &s_module.insertCursor; }

int SURVEYS_InsertCursor_Update(void)
{
    SurveyHeader *survey = Current();
    if (!survey)
        return ERROR__NULL_POINTER;
    if (survey->surveyType == SURVEY_TYPE__WORKPLAN_OPEN) {
        s_module.insertCursor = ForwardSearch(1);
        survey->workPlanComplete = 0;
        return 0;
    }
    s_module.insertCursor = ForwardSearch(s_module.insertCursor);
    survey->workPlanComplete =
        survey->surveyType == SURVEY_TYPE__WORKPLAN_FIXED && s_module.insertCursor == 0 ? 1 : 0;
    return 0;
}

int SURVEYS_FindNextNotRunTest(int start, int *found)
{
    if (!Current() || !found)
        return ERROR__NULL_POINTER;
    *found = ForwardSearch(start);
    return 0;
}

int SURVEYS_InsertTest(FmdTestRecord *record)
{
    SurveyHeader *survey = Current();
    if (!record || !survey)
        return ERROR__LIST_EMPTY;
    record->flags |= FMDTEST_FLAG__LOGGED;
    int position = s_module.insertCursor;
    Tally();
    if (InRange(position)) {
        Untally(position);
        ListReplaceItem(survey->testList, record, position);
    } else if (ListInsertItem(survey->testList, record, END_OF_LIST)) {
        position = Count();
    } else {
        return ERROR__LIST;
    }
    Retally(position);
    SURVEYGRID_NoteRowsChanged(position, position);
    survey->testCount = Count();
    survey->unsaved = 1;
    return 0;
}

int SURVEYS_ViewTestResults(int position)
{
    FmdTestRecord copy;
    if (SURVEYS_GetCopyTestResults(position, &copy) != 0)
        return ERROR__LIST_EMPTY;
    if (copy.result != FMD_RESULT__NOT_RUN) {
        copy.flags |= FMDTEST_FLAG__VIEW_COPY;
        MAINPANEL_DisplayLoggedFMDTestResults(&copy);
    }
    return 0;
}

int SURVEYS_EditTestResults(int position)
{
    FmdTestRecord copy;
    if (SURVEYS_GetCopyTestResults(position, &copy) != 0)
        return ERROR__LIST_EMPTY;
    if (SURVEYS_IsOperationInProgress())
        return 0;
    if (LOGDETAILSPANEL_LoadPanel(SURVEYS_GetSurveyType(), &copy, 1) != 0)
        return 0;
    // The dialog is modal but runs events: the test may be gone meanwhile.
    if (!InRange(position))
        return 0;
    Untally(position);
    *Item(position) = copy;
    Retally(position);
    s_module.survey.unsaved = 1;
    SURVEYGRID_NoteRowsChanged(position, position);
    RefillTable();
    return 0;
}

int SURVEYS_ClearTestResults(int position)
{
    if (!InRange(position))
        return ERROR__LIST_EMPTY;
    if (SURVEYS_IsOperationInProgress())
        return 0;
    const FmdTestRecord *item = Item(position);
    FmdTestRecord point = {};
    memcpy(point.location, item->location, sizeof point.location);
    memcpy(point.testId, item->testId, sizeof point.testId);
    point.memberType = item->memberType;
    point.memberDiameter = item->memberDiameter;
    Untally(position);
    *Item(position) = point;
    Retally(position);
    s_module.survey.unsaved = 1;
    SURVEYGRID_NoteRowsChanged(position, position);
    SURVEYS_InsertCursor_Update();
    RefillTable();
    return 0;
}

int SURVEYS_DeleteTestResults(int position)
{
    if (!InRange(position))
        return ERROR__LIST_EMPTY;
    if (SURVEYS_IsOperationInProgress())
        return 0;
    const FmdTestRecord *item = Item(position);
    char location[FMDTEST_LOCATION_LEN + 1] = "";
    char id[FMDTEST_TEST_ID_LEN + 1] = "";
    memcpy(location, item->location, sizeof item->location);
    memcpy(id, item->testId, sizeof item->testId);
    char message[64 + sizeof location + sizeof id];
    snprintf(message, sizeof message, "Confirm Delete of Test Results number %d\r\rLocation = %s\rID = %s\r",
             position, location, id);
    const int choice = GenericMessagePopup("Delete Test Results", message, "__Delete", "__Cancel", nullptr, nullptr,
                                           0, 0, VAL_GENERIC_POPUP_BTN1, VAL_GENERIC_POPUP_NO_CTRL,
                                           VAL_GENERIC_POPUP_BTN2);
    // The popup runs events: the survey may have changed meanwhile.
    if (choice != 1 || !InRange(position))
        return 0;
    Untally(position);
    ListRemoveItem(s_module.survey.testList, nullptr, position);
    s_module.tally.items = (size_t)Count();
    s_module.survey.unsaved = 1;
    SURVEYGRID_NoteRowsChanged(position, 0);  // the later tests moved up
    SURVEYS_InsertCursor_Update();
    RefillTable();
    return 0;
}

int SURVEYS_SetNextTestInsertCursor(int position)
{
    if (!InRange(position))
        return ERROR__LIST_EMPTY;
    const int type = s_module.survey.surveyType;
    if ((type != SURVEY_TYPE__WORKPLAN_FIXED && type != SURVEY_TYPE__WORKPLAN_OPEN) ||
        Item(position)->result != FMD_RESULT__NOT_RUN || SURVEYS_IsOperationInProgress())
        return 0;
    // An open work plan's rule puts the cursor back on its first Not Run point.
    s_module.insertCursor = position;
    SURVEYS_InsertCursor_Update();
    SURVEYGRID_NoteRowsChanged(position, position);  // only the cursor moved
    RefillTable();
    MAINPANEL_UpdateFMDTestSettings();
    return 0;
}

void SURVEYS_SetOperationInProgress(int busy) { s_module.busy.store(busy ? 1 : 0); }

int SURVEYS_IsOperationInProgress(void) { return s_module.busy.load(); }

const char *SURVEYS_GetCurrentPath(void) { return s_module.currentPath; }

int SURVEYS_SetCurrentPath(const char *path)
{
    const size_t length = path ? strlen(path) : 0;
    if (length >= sizeof s_module.currentPath)
        return ERROR__DATA;
    // Another path, or the same one chosen in a file dialog: the chooser
    // says what a save may find there.
    s_module.expectedFile = FileExpectation{};
    if (!path) {
        s_module.currentPath[0] = '\0';
        return 0;
    }
    memcpy(s_module.currentPath, path, length + 1);
    return 0;
}

void SURVEYS_ExpectFile(const char *path, const FileExpectation &expected)
{
    if (!path || strcmp(path, s_module.currentPath) != 0)
        return;
    s_module.expectedFile = expected;
}

void SURVEYS_RememberFileIdentity(const char *path, const FileIdentity &identity)
{
    SURVEYS_ExpectFile(path, FileExpectation{EXPECT_THIS_FILE, identity});
}

FileExpectation SURVEYS_ExpectedFile(void) { return s_module.expectedFile; }

CmtTSQHandle SURVEYS_GetOpenResultQueue(void) { return s_module.openResultQueue; }

CmtTSQHandle SURVEYS_GetSaveResultQueue(void) { return s_module.saveResultQueue; }
