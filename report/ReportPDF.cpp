// The PDF survey report worker. It reads only the survey copy it is given;
// every text it passes on is built here, in buffers of its own.
#include "report/ReportPDF.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/AppMain.h"
#include "core/ResultCode.h"
#include "core/TextStrings.h"
#include "platform/EventLoop.h"
#include "platform/UserInterface.h"
#include "report/PDFPagimor.h"
#include "report/ReportFileName.h"
#include "report/ReportJob.h"
#include "report/SurveyReportRows.h"
#include "survey/Surveys.h"

namespace {

const char kTitle[] = "Create PDF Report";
// The version and its date go into the identification text given to CreateDocument; kModel goes
// into the result summary.
const char kVersion[] = "v1.1.15";
const char kVersionDate[] = "02-Apr-2019";
const char kModel[] = "K7-FMD";

// At most width bytes are read, so fields without a terminator stay bounded; a null text gives an
// empty string.
std::string Field(const char *text, size_t width) { return text ? std::string(text, strnlen(text, width)) : ""; }

// Remembers the first failing call, whose reason the operator is shown.
struct Failure {
    CDotNetHandle exception = nullptr;
    bool failed = false;
    // ex is overwritten by every call, so Note takes each handle. It keeps the first failing
    // call's exception and discards all others, including those of calls that succeeded, so each
    // handle is released exactly once.
    void Note(int status, CDotNetHandle ex)
    {
        if (status < 0 && !failed) {
            failed = true;
            exception = ex;
        } else {
            PAGIMOR_DiscardException(ex);
        }
    }
};

}  // namespace

int REPORTPDF_CreateReport(const ReportPdfSurvey *s)
{
    if (!s)
        return ERROR__NULL_POINTER;
    if (s->numberOfTests <= 0 || !s->tests) {
        MessagePopup(kTitle, "There are no Tests in the Survey.\rReport cancelled.");
        return ERROR__SURVEY_EMPTY;
    }

    char defaultName[REPORTJOB_PATH_LEN];
    // The default name comes from the survey's file name as the file system spells it, then the
    // local-time stamp and ".pdf".
    const std::string name = REPORTFILENAME_SurveyFileName(s->fileName, s->fileNameWidth, s->path);
    REPORTFILENAME_ForSurvey(name.c_str(), name.size(), time(nullptr), ".pdf", defaultName, sizeof defaultName);
    char path[REPORTJOB_PATH_LEN];
    if (!REPORTJOB_ChooseOutputFile(defaultName, "Save PDF Report", path))
        return 0;

    REPORTJOB_ShowProgress("Report Generator");
    char identification[100];
    snprintf(identification, sizeof identification, "%s | %s | %s%s", TEXT_GetAppName(), kVersion, kVersionDate,
             giDemoModeSystem ? " | Demo Mode" : "");
    const int n = s->numberOfTests;
    // The test-row loop adds 1 per test; the A-scan loop adds 1 per graph, not per test.
    REPORTJOB_SetProgressMaximum(2 * n + 1);
    REPORTJOB_UpdateProgress(0, "Creating Report");

    // t follows the header order of ReportPdfSurvey: t[0] is the title and t[7] the report number.
    std::string t[REPORTPDF_HEADER_TEXTS];
    for (int k = 0; k < REPORTPDF_HEADER_TEXTS; ++k)
        t[k] = Field(s->texts[k], s->widths[k]);

    Failure failure;
    CDotNetHandle ex = nullptr;
    int value = 0;
    Pagimor_SurveyReport doc = nullptr;
    Initialize_Pagimor();
    // Later calls still run after a failure; only the first failure decides the message shown at
    // the end.
    failure.Note(Pagimor_SurveyReport__Create(&doc, &ex), ex);
    failure.Note(Pagimor_SurveyReport_CreateDocument(doc, t[0].c_str(), t[7].c_str(), identification, &value, &ex),
                 ex);

    REPORTJOB_UpdateProgress(0, "Adding Survey Info");
    failure.Note(Pagimor_SurveyReport_AddSurveyDetails(doc, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(),
                                                       t[4].c_str(), t[5].c_str(), t[6].c_str(), t[7].c_str(),
                                                       t[8].c_str(), t[9].c_str(), n, &value, &ex),
                 ex);

    REPORTJOB_UpdateProgress(0, "Adding Test Result Summary");
    char serial[20];
    // Example: serial 1234 is written as "001234".
    snprintf(serial, sizeof serial, "%06ld", long(s->serialNumber));
    failure.Note(Pagimor_SurveyReport_AddTestResultSummary(doc, "", "", kModel, serial, s->count, s->total,
                                                           s->flooded, s->overridden, s->partial, s->dry, &value,
                                                           &ex),
                 ex);

    // Each loop reads Cancel at the start of a test and stops after that test.
    int cancelled = 0;
    REPORTJOB_UpdateProgress(0, "Adding Test Results");
    SurveyReportRow row;
    // i counts from 1 and is passed on as the test's number in the report.
    for (int i = 1; i <= n; ++i) {
        cancelled = REPORTJOB_UserCancelled();
        SURVEYREPORT_BuildRow(&s->tests[i - 1], &row);
        failure.Note(Pagimor_SurveyReport_AddTestResults(
                         doc, row.dateTime, row.location, row.testId, row.memberSize, row.result, row.memberType,
                         row.position, "", row.surfaceCondition, row.preparation, "", row.remarks, row.systemTestTime,
                         i, row.inch, 1, row.flooded, row.overridden, &value, &ex),
                     ex);
        REPORTJOB_UpdateProgress(1, "Adding Test Results");
        if (cancelled)
            break;
    }

    REPORTJOB_UpdateProgress(0, "Adding Test Result A-Scans");
    // The document is rendered after the result rows and before the A-scan groups are added.
    failure.Note(Pagimor_SurveyReport_RenderMigraDocument(doc, &value, &ex), ex);
    SurveyReportGraph graph;
    for (int i = 1; i <= n; ++i) {
        cancelled = REPORTJOB_UserCancelled();
        const FmdTestRecord *test = &s->tests[i - 1];
        // A test without A-scans adds no group and no progress step, but Cancel is still read for
        // it.
        if (SURVEYREPORT_HasAScans(test)) {
            SURVEYREPORT_BuildRow(test, &row);
            failure.Note(Pagimor_SurveyReport_CreateNewAScanGroup(doc, row.location, row.testId, i, &value, &ex), ex);
            const int graphs = SURVEYREPORT_GraphCount(test);
            for (int j = 0; j < graphs; ++j) {
                SURVEYREPORT_BuildGraph(test, j, &graph);
                failure.Note(Pagimor_SurveyReport_AddAScanGraph(doc, i, graph.title, graph.xRange, graph.marker,
                                                                graph.inch, graph.samples, ASCAN_SAMPLES, &value,
                                                                &ex),
                             ex);
                REPORTJOB_UpdateProgress(1, "Adding Test Result A-Scans");
            }
        }
        if (cancelled)
            break;
    }

    char logo[REPORTJOB_PATH_LEN];
    REPORTJOB_GetLogoPath(logo);
    CDotNetHandle logoEx = nullptr;
    // A failing logo does not count as a layout failure. It is reported only as a warning, and
    // only when nothing else failed.
    const int logoStatus = Pagimor_SurveyReport_AddReportLogoJPG(doc, logo, &value, &logoEx);

    // After a cancel, nothing is written and no message is shown. After a layout failure, the file
    // is not written.
    if (!cancelled && failure.failed) {
        REPORTJOB_ShowFailure(kTitle, "The PDF report could not be laid out.", failure.exception);
    } else if (!cancelled) {
        if (logoStatus < 0)
            REPORTJOB_ShowFailure(kTitle, "The report logo cannot be read; the report is made without it.", logoEx);
        REPORTJOB_UpdateProgress(0, "Creating PDF File");
        // Cancel goes on being honoured while the file is laid out and
        // written; it is taken away only for the final rename.
        PAGIMOR_SetWriteStop(doc, REPORTJOB_WriteStop());
        const int written = Pagimor_SurveyReport_GenerateFile(doc, path, 1, &value, &ex);
        // PAGIMOR_E_STOPPED means the operator cancelled while the file was being written, so no
        // message is shown.
        if (written < 0 && written != PAGIMOR_E_STOPPED)
            REPORTJOB_ShowFailure(kTitle, "The PDF report could not be written.", ex);
        PAGIMOR_DiscardException(ex);
    }
    // This cleanup runs on every path past the file choice, and the result is 0 whether the report
    // was written, cancelled or failed.
    PAGIMOR_DiscardException(failure.exception);
    PAGIMOR_DiscardException(logoEx);
    PAGIMOR_DiscardInstance(doc);
    REPORTJOB_RemoveProgress();
    return 0;
}

