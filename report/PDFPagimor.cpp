// Owns the report generator's load handle and its document objects: each
// instance collects what its report passes, call by call, and hands the
// whole document to the platform's PDF writer at GenerateFile. Instances
// belong to the worker that created them; only the load handle is shared.
#include "report/PDFPagimor.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/TextStrings.h"
#include "platform/Files.h"
#include "platform/PdfDocument.h"

// Exception object handed out through the CDotNetHandle out-parameter. Raise creates it,
// PAGIMOR_GetExceptionMessage reads its message, and PAGIMOR_DiscardException frees it.
struct PagimorException {
    std::string message;
};

// Tag stored in each instance. Enter compares it, so a survey-report instance passed to a
// certificate entry point (or the reverse) gets PAGIMOR_E_NULL_INSTANCE.
enum PagimorClass { CLASS_SURVEY_REPORT, CLASS_CERTIFICATE };

// Links a test number to its A-scan group block, so the survey AddAScanGraph can find the group by
// number.
struct PagimorGroup {
    int testNumber;
    PdfBlock block;
};

// Holds all document state for one instance. CreateDocument resets every field to its default
// except kind and writeStop, so calling it again starts an empty document on the same instance.
struct PagimorObject {
    PagimorClass kind;
    // Only CreateDocument sets this. NeedDocument raises an exception while it is false.
    bool documentCreated = false;
    // Set by RenderMigraDocument. Only the survey AddTestResults reads it, to refuse further rows.
    bool rendered = false;
    std::string title;
    std::string reportNumber;
    std::string identification;
    std::string logoPath;
    std::vector<PdfBlock> sections;  // the text part, in call order
    // Its rows and emphasis vectors grow together, one emphasis entry per test row.
    PdfBlock results;                // survey test rows
    // Kept in creation order. GenerateFile emits the groups in this order after a page break.
    std::vector<PagimorGroup> groups;
    PdfBlock largeGraphs;            // certificate A-scan
    // Installed through PAGIMOR_SetWriteStop, which needs no document. It is passed by address to
    // PLATFORM_WritePdfDocument.
    PlatformWriteStop writeStop;     // asked by GenerateFile; kept by CreateDocument
};

