// Surveys and tests made by hand for the survey tests.
#pragma once

#include <cstdio>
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

// The bytes of a survey file of n dry tests X1..Xn under a title, as this
// program writes one.
inline std::string DryTestsFile(const char *title, int n)
{
    SurveyHeader header = {};
    snprintf(header.title, sizeof header.title, "%s", title);
    header.testCount = n;
    std::vector<uint8_t> bytes;
    SURVEYS_WriteHeader(bytes, &header);
    for (int i = 1; i <= n; ++i) {
        FmdTestRecord t = {};
        t.result = FMD_RESULT__DRY;
        snprintf(t.testId, sizeof t.testId, "X%d", i);
        SURVEYS_WriteTest(bytes, &t);
    }
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace survey_test

namespace survey_test {

// A test with every field set to a value of its own, texts filling their
// fields without a terminator, as it is in the list (logged).
inline FmdTestRecord FullTest(int seed)
{
    FmdTestRecord t = {};
    t.size = FMDTEST_RECORD_SIZE;
    t.version = FMDTEST_RECORD_VERSION;
    t.testTime = 1554195900 + seed;
    for (int k = 0; k < 9; ++k)
        t.testTimeLocal[k] = seed * 10 + k + 1;
    t.result = 1 + seed % 6;
    t.maxFloodedPosition = 1000u + seed;
    t.memberDiameter = 500u + seed;
    auto fill = [seed](char *field, size_t size, char first) {
        for (size_t i = 0; i < size; ++i)
            field[i] = char(first + (i + seed) % 26);
    };
    fill(t.notes, sizeof t.notes, 'a');
    fill(t.testId, sizeof t.testId, 'A');
    fill(t.positionAlongMember, sizeof t.positionAlongMember, 'a');
    fill(t.overrideReason, sizeof t.overrideReason, 'A');
    fill(t.location, sizeof t.location, 'a');
    t.surfaceCondition = 1 + seed % 4;
    t.surfacePreparation = uint16_t(SURFACE_PREP__HAMMERING | SURFACE_PREP__GRINDING);
    t.clockPosition = 1 + seed % 12;
    t.memberType = seed % 2;
    for (int k = 0; k < FMDTEST_MAX_CYCLES; ++k) {
        FmdCycleResult &c = t.cycles[k];
        c.size = 681;
        c.floodedPosition = -100 - seed - k;
        c.memberDiameter = 510 + k;
        c.cycleValue1 = 70000 + k;
        c.rangeIndex = int16_t(-3 - k);
        c.statusValue4 = -70000 - k;
        c.burstMode = uint8_t(200 + k);
        c.cycleValue2 = int16_t(-300 - k);
        c.cycleIndex = int16_t(k);
        c.gainDb = int16_t(19 + 16 * k);
        c.cycleValue3 = int16_t(31000 + k);
        c.cycleValue4 = int16_t(-31000 - k);
        c.cycleValue5 = 123456789 + k;
        for (int i = 0; i < ASCAN_SAMPLES; ++i)
            c.aScan[i] = uint8_t(i * 7 + k + seed);
        c.statusBits = 0x80000123u + k;
    }
    t.cyclesReceived = 3;
    t.systemTestTime = 1554100000 + seed;
    t.wallThickness = 12.5 + seed / 8.0;
    t.flags = FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED | FMDTEST_FLAG__CYCLE_REPEATED;
    return t;
}

// A version-2 survey file of n full tests, written from the records alone
// (no survey of them is made), titled as a survey made here is (a workbook
// names a sheet after the title); the size field of record badRecord (from
// 1) is wrong. False when it could not be written.
inline bool WriteSurveyFile(const std::string &path, int n, int badRecord = 0)
{
    SurveyHeader header = {};
    strcpy(header.title, "FMD Survey");
    header.testCount = n;
    std::vector<uint8_t> bytes;
    bytes.reserve(SURVEY_HEADER_SIZE + size_t(n) * SURVEY_RECORD_SIZE);
    if (SURVEYS_WriteHeader(bytes, &header) != 0)
        return false;
    for (int i = 1; i <= n; ++i) {
        const FmdTestRecord t = FullTest(i);
        if (SURVEYS_WriteTest(bytes, &t) != 0)
            return false;
        if (i == badRecord)
            bytes[bytes.size() - SURVEY_RECORD_SIZE] ^= 0xFF;
    }
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && written;
}

}  // namespace survey_test
