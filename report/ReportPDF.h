// The PDF survey report: survey details, result summary, one row per test,
// and the A-scan graphs of every test carried out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/FMDTest.h"

enum { REPORTPDF_HEADER_TEXTS = 10 };

// What the report reads of a survey: a copy that nobody else changes while
// the report runs. Texts are fixed fields of the given widths, possibly
// without a terminator. Header texts in report order: Title, Client,
// Location, Asset Reference, Survey Company, Start Date, End Date, Report
// Number, Surveyor, Notes.
struct ReportPdfSurvey {
    const char *fileName;
    size_t fileNameWidth;
    const char *path;  // the survey's file; null or empty when it has none
    const char *texts[REPORTPDF_HEADER_TEXTS];
    size_t widths[REPORTPDF_HEADER_TEXTS];
    const FmdTestRecord *tests;
    int numberOfTests;
    int32_t serialNumber;  // of the instrument
    int32_t count;         // the summary's spare count
    int32_t total;
    int32_t flooded;
    int32_t overridden;
    int32_t partial;
    int32_t dry;
};

// Worker (thread-pool function; data: the current survey, only tested for
// null): takes a snapshot of the survey on the main thread and makes its
// report from it. ERROR__NULL_POINTER without a survey, else as below.
int REPORTPDF_GenerateReportThread(void *data);

// Makes the report of a survey copy: asks for the file, shows the progress
// popup with Cancel, lays out and writes the PDF. ERROR__NULL_POINTER for no
// survey, ERROR__SURVEY_EMPTY (with a message) for one without tests, else 0.
int REPORTPDF_CreateReport(const ReportPdfSurvey *survey);
