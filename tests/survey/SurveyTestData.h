// Surveys and tests made by hand for the survey tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "survey/Surveys.h"

namespace survey_test {

// A test or planned point with a location, ID and result.
inline FmdTestRecord Point(const char *location, const char *id, int result = FMD_RESULT__NOT_RUN)
{
    FmdTestRecord t = {};
    strncpy(t.location, location, sizeof t.location);
    strncpy(t.testId, id, sizeof t.testId);
    t.result = result;
    return t;
}

inline std::vector<FmdTestRecord> Results(const std::vector<int> &results)
{
    std::vector<FmdTestRecord> tests;
    for (int r : results)
        tests.push_back(Point("", "", r));
    return tests;
}

// Replaces the current survey by one of the type holding the tests as they
// are (not marked logged), cursor 0, saved.
inline void MakeSurvey(int type, const std::vector<FmdTestRecord> &tests)
{
    SurveyHeader header = {};
    strcpy(header.title, "Made");
    header.surveyType = type;
    SURVEYS_Create(&header);
    for (const FmdTestRecord &t : tests)
        ListInsertItem(SURVEYS_GetTestList(), &t, END_OF_LIST);
    SURVEY_Get()->testCount = (int)tests.size();
}

inline std::string TestId(int position)
{
    FmdTestRecord t = {};
    SURVEYS_GetCopyTestResults(position, &t);
    return std::string(t.testId, strnlen(t.testId, sizeof t.testId));
}

inline int Result(int position)
{
    FmdTestRecord t = {};
    SURVEYS_GetCopyTestResults(position, &t);
    return t.result;
}

}  // namespace survey_test
