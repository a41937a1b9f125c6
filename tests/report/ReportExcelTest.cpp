// The spreadsheet survey report, run as the menu runs it (a pool thread
// while the main thread serves its popups), with the workbook read back by
// a spreadsheet reader.
#include "report/ReportEXCEL.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/Orvandel.h"
#include "platform/ExcelReport.h"
#include "platform/Files.h"
#include "platform/ThreadsQueues.h"
#include "tests/support/MainPanelFixture.h"
#include "tests/support/XlsxReader.h"
#include "ReportUI.h"

namespace {

// The title of every message popup the report raises; the expected messages are built as this
// title, a bar, then the text.
const char kTitle[] = "Create Excel Report";

// One received cycle: its slot, gain, gain mode, verdict bits and a sample
// pattern of its own.
FmdCycleResult Cycle(int slot, int gainDb, int gainMode, uint32_t statusBits)
{
    FmdCycleResult c = {};
    // The gain mode is carried in cycleIndex, and the A-scan sheet's Gain Mode row is expected to
    // show it.
    c.cycleIndex = static_cast<int16_t>(gainMode);
    c.gainDb = static_cast<int16_t>(gainDb);
    c.statusBits = statusBits;
    // Each sample is i*7 + slot*50 cut to uint8_t, so every slot has its own pattern; for example,
    // slot 1 sample 36 gives 302, which is stored as 46.
    for (int i = 0; i < ASCAN_SAMPLES; ++i)
        c.aScan[i] = static_cast<uint8_t>(i * 7 + slot * 50);
    return c;
}

// A fixed text field: zero-padded, without a terminator when full.
void Fill(char *field, size_t width, const std::string &text)
{
    // Zeroing first leaves every byte past the text zero, and copying min(width, size) bytes cuts
    // a longer text to the field.
    memset(field, 0, width);
    memcpy(field, text.data(), std::min(width, text.size()));
}

FmdTestRecord Test(const char *location, const char *id, int result, uint32_t diameter)
{
    FmdTestRecord t = {};
    Fill(t.location, sizeof t.location, location);
    Fill(t.testId, sizeof t.testId, id);
    t.result = result;
    t.memberDiameter = diameter;
    // Only a test that was run gets a time, so the Not Run row's Date and Time cell is expected to
    // be empty.
    if (result != FMD_RESULT__NOT_RUN)
        SetLocalTime(t.testTimeLocal, kTestTime);
    return t;
}

// Four tests: dry in mm with three cycles, flooded in inches with one, a
// planned point never run, and a record damaged beyond every text table.
SurveySnapshot MixedSurvey()
{
    SurveySnapshot s = {};
    SurveyHeader &h = s.header;
    Fill(h.fileName, sizeof h.fileName, "Jacket A.csf");
    Fill(h.title, sizeof h.title, "Jacket A Survey");
    Fill(h.client, sizeof h.client, "North Sea Energy");
    Fill(h.location, sizeof h.location, "Block 9");
    memset(h.assetReference, 'R', sizeof h.assetReference);  // fills its field: no terminator
    // Empty header fields are expected to appear as "-" on the first sheet.
    Fill(h.surveyCompany, sizeof h.surveyCompany, "");
    Fill(h.surveyor, sizeof h.surveyor, "J. M\xF8ller");
    Fill(h.reportNumber, sizeof h.reportNumber, "RN-042");
    Fill(h.startDate, sizeof h.startDate, "01/04/2019");
    Fill(h.endDate, sizeof h.endDate, "");
    Fill(h.notes, sizeof h.notes, "Calm sea");

    FmdTestRecord dry = Test("Leg A1", "T1", FMD_RESULT__DRY, 200);
    Fill(dry.positionAlongMember, sizeof dry.positionAlongMember, "1.5 m from node");
    dry.memberType = MEMBER_TYPE__VERTICAL;
    dry.surfaceCondition = SURFACE_CONDITION__LIGHT;
    dry.surfacePreparation = SURFACE_PREP__HAMMERING | SURFACE_PREP__GRINDING;
    Fill(dry.notes, sizeof dry.notes, std::string(100, 'n') + "CUT");
    dry.cyclesReceived = 3;
    dry.cycles[0] = Cycle(0, 40, GAIN_MODE__NORMAL, CYCLE_BIT__VALID);
    dry.cycles[1] = Cycle(1, 52, GAIN_MODE__MID, CYCLE_BIT__VALID);
    // Gain mode 2 without CYCLE_BIT__VALID is expected as "Gain High" with result "Not Run", even
    // though the test itself is Dry.
    dry.cycles[2] = Cycle(2, 64, 2, 0);

    FmdTestRecord flooded = Test("Brace B2", "T2", FMD_RESULT__FLOODED, 450);
    // The inch flag shows 450 as "17.7 in", which is 450 / 25.4 ≈ 17.72 rounded to one decimal;
    // the other tests show "mm".
    flooded.flags = FMDTEST_FLAG__UNITS_INCH;
    flooded.memberType = MEMBER_TYPE__HORIZONTAL;
    flooded.surfacePreparation = SURFACE_PREP__FILING;
    flooded.cyclesReceived = 1;
    flooded.cycles[0] = Cycle(0, 46, GAIN_MODE__MID, CYCLE_BIT__VALID | CYCLE_BIT__FLOODED);

    FmdTestRecord planned = Test("Node C3", "T3", FMD_RESULT__NOT_RUN, 300);

    // Result 9, member type 7, surface condition -1 and gain modes 5 and -2 are all expected to
    // appear as "Unknown".
    FmdTestRecord damaged = Test("Leg D4", "T4", 9, 100);
    damaged.memberType = 7;
    damaged.surfaceCondition = -1;
    damaged.cyclesReceived = 12;  // never more than the three slots
    for (int j = 0; j < 3; ++j)
        damaged.cycles[j] = Cycle(j, 30, j == 0 ? 5 : -2, CYCLE_BIT__FLOODED);

    s.tests = {dry, flooded, planned, damaged};
    s.summary.total = 7;  // distinct numbers show each one lands in its own row
    s.summary.dry = 2;
    s.summary.flooded = 3;
    s.summary.partial = 4;
    s.summary.overridden = 5;
    return s;
}

// Carries the survey to the pool thread and brings the result back; Run starts result at -1 so a
// worker that never ran is visible.
struct Job {
    const SurveySnapshot *survey;
    ResultCode result;
};

// The thread function's return value is always 0; the report's own result goes back only through
// job->result.
int RunCreateReport(void *data)
{
    Job *job = static_cast<Job *>(data);
    job->result = REPORTEXCEL_CreateReport(job->survey);
    return 0;
}

class ReportExcelTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The file dialog is expected to offer this folder as its default directory.
        setenv("XDG_DOCUMENTS_DIR", tmp.path.c_str(), 1);
        out = tmp.File("out");
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        outputPath = out + "/report.xlsx";
        // Taken before the report runs so that TearDown can check that every workbook handle
        // opened during the test was released.
        handlesBefore = EXCELRPT_LiveHandleCount();
        // A file-select popup is recorded, runs onFileRequest, and is answered with outputPath, or
        // with VAL_NO_FILE_SELECTED when outputPath is empty. Any other popup is recorded as
        // "title|message" and answered with 1.
        PLATFORM_SetPopupResponder([this](PopupRequest &request) {
            if (request.kind == POPUP_FILE_SELECT) {
                fileRequests.push_back(request);
                if (onFileRequest)
                    onFileRequest();
                request.path = outputPath;
                return static_cast<int>(outputPath.empty() ? VAL_NO_FILE_SELECTED : VAL_NEW_FILE_SELECTED);
            }
            messages.push_back(request.title + "|" + request.message);
            return 1;
        });
        // The opener only records paths; the lock lets Opened() copy the list while another thread
        // may be appending to it.
        PLATFORM_SetDefaultProgramOpener([this](const char *path) {
            std::lock_guard<std::mutex> guard(openedLock);
            opened.push_back(path);
            return 0;
        });
    }

    void TearDown() override
    {
        // Clears the opener before the checks so that no later code reaches this fixture's list.
        PLATFORM_SetDefaultProgramOpener({});
        EXPECT_EQ(EXCELRPT_LiveHandleCount(), handlesBefore) << "every workbook handle released";
        EXPECT_EQ(ProgressPopupShown(), 0) << "no progress popup left behind";
        MainWindowFixture::TearDown();
    }

    // Runs the report on a pool thread while the main thread serves its
    // popups; while it runs, during() is called on the main thread.
    ResultCode Run(const SurveySnapshot *survey, const std::function<void()> &during = {})
    {
        Job job{survey, -1};
        CmtThreadFunctionID id = 0;
        // during() runs on the main thread while the worker is going; the wait then processes
        // events so that the worker's popups are served, with a limit of 300000 ms.
        EXPECT_EQ(0, CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, RunCreateReport, &job, &id));
        if (during)
            during();
        EXPECT_EQ(0, CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id,
                                                              OPT_TP_PROCESS_EVENTS_WHILE_WAITING, 300000));
        CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
        // Handles events still queued after the worker has ended, before the result and popups are
        // checked.
        ProcessSystemEvents();
        return job.result;
    }

    // The progress popup on view, or 0.
    static int ProgressPopupShown()
    {
        // The progress popup is recognised only by its title "Progress"; there being no active
        // panel, or a title that cannot be read, counts as none.
        int panel = GetActivePanel();
        char title[64] = "";
        if (panel <= 0 || PLATFORM_GetPanelAttributeText(panel, ATTR_TITLE, title, sizeof title) < 0)
            return 0;
        return strcmp(title, "Progress") == 0 ? panel : 0;
    }

    XlsxBook Read(int maxRows = 0)
    {
        XlsxBook book = XLSX_Read(outputPath, maxRows);
        EXPECT_TRUE(book.ok) << book.error;
        return book;
    }

    std::vector<std::string> Opened()
    {
        std::lock_guard<std::mutex> guard(openedLock);
        return opened;
    }

    std::string out;
    std::string outputPath;
    int handlesBefore = 0;
    std::vector<PopupRequest> fileRequests;
    std::function<void()> onFileRequest;
    std::vector<std::string> messages;
    std::mutex openedLock;
    std::vector<std::string> opened;
};