namespace {

// Handle value of the loaded generator; 0 while not loaded.
constexpr int LOADED_HANDLE = 1;
// More samples than any A-scan has: a bound against a wild count.
constexpr size_t MAX_SAMPLES = 1u << 16;

// The load flag is atomic so calls from different workers can read it without a data race. It
// guards no instance data.
struct PagimorState {
    std::atomic<int> handle{0};
};
PagimorState s_pagimor;

// Turns a null C string into an empty string, so every optional argument can become a field
// without its own check.
std::string Str(const char *s) { return s ? std::string(s) : std::string(); }

// Starts a method call: clears the out-exception, checks the load and the instance.
int Enter(PagimorObject *instance, PagimorClass kind, CDotNetHandle *exception)
{
    // The out-exception is cleared before any check, so a caller never reads a stale exception
    // pointer from an earlier call, even when this call fails.
    if (exception)
        *exception = nullptr;
    // The load check comes before the instance check, so an unloaded generator reports
    // PAGIMOR_E_NOT_LOADED even when the instance is null.
    if (s_pagimor.handle.load() == 0)
        return PAGIMOR_E_NOT_LOADED;
    // A wrong class tag is reported with the same code as a null instance.
    if (!instance || instance->kind != kind)
        return PAGIMOR_E_NULL_INSTANCE;
    return 0;
}

// Allocates without throwing. If allocation fails, the out-pointer stays null but the call still
// returns PAGIMOR_E_EXCEPTION. PAGIMOR_GetExceptionMessage turns a null exception into an empty
// message.
int Raise(CDotNetHandle *exception, const std::string &message)
{
    if (exception)
        *exception = new (std::nothrow) PagimorException{message};
    return PAGIMOR_E_EXCEPTION;
}

// Always returns 0. A successful call's result travels only through returnValue, for example the
// page count from Generate, and is dropped when returnValue is null.
int Done(int *returnValue, int value)
{
    if (returnValue)
        *returnValue = value;
    return 0;
}

// Builds a heading block. These headings separate the field and table blocks in the block list.
PdfBlock SectionBlock(const char *text)
{
    PdfBlock b;
    b.kind = PDF_BLOCK_SECTION;
    b.text = text;
    return b;
}

// Each inner vector is one row, here a label and its value.
PdfBlock FieldsBlock(std::vector<std::vector<std::string>> rows)
{
    PdfBlock b;
    b.kind = PDF_BLOCK_FIELDS;
    b.rows = std::move(rows);
    return b;
}

std::string Number(int n) { return std::to_string(n); }

// Both out-pointers are cleared first, so *instance is null on every failure. Unlike Enter, a null
// instance pointer is checked before the load flag. Allocation failure comes back as
// PAGIMOR_E_OUT_OF_MEMORY instead of a thrown std::bad_alloc. The new object has documentCreated
// false, so adding calls raise until CreateDocument.
int Create(PagimorObject **instance, CDotNetHandle *exception, PagimorClass kind)
{
    if (instance)
        *instance = nullptr;
    if (exception)
        *exception = nullptr;
    if (!instance)
        return PAGIMOR_E_NULL_INSTANCE;
    if (s_pagimor.handle.load() == 0)
        return PAGIMOR_E_NOT_LOADED;
    PagimorObject *object = new (std::nothrow) PagimorObject{};
    if (!object)
        return PAGIMOR_E_OUT_OF_MEMORY;
    object->kind = kind;
    *instance = object;
    return 0;
}

// Callers run this after Enter, so the instance is known to be non-null here.
int NeedDocument(PagimorObject *o, CDotNetHandle *exception)
{
    if (!o->documentCreated)
        return Raise(exception, "CreateDocument has not been called.");
    return 0;
}

int CopySamples(const int *samples, size_t count, std::vector<int32_t> *out, CDotNetHandle *exception)
{
    // A null buffer raises even when the count is zero.
    if (!samples)
        return Raise(exception, "The A-scan has no samples.");
    // MAX_SAMPLES is 65536: a count of 65536 is copied, 65537 raises, and nothing is stored either
    // way.
    if (count > MAX_SAMPLES)
        return Raise(exception, "The A-scan has too many samples.");
    // The samples are copied, so the caller's buffer need not outlive the call.
    out->assign(samples, samples + count);
    return 0;
}

int AddGraph(PdfBlock *block, const char *title, double xRange, double marker, int inch, const int *samples,
             size_t numberOfSamples, int *returnValue, CDotNetHandle *exception)
{
    PdfAScan g;
    // Samples are copied and checked before any other field, so a rejected A-scan leaves the block
    // unchanged.
    if (int rc = CopySamples(samples, numberOfSamples, &g.samples, exception))
        return rc;
    g.title = Str(title);
    g.xRange = xRange;
    g.marker = marker;
    g.inch = inch;
    block->graphs.push_back(std::move(g));
    return Done(returnValue, 0);
}

// Callers run Enter first. This adds the document check and the image check.
int AddLogo(PagimorObject *o, const char *path, int *returnValue, CDotNetHandle *exception)
{
    if (int rc = NeedDocument(o, exception))
        return rc;
    std::string reason;
    if (PLATFORM_CheckImageFile(path, &reason) != 0) {
        // A failed check also drops any logo accepted earlier, so the document ends with no logo
        // instead of an older one.
        o->logoPath.clear();
        return Raise(exception, "The logo \"" + PLATFORM_PathDisplayText(path) + "\" cannot be read: " + reason);
    }
    o->logoPath = Str(path);
    return Done(returnValue, 0);
}

// The only place GenerateFile checks for a document. The block list is already built by then, and
// the instance itself is not changed.
int Generate(PagimorObject *o, const std::vector<PdfBlock> &blocks, const char *path, int *returnValue,
             CDotNetHandle *exception)
{
    if (int rc = NeedDocument(o, exception))
        return rc;
    PdfDocumentSpec doc;
    doc.title = o->title;
    doc.reportNumber = o->reportNumber;
    doc.identification = o->identification;
    doc.logoPath = o->logoPath;
    doc.blocks = blocks;
    std::string reason;
    int pages = 0;
    // The writer reports the page count through pages and a failure text through reason. It can be
    // stopped through the instance's writeStop.
    const int written = PLATFORM_WritePdfDocument(doc, path, &reason, &pages, &o->writeStop);
    // A stop returns its own code and creates no exception.
    if (written == PDFDOC_STOPPED)
        return PAGIMOR_E_STOPPED;
    if (written != PDFDOC_OK)
        return Raise(exception, reason);
    // On success the page count is the call's result.
    return Done(returnValue, pages);
}

}  // namespace

