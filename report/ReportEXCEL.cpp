// The spreadsheet survey report worker. Owns, per worker thread, the handles
// of the workbook being built; every text it writes is built here from the
// survey snapshot it was given.
#include "report/ReportEXCEL.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/AppLog.h"
#include "core/MyStringUtils.h"
#include "core/Orvandel.h"
#include "core/TextStrings.h"
#include "platform/ExcelReport.h"
#include "platform/Files.h"
#include "platform/UserInterface.h"
#include "report/ReportFileName.h"
#include "ui/ReportProgressPanel.h"

namespace {

const char kTitle[] = "Create Excel Report";
const char kAScanSheetName[] = "A-Scan Data";
// Indexed by column minus one in REPORTEXCEL_SetColumnWidths, so the ten entries set the widths of
// columns 1 to 10 of the details sheet.
const int kColumnWidths[] = {30, 30, 30, 15, 15, 15, 20, 20, 20, 40};  // A..J
// Order must match the values array in REPORTEXCEL_AddSurveyDetails: label k goes in column 1 and
// value k in column 2 of the same row.
const char *const kDetailLabels[] = {"Title",         "Client",   "Location",  "Asset Reference",
                                     "Survey Company", "Surveyor", "Report Number", "Start Date",
                                     "End Date",       "Notes"};
// Order must match the counts array in REPORTEXCEL_AddTestResultSummary: total, dry, flooded,
// partial, overridden.
const char *const kSummaryLabels[] = {"No. Tests", "No. Dry", "No. Flooded", "No. Partial Flooded",
                                      "No. Forced Flooded"};
// Heading k goes in column k+1, and REPORTEXCEL_AddTestResultRow writes each test's values to
// columns 1 to 10 in this same order.
const char *const kHeadings[] = {"Date and Time", "Location",            "ID",     "Member Size", "Member Type",
                                 "Test Position", "Surface Condition", "Surface Preparation", "Result", "Notes"};
// These fill rows 1 to 6 of column 1, and REPORTEXCEL_AddAScanColumns writes each cycle's values
// to rows 1 to 6 in the same order.
const char *const kAScanLabels[] = {"ID", "Test No", "Gain dB", "Gain Mode", "A-Scan Range", "Result"};
// Millimetres per inch, as the instrument's units have it in single precision.
const double kMmPerInch = static_cast<double>(25.4f);

// FIRST_ASCAN_COLUMN is 2 because column 1 of each A-scan sheet holds the labels, and
// ASCAN_SAMPLE_ROW is 7 because the six labels in kAScanLabels take rows 1 to 6.
enum {
    TEXT_LEN = 256,
    REF_LEN = 16,
    FIRST_ASCAN_COLUMN = 2,
    ASCAN_SAMPLE_ROW = 7,  // row of sample 0
};

// The workbook being built by this thread's report.
struct ReportExcelState {
    // Set by REPORTEXCEL_CreateReport and kept by ReleaseHandles, because CreateReport discards
    // this handle itself after the workbook is built.
    CAObjHandle application = 0;
    CAObjHandle workbook = 0;
    CAObjHandle detailsSheet = 0;
    CAObjHandle aScanSheet = 0;
    // Only used to name the next A-scan sheet; it is cleared along with the rest of the state by
    // ReleaseHandles.
    int aScanSheets = 0;  // A-scan sheets added so far
    // Holds the most recent negative status passed to Failed, and is shown in the error popup.
    int failure = 0;      // status of the call that failed
    // Progress panel handle, used by Step and by the cancel checks.
    int popup = 0;
    std::vector<CAObjHandle> sheets;  // every sheet handle taken, released at the end
};
// Each thread has its own workbook state, and the helpers below read it instead of taking it as a
// parameter, so a whole report is built on one thread.
thread_local ReportExcelState t_report;

// Stops at the first NUL or at width, whichever comes first, so a fixed-size field filled with no
// terminator still gives a bounded string of width characters.
std::string Field(const char *text, size_t width) { return std::string(text, strnlen(text, width)); }

// Every value, numbers included, is written as text. If the row and column cannot be made into a
// cell reference, nothing is written. Most callers ignore the returned status.
int Put(CAObjHandle sheet, int row, int column, const char *text)
{
    char ref[REF_LEN];
    if (STRING_CoordsToExcelCellRef(ref, sizeof ref, row, column) != ERROR__SUCCESS)
        return EXCELRPT_ERR_BAD_REFERENCE;
    return ExcelRpt_SetCellValue(sheet, ref, EXCELRPT_VALUE_TEXT, text);
}

// "A1:B2"-style range of columns first..last, rows top..bottom.
std::string Range(int first, int top, int last, int bottom)
{
    char a[8] = "", b[8] = "", range[2 * REF_LEN];
    STRING_ColumnNumberToLetter(a, sizeof a, first);
    STRING_ColumnNumberToLetter(b, sizeof b, last);
    snprintf(range, sizeof range, "%s%d:%s%d", a, top, b, bottom);
    return range;
}

// Applies each attribute in turn; false at the first that fails.
bool Format(CAObjHandle sheet, const std::string &range, std::initializer_list<std::pair<int, int>> attributes)
{
    // Attributes after a failing one are not applied.
    for (const auto &[attribute, value] : attributes)
        if (ExcelRpt_SetCellRangeAttribute(sheet, range.c_str(), attribute, value) < 0)
            return false;
    return true;
}

// Formats only the column 1 cell of the row: left-aligned, size 12, bold.
bool FormatSectionTitle(CAObjHandle sheet, int row)
{
    return Format(sheet, Range(1, row, 1, row),
                  {{EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT, EXCEL_HALIGN_LEFT},
                   {EXCELRPT_RANGE_ATTR_FONT_SIZE, 12},
                   {EXCELRPT_RANGE_ATTR_FONT_BOLD, 1}});
}

bool FormatLeft(CAObjHandle sheet, const std::string &range)
{
    return Format(sheet, range, {{EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT, EXCEL_HALIGN_LEFT}});
}

// Asks for the output file: true with path filled when one was chosen.
bool ChooseOutputFile(const SurveySnapshot &survey, char path[MAX_PATHNAME_LEN])
{
    const SurveyHeader &header = survey.header;
    const std::string name = REPORTFILENAME_SurveyFileName(header.fileName, sizeof header.fileName, survey.path);
    char defaultName[MAX_PATHNAME_LEN];
    REPORTFILENAME_ForSurvey(name.c_str(), name.size(), time(nullptr), ".xlsx", defaultName, sizeof defaultName);
    char folder[MAX_PATHNAME_LEN] = "";
    ORVANDEL_GetMyDocumentsPath(folder, sizeof folder);
    // Cleared first so that a dialog that leaves path unchanged is still treated as having no file
    // chosen.
    path[0] = '\0';
    int chosen = FileSelectPopupEx(folder, defaultName, "*.xlsx", "Save Excel Report", VAL_SAVE_BUTTON, 0, 1, path);
    return chosen != VAL_NO_FILE_SELECTED && path[0] != '\0';
}

// A new sheet after the last one, named; remembered for release.
int AddNamedSheet(const char *name, CAObjHandle *sheet)
{
    int status = ExcelRpt_WorksheetNew(t_report.workbook, -1, sheet);
    if (status < 0)
        return status;
    t_report.sheets.push_back(*sheet);
    return ExcelRpt_SetWorksheetAttribute(*sheet, EXCELRPT_SHEET_ATTR_NAME, name);
}

// The next A-scan sheet: "A-Scan Data", then "A-Scan Data 2" and so on.
int AddAScanSheet(void)
{
    char name[EXCEL_MAX_SHEET_NAME_LEN + 1];
    if (t_report.aScanSheets == 0)
        snprintf(name, sizeof name, "%s", kAScanSheetName);
    else
        snprintf(name, sizeof name, "%s %d", kAScanSheetName, t_report.aScanSheets + 1);
    // The new sheet replaces t_report.aScanSheet, so later cells are written to it.
    int status = AddNamedSheet(name, &t_report.aScanSheet);
    if (status == 0)
        ++t_report.aScanSheets;
    return status;
}

// Discards every recorded sheet handle, then the workbook handle, and resets all state except the
// application handle, which is still owned by REPORTEXCEL_CreateReport.
void ReleaseHandles(void)
{
    for (CAObjHandle sheet : t_report.sheets)
        CA_DiscardObjHandle(sheet);
    if (t_report.workbook)
        CA_DiscardObjHandle(t_report.workbook);
    const CAObjHandle application = t_report.application;
    t_report = ReportExcelState{};
    t_report.application = application;
}

// Remembers the status and says whether the call failed.
bool Failed(int status)
{
    if (status >= 0)
        return false;
    t_report.failure = status;
    return true;
}

// BuildWorkbook calls this with increment 1 for each counted step and 0 for the first and last
// messages.
void Step(int increment, const char *text)
{
    PROGRESSPANEL_UpdateProgress(t_report.popup, increment, text);
}

}  // namespace