TEST_F(ReportExcelTest, FirstSheetHoldsDetailsSummaryAndOneRowPerTest)
{
    const SurveySnapshot survey = MixedSurvey();
    // The default name carries a minute stamp, so both the start time and the end time are
    // accepted; for example, a run from 09:59:59 to 10:00:01 may offer _0959 or _1000.
    const time_t before = time(nullptr);
    ASSERT_EQ(Run(&survey), ERROR__SUCCESS);
    const time_t after = time(nullptr);

    // Asked for the file like the PDF report, then opened the file written.
    ASSERT_EQ(fileRequests.size(), 1u);
    const PopupRequest &ask = fileRequests[0];
    EXPECT_EQ(ask.title, "Save Excel Report");
    EXPECT_EQ(ask.fileTypeList, "*.xlsx");
    EXPECT_EQ(ask.defaultDirectory, tmp.path);
    EXPECT_EQ(ask.buttonLabel, VAL_SAVE_BUTTON);
    EXPECT_EQ(ask.restrictExtension, 1);
    std::vector<std::string> names;
    for (time_t t : {before, after}) {
        char stamp[32];
        struct tm local{};
        localtime_r(&t, &local);
        // The survey's file name "Jacket A.csf" is expected without its extension, followed by
        // day, month, two-digit year, hour and minute.
        strftime(stamp, sizeof stamp, "Jacket A_%d%m%y_%H%M.xlsx", &local);
        names.push_back(stamp);
    }
    EXPECT_TRUE(ask.defaultFileSpec == names[0] || ask.defaultFileSpec == names[1]) << ask.defaultFileSpec;
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(Opened(), std::vector<std::string>{outputPath});
    EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"report.xlsx"});

    XlsxBook book = Read();
    EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Jacket A Survey", "A-Scan Data"}));
    const XlsxSheet *sheet = book.Sheet("Jacket A Survey");
    ASSERT_NE(sheet, nullptr);

    // Row k of this list is sheet row k+1. Date cells end in "\r", and a row shorter than eleven
    // entries must have empty cells in the rest of its columns up to K.
    const std::vector<std::vector<std::string>> expected = {
        {"UFMD Survey Details"},
        {"Title", "Jacket A Survey"},
        {"Client", "North Sea Energy"},
        {"Location", "Block 9"},
        {"Asset Reference", std::string(255, 'R')},
        {"Survey Company", "-"},
        {"Surveyor", "J. M\xF8ller"},
        {"Report Number", "RN-042"},
        {"Start Date", "01/04/2019"},
        {"End Date", "-"},
        {"Notes", "Calm sea"},
        {"FMD Test Results Summary"},
        {"No. Tests", "7"},
        {"No. Dry", "2"},
        {"No. Flooded", "3"},
        {"No. Partial Flooded", "4"},
        {"No. Forced Flooded", "5"},
        {"FMD Test Results"},
        {"Date and Time", "Location", "ID", "Member Size", "Member Type", "Test Position", "Surface Condition",
         "Surface Preparation", "Result", "Notes"},
        {"09:05:00 02/04/19\r", "Leg A1", "T1", "200 mm", "Vertical", "1.5 m from node", "Light Surface Corrosion",
         "HG", "Dry", std::string(100, 'n')},
        {"09:05:00 02/04/19\r", "Brace B2", "T2", "17.7 in", "Horizontal", "", "-", "F", "Flooded", ""},
        {"", "Node C3", "T3", "300 mm", "Horizontal", "", "-", "", "Not Run", ""},
        {"09:05:00 02/04/19\r", "Leg D4", "T4", "100 mm", "Unknown", "", "Unknown", "", "Unknown", ""},
    };
    for (size_t r = 0; r < expected.size(); ++r)
        for (int c = 1; c <= 11; ++c) {
            const std::string want = c <= static_cast<int>(expected[r].size()) ? expected[r][c - 1] : "";
            EXPECT_EQ(sheet->Text(static_cast<int>(r) + 1, c), want) << "row " << r + 1 << " column " << c;
        }
    // There are 23 rows: 11 of details, 6 of summary, a results title, the headings, and 4 tests.
    EXPECT_EQ(sheet->maxRow, 23) << "nothing below the last test";

    // Section titles; labels and values; headings; test rows to column K.
    for (const char *ref : {"A1", "A12", "A18"}) {
        const XlsxCell *cell = sheet->At(ref);
        ASSERT_NE(cell, nullptr) << ref;
        EXPECT_TRUE(cell->bold && cell->fontSize == 12 && cell->align == "left") << ref;
    }
    // Rows 2 to 17 are label and value pairs; row 12 is skipped because it is the summary's title.
    for (int r = 2; r <= 17; ++r) {
        if (r == 12)
            continue;
        for (int c = 1; c <= 2; ++c) {
            const XlsxCell *cell = sheet->At(r, c);
            ASSERT_NE(cell, nullptr) << r << "," << c;
            EXPECT_TRUE(cell->align == "left" && !cell->bold && !cell->wrap) << r << "," << c;
        }
    }
    // The test table is wrapped throughout, and only its heading row, 19, is bold.
    for (int r = 19; r <= 23; ++r)
        for (int c = 1; c <= 11; ++c) {
            const XlsxCell *cell = sheet->At(r, c);
            ASSERT_NE(cell, nullptr) << r << "," << c;
            EXPECT_TRUE(cell->align == "left" && cell->wrap && cell->bold == (r == 19)) << r << "," << c;
        }
    // Only columns 1 to 10 have widths set; column K keeps its default width.
    EXPECT_EQ(sheet->widths, (std::map<int, double>{{1, 30}, {2, 30}, {3, 30}, {4, 15}, {5, 15}, {6, 15}, {7, 20},
                                                    {8, 20}, {9, 20}, {10, 40}}));
}