// Returns LOADED_HANDLE (1) when it changes the state from unloaded to loaded, and 0 when the
// generator was already loaded.
int Initialize_Pagimor(void)
{
    if (s_pagimor.handle.load() != 0)
        return 0;
    s_pagimor.handle.store(LOADED_HANDLE);
    return LOADED_HANDLE;
}

// Existing instances stay allocated. Until the next Initialize_Pagimor, every Create and Enter
// returns PAGIMOR_E_NOT_LOADED, while the discard calls still work.
int Close_Pagimor(void)
{
    if (s_pagimor.handle.load() == 0)
        return 0;
    s_pagimor.handle.store(0);
    return 0;
}

int Pagimor_SurveyReport__Create(Pagimor_SurveyReport *instance, CDotNetHandle *exception)
{
    return Create(instance, exception, CLASS_SURVEY_REPORT);
}

int Pagimor_SystemTestCertificate__Create(Pagimor_SystemTestCertificate *instance, CDotNetHandle *exception)
{
    return Create(instance, exception, CLASS_CERTIFICATE);
}

// ---- Survey report

int Pagimor_SurveyReport_CreateDocument(Pagimor_SurveyReport o, const char *title, const char *reportNumber,
                                        const char *identification, int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_SURVEY_REPORT, exception))
        return rc;
    // Kind and writeStop are saved across the reset. A stop installed before this call keeps
    // working for the new document.
    PagimorClass kind = o->kind;
    PlatformWriteStop stop = std::move(o->writeStop);
    *o = PagimorObject{};
    o->kind = kind;
    o->writeStop = std::move(stop);
    o->documentCreated = true;
    o->title = Str(title);
    o->reportNumber = Str(reportNumber);
    o->identification = Str(identification);
    o->results.kind = PDF_BLOCK_TABLE;
    // Twelve headings, matched by index to the twelve widths and to the twelve cells
    // AddTestResults builds.
    o->results.headings = {"No.",      "Date / Time", "Location", "ID",          "Member Size", "Member Type",
                           "Position", "Surface",     "Preparation", "Result", "Remarks",     "System Test"};
    o->results.widths = {4.5, 10, 9, 7.5, 8, 10, 9, 8, 12, 11, 13, 10};
    // Index 9 is the "Result" column, counting from 0 at "No.".
    o->results.emphasisColumn = 9;
    return Done(returnValue, 0);
}

int Pagimor_SurveyReport_AddSurveyDetails(Pagimor_SurveyReport o, const char *title, const char *client,
                                          const char *location, const char *assetReference,
                                          const char *surveyCompany, const char *startDate, const char *endDate,
                                          const char *reportNumber, const char *surveyor, const char *notes,
                                          int numberOfTests, int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_SURVEY_REPORT, exception))
        return rc;
    if (int rc = NeedDocument(o, exception))
        return rc;
    // Each call appends a heading and a field block, so details appear in the order of the calls.
    // numberOfTests is printed as given and not compared with the rows added.
    o->sections.push_back(SectionBlock("Survey Details"));
    o->sections.push_back(FieldsBlock({{"Title", Str(title)},
                                       {"Client", Str(client)},
                                       {"Location", Str(location)},
                                       {"Asset Reference", Str(assetReference)},
                                       {"Survey Company", Str(surveyCompany)},
                                       {"Surveyor", Str(surveyor)},
                                       {"Start Date", Str(startDate)},
                                       {"End Date", Str(endDate)},
                                       {"Report Number", Str(reportNumber)},
                                       {"Number of Tests", Number(numberOfTests)},
                                       {"Notes", Str(notes)}}));
    return Done(returnValue, 0);
}

