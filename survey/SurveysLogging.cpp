// Logging the finished live test into the current survey: its details from
// the work plan's point or from defaults with the next point ID, the log
// details dialog, and the insertion at the insert cursor.
#include "survey/Surveys.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/AppLog.h"
#include "core/AppLogic.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "survey/SurveyGrid.h"
#include "ui/LogDetailsPanelCallbacks.h"
#include "ui/MainWindow.h"


namespace {

// The decimal text one more than digits (leading zeros dropped).
std::string Increment(const std::string &digits)
{
    std::string n = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    int i = (int)n.size() - 1;
    for (; i >= 0 && n[i] == '9'; --i)
        n[i] = '0';
    if (i < 0)
        n.insert(n.begin(), '1');
    else
        n[i]++;
    return n;
}

}  // namespace

int SURVEYS_SetDefaultTestValues(FmdTestRecord *record)
{
    if (!record)
        return 0;
    memset(record->location, 0, sizeof record->location);
    memset(record->testId, 0, sizeof record->testId);
    memcpy(record->testId, "T1", 2);
    memset(record->positionAlongMember, 0, sizeof record->positionAlongMember);
    memset(record->notes, 0, sizeof record->notes);
    record->surfaceCondition = SURFACE_CONDITION__NONE;
    record->surfacePreparation = 0;
    return 0;
}

int SURVEYS_GetNextPointID(char id[FMDTEST_TEST_ID_LEN])
{
    FmdTestRecord last;
    if (!id || SURVEYS_GetCopyTestResults(SURVEYS_NumberOfTestResults(), &last) != 0)
        return ERROR__LIST_EMPTY;
    const std::string previous(last.testId, strnlen(last.testId, sizeof last.testId));
    size_t digitsFrom = previous.size();
    while (digitsFrom > 0 && previous[digitsFrom - 1] >= '0' && previous[digitsFrom - 1] <= '9')
        --digitsFrom;
    std::string next;
    if (digitsFrom < previous.size())
        next = previous.substr(0, digitsFrom) + Increment(previous.substr(digitsFrom));
    memset(id, 0, FMDTEST_TEST_ID_LEN);
    memcpy(id, next.data(), std::min(next.size(), (size_t)FMDTEST_TEST_ID_LEN));
    return 0;
}