TEST_F(ReportExcelTest, AScanSheetHoldsOneColumnPerReceivedCycle)
{
    const SurveySnapshot survey = MixedSurvey();
    ASSERT_EQ(Run(&survey), ERROR__SUCCESS);
    XlsxBook book = Read();
    const XlsxSheet *sheet = book.Sheet("A-Scan Data");
    ASSERT_NE(sheet, nullptr);

    std::vector<std::string> labels = {"ID", "Test No", "Gain dB", "Gain Mode", "A-Scan Range", "Result"};
    for (int i = 0; i < ASCAN_SAMPLES; ++i)
        labels.push_back("ASCAN_" + std::to_string(i));
    // Six heading rows plus the sample rows reach row 646 only when ASCAN_SAMPLES is 640; row 647
    // is an empty cell that is still bold.
    for (int r = 1; r <= 647; ++r) {
        const XlsxCell *cell = sheet->At(r, 1);
        ASSERT_NE(cell, nullptr) << r;
        EXPECT_EQ(cell->text, r <= 646 ? labels[r - 1] : "");
        EXPECT_TRUE(cell->bold && cell->align == "left") << r;
    }
    EXPECT_EQ(sheet->widths, (std::map<int, double>{{1, 20}}));

    // T1's three cycles, T2's one, none for the Not Run T3, and T4's three
    // slots although its record claims twelve.
    struct Column {
        std::string id, slot, gain, mode, range, result;
        int sampleSlot;
    } columns[] = {
        {"T1", "1", "40", "Gain Normal", "260", "Dry", 0},   {"T1", "2", "52", "Gain Mid", "260", "Dry", 1},
        {"T1", "3", "64", "Gain High", "260", "Not Run", 2}, {"T2", "1", "46", "Gain Mid", "23", "Flooded", 0},
        {"T4", "1", "30", "Unknown", "130", "Not Run", 0},   {"T4", "2", "30", "Unknown", "130", "Not Run", 1},
        {"T4", "3", "30", "Unknown", "130", "Not Run", 2},
    };
    // Column A holds the labels and B to H hold the seven cycle columns listed above.
    EXPECT_EQ(sheet->maxColumn, 8);
    for (int k = 0; k < 7; ++k) {
        const Column &want = columns[k];
        const int c = 2 + k;
        EXPECT_EQ((std::vector<std::string>{sheet->Text(1, c), sheet->Text(2, c), sheet->Text(3, c), sheet->Text(4, c),
                                            sheet->Text(5, c), sheet->Text(6, c)}),
                  (std::vector<std::string>{want.id, want.slot, want.gain, want.mode, want.range, want.result}))
            << "column " << c;
        // The reader shows the byte value, so the expected value is masked with 0xFF; for example,
        // slot 2 sample 639 gives 4573, and 4573 & 0xFF is 221.
        for (int i : {0, 1, 36, 639})
            EXPECT_EQ(sheet->Text(7 + i, c), std::to_string((i * 7 + want.sampleSlot * 50) & 0xFF))
                << "column " << c << " sample " << i;
    }
}

