// The texts and values the survey report passes for one test: its row of
// the results table and its A-scan graphs.
#pragma once

#include <cstdint>

#include "core/FMDTest.h"

enum {
    SURVEYREPORT_DATE_LEN = 20,
    SURVEYREPORT_SIZE_LEN = 100,
    SURVEYREPORT_TEXT_LEN = 255,      // position, preparation, remarks
    SURVEYREPORT_SYSTEST_LEN = 100,
    SURVEYREPORT_GRAPH_TITLE_LEN = 100,
};

// One row of the results table; texts are terminated.
struct SurveyReportRow {
    char dateTime[SURVEYREPORT_DATE_LEN];
    char location[FMDTEST_LOCATION_LEN + 1];
    char testId[FMDTEST_TEST_ID_LEN + 1];
    char memberSize[SURVEYREPORT_SIZE_LEN];
    const char *result;  // long result text
    int memberType;
    char position[SURVEYREPORT_TEXT_LEN];
    const char *surfaceCondition;  // short text
    char preparation[SURVEYREPORT_TEXT_LEN];
    char remarks[SURVEYREPORT_TEXT_LEN];
    char systemTestTime[SURVEYREPORT_SYSTEST_LEN];
    int inch;        // 1 when the test was made in inches
    int flooded;     // flooded, partially flooded or overridden
    int overridden;  // overridden as flooded
};

// One A-scan graph of a test.
struct SurveyReportGraph {
    char title[SURVEYREPORT_GRAPH_TITLE_LEN];
    double xRange;
    double marker;
    int inch;
    int samples[ASCAN_SAMPLES];
};

// The row of a test (a damaged record's out-of-table values give "Unknown").
void SURVEYREPORT_BuildRow(const FmdTestRecord *record, SurveyReportRow *row);
// 1 when the test was carried out (it gets an A-scan group).
int SURVEYREPORT_HasAScans(const FmdTestRecord *record);
// Cycles to draw: cyclesReceived bounded by the three slots.
int SURVEYREPORT_GraphCount(const FmdTestRecord *record);
// The graph of cycle slot j (0-based).
void SURVEYREPORT_BuildGraph(const FmdTestRecord *record, int slot, SurveyReportGraph *graph);