namespace {

unsigned s_testsLogged;  // by this program's run, so a command can tell one went in meanwhile
// The live test that a logging refused because the point at the cursor
// plans another member; 0 for none.
uint32_t s_refusedAtPoint;

// The verdict was judged for the member the test ran with: its type, set
// up when it started, and the diameter the instrument ran it for.
bool RanWithMemberOf(const FmdTestRecord &test, const FmdTestRecord &point)
{
    return test.memberType == point.memberType && test.memberDiameter == point.memberDiameter;
}

// "1600 mm Horizontal", in the units the test was shown in.
std::string MemberText(const FmdTestRecord &test, uint32_t diameter, int32_t type)
{
    char text[100];
    if (test.flags & FMDTEST_FLAG__UNITS_INCH)
        snprintf(text, sizeof text, "%1.1f in %s", diameter / 25.4, TEXT_Entry(apcTEXT_MemberType, type));
    else
        snprintf(text, sizeof text, "%lu mm %s", (unsigned long)diameter, TEXT_Entry(apcTEXT_MemberType, type));
    return text;
}

// A test is stored only with the member it ran with: put at a point of
// another member, its verdict would contradict the member stored with it.
// The operator is told; the test stays live and loggable elsewhere.
void RefuseOtherMember(const FmdTestRecord &test, const FmdTestRecord &point, const uint32_t *liveSerial)
{
    const std::string id(point.testId, strnlen(point.testId, sizeof point.testId));
    LogPrintf("SURVEYS_LogCurrentTestIntoSurvey :: Test Run On Another Member Than Point %s, Not Logged", id.c_str());
    if (liveSerial)
        s_refusedAtPoint = *liveSerial;
    const std::string text = "The FMD test has not been logged: it was run on another member than the work plan "
                             "plans at point " +
                             id + ".\r\rTest run on:  " + MemberText(test, test.memberDiameter, test.memberType) +
                             "\rPoint " + id + " plans:  " + MemberText(test, point.memberDiameter, point.memberType) +
                             "\r\rThe test can still be logged at a point of its own member (Log Here Next), or "
                             "into another survey.";
    MessagePopup(TEXT_GetAppName(), text.c_str());
}

// Details, the dialog and the insertion, for a finished record: the live
// test or a copy of one. When the record is the live test or a copy of it,
// liveSerial names that test. 0 logged, 1 not logged.
int LogIntoSurvey(FmdTestRecord *record, int showDialog, const uint32_t *liveSerial = nullptr)
{
    SurveyHeader *survey = SURVEY_Get();
    if (!survey || SURVEYS_IsOperationInProgress())
        return 1;
    if (survey->surveyType == SURVEY_TYPE__WORKPLAN_FIXED && survey->workPlanComplete == 1)
        return 1;
    if ((record->flags & FMDTEST_FLAG__FINAL) == 0 || (record->flags & FMDTEST_FLAG__LOGGED) != 0)
        return 1;

    const int type = survey->surveyType;
    const int cursor = *SURVEYS_InsertCursor_Get();
    FmdTestRecord point;
    if (SURVEYS_IsWorkPlan(type) && cursor != 0 && SURVEYS_GetCopyTestResults(cursor, &point) == 0) {
        if (!RanWithMemberOf(*record, point)) {
            RefuseOtherMember(*record, point, liveSerial);
            return 1;
        }
        // The member is the point's already; its place in the plan is taken.
        memcpy(record->location, point.location, sizeof record->location);
        memcpy(record->testId, point.testId, sizeof record->testId);
    } else {
        SURVEYS_SetDefaultTestValues(record);
        SURVEYS_GetNextPointID(record->testId);
    }

    if (showDialog != 0) {
        // No test of an expert series starts while the operator logs the
        // one before: it would run with the member of the point before.
        const TestSeriesHold hold;
        if (LOGDETAILSPANEL_LoadPanel(type, record, 0) != 0)
            return 1;
        // The dialog runs events: an open may have replaced the survey, or
        // another path logged the test, meanwhile.
        const bool loggedMeanwhile = liveSerial && *liveSerial == FMDTEST_GetSerial() &&
                                     (FMDTEST_Get()->flags & FMDTEST_FLAG__LOGGED) != 0;
        if (SURVEY_Get() == nullptr || SURVEYS_IsOperationInProgress() || loggedMeanwhile ||
            *SURVEYS_InsertCursor_Get() != cursor || SURVEYS_GetSurveyType() != type)
            return 1;
    }

    if (SURVEYS_InsertTest(record) != 0)
        return 1;
    s_testsLogged++;
    SURVEYS_InsertCursor_Update();
    SURVEYGRID_PopulateTable(SURVEYS_GetTestList());
    SURVEYGRID_UpdateInfoMessage(SURVEY_Get());
    MAINPANEL_UpdateFMDTestSettings();
    return 0;
}

}  // namespace

int SURVEYS_LogCurrentTestIntoSurvey(int showDialog)
{
    FmdTestRecord *live = FMDTEST_Get();
    if (showDialog == 0) {
        const uint32_t serial = FMDTEST_GetSerial();
        if (LogIntoSurvey(live, 0, &serial) != 0)
            return 1;
        FMDTEST_SetLoggedInSurvey();
        return 0;
    }
    // The dialog runs events: the link may drop and clear the live record,
    // or a new test replace it, before the operator answers. The dialog
    // logs the test it was opened for, so it works on a copy of it.
    const uint32_t serial = FMDTEST_GetSerial();
    FmdTestRecord test = *live;
    const int result = LogIntoSurvey(&test, 1, &serial);
    // Still the live test: it keeps the details given, logged or not, so
    // that Log Result offers them again after a cancel.
    if (serial == FMDTEST_GetSerial() && (live->flags & FMDTEST_FLAG__LOGGED) == 0)
        *live = test;
    return result;
}

int SURVEYS_LogTestCopyIntoSurvey(FmdTestRecord *copy) { return copy ? LogIntoSurvey(copy, 0) : 1; }

unsigned SURVEYS_TestsLoggedCount(void) { return s_testsLogged; }

bool SURVEYS_TestRefusedByItsPoint(void)
{
    return s_refusedAtPoint != 0 && s_refusedAtPoint == FMDTEST_GetSerial() && FMDTEST_FinishedNotLogged();
}
