// The system-test certificate worker. It works on a copy of the stored
// system-test record taken on the main thread, so a system test that runs
// meanwhile cannot change the certificate half way.
#include "report/SystemTestReportDocument.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/TextStrings.h"
#include "platform/EventLoop.h"
#include "report/PDFPagimor.h"
#include "report/ReportJob.h"

namespace {

const char kTitle[] = "System Test Report";
const char kVersion[] = "v1.1.15";

// Starts from a zeroed struct, so the result is defined even if the conversion fails.
struct tm LocalTime(int32_t seconds)
{
    const time_t t = seconds;
    struct tm local {};
    localtime_r(&t, &local);
    return local;
}

// Gives "(Fail)" only for the one measurement that the record's failure reason names, and "(Ok)"
// for the others.
const char *Mark(const SystemTestRecord *r, int reason) { return r->failureReason == reason ? "(Fail)" : "(Ok)"; }

}  // namespace

void SYSTEMTESTREPORTPDF_DefaultFileName(const SystemTestRecord *record, char *out, size_t size)
{
    const struct tm local = LocalTime(record->testTime);
    char stamp[32];
    // The day, month and year are two digits each, and the time has no separator. For example,
    // serial 42 tested at 14:05 on 3 March 2021 gives SystemTest_000042_030321_1405.pdf.
    strftime(stamp, sizeof stamp, "%d%m%y_%H%M", &local);
    snprintf(out, size, "SystemTest_%06ld_%s.pdf", long(record->serialNumber), stamp);
}

void SYSTEMTESTREPORTPDF_BuildTexts(const SystemTestRecord *r,
                                    char t[SYSTEMTESTREPORT_TEXTS][SYSTEMTESTREPORT_TEXT_LEN])
{
    const size_t n = SYSTEMTESTREPORT_TEXT_LEN;
    snprintf(t[0], n, "%s", kTitle);
    snprintf(t[1], n, "%s", kVersion);
    char serial[20];
    snprintf(serial, sizeof serial, "%06ld", long(r->serialNumber));
    snprintf(t[2], n, "%s", serial);
    // The version is split into two fields: the low 16 bits and bits 16 to 27. For example,
    // 0x00030012 prints "MV0018 FV0003".
    const unsigned mv = r->instrumentVersion & 0xFFFFu;
    const unsigned fv = (r->instrumentVersion >> 16) & 0x0FFFu;
    snprintf(t[3], n, "MV%04u FV%04u", mv, fv);
    const struct tm local = LocalTime(r->testTime);
    char date[32];
    strftime(date, sizeof date, "%d-%b-%Y %H:%M", &local);
    snprintf(t[4], n, "%s", date);
    snprintf(t[5], n, "%d mm", int(r->potDiameter));
    // Only a failed verdict adds its reason on a second line.
    if (r->verdict == SYSTEMTEST_RESULT__FAILED)
        snprintf(t[6], n, "%s\n%s", TEXT_Entry(apcTEXT_SystemTestResult, r->verdict),
                 TEXT_Entry(apcTEXT_SystemTestFailureReason, r->failureReason));
    else
        snprintf(t[6], n, "%s", TEXT_Entry(apcTEXT_SystemTestResult, r->verdict));
    // This slot stays empty, but it is still passed in its place among the document's texts.
    t[7][0] = '\0';
    snprintf(t[8], n, "%d%% %s", int(r->signalPercent), Mark(r, SYSTEMTEST_FAILURE__SIGNAL_LOW));
    snprintf(t[9], n, "%d%% %s", int(r->noisePercent), Mark(r, SYSTEMTEST_FAILURE__NOISE));
    // Ringdown is stored in nanoseconds. For example, 1250 ns prints "1.25us".
    snprintf(t[10], n, "%4.2fus %s", double(r->ringdownNs) / 1000.0, Mark(r, SYSTEMTEST_FAILURE__RINGDOWN));
}

int SYSTEMTESTREPORTPDF_GenerateReportThread(void *data)
{
    (void)data;
    SystemTestRecord record{};
    // The copy is taken on the main thread; when no results are stored, the record stays all zero.
    PLATFORM_RunOnMainThread([&] {
        if (const SystemTestRecord *stored = SYSTEMTEST_GetResults())
            record = *stored;
    });

    char defaultName[REPORTJOB_PATH_LEN];
    SYSTEMTESTREPORTPDF_DefaultFileName(&record, defaultName, sizeof defaultName);
    char path[REPORTJOB_PATH_LEN];
    // Closing the file dialog ends the worker before any progress popup is shown.
    if (!REPORTJOB_ChooseOutputFile(defaultName, "Save System Test Report", path))
        return 0;

    REPORTJOB_ShowProgress("Report Generator");
    char t[SYSTEMTESTREPORT_TEXTS][SYSTEMTESTREPORT_TEXT_LEN];
    SYSTEMTESTREPORTPDF_BuildTexts(&record, t);
    REPORTJOB_SetProgressMaximum(3);
    REPORTJOB_UpdateProgress(0, "Creating Report");

    int value = 0;
    CDotNetHandle ex = nullptr;
    Pagimor_SystemTestCertificate doc = nullptr;
    Initialize_Pagimor();
    Pagimor_SystemTestCertificate__Create(&doc, &ex);
    int status = Pagimor_SystemTestCertificate_CreateDocument(doc, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7],
                                                              t[8], t[9], t[10], &value, &ex);
    REPORTJOB_UpdateProgress(0, "Adding Test Result A-Scan");
    Pagimor_SystemTestCertificate_RenderMigraDocument(doc, &value, nullptr);
    // Cancel is checked only once here, after the document has been built and rendered.
    const int cancelled = REPORTJOB_UserCancelled();

    // The graph call takes plain ints, so the record's samples are copied into this array first.
    int samples[ASCAN_SAMPLES];
    for (int i = 0; i < ASCAN_SAMPLES; ++i)
        samples[i] = record.aScan[i];
    Pagimor_SystemTestCertificate_AddAScanGraph(doc, "System Test A-Scan", double(uint32_t(record.aScanRange)),
                                                double(record.potDiameter), 0, samples, ASCAN_SAMPLES,
                                                &value, nullptr);
    char logo[REPORTJOB_PATH_LEN];
    REPORTJOB_GetLogoPath(logo);
    CDotNetHandle logoEx = nullptr;
    const int logoStatus = Pagimor_SystemTestCertificate_AddReportLogoJPG(doc, logo, &value, &logoEx);

    // The file is written only when the user did not cancel and the document was created. A logo
    // failure is reported only in that case, and the report is still written.
    if (!cancelled && status >= 0) {
        if (logoStatus < 0)
            REPORTJOB_ShowFailure(kTitle, "The report logo cannot be read; the report is made without it.", logoEx);
        REPORTJOB_UpdateProgress(0, "Creating PDF File");
        // The creation exception is dropped here, so that a failure shown later comes from the
        // file write.
        PAGIMOR_DiscardException(ex);
        ex = nullptr;
        // A Cancel after the one look above still stops the file.
        PAGIMOR_SetWriteStop(doc, REPORTJOB_WriteStop());
        status = Pagimor_SystemTestCertificate_GenerateFile(doc, path, 1, &value, &ex);
    }
    // A stop requested through Cancel is not reported as a failure.
    if (status < 0 && status != PAGIMOR_E_STOPPED)
        REPORTJOB_ShowFailure(kTitle, "The system test report could not be created.", ex);
    PAGIMOR_DiscardException(ex);
    PAGIMOR_DiscardException(logoEx);
    PAGIMOR_DiscardInstance(doc);
    REPORTJOB_RemoveProgress();
    return 0;
}