// The argument is only checked for null. The report uses a snapshot taken here by
// SURVEYS_TakeSnapshot. If there is no argument or the snapshot fails, CreateReport gets null and
// returns without any popup. The thread's result is always 0.
int REPORTEXCEL_GenerateReportThread(void *survey)
{
    if (!survey) {
        REPORTEXCEL_CreateReport(nullptr);
        return 0;
    }
    SurveySnapshot snapshot;
    if (SURVEYS_TakeSnapshot(&snapshot) != ERROR__SUCCESS)
        REPORTEXCEL_CreateReport(nullptr);
    else
        REPORTEXCEL_CreateReport(&snapshot);
    return 0;
}

// Order: check the survey, ask for the output file, start the spreadsheet application minimized,
// then build the workbook. If the user closes the file dialog without choosing, the result is
// success and nothing is created.
ResultCode REPORTEXCEL_CreateReport(const SurveySnapshot *survey)
{
    if (!survey)
        return ERROR__NULL_POINTER;
    if (survey->tests.empty()) {
        MessagePopup(kTitle, "There are no Tests in the Survey.\rReport cancelled.");
        return ERROR__SURVEY_EMPTY;
    }
    char path[MAX_PATHNAME_LEN];
    if (!ChooseOutputFile(*survey, path))
        return ERROR__SUCCESS;

    CAObjHandle application = 0;
    int status = ExcelRpt_ApplicationNew(1, &application);
    if (status >= 0)
        status = ExcelRpt_SetApplicationAttribute(application, EXCELRPT_APP_ATTR_WINDOW_STATE,
                                                  EXCEL_WINDOW_STATE_MINIMIZED);
    ResultCode result;
    if (status >= 0) {
        // Stored so that BuildWorkbook and its helpers reach the application through the thread
        // state.
        t_report.application = application;
        result = REPORTEXCEL_BuildWorkbook(survey, path);
    } else {
        char message[64];
        snprintf(message, sizeof message, "Error Opening Excel\rCode %d\r", status);
        MessagePopup(kTitle, message);
        result = ERROR__ACTIVEX;
    }
    // The application handle is discarded whenever one was obtained, even when setting its window
    // state failed.
    if (application)
        CA_DiscardObjHandle(application);
    // Cleared here because ReleaseHandles keeps this handle.
    t_report.application = 0;
    return result;
}