int Pagimor_SurveyReport_AddTestResultSummary(Pagimor_SurveyReport o, const char *text1, const char *text2,
                                              const char *model, const char *serialNumber, int count, int total,
                                              int flooded, int overridden, int partial, int dry, int *returnValue,
                                              CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_SURVEY_REPORT, exception))
        return rc;
    if (int rc = NeedDocument(o, exception))
        return rc;
    PdfBlock fields = FieldsBlock({{"Instrument", Str(model)},
                                   {"Serial Number", Str(serialNumber)},
                                   {"Total Tests", Number(total)},
                                   {"Dry", Number(dry)},
                                   {"Flooded", Number(flooded)},
                                   {"Partially Flooded", Number(partial)},
                                   {"Overridden", Number(overridden)}});
    // Entries match the first seven rows by index. For example, flooded = 2 alerts row 4
    // ("Flooded"). Partial alerts row 5 and overridden alerts row 6. Rows appended below get no
    // emphasis entry.
    fields.emphasis = {0, 0, 0, 0, flooded > 0 ? PDF_EMPHASIS_ALERT : 0, partial > 0 ? PDF_EMPHASIS_ALERT : 0,
                       overridden > 0 ? PDF_EMPHASIS_ALERT : 0};
    // The spare texts and count carry nothing today; shown only when given.
    if (text1 && *text1)
        fields.rows.push_back({"Note", text1});
    if (text2 && *text2)
        fields.rows.push_back({"Note", text2});
    if (count != 0)
        fields.rows.push_back({"Count", Number(count)});
    o->sections.push_back(SectionBlock("Test Result Summary"));
    o->sections.push_back(std::move(fields));
    return Done(returnValue, 0);
}

int Pagimor_SurveyReport_AddTestResults(Pagimor_SurveyReport o, const char *dateTime, const char *location,
                                        const char *testId, const char *memberSize, const char *result,
                                        int memberType, const char *position, const char *spare1,
                                        const char *surfaceCondition, const char *surfacePreparation,
                                        const char *spare2, const char *remarks, const char *systemTestTime,
                                        int testNumber, int inch, int tested, int flooded, int overridden,
                                        int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_SURVEY_REPORT, exception))
        return rc;
    if (int rc = NeedDocument(o, exception))
        return rc;
    // Rows added after the render flag is set are refused with an exception, and nothing is
    // appended.
    if (o->rendered)
        return Raise(exception, "Test rows cannot follow RenderMigraDocument.");
    // Non-empty spare texts are joined to the remarks with newlines. Remarks "" with spares "A"
    // and "B" gives "A\nB". Remarks "R" with spare1 "A" gives "R\nA".
    std::string remarkText = Str(remarks);
    for (const char *spare : {spare1, spare2})
        if (spare && *spare)
            remarkText += std::string(remarkText.empty() ? "" : "\n") + spare;
    // The cell order follows the table headings, not the argument order. result goes into column 9
    // and memberType into column 5, as the text TEXT_Entry returns for it.
    o->results.rows.push_back({Number(testNumber), Str(dateTime), Str(location), Str(testId), Str(memberSize),
                               TEXT_Entry(apcTEXT_MemberType, memberType), Str(position), Str(surfaceCondition),
                               Str(surfacePreparation), Str(result), remarkText, Str(systemTestTime)});
    // One emphasis entry per row keeps emphasis the same length as rows. A row is alerted when
    // either flooded or overridden is nonzero.
    o->results.emphasis.push_back(flooded || overridden ? PDF_EMPHASIS_ALERT : PDF_EMPHASIS_NONE);
    (void)inch;
    (void)tested;
    return Done(returnValue, 0);
}

int Pagimor_SurveyReport_RenderMigraDocument(Pagimor_SurveyReport o, int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_SURVEY_REPORT, exception))
        return rc;
    if (int rc = NeedDocument(o, exception))
        return rc;
    // Only the flag changes. No output is produced here.
    o->rendered = true;
    return Done(returnValue, 0);
}

int Pagimor_SurveyReport_CreateNewAScanGroup(Pagimor_SurveyReport o, const char *location, const char *testId,
                                             int testNumber, int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_SURVEY_REPORT, exception))
        return rc;
    if (int rc = NeedDocument(o, exception))
        return rc;
    // Duplicate test numbers are allowed, and each call adds a new group. Test 3 at location "L"
    // with ID "X" is headed "Test 3    Location: L    ID: X".
    PagimorGroup g{testNumber, PdfBlock{}};
    g.block.kind = PDF_BLOCK_ASCAN_GROUP;
    g.block.text = "Test " + Number(testNumber) + "    Location: " + Str(location) + "    ID: " + Str(testId);
    g.block.emptyText = "No A-scan was received for this test.";
    o->groups.push_back(std::move(g));
    return Done(returnValue, 0);
}