TEST_F(ReportExcelTest, ATitleTheSpreadsheetRefusesEndsTheReportWithNoFile)
{
    const std::string older = "an older report";
    // Each refused title must leave this file exactly as it was and add no other file.
    std::ofstream(outputPath) << older;
    // These titles are empty, longer than 31 characters, or contain a character that spreadsheet
    // sheet names forbid.
    for (const std::string &title : {std::string(""), std::string(32, 'T'), std::string("Leg A/B"),
                                    std::string("Jacket: North"), std::string("[draft]"), std::string("Why?")}) {
        SCOPED_TRACE("title '" + title + "'");
        SurveySnapshot survey = MixedSurvey();
        Fill(survey.header.title, sizeof survey.header.title, title);
        messages.clear();
        EXPECT_EQ(Run(&survey), ERROR__ACTIVEX);
        char expected[64];
        snprintf(expected, sizeof expected, "%s|Error Excel\rCode %d\r", kTitle, EXCELRPT_ERR_BAD_SHEET_NAME);
        EXPECT_EQ(messages, std::vector<std::string>{expected});
        EXPECT_EQ(ReadFileText(outputPath), older);
        EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"report.xlsx"});
        EXPECT_EQ(ProgressPopupShown(), 0);
    }
    // None of the refused runs opened a file.
    EXPECT_EQ(Opened(), std::vector<std::string>{});

    // A title of exactly 31 characters names the sheet.
    SurveySnapshot survey = MixedSurvey();
    Fill(survey.header.title, sizeof survey.header.title, std::string(31, 'T'));
    messages.clear();
    EXPECT_EQ(Run(&survey), ERROR__SUCCESS);
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(Read(1).SheetNames(), (std::vector<std::string>{std::string(31, 'T'), "A-Scan Data"}));
}