// Counted progress: n steps per test loop plus three, so a survey with 4 tests gets a maximum of
// 11. The three are "Adding Survey Info", "Adding Test Result Summary" and "Adding Test Result
// A-Scans"; the first and last Step calls add 0.
ResultCode REPORTEXCEL_BuildWorkbook(const SurveySnapshot *survey, const char *path)
{
    if (!survey)
        return ERROR__LIST_EMPTY;
    const int n = static_cast<int>(survey->tests.size());
    t_report.popup = PROGRESSPANEL_DisplayPanel();
    PROGRESSPANEL_SetMaximum(t_report.popup, 2 * n + 3);
    Step(0, "Creating Report");

    bool failed = Failed(ExcelRpt_WorkbookNew(t_report.application, &t_report.workbook));
    if (!failed) {
        // Sheet index 1 is the sheet the new workbook already has; it becomes the details sheet.
        failed = Failed(ExcelRpt_GetWorksheetFromIndex(t_report.workbook, 1, &t_report.detailsSheet));
        if (!failed)
            t_report.sheets.push_back(t_report.detailsSheet);
    }
    // The survey title names the sheet; a name the spreadsheet refuses stops
    // the report before any cell is written.
    const std::string title = Field(survey->header.title, sizeof survey->header.title);
    // The short-circuit leaves the name unset when the workbook or sheet was not obtained.
    failed = failed ||
             Failed(ExcelRpt_SetWorksheetAttribute(t_report.detailsSheet, EXCELRPT_SHEET_ATTR_NAME, title.c_str()));

    bool cancelled = false;
    if (!failed) {
        Step(1, "Adding Survey Info");
        REPORTEXCEL_SetColumnWidths();
        // Rows advance section by section. Details take rows 1 to 11 and summary rows 12 to 17.
        // The heading title is on row 18 and the headings on row 19, so test rows start at row 20.
        // The section helpers' results are not checked.
        int32_t row = 1;
        REPORTEXCEL_AddSurveyDetails(&survey->header, &row);

        Step(1, "Adding Test Result Summary");
        REPORTEXCEL_AddTestResultSummary(&survey->summary, &row);
        REPORTEXCEL_AddTestResultsHeading(&row);

        // The pass that sees the cancel still writes its test.
        for (int i = 0; i < n && !cancelled; ++i) {
            cancelled = PROGRESSPANEL_GetUserCancelled(t_report.popup) != 0;
            Step(1, "Adding Test Results");
            FmdTestRecord test = survey->tests[i];
            REPORTEXCEL_AddTestResultRow(&test, &row);
        }

        Step(1, "Adding Test Result A-Scans");
        // The first A-scan sheet is added even after a cancel in the test loop.
        failed = Failed(AddAScanSheet());
    }
    if (!failed) {
        REPORTEXCEL_AddAScanLabels();
        // The column carries across tests, so every cycle of every test gets the next free column.
        int32_t column = FIRST_ASCAN_COLUMN;
        bool stop = false;
        // This loop has its own stop flag; a cancel is merged into cancelled after the loop ends.
        for (int i = 0; i < n && !stop && !failed; ++i) {
            stop = PROGRESSPANEL_GetUserCancelled(t_report.popup) != 0;
            Step(1, "Adding A-Scans");
            FmdTestRecord test = survey->tests[i];
            // A failed sheet addition inside AddAScanColumns has already recorded its status
            // through Failed.
            failed = REPORTEXCEL_AddAScanColumns(&test, &column) != ERROR__SUCCESS;
        }
        cancelled = cancelled || stop;
    }
    // A cancelled report writes no file. Cancel goes on being honoured while
    // the file is written, until the last part that cannot be stopped.
    if (!failed && !cancelled) {
        Step(0, "Creating Excel File");
        const PlatformWriteStop stop = PROGRESSPANEL_WriteStop(t_report.popup);
        const int saved = ExcelRpt_WorkbookSave(t_report.workbook, path, &stop);
        // A save ended by the write stop counts as a cancel, not as a failure, so no error popup
        // is shown.
        if (saved == EXCELRPT_ERR_STOPPED)
            cancelled = true;
        else
            failed = Failed(saved);
    }
    // The panel is removed before the window is maximized and before any message popup.
    PROGRESSPANEL_RemovePanel(t_report.popup);
    if (!failed && !cancelled)
        failed = Failed(ExcelRpt_SetApplicationAttribute(t_report.application, EXCELRPT_APP_ATTR_WINDOW_STATE,
                                                         EXCEL_WINDOW_STATE_MAXIMIZED));
    // Read before ReleaseHandles clears the state.
    const int failure = t_report.failure;
    ReleaseHandles();

    if (failed) {
        char message[64];
        snprintf(message, sizeof message, "Error Excel\rCode %d\r", failure);
        MessagePopup(kTitle, message);
        return ERROR__ACTIVEX;
    }
    // Not opened once the program is asked to quit: the workbook is kept.
    if (!cancelled) {
        // If the file cannot be opened, this is only logged; the report still returns success.
        int opened = PLATFORM_OpenWithDefaultProgram(path);
        if (opened != 0)
            LogPrintf("Excel report \"%s\" written; it could not be opened (%s)", path,
                      PLATFORM_FilesErrorText(opened));
    }
    return ERROR__SUCCESS;
}