int REPORTPDF_GenerateReportThread(void *data)
{
    if (!data)
        return ERROR__NULL_POINTER;
    // The operator goes on logging, editing and opening surveys meanwhile.
    SurveySnapshot snapshot;
    int status = ERROR__NULL_POINTER;
    // The survey is copied on the main thread. Any non-zero status from SURVEYS_TakeSnapshot is
    // returned as ERROR__NULL_POINTER.
    PLATFORM_RunOnMainThread([&] { status = SURVEYS_TakeSnapshot(&snapshot); });
    if (status != 0)
        return ERROR__NULL_POINTER;

    const SurveyHeader &h = snapshot.header;
    const SurveyTestSummary &sum = snapshot.summary;
    // Every pointer points into snapshot, which outlives REPORTPDF_CreateReport. The widths are
    // the field sizes, so Field never reads past a field.
    ReportPdfSurvey survey{};
    survey.fileName = h.fileName;
    survey.fileNameWidth = sizeof h.fileName;
    survey.path = snapshot.path;
    // The order must match the header order of ReportPdfSurvey, because REPORTPDF_CreateReport
    // passes t[k] to the layout calls by position.
    const char *texts[REPORTPDF_HEADER_TEXTS] = {h.title,         h.client,    h.location,     h.assetReference,
                                                 h.surveyCompany, h.startDate, h.endDate,      h.reportNumber,
                                                 h.surveyor,      h.notes};
    const size_t widths[REPORTPDF_HEADER_TEXTS] = {
        sizeof h.title,     sizeof h.client,  sizeof h.location,     sizeof h.assetReference, sizeof h.surveyCompany,
        sizeof h.startDate, sizeof h.endDate, sizeof h.reportNumber, sizeof h.surveyor,       sizeof h.notes};
    for (int k = 0; k < REPORTPDF_HEADER_TEXTS; ++k) {
        survey.texts[k] = texts[k];
        survey.widths[k] = widths[k];
    }
    survey.tests = snapshot.tests.data();
    survey.numberOfTests = int(snapshot.tests.size());
    survey.serialNumber = sum.instrumentSerialNumber;
    survey.count = sum.count;
    survey.total = sum.total;
    survey.flooded = sum.flooded;
    survey.overridden = sum.overridden;
    survey.partial = sum.partial;
    survey.dry = sum.dry;
    return REPORTPDF_CreateReport(&survey);
}