TEST_F(ReportExcelTest, NoSurveyNoTestsNoFileAndAFailedWrite)
{
    // A null survey fails without any popup.
    EXPECT_EQ(Run(nullptr), ERROR__NULL_POINTER);
    EXPECT_EQ(messages, std::vector<std::string>{});

    SurveySnapshot empty = MixedSurvey();
    empty.tests.clear();
    // An empty survey fails with a message before any file is asked for.
    EXPECT_EQ(Run(&empty), ERROR__SURVEY_EMPTY);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(kTitle) + "|There are no Tests in the Survey.\rReport cancelled."});
    EXPECT_EQ(fileRequests.size(), 0u);

    // No file chosen: nothing else happens. An unsaved survey offers "*.xlsx".
    SurveySnapshot unsaved = MixedSurvey();
    Fill(unsaved.header.fileName, sizeof unsaved.header.fileName, "");
    // With outputPath empty the responder answers "no file selected", and the report still returns
    // success while writing nothing.
    outputPath.clear();
    messages.clear();
    EXPECT_EQ(Run(&unsaved), ERROR__SUCCESS);
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].defaultFileSpec, "*.xlsx");
    EXPECT_EQ(messages, std::vector<std::string>{});

    // A folder that is not there, and a folder in the file's place.
    const SurveySnapshot survey = MixedSurvey();
    // The first path's folder does not exist, and the second path is the out folder itself; both
    // must fail with EXCELRPT_ERR_WRITE and leave the folder empty.
    for (const std::string &path : {out + "/missing/report.xlsx", out}) {
        outputPath = path;
        messages.clear();
        EXPECT_EQ(Run(&survey), ERROR__ACTIVEX);
        char expected[64];
        snprintf(expected, sizeof expected, "%s|Error Excel\rCode %d\r", kTitle, EXCELRPT_ERR_WRITE);
        EXPECT_EQ(messages, std::vector<std::string>{expected}) << path;
    }
    EXPECT_EQ(FolderEntries(out), std::vector<std::string>{});
    EXPECT_EQ(Opened(), std::vector<std::string>{});
}