// Sets rows 1 to 2 of each of columns 1 to 10 to its kColumnWidths entry, stopping at the first
// failure. BuildWorkbook ignores the result.
ResultCode REPORTEXCEL_SetColumnWidths(void)
{
    for (int column = 1; column <= 10; ++column)
        if (ExcelRpt_SetCellRangeAttribute(t_report.detailsSheet, Range(column, 1, column, 2).c_str(),
                                           EXCELRPT_RANGE_ATTR_COLUMN_WIDTH,
                                           static_cast<double>(kColumnWidths[column - 1])) < 0)
            return ERROR__ACTIVEX;
    return ERROR__SUCCESS;
}

ResultCode REPORTEXCEL_AddSurveyDetails(const SurveyHeader *header, int32_t *row)
{
    const CAObjHandle sheet = t_report.detailsSheet;
    const int top = *row;
    // Title on row top, ten labels on rows top+1 to top+10, and *row ends at top+11. For example,
    // top 1 leaves *row at 12.
    Put(sheet, top, 1, "UFMD Survey Details");
    if (!FormatSectionTitle(sheet, top))
        return ERROR__ACTIVEX;

    for (int k = 0; k < 10; ++k)
        Put(sheet, top + 1 + k, 1, kDetailLabels[k]);
    if (!FormatLeft(sheet, Range(1, top + 1, 1, top + 11)))
        return ERROR__ACTIVEX;

    const std::string values[10] = {
        Field(header->title, sizeof header->title),
        Field(header->client, sizeof header->client),
        Field(header->location, sizeof header->location),
        Field(header->assetReference, sizeof header->assetReference),
        Field(header->surveyCompany, sizeof header->surveyCompany),
        Field(header->surveyor, sizeof header->surveyor),
        Field(header->reportNumber, sizeof header->reportNumber),
        Field(header->startDate, sizeof header->startDate),
        Field(header->endDate, sizeof header->endDate),
        Field(header->notes, sizeof header->notes),
    };
    // Values go in column 2 beside their labels, each passed through STRING_RepIfNull with "-".
    for (int k = 0; k < 10; ++k)
        Put(sheet, top + 1 + k, 2, STRING_RepIfNull(values[k].c_str(), "-"));
    const std::string valueRange = Range(2, top + 1, 2, top + 11);
    if (!FormatLeft(sheet, valueRange) ||
        ExcelRpt_SetCellRangeAttribute(sheet, valueRange.c_str(), EXCELRPT_RANGE_ATTR_COLUMN_WIDTH, 30.0) < 0)
        return ERROR__ACTIVEX;
    *row = top + 11;
    return ERROR__SUCCESS;
}

