// The spreadsheet survey report: a workbook with the survey details, the
// result summary and one row per test on a sheet named after the survey
// title, and one column per received A-scan cycle on "A-Scan Data" (then
// "A-Scan Data 2" and so on when a sheet is full). It is written to the file
// the operator chooses and opened with the desktop's default program.
//
// The worker reads a snapshot of the survey taken on the main thread, never
// the live survey. While a report is built its workbook handles are held per
// thread, so two reports never share them.
#pragma once

#include <cstdint>

#include "core/FMDTest.h"
#include "core/ResultCode.h"
#include "survey/Surveys.h"

enum {
    REPORTEXCEL_NOTES_CHARS = 100,       // of a test's notes in its row
    REPORTEXCEL_ASCAN_LABEL_ROWS = 646,  // labels and values of one cycle column
};

// Thread-pool function: data is the current survey (only its presence is
// read); takes a snapshot on the main thread and runs REPORTEXCEL_CreateReport.
// Always 0.
int REPORTEXCEL_GenerateReportThread(void *survey);
// ERROR__NULL_POINTER without a survey; ERROR__SURVEY_EMPTY (after a message)
// without tests; ERROR__SUCCESS when no file is chosen; ERROR__ACTIVEX when
// no workbook can be started; else the result of REPORTEXCEL_BuildWorkbook.
ResultCode REPORTEXCEL_CreateReport(const SurveySnapshot *survey);
// Builds the workbook with the progress popup, writes it to path and opens
// it: ERROR__SUCCESS (also after a cancel, which writes nothing),
// ERROR__LIST_EMPTY without a survey, ERROR__ACTIVEX (after a message) when
// the workbook, a sheet, a sheet name or the file fails.
ResultCode REPORTEXCEL_BuildWorkbook(const SurveySnapshot *survey, const char *path);

// The blocks of the first sheet and of the A-scan sheets. Each writes at the
// counter it is given and advances it on success; ERROR__ACTIVEX when a
// formatting call fails, which ends the block there.
ResultCode REPORTEXCEL_SetColumnWidths(void);
ResultCode REPORTEXCEL_AddSurveyDetails(const SurveyHeader *header, int32_t *row);
ResultCode REPORTEXCEL_AddTestResultSummary(const SurveyTestSummary *summary, int32_t *row);
ResultCode REPORTEXCEL_AddTestResultsHeading(int32_t *row);
ResultCode REPORTEXCEL_AddTestResultRow(const FmdTestRecord *test, int32_t *row);
// The labels of column A of the current A-scan sheet.
ResultCode REPORTEXCEL_AddAScanLabels(void);
// One column per received cycle of the test, from column on; a full sheet
// continues on a new A-scan sheet at column B. ERROR__ACTIVEX only when that
// sheet cannot be added.
ResultCode REPORTEXCEL_AddAScanColumns(const FmdTestRecord *test, int32_t *column);
