// Logging the finished live test into the current survey: its details from
// the work plan's point or from defaults with the next point ID, the log
// details dialog, and the insertion at the insert cursor.
#include "survey/Surveys.h"

#include <cstring>
#include <string>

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

int SURVEYS_LogCurrentTestIntoSurvey(int showDialog)
{
    FmdTestRecord *live = FMDTEST_Get();
    SurveyHeader *survey = SURVEY_Get();
    if (!survey || SURVEYS_IsOperationInProgress())
        return 1;
    if (survey->surveyType == SURVEY_TYPE__WORKPLAN_FIXED && survey->workPlanComplete == 1)
        return 1;
    if ((live->flags & FMDTEST_FLAG__FINAL) == 0 || (live->flags & FMDTEST_FLAG__LOGGED) != 0)
        return 1;

    const int type = survey->surveyType;
    const int cursor = *SURVEYS_InsertCursor_Get();
    FmdTestRecord point;
    if (SURVEYS_IsWorkPlan(type) && cursor != 0 && SURVEYS_GetCopyTestResults(cursor, &point) == 0) {
        memcpy(live->location, point.location, sizeof live->location);
        memcpy(live->testId, point.testId, sizeof live->testId);
        live->memberType = point.memberType;
        live->memberDiameter = point.memberDiameter;
    } else {
        SURVEYS_SetDefaultTestValues(live);
        SURVEYS_GetNextPointID(live->testId);
    }

    if (showDialog != 0) {
        if (LOGDETAILSPANEL_LoadPanel(type, live, 0) != 0)
            return 1;
        // The dialog runs events: an open may have replaced the survey, or
        // another path logged the test, meanwhile.
        if (SURVEY_Get() == nullptr || SURVEYS_IsOperationInProgress() || (live->flags & FMDTEST_FLAG__LOGGED) != 0 ||
            *SURVEYS_InsertCursor_Get() != cursor || SURVEYS_GetSurveyType() != type)
            return 1;
    }

    if (SURVEYS_InsertTest(live) != 0)
        return 1;
    SURVEYS_InsertCursor_Update();
    SURVEYGRID_PopulateTable(SURVEYS_GetTestList());
    SURVEYGRID_UpdateInfoMessage(SURVEY_Get());
    MAINPANEL_UpdateFMDTestSettings();
    FMDTEST_SetLoggedInSurvey();
    return 0;
}