// Title on row top, five counts on rows top+1 to top+5, and *row ends at top+6. Each count is
// written as decimal text.
ResultCode REPORTEXCEL_AddTestResultSummary(const SurveyTestSummary *summary, int32_t *row)
{
    const CAObjHandle sheet = t_report.detailsSheet;
    const int top = *row;
    Put(sheet, top, 1, "FMD Test Results Summary");
    if (!FormatSectionTitle(sheet, top))
        return ERROR__ACTIVEX;

    for (int k = 0; k < 5; ++k)
        Put(sheet, top + 1 + k, 1, kSummaryLabels[k]);
    if (!FormatLeft(sheet, Range(1, top + 1, 1, top + 6)))
        return ERROR__ACTIVEX;

    const int32_t counts[5] = {summary->total, summary->dry, summary->flooded, summary->partial,
                               summary->overridden};
    for (int k = 0; k < 5; ++k) {
        char text[16];
        snprintf(text, sizeof text, "%d", counts[k]);
        Put(sheet, top + 1 + k, 2, text);
    }
    if (!FormatLeft(sheet, Range(2, top + 1, 2, top + 6)))
        return ERROR__ACTIVEX;
    *row = top + 6;
    return ERROR__SUCCESS;
}

// The title row is followed by one bold, wrapped heading row in columns 1 to 10. *row moves two
// rows, so the first test row comes right after the headings.
ResultCode REPORTEXCEL_AddTestResultsHeading(int32_t *row)
{
    const CAObjHandle sheet = t_report.detailsSheet;
    const int top = *row;
    Put(sheet, top, 1, "FMD Test Results");
    if (!FormatSectionTitle(sheet, top))
        return ERROR__ACTIVEX;

    for (int k = 0; k < 10; ++k)
        Put(sheet, top + 1, 1 + k, kHeadings[k]);
    if (!Format(sheet, Range(1, top + 1, 11, top + 1),
                {{EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT, EXCEL_HALIGN_LEFT},
                 {EXCELRPT_RANGE_ATTR_FONT_BOLD, 1},
                 {EXCELRPT_RANGE_ATTR_WRAP_TEXT, 1}}))
        return ERROR__ACTIVEX;
    *row = top + 2;
    return ERROR__SUCCESS;
}