TEST_F(ReportExcelTest, CancelWritesNothingAndKeepsTheOlderFile)
{
    SurveySnapshot survey = MixedSurvey();
    const FmdTestRecord first = survey.tests[0];
    survey.tests.assign(1500, first);  // long enough to be cancelled while it builds
    std::ofstream(outputPath) << "an older report";

    int popup = 0;
    ASSERT_EQ(Run(&survey,
                  [&] {
                      // Pumps events for up to 60 s until the progress popup appears, then presses
                      // its Cancel button while the worker is still building.
                      const time_t end = time(nullptr) + 60;
                      while ((popup = ProgressPopupShown()) == 0 && time(nullptr) < end) {
                          ProcessSystemEvents();
                          Delay(0.001);
                      }
                      ASSERT_GT(popup, 0);
                      PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton);
                  }),
              ERROR__SUCCESS);
    EXPECT_EQ(ReadFileText(outputPath), "an older report");
    EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"report.xlsx"});
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(Opened(), std::vector<std::string>{});
}

// The worker reads the survey as it stood when the command started, even
// when the survey is replaced while the report is made.
TEST_F(ReportExcelTest, TheReportIsOfTheSurveyAsItStoodWhenTheCommandStarted)
{
    SURVEYS_Init();
    SurveySnapshot mixed = MixedSurvey();
    // The list pointer is cleared before the header is registered; the tests are then added one by
    // one.
    mixed.header.testList = nullptr;
    SURVEYS_Create(&mixed.header);
    for (FmdTestRecord &t : mixed.tests)
        SURVEYS_InsertTest(&t);

    // Runs when the file dialog is answered, which is after the command has started, and replaces
    // the live survey with one titled "Replaced".
    onFileRequest = [] {
        SurveyHeader other = {};
        strcpy(other.title, "Replaced");
        SURVEYS_Create(&other);
    };
    CmtThreadFunctionID id = 0;
    // The worker is scheduled directly with the live survey, as the menu does, rather than through
    // Run.
    ASSERT_EQ(0, CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, REPORTEXCEL_GenerateReportThread,
                                               SURVEY_Get(), &id));
    ASSERT_EQ(0, CmtWaitForThreadPoolFunctionCompletionEx(DEFAULT_THREAD_POOL_HANDLE, id,
                                                          OPT_TP_PROCESS_EVENTS_WHILE_WAITING, 60000));
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
    ProcessSystemEvents();

    XlsxBook book = Read();
    EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Jacket A Survey", "A-Scan Data"}));
    const XlsxSheet *sheet = book.Sheet("Jacket A Survey");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Text("B13"), "4") << "the live survey's own count";
    EXPECT_EQ(sheet->Text("C23"), "T4");
    // The live survey has been replaced, yet the sheet above still holds the original tests.
    EXPECT_EQ(std::string(SURVEY_Get()->title), "Replaced");
}