int Pagimor_SurveyReport_AddAScanGraph(Pagimor_SurveyReport o, int testNumber, const char *title, double xRange,
                                       double floodedMarker, int inch, const int *samples, size_t numberOfSamples,
                                       int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_SURVEY_REPORT, exception))
        return rc;
    if (int rc = NeedDocument(o, exception))
        return rc;
    PagimorGroup *group = nullptr;
    // The search runs newest first, so with duplicate test numbers the graph goes to the group
    // created last.
    for (auto it = o->groups.rbegin(); it != o->groups.rend() && !group; ++it)
        if (it->testNumber == testNumber)
            group = &*it;
    // With no matching group, the graph is refused and nothing is stored.
    if (!group)
        return Raise(exception, "There is no A-scan group for test " + Number(testNumber) + ".");
    return AddGraph(&group->block, title, xRange, floodedMarker, inch, samples, numberOfSamples, returnValue,
                    exception);
}

int Pagimor_SurveyReport_AddReportLogoJPG(Pagimor_SurveyReport o, const char *path, int *returnValue,
                                          CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_SURVEY_REPORT, exception))
        return rc;
    return AddLogo(o, path, returnValue, exception);
}

int Pagimor_SurveyReport_GenerateFile(Pagimor_SurveyReport o, const char *path, int flags, int *returnValue,
                                      CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_SURVEY_REPORT, exception))
        return rc;
    // The blocks are copies, so the instance is unchanged and GenerateFile can be called again.
    std::vector<PdfBlock> blocks = o->sections;
    // The results heading and table are always emitted, even with no test rows.
    blocks.push_back(SectionBlock("Test Results"));
    blocks.push_back(o->results);
    // The A-scan part, with its page break and heading, is emitted only when at least one group
    // exists.
    if (!o->groups.empty()) {
        PdfBlock pageBreak;
        pageBreak.kind = PDF_BLOCK_PAGE_BREAK;
        blocks.push_back(pageBreak);
        blocks.push_back(SectionBlock("A-Scan Results"));
        for (const PagimorGroup &g : o->groups)
            blocks.push_back(g.block);
    }
    (void)flags;
    return Generate(o, blocks, path, returnValue, exception);
}

// ---- System-test certificate

int Pagimor_SystemTestCertificate_CreateDocument(Pagimor_SystemTestCertificate o, const char *text1,
                                                 const char *text2, const char *text3, const char *text4,
                                                 const char *text5, const char *text6, const char *text7,
                                                 const char *text8, const char *text9, const char *text10,
                                                 const char *text11, int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_CERTIFICATE, exception))
        return rc;
    // Same reset as the survey CreateDocument. All earlier sections, graphs and the logo are
    // dropped, and the stop is kept.
    PlatformWriteStop stop = std::move(o->writeStop);
    *o = PagimorObject{};
    o->kind = CLASS_CERTIFICATE;
    o->writeStop = std::move(stop);
    o->documentCreated = true;
    o->title = Str(text1);
    // text2 appears twice: after the app name in the identification, and as the software version
    // row.
    o->identification = std::string(TEXT_GetAppName()) + " " + Str(text2);

    o->sections.push_back(SectionBlock("Instrument"));
    o->sections.push_back(FieldsBlock({{"Serial Number", Str(text3)},
                                       {"Instrument Versions", Str(text4)},
                                       {"Software Version", Str(text2)}}));

    const std::string verdict = Str(text7);
    PdfBlock test = FieldsBlock({{"Test Date", Str(text5)},
                                 {"Test Pot Diameter", Str(text6)},
                                 {"Result", verdict},
                                 {"Signal Level", Str(text9)},
                                 {"Noise Level", Str(text10)},
                                 {"Ringdown", Str(text11)}});
    // Alerts a level whose text contains "(Fail)" anywhere. For example, "12 dB (Fail)" alerts the
    // Noise Level row.
    auto mark = [](const std::string &s) {
        return s.find("(Fail)") != std::string::npos ? PDF_EMPHASIS_ALERT : PDF_EMPHASIS_NONE;
    };
    // rfind with position 0 is a prefix test. "Passed ..." is marked good, "Failed ..." is
    // alerted, and any other text is unmarked.
    const int verdictMark = verdict.rfind("Passed", 0) == 0   ? PDF_EMPHASIS_GOOD
                            : verdict.rfind("Failed", 0) == 0 ? PDF_EMPHASIS_ALERT
                                                              : PDF_EMPHASIS_NONE;
    // Indices follow the six rows: 2 is Result, and 3 to 5 are signal, noise and ringdown. The
    // optional remarks row added below has no entry.
    test.emphasis = {0, 0, verdictMark, mark(Str(text9)), mark(Str(text10)), mark(Str(text11))};
    if (text8 && *text8)
        test.rows.push_back({"Remarks", text8});
    o->sections.push_back(SectionBlock("System Test"));
    o->sections.push_back(std::move(test));
    // The reset cleared this kind, so it is set again here. Every certificate A-scan goes into
    // this one block.
    o->largeGraphs.kind = PDF_BLOCK_ASCAN_LARGE;
    return Done(returnValue, 0);
}