ResultCode REPORTEXCEL_AddTestResultRow(const FmdTestRecord *test, int32_t *row)
{
    const CAObjHandle sheet = t_report.detailsSheet;
    const int r = *row;
    char text[TEXT_LEN];

    text[0] = '\0';
    // Tests that were not run get an empty date cell.
    if (test->result != FMD_RESULT__NOT_RUN) {
        const int32_t *t = test->testTimeLocal;  // struct tm order
        // Fields in struct tm order: [2] hour, [1] minute, [0] second, [3] day. The month index
        // [4] is zero-based, so 0 prints 01. Year [5] counts from 1900, so 124 prints 24. The text
        // ends in a carriage return.
        snprintf(text, sizeof text, "%02d:%02d:%02d %02d/%02d/%02d\r", t[2], t[1], t[0], t[3], t[4] + 1,
                 t[5] - 100);
    }
    Put(sheet, r, 1, text);
    Put(sheet, r, 2, Field(test->location, sizeof test->location).c_str());
    Put(sheet, r, 3, Field(test->testId, sizeof test->testId).c_str());
    // The diameter is taken as millimetres. In inches it is printed to one decimal place, so 508
    // prints "20.0 in"; otherwise it is printed as a whole number with "mm".
    if (test->flags & FMDTEST_FLAG__UNITS_INCH)
        snprintf(text, sizeof text, "%1.1f in", test->memberDiameter / kMmPerInch);
    else
        snprintf(text, sizeof text, "%ld mm", static_cast<long>(test->memberDiameter));
    Put(sheet, r, 4, text);
    Put(sheet, r, 5, TEXT_Entry(apcTEXT_MemberType, test->memberType));
    Put(sheet, r, 6, Field(test->positionAlongMember, sizeof test->positionAlongMember).c_str());
    Put(sheet, r, 7, TEXT_Entry(apcTEXT_SurfaceCondition, test->surfaceCondition));
    // Each preparation flag that is set adds its letter in the order H, F, G, so hammering plus
    // grinding gives "HG" and no flags give an empty cell.
    snprintf(text, sizeof text, "%s%s%s", (test->surfacePreparation & SURFACE_PREP__HAMMERING) ? "H" : "",
             (test->surfacePreparation & SURFACE_PREP__FILING) ? "F" : "",
             (test->surfacePreparation & SURFACE_PREP__GRINDING) ? "G" : "");
    Put(sheet, r, 8, text);
    Put(sheet, r, 9, TEXT_Entry(apcTEXT_FMDTestResultShort, test->result));
    // Notes are cut to the smaller of the field size and REPORTEXCEL_NOTES_CHARS.
    Put(sheet, r, 10, Field(test->notes, std::min<size_t>(sizeof test->notes, REPORTEXCEL_NOTES_CHARS)).c_str());

    if (!Format(sheet, Range(1, r, 11, r),
                {{EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT, EXCEL_HALIGN_LEFT}, {EXCELRPT_RANGE_ATTR_WRAP_TEXT, 1}}))
        return ERROR__ACTIVEX;
    *row = r + 1;
    return ERROR__SUCCESS;
}