// A sheet has 16,384 columns: B..XFD take 16,383 cycles, and the report goes
// on with "A-Scan Data 2", labels and all, without losing a cycle.
TEST_F(ReportExcelTest, CyclesBeyondOneSheetGoOnTheNextAScanSheet)
{
    SurveySnapshot survey = MixedSurvey();
    const FmdTestRecord first = survey.tests[0];
    survey.tests.clear();
    // 5462 tests of 3 cycles give 16386 cycles. The first 5461 tests give exactly 16383, which
    // fill B to XFD, so P5462's three cycles land in B to D of the second A-scan sheet.
    for (int i = 0; i < 5462; ++i) {  // 16,386 cycles
        FmdTestRecord t = first;
        snprintf(t.testId, sizeof t.testId, "P%d", i + 1);
        survey.tests.push_back(t);
    }
    ASSERT_EQ(Run(&survey), ERROR__SUCCESS);

    XlsxBook book = Read(6);
    ASSERT_EQ(book.SheetNames(), (std::vector<std::string>{"Jacket A Survey", "A-Scan Data", "A-Scan Data 2"}));
    const XlsxSheet &full = book.sheets[1];
    EXPECT_EQ(full.maxColumn, EXCEL_MAX_COLUMNS);
    EXPECT_EQ(full.Text("B1") + " " + full.Text("B2"), "P1 1");
    EXPECT_EQ(full.Text("XFD1") + " " + full.Text("XFD2"), "P5461 3");
    const XlsxSheet &next = book.sheets[2];
    EXPECT_EQ(next.maxColumn, 4);
    EXPECT_EQ(next.maxRow, 647);
    EXPECT_EQ(next.Text("A1") + " " + next.Text("A6"), "ID Result");
    EXPECT_TRUE(next.At("A1")->bold);
    // The third cycle of each copied dry test lacks the valid bit and is expected as "Not Run".
    for (int c = 2; c <= 4; ++c)
        EXPECT_EQ(next.Text(1, c) + " " + next.Text(2, c) + " " + next.Text(6, c),
                  "P5462 " + std::to_string(c - 1) + (c == 4 ? " Not Run" : " Dry"));
}

}  // namespace