// Checks only the instance. The document handle and all text arguments are ignored, and the call
// returns 0.
int Pagimor_SystemTestCertificate_AddSystemTestDetails(Pagimor_SystemTestCertificate o,
                                                       MigraDoc_DocumentObjectModel_Document document,
                                                       const char *, const char *, const char *, const char *,
                                                       const char *, const char *, const char *, const char *,
                                                       const char *, const char *, int *returnValue,
                                                       CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_CERTIFICATE, exception))
        return rc;
    (void)document;
    return Done(returnValue, 0);
}

// Creates no group and needs no document. Certificate graphs need no group.
int Pagimor_SystemTestCertificate_CreateNewAScanGroup(Pagimor_SystemTestCertificate o, int *returnValue,
                                                      CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_CERTIFICATE, exception))
        return rc;
    return Done(returnValue, 0);
}

// Takes no test number. Each graph is appended to the single large A-scan block.
int Pagimor_SystemTestCertificate_AddAScanGraph(Pagimor_SystemTestCertificate o, const char *title, double xRange,
                                                double floodedMarker, int inch, const int *samples,
                                                size_t numberOfSamples, int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_CERTIFICATE, exception))
        return rc;
    if (int rc = NeedDocument(o, exception))
        return rc;
    return AddGraph(&o->largeGraphs, title, xRange, floodedMarker, inch, samples, numberOfSamples, returnValue,
                    exception);
}

int Pagimor_SystemTestCertificate_AddReportLogoJPG(Pagimor_SystemTestCertificate o, const char *path,
                                                   int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_CERTIFICATE, exception))
        return rc;
    return AddLogo(o, path, returnValue, exception);
}

int Pagimor_SystemTestCertificate_RenderMigraDocument(Pagimor_SystemTestCertificate o, int *returnValue,
                                                      CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_CERTIFICATE, exception))
        return rc;
    if (int rc = NeedDocument(o, exception))
        return rc;
    // Only the flag changes. The certificate calls never read it.
    o->rendered = true;
    return Done(returnValue, 0);
}

int Pagimor_SystemTestCertificate_GenerateFile(Pagimor_SystemTestCertificate o, const char *path, int flags,
                                               int *returnValue, CDotNetHandle *exception)
{
    if (int rc = Enter(o, CLASS_CERTIFICATE, exception))
        return rc;
    std::vector<PdfBlock> blocks = o->sections;
    // The A-scan heading and block are emitted only when at least one graph was accepted.
    if (!o->largeGraphs.graphs.empty()) {
        blocks.push_back(SectionBlock("System Test A-Scan"));
        blocks.push_back(o->largeGraphs);
    }
    // The signature block is always last, with three one-cell rows.
    PdfBlock signatures;
    signatures.kind = PDF_BLOCK_SIGNATURES;
    signatures.rows = {{"Tested by"}, {"Signature"}, {"Date"}};
    blocks.push_back(signatures);
    (void)flags;
    return Generate(o, blocks, path, returnValue, exception);
}

// ---- Handles

void PAGIMOR_GetExceptionMessage(CDotNetHandle exception, char *message, size_t size)
{
    // A null or zero-size buffer is left untouched.
    if (!message || size == 0)
        return;
    // snprintf cuts the message to size − 1 characters and always terminates it. A null exception
    // gives an empty string, so size 1 always yields "".
    snprintf(message, size, "%s", exception ? exception->message.c_str() : "");
}

// Frees an exception made by Raise. Deleting null does nothing.
void PAGIMOR_DiscardException(CDotNetHandle exception) { delete exception; }

// Frees the instance together with every block it holds. Deleting null does nothing.
void PAGIMOR_DiscardInstance(PagimorObject *instance) { delete instance; }

// Needs neither the load flag nor a document. A stop installed here survives later CreateDocument
// calls.
void PAGIMOR_SetWriteStop(struct PagimorObject *instance, PlatformWriteStop stop)
{
    if (instance)
        instance->writeStop = std::move(stop);
}