ResultCode REPORTEXCEL_AddAScanLabels(void)
{
    // Writes to the current A-scan sheet, so AddAScanSheet must run first. The sample labels
    // "ASCAN_0" onward start at row 7, which matches ASCAN_SAMPLE_ROW.
    const CAObjHandle sheet = t_report.aScanSheet;
    int row = 1;
    for (const char *label : kAScanLabels)
        Put(sheet, row++, 1, label);
    for (int i = 0; i < ASCAN_SAMPLES; ++i) {
        char label[16];
        snprintf(label, sizeof label, "ASCAN_%d", i);
        Put(sheet, row++, 1, label);
    }
    const std::string range = Range(1, 1, 1, REPORTEXCEL_ASCAN_LABEL_ROWS + 1);
    if (ExcelRpt_SetCellRangeAttribute(sheet, range.c_str(), EXCELRPT_RANGE_ATTR_COLUMN_WIDTH, 20.0) < 0 ||
        !Format(sheet, range, {{EXCELRPT_RANGE_ATTR_HORIZONTAL_ALIGNMENT, EXCEL_HALIGN_LEFT},
                               {EXCELRPT_RANGE_ATTR_FONT_BOLD, 1}}))
        return ERROR__ACTIVEX;
    return ERROR__SUCCESS;
}

// Writes one column per received cycle, starting at *column, and leaves *column at the next free
// column.
ResultCode REPORTEXCEL_AddAScanColumns(const FmdTestRecord *test, int32_t *column)
{
    // The range the A-scan covers: 1.3 diameters, in the test's units.
    double range = static_cast<double>(static_cast<uint32_t>(test->memberDiameter * 13u) / 10u);
    if (test->flags & FMDTEST_FLAG__UNITS_INCH)
        range /= kMmPerInch;
    range = std::trunc(range);
    const std::string id = Field(test->testId, sizeof test->testId);

    // A negative count writes nothing, and the count is capped at FMDTEST_MAX_CYCLES so that only
    // that many entries of cycles are read.
    const int cycles = std::min<int32_t>(std::max<int32_t>(test->cyclesReceived, 0), FMDTEST_MAX_CYCLES);
    for (int j = 0; j < cycles; ++j) {
        // A full sheet goes on on the next one, labels and all.
        if (*column > EXCEL_MAX_COLUMNS) {
            if (Failed(AddAScanSheet()))
                return ERROR__ACTIVEX;
            REPORTEXCEL_AddAScanLabels();
            *column = FIRST_ASCAN_COLUMN;
        }
        const FmdCycleResult &cycle = test->cycles[j];
        const CAObjHandle sheet = t_report.aScanSheet;
        const int c = *column;
        char text[TEXT_LEN];
        Put(sheet, 1, c, id.c_str());
        // Row 2 holds the cycle's 1-based number within the test.
        snprintf(text, sizeof text, "%d", j + 1);
        Put(sheet, 2, c, text);
        snprintf(text, sizeof text, "%d", cycle.gainDb);
        Put(sheet, 3, c, text);
        // The gain mode text is looked up by the cycle's cycleIndex.
        Put(sheet, 4, c, TEXT_Entry(apcTEXT_GainMode, cycle.cycleIndex));
        snprintf(text, sizeof text, "%1.0lf", range);
        Put(sheet, 5, c, text);
        const bool valid = cycle.statusBits & CYCLE_BIT__VALID;
        // An invalid cycle shows the not-run text, a valid flooded cycle the flooded text, and any
        // other valid cycle the dry text.
        const int verdict = !valid ? FMD_RESULT__NOT_RUN
                                   : (cycle.statusBits & CYCLE_BIT__FLOODED) ? FMD_RESULT__FLOODED : FMD_RESULT__DRY;
        Put(sheet, 6, c, apcTEXT_FMDTestResultShort[verdict]);
        // Samples fill rows 7 to 7 + ASCAN_SAMPLES - 1, beside the ASCAN_ labels.
        for (int i = 0; i < ASCAN_SAMPLES; ++i) {
            snprintf(text, sizeof text, "%d", cycle.aScan[i]);
            Put(sheet, ASCAN_SAMPLE_ROW + i, c, text);
        }
        *column = c + 1;
    }
    return ERROR__SUCCESS;
}
