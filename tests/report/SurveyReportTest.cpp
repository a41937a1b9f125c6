/*
 * Checks how survey reports are built from FMD test records: the text of each table row, the
 * values behind each A-scan graph, the default file names, and the finished PDF. MakeTest turns a
 * small TestSpec into a full record. SurveyCopy owns the header texts and records and lends them
 * to the report as a ReportPdfSurvey view. The fixture's RunWorker runs the report function,
 * records each file question and message box, and offers helpers that read back the written PDF.
 * SurveyCopy::View must be called only after the last record is added, because it points into the
 * vector's storage.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/FileSizeLimit.h"
#include "core/AppMain.h"
#include "core/TextStrings.h"
#include "report/ReportFileName.h"
#include "report/ReportPDF.h"
#include "report/SurveyReportRows.h"
#include "survey/Surveys.h"
#include "tests/report/ReportFixture.h"

namespace {

// 10:25:00 on 2 April 2019 (UTC; the fixtures set TZ=UTC).
constexpr int32_t kLoggedAt = 1554200700;

// Defaults describe a dry, millimetre, vertical test with three cycles received. Each case changes
// only the fields it is about.
struct TestSpec {
    int result = FMD_RESULT__DRY;
    uint32_t diameter = 200;
    bool inch = false;
    int memberType = MEMBER_TYPE__VERTICAL;
    int clock = 0;
    uint16_t preparation = 0;
    int surface = SURFACE_CONDITION__GOOD;
    int cycles = 3;
    // MakeTest copies these strings into the record's fixed fields. A pointer from a temporary
    // std::string, as in the sixty-test loop, stays valid only until that copy has been made.
    const char *location = "Node A";
    const char *id = "T1";
    const char *position = "Mid";
    const char *notes = "";
    const char *reason = "";
    int32_t systemTestTime = 0;
    uint32_t flooded = 0;
};

// Builds a final, logged record from the spec. Every record carries the same log time, so the date
// text is the same in every row that shows one.
FmdTestRecord MakeTest(const TestSpec &s)
{
    FmdTestRecord r{};
    r.size = FMDTEST_RECORD_SIZE;
    r.version = FMDTEST_RECORD_VERSION;
    r.testTime = kLoggedAt;
    SetLocalTime(r.testTimeLocal, kLoggedAt);
    r.result = s.result;
    r.memberDiameter = s.diameter;
    r.maxFloodedPosition = s.flooded;
    r.memberType = s.memberType;
    r.clockPosition = s.clock;
    r.surfacePreparation = s.preparation;
    r.surfaceCondition = s.surface;
    r.cyclesReceived = s.cycles;
    r.systemTestTime = s.systemTestTime;
    // FINAL and LOGGED are always set. UNITS_INCH is set only for inch specs, and that is what
    // BuildRow reports back as row.inch.
    r.flags = FMDTEST_FLAG__FINAL | FMDTEST_FLAG__LOGGED | (s.inch ? FMDTEST_FLAG__UNITS_INCH : 0);
    // strncpy pads with zeros but leaves no terminator when the source fills the field. The limits
    // test builds on that by filling fields completely.
    strncpy(r.location, s.location, sizeof r.location);
    strncpy(r.testId, s.id, sizeof r.testId);
    strncpy(r.positionAlongMember, s.position, sizeof r.positionAlongMember);
    strncpy(r.notes, s.notes, sizeof r.notes);
    strncpy(r.overrideReason, s.reason, sizeof r.overrideReason);
    // All FMDTEST_MAX_CYCLES cycles are filled whatever cyclesReceived says. The number of graphs
    // therefore depends on cyclesReceived alone.
    for (int c = 0; c < FMDTEST_MAX_CYCLES; ++c) {
        r.cycles[c].cycleIndex = int16_t(c);
        // Gains are 20, 30 and 40 dB for cycles 0, 1 and 2, giving the "Gain 30 dB" and "Gain 40
        // dB" titles in the graph test.
        r.cycles[c].gainDb = int16_t(20 + 10 * c);
        // The first 30 samples are 240, every 64th sample after that is 120 + 40 × cycle, and the
        // rest are 8. The graph test checks that samples[0] is 240.
        for (int i = 0; i < ASCAN_SAMPLES; ++i)
            r.cycles[c].aScan[i] = uint8_t(i < 30 ? 240 : (i % 64 == 0 ? 120 + 40 * c : 8));
    }
    return r;
}

// ---- Row texts ----

struct RowCase {
    // Used only to name the case in gtest output and in the generated test name.
    const char *name;
    TestSpec spec;
    const char *dateTime;
    const char *size;
    const char *result;
    const char *position;
    const char *preparation;
    const char *remarks;
    const char *systemTestTime;
    const char *surface;
    // Expected row.flooded and row.overridden flags, compared as integers.
    int flooded;
    int overridden;
};

// Makes gtest print only the case name instead of dumping the whole struct when a case fails.
void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; }

class SurveyReportRowTexts : public ::testing::TestWithParam<RowCase>
{
protected:
    void SetUp() override
    {
        // Local-time formatting of kLoggedAt must give 10:25:00, so each case pins TZ before
        // building a row.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_P(SurveyReportRowTexts, RowValues)
{
    const RowCase &c = GetParam();
    const FmdTestRecord r = MakeTest(c.spec);
    SurveyReportRow row;
    // Fills every text field and flag of the row from the record alone.
    SURVEYREPORT_BuildRow(&r, &row);
    EXPECT_STREQ(c.dateTime, row.dateTime);
    EXPECT_STREQ(c.size, row.memberSize);
    EXPECT_STREQ(c.result, row.result);
    EXPECT_STREQ(c.position, row.position);
    EXPECT_STREQ(c.preparation, row.preparation);
    EXPECT_STREQ(c.remarks, row.remarks);
    EXPECT_STREQ(c.systemTestTime, row.systemTestTime);
    EXPECT_STREQ(c.surface, row.surfaceCondition);
    EXPECT_EQ(c.flooded, row.flooded);
    EXPECT_EQ(c.overridden, row.overridden);
    EXPECT_EQ(c.spec.inch ? 1 : 0, row.inch);
}

// The captureless lambdas in the cases convert to this function pointer. The edit is applied to a
// default spec.
TestSpec Spec(void (*edit)(TestSpec &))
{
    TestSpec s;
    edit(s);
    return s;
}

// Expected row texts end their lines with "\r". Absent surface preparation shows as "Non", a zero
// system test time gives an empty text, and values outside their tables show as "Unknown".
INSTANTIATE_TEST_SUITE_P(
    Cases, SurveyReportRowTexts,
    ::testing::Values(
        RowCase{"DryMillimetres", Spec([](TestSpec &) {}), "10:25:00 02/04/19\r", "200 mm", "Dry", "Mid", "Non", "",
                "", "Good", 0, 0},
        RowCase{"FloodedInches", Spec([](TestSpec &s) { s.result = FMD_RESULT__FLOODED; s.inch = true; }),
                "10:25:00 02/04/19\r", "8 in", "Flooded", "Mid", "Non", "", "", "Good", 1, 0},
        RowCase{"HorizontalAtThreeOClock",
                Spec([](TestSpec &s) {
                    // A horizontal member adds its clock position to the position text on a second
                    // line, as "Mid\nat 3 O'Clock".
                    s.memberType = MEMBER_TYPE__HORIZONTAL;
                    s.clock = 3;
                    // Each preparation bit gives its own name followed by "\r", in the order
                    // Hammering then Grinding in this case.
                    s.preparation = SURFACE_PREP__HAMMERING | SURFACE_PREP__GRINDING;
                    // A nonzero systemTestTime becomes a "date at time" text; the zero default
                    // gives an empty text.
                    s.systemTestTime = kTestTime;
                }),
                "10:25:00 02/04/19\r", "200 mm", "Dry", "Mid\nat 3 O'Clock", "Hammering\rGrinding\r", "",
                "02-Apr-19 at 09:05\r", "Good", 0, 0},
        RowCase{"Overridden",
                Spec([](TestSpec &s) {
                    // An overridden result gives a two-line result text. The remarks then join a
                    // fixed sentence, the reason and the notes.
                    s.result = FMD_RESULT__FLOODED_OVERRIDDEN;
                    s.reason = "Diver saw water";
                    s.notes = "Recheck";
                    s.preparation = SURFACE_PREP__FILING;
                }),
                "10:25:00 02/04/19\r", "200 mm", "Flooded\r\nOverridden", "Mid", "Filing\r",
                "User Overridden Flooded.\nReason = Diver saw water.\nRecheck", "", "Good", 1, 1},
        RowCase{"PartiallyFlooded", Spec([](TestSpec &s) { s.result = FMD_RESULT__PARTIALLY_FLOODED; }),
                "10:25:00 02/04/19\r", "200 mm", "Partially\r\nFlooded", "Mid", "Non", "", "", "Good", 1, 0},
        RowCase{"NotRun", Spec([](TestSpec &s) { s.result = FMD_RESULT__NOT_RUN; s.cycles = 0; }),
                "--:--:-- --/--/--", "200 mm", "Not Run", "Mid", "Non", "", "", "Good", 0, 0},
        // A damaged record: result and surface condition outside their tables.
        RowCase{"Damaged", Spec([](TestSpec &s) { s.result = 77; s.surface = -3; }), "10:25:00 02/04/19\r",
                "200 mm", "Unknown", "Mid", "Non", "", "", "Unknown", 0, 0}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

// Every text field is filled to its full size with no terminator, and BuildRow must still stop
// inside each field and inside each row buffer.
TEST(SurveyReportRowLimits, FullFieldsAndLongRemarksStayBounded)
{
    FmdTestRecord r = MakeTest(TestSpec{});
    r.result = FMD_RESULT__FLOODED_OVERRIDDEN;
    memset(r.overrideReason, 'R', sizeof r.overrideReason);  // no terminator
    memset(r.notes, 'N', sizeof r.notes);
    memset(r.location, 'L', sizeof r.location);
    memset(r.positionAlongMember, 'P', sizeof r.positionAlongMember);
    SurveyReportRow row;
    // The row is pre-filled with 0x55 so that any field BuildRow left unterminated would show up
    // as a wrong strlen.
    memset(&row, 0x55, sizeof row);
    SURVEYREPORT_BuildRow(&r, &row);
    // The remarks are cut to the buffer size less one, so the terminator still fits.
    EXPECT_EQ(size_t(SURVEYREPORT_TEXT_LEN - 1), strlen(row.remarks));
    // The 37 compared characters are the 24-character sentence, the newline, the 9-character
    // "Reason = " and the first three of the reason's R's.
    EXPECT_EQ(0, strncmp(row.remarks, "User Overridden Flooded.\nReason = RRR", 37));
    // The location is copied whole, all FMDTEST_LOCATION_LEN characters, even though the source
    // field has no terminator.
    EXPECT_EQ(std::string(FMDTEST_LOCATION_LEN, 'L'), row.location);
    EXPECT_EQ(std::string(FMDTEST_POSITION_LEN, 'P'), row.position);
}

// With the flooded position at 150, the millimetre range is 260 with the marker at 150. The inch
// range is 10 with the marker at 150 / 25.4, about 5.91.
TEST(SurveyReportGraphValues, RangeMarkerTitleAndSamples)
{
    struct Case {
        bool inch;
        double range;
        double marker;
    } cases[] = {{false, 260.0, 150.0}, {true, 10.0, 150.0 / 25.4}};
    for (const Case &c : cases) {
        TestSpec s;
        s.inch = c.inch;
        s.flooded = 150;
        FmdTestRecord r = MakeTest(s);
        // The cycle index picks the gain-mode word: 1 gives "Mid" and 9 gives "Unknown". The
        // title's test number is the requested cycle plus one.
        r.cycles[1].cycleIndex = 1;
        r.cycles[2].cycleIndex = 9;  // damaged gain mode
        SurveyReportGraph g;
        SURVEYREPORT_BuildGraph(&r, 1, &g);
        EXPECT_DOUBLE_EQ(c.range, g.xRange);
        EXPECT_DOUBLE_EQ(c.marker, g.marker);
        EXPECT_EQ(c.inch ? 1 : 0, g.inch);
        EXPECT_STREQ("Test 2; Gain 30 dB Gain Mid", g.title);
        EXPECT_EQ(240, g.samples[0]);
        // The last sample is compared with the record's own value, so the whole sample array is
        // copied through unchanged.
        EXPECT_EQ(r.cycles[1].aScan[ASCAN_SAMPLES - 1], g.samples[ASCAN_SAMPLES - 1]);
        SURVEYREPORT_BuildGraph(&r, 2, &g);
        EXPECT_STREQ("Test 3; Gain 40 dB Unknown", g.title);
    }
    FmdTestRecord r = MakeTest(TestSpec{});
    // GraphCount clamps cyclesReceived into 0 to 3. For example, -1 gives 0, 2 gives 2 and 7 gives
    // 3.
    for (int received : {-1, 0, 2, 3, 7}) {
        r.cyclesReceived = received;
        EXPECT_EQ(received < 0 ? 0 : std::min(received, 3), SURVEYREPORT_GraphCount(&r)) << received;
    }
}

TEST(SurveyReportFileName, DefaultNameFromTheSurveyFile)
{
    setenv("TZ", "UTC", 1);
    tzset();
    char name[260];
    // The ".csf" is dropped and "_DDMMYY_HHMM" from the local log time is added before the
    // extension.
    REPORTFILENAME_ForSurvey("Jacket A.csf", 256, kLoggedAt, ".pdf", name, sizeof name);
    EXPECT_STREQ("Jacket A_020419_1025.pdf", name);
    // Each of these names gives the "*.pdf" pattern instead of a default name.
    for (const char *shortName : {"", "a.csf", "abcde"}) {
        REPORTFILENAME_ForSurvey(shortName, 256, kLoggedAt, ".pdf", name, sizeof name);
        EXPECT_STREQ("*.pdf", name) << shortName;
    }
    char full[256];
    memset(full, 'S', sizeof full);  // fills its field, no terminator
    // The 256-byte field has no terminator, and the name buffer holds 259 characters. The
    // 17-character "_020419_1025.xlsx" therefore leaves room for 242 S's.
    REPORTFILENAME_ForSurvey(full, sizeof full, kLoggedAt, ".xlsx", name, sizeof name);
    EXPECT_EQ(std::string(259 - 17, 'S') + "_020419_1025.xlsx", name);
}

// The default name spells the survey's file as the file system does, never
// cutting a character in two.
TEST(SurveyReportFileName, DefaultNameSpellsTheFileAsTheFileSystemDoes)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // jorg and inventory hold multi-byte UTF-8 names, while the field in the cases below holds the
    // single-byte Latin-1 form.
    const std::string jorg = "J\xC3\xB6rg.csf", inventory = "\xD0\x9E\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C.csf";
    const struct {
        const char *field;  // the survey's Latin-1 file-name field
        std::string path;   // the survey's file
        std::string name;
    } cases[] = {
        {"J\xF6rg.csf", "/data/Bj\xC3\xB8rn/" + jorg, jorg},
        {"?????.csf", "/data/" + inventory, inventory},
        {"J\xF6rg.csf", "/data/J\xF6rg.csf", "J\xF6rg.csf"},   // a name written as Latin-1
        {"J\xF6rg.csf", "", jorg},                           // never saved here: the field's text
        {"Jacket A.csf", "/data/Renamed.csf", "Jacket A.csf"}, // the name stored in the survey
        {"", "", ""},
    };
    // When the path's last part spells the field's name, that spelling is returned. With an empty
    // path the result is the jorg spelling. When the path names another file, the field's own text
    // is returned.
    for (const auto &c : cases)
        EXPECT_EQ(c.name, REPORTFILENAME_SurveyFileName(c.field, 256, c.path.c_str())) << c.path;

    char name[260];
    // The width passed here is the byte count of the UTF-8 string, not its character count.
    REPORTFILENAME_ForSurvey(jorg.c_str(), jorg.size(), kLoggedAt, ".pdf", name, sizeof name);
    EXPECT_EQ("J\xC3\xB6rg_020419_1025.pdf", std::string(name));
    // Six bytes but five characters, which is still short enough to give the pattern.
    REPORTFILENAME_ForSurvey("\xC3\xB8.csf", 6, kLoggedAt, ".pdf", name, sizeof name);
    EXPECT_STREQ("*.pdf", name) << "five characters";
    // The string is "x" plus 127 two-byte characters plus ".csf", 259 bytes in all.
    std::string wide = "x";
    for (int i = 0; i < 127; ++i)
        wide += "\xC3\xB8";
    wide += ".csf";
    // Only 242 bytes are left before the 17-byte suffix. "x" and 120 two-byte characters take 241
    // of them, and the 121st character would need two bytes, so it is dropped whole.
    REPORTFILENAME_ForSurvey(wide.c_str(), wide.size(), kLoggedAt, ".xlsx", name, sizeof name);
    EXPECT_EQ(wide.substr(0, 241) + "_020419_1025.xlsx", name) << "the 121st character left out whole";
}

// ---- The whole report ----

struct SurveyCopy {
    // Owns every string and record that the view points into, so the SurveyCopy must outlive the
    // report run.
    std::string fileName = "Jacket A.csf";
    std::string texts[REPORTPDF_HEADER_TEXTS] = {"Jacket A Survey", "North Sea Oil",  "Platform Bravo",
                                                 "ASSET-0042",      "Deepwater Ltd",  "01/04/2019",
                                                 "05/04/2019",      "RPT-2019-117",   "J. Diver",
                                                 "Annual inspection of the jacket members."};
    std::vector<FmdTestRecord> tests;
    ReportPdfSurvey view{};

    // Rebuilds all pointers and summary counts on each call. The mixed survey expects "Flooded 3"
    // for its flooded, overridden and partially flooded tests, so the FLOODED to
    // FLOODED_OVERRIDDEN range takes in the partial result.
    ReportPdfSurvey *View()
    {
        view.fileName = fileName.c_str();
        view.fileNameWidth = 256;
        for (int k = 0; k < REPORTPDF_HEADER_TEXTS; ++k) {
            view.texts[k] = texts[k].c_str();
            view.widths[k] = texts[k].size();
        }
        view.tests = tests.data();
        view.numberOfTests = int(tests.size());
        // The serial appears in the PDF padded to six digits, as "004321".
        view.serialNumber = 4321;
        view.total = int(tests.size());
        view.flooded = view.overridden = view.partial = view.dry = 0;
        for (const FmdTestRecord &t : tests) {
            view.dry += t.result == FMD_RESULT__DRY;
            view.flooded += t.result >= FMD_RESULT__FLOODED && t.result <= FMD_RESULT__FLOODED_OVERRIDDEN;
            view.partial += t.result == FMD_RESULT__PARTIALLY_FLOODED;
            view.overridden += t.result == FMD_RESULT__FLOODED_OVERRIDDEN;
        }
        return &view;
    }
};

// Adapts REPORTPDF_CreateReport to the void-pointer signature that RunWorker calls.
int RunReport(void *data) { return REPORTPDF_CreateReport(static_cast<ReportPdfSurvey *>(data)); }

class SurveyReport : public ReportFixture
{
protected:
    // Six tests covering each result, both units, a 762 mm member, a horizontal member and a
    // damaged member type. The received cycles are 3, 2, 1, 3, 0 and 0.
    SurveyCopy MixedSurvey()
    {
        SurveyCopy s;
        auto add = [&](void (*edit)(TestSpec &)) { s.tests.push_back(MakeTest(Spec(edit))); };
        add([](TestSpec &t) {
            t.id = "T1";
            t.memberType = MEMBER_TYPE__HORIZONTAL;
            t.clock = 3;
            t.preparation = SURFACE_PREP__HAMMERING | SURFACE_PREP__GRINDING;
            t.systemTestTime = kTestTime;
        });
        add([](TestSpec &t) { t.id = "T2"; t.result = FMD_RESULT__FLOODED; t.inch = true; t.flooded = 120; t.cycles = 2; });
        add([](TestSpec &t) {
            t.id = "T3";
            t.result = FMD_RESULT__FLOODED_OVERRIDDEN;
            t.reason = "Diver saw water";
            t.notes = "Recheck next year";
            t.cycles = 1;
        });
        add([](TestSpec &t) { t.id = "T4"; t.result = FMD_RESULT__PARTIALLY_FLOODED; t.diameter = 762; });
        add([](TestSpec &t) { t.id = "T5"; t.result = FMD_RESULT__NOT_RUN; t.cycles = 0; });
        // A damaged member type shows as "Unknown".
        add([](TestSpec &t) { t.id = "T6"; t.result = FMD_RESULT__ABORTED; t.cycles = 0; t.memberType = 42; });
        return s;
    }
};

TEST_F(SurveyReport, MixedSurveyCarriesDetailsSummaryRowsGraphsAndLogo)
{
    SurveyCopy s = MixedSurvey();
    RunWorker(RunReport, s.View());

    ASSERT_EQ(1u, fileRequests.size());
    EXPECT_EQ("Save PDF Report", fileRequests[0].title);
    EXPECT_EQ("*.pdf", fileRequests[0].fileTypeList);
    EXPECT_EQ(VAL_SAVE_BUTTON, fileRequests[0].buttonLabel);
    EXPECT_EQ(1, fileRequests[0].restrictExtension);
    // The default file spec is built from "Jacket A.csf", so it begins with the stem and an
    // underscore.
    EXPECT_EQ(0u, fileRequests[0].defaultFileSpec.find("Jacket A_")) << fileRequests[0].defaultFileSpec;
    EXPECT_TRUE(Messages().empty());

    ASSERT_TRUE(Exists(outputPath));
    EXPECT_TRUE(QpdfCheckPasses(outputPath));
    EXPECT_TRUE(FontsEmbedded(outputPath));
    EXPECT_EQ(1, ImageCount(outputPath));  // one logo, shared by every page
    const std::string text = PdfWords(outputPath);
    for (const std::string &detail : s.texts)
        EXPECT_NE(std::string::npos, text.find(detail)) << detail;
    for (const char *expected :
         {"TvxFMD | v1.1.15 | 02-Apr-2019", "K7-FMD", "004321", "Total Tests 6", "Dry 1", "Flooded 3",
          "Partially Flooded 1", "Overridden 1", "Number of Tests 6",
          // Rows.
          "10:25:00 02/04/19", "--:--:-- --/--/--", "200 mm", "8 in", "762 mm", "at 3 O'Clock", "Hammering",
          "Grinding", "Non", "User Overridden Flooded. Reason = Diver saw water. Recheck next year",
          "02-Apr-19 at 09:05", "Aborted", "Not Run", "T6 200 mm Unknown"})
        EXPECT_NE(std::string::npos, text.find(expected)) << expected << "\n" << text;
    // One graph per received cycle: 3 + 2 + 1 + 3, none for the Not Run or the
    // cycle-less aborted test, whose group says so.
    EXPECT_EQ(9u, Count(text, "; Gain "));
    // Only the aborted T6 gets a group saying that no A-scan arrived. The Not Run T5 gets no graph
    // group at all, so "ID: T5" never appears.
    EXPECT_EQ(1u, Count(text, "No A-scan was received"));
    EXPECT_EQ(0u, Count(text, "ID: T5"));
}

TEST_F(SurveyReport, SixtyTestsRunOverSeveralPagesWithTheHeadingRepeated)
{
    SurveyCopy s;
    // Sixty tests are enough to run the table over several pages; the test expects more than ten.
    for (int i = 1; i <= 60; ++i) {
        TestSpec t;
        const std::string id = "P" + std::to_string(i);
        // id is destroyed at the end of each loop pass. MakeTest has copied it into the record by
        // then.
        t.id = id.c_str();
        // Every fourth test is flooded; every seventh has long notes that make its row taller.
        t.result = i % 4 == 0 ? FMD_RESULT__FLOODED : FMD_RESULT__DRY;
        t.notes = i % 7 == 0 ? "Marine growth removed before the test; second reading taken." : "";
        s.tests.push_back(MakeTest(t));
    }
    RunWorker(RunReport, s.View());
    ASSERT_TRUE(Exists(outputPath));
    EXPECT_TRUE(QpdfCheckPasses(outputPath));
    const int pages = PdfPages(outputPath);
    EXPECT_GT(pages, 10);
    const std::string text = PdfText(outputPath);
    EXPECT_NE(std::string::npos, text.find("Page 1 of " + std::to_string(pages)));
    EXPECT_NE(std::string::npos, text.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)));
    // The header line is expected exactly once per page.
    EXPECT_EQ(size_t(pages), Count(text, "Report No. RPT-2019-117\n")) << "the heading of every page";
    const std::string words = PdfWords(outputPath);
    for (int i = 1; i <= 60; ++i)
        EXPECT_NE(std::string::npos, words.find(std::to_string(i) + " 10:25:00 02/04/19 Node A P" + std::to_string(i) + " "))
            << i;
    // The table's heading row opens each of its pages.
    EXPECT_GE(Count(words, "Member Size Member Type Position Surface Preparation Result Remarks System Test"), 2u);
    // 60 tests with 3 received cycles each give 180 graph titles.
    EXPECT_EQ(180u, Count(words, "; Gain "));
}

TEST_F(SurveyReport, EmptySurveyIsRefusedBeforeTheFileQuestion)
{
    SurveyCopy s;
    int result = -1;
    struct Args {
        SurveyCopy *s;
        int *result;
    } args{&s, &result};
    // The lambda captures nothing, so it converts to the worker's function type. The report's own
    // return code comes back through Args.
    RunWorker(
        [](void *d) {
            Args *a = static_cast<Args *>(d);
            *a->result = REPORTPDF_CreateReport(a->s->View());
            return 0;
        },
        &args);
    // The empty survey is refused with a message before any file question is asked.
    EXPECT_EQ(ERROR__SURVEY_EMPTY, result);
    EXPECT_TRUE(fileRequests.empty());
    const auto messages = Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Create PDF Report", messages[0].title);
    EXPECT_EQ("There are no Tests in the Survey.\rReport cancelled.", messages[0].message);
    // A null survey returns ERROR__NULL_POINTER.
    EXPECT_EQ(ERROR__NULL_POINTER, REPORTPDF_CreateReport(nullptr));
}

TEST_F(SurveyReport, DemoModeIsNamedInTheHeading)
{
    // The flag is global, so it is cleared straight after the run to keep the other tests out of
    // demo mode.
    giDemoModeSystem = 1;
    SurveyCopy s = MixedSurvey();
    RunWorker(RunReport, s.View());
    giDemoModeSystem = 0;
    EXPECT_NE(std::string::npos, PdfText(outputPath).find("TvxFMD | v1.1.15 | 02-Apr-2019 | Demo Mode"));
}

TEST_F(SurveyReport, FailedWriteIsReportedAndTheOlderFileSurvives)
{
    {
        FILE *f = fopen(outputPath.c_str(), "w");
        fputs("older report", f);
        fclose(f);
    }
    SurveyCopy s = MixedSurvey();
    {
        // Writes are capped at 4096 bytes only inside this scope. The older content surviving
        // shows that a failed write does not replace an existing file.
        FileSizeLimit full(4096);  // the report does not fit on the disk
        ASSERT_TRUE(full.Active());
        RunWorker(RunReport, s.View());
    }
    const auto messages = Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Create PDF Report", messages[0].title);
    // The message names the file that could not be written.
    EXPECT_NE(std::string::npos, messages[0].message.find("report.pdf")) << messages[0].message;
    EXPECT_EQ("older report", Run("cat '" + outputPath + "'"));
    outputPath.clear();
}

// ---- Through the current survey ----

class LiveSurveyReport : public SurveyReport
{
protected:
    void SetUp() override
    {
        SurveyReport::SetUp();
        // Makes a current survey titled "Before" with three tests, L1 to L3, for the report thread
        // to read.
        SURVEYS_Init();
        SurveyHeader header = {};
        strcpy(header.fileName, "Jacket A.csf");
        strcpy(header.title, "Before");
        strcpy(header.reportNumber, "R-1");
        SURVEYS_Create(&header);
        for (int i = 1; i <= 3; ++i) {
            TestSpec t;
            const std::string id = "L" + std::to_string(i);
            t.id = id.c_str();
            FmdTestRecord r = MakeTest(t);
            ListInsertItem(SURVEYS_GetTestList(), &r, END_OF_LIST);
        }
    }
};

TEST_F(LiveSurveyReport, ReportsTheSurveyAsItWasWhenTheCommandStarted)
{
    // While the worker asks for the file, the operator replaces the survey.
    PLATFORM_SetPopupResponder([this](PopupRequest &request) {
        recorded.push_back({request.kind, request.title, request.message});
        if (request.kind == POPUP_FILE_SELECT) {
            SurveyHeader other = {};
            strcpy(other.title, "After");
            SURVEYS_Create(&other);
            // The answer to the file question is outputPath.
            request.path = outputPath;
            return 2;
        }
        return 1;
    });
    EXPECT_EQ(0, RunWorker(REPORTPDF_GenerateReportThread, SURVEY_Get()));
    ASSERT_TRUE(Exists(outputPath));
    const std::string words = PdfWords(outputPath);
    EXPECT_NE(std::string::npos, words.find("Title Before"));
    EXPECT_EQ(std::string::npos, words.find("After"));
    for (const char *id : {" L1 ", " L2 ", " L3 "})
        EXPECT_NE(std::string::npos, words.find(id)) << id;
    // The thread returns ERROR__NULL_POINTER for a null survey.
    EXPECT_EQ(ERROR__NULL_POINTER, REPORTPDF_GenerateReportThread(nullptr));
}

TEST_F(LiveSurveyReport, CancelLeavesNoFileAndTheOlderFileUntouched)
{
    // Runs twice: first with no file at outputPath, then with an older file in place.
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "an older file of that name" : "no file yet");
        if (older) {
            FILE *f = fopen(outputPath.c_str(), "w");
            fputs("older report", f);
            fclose(f);
        }
        int popup = 0;
        // The extra callback receives the progress popup once it is shown and presses its Cancel
        // button.
        EXPECT_EQ(0, RunWorker(REPORTPDF_GenerateReportThread, SURVEY_Get(), [&](int shown) {
            popup = shown;
            PLATFORM_OperatorCommit(shown, PROGRESSPANEL_CancelButton);
        }));
        EXPECT_GT(popup, 0) << "the progress popup was shown";
        // A second commit on the same popup returns a negative value, showing that the popup was
        // removed.
        EXPECT_LT(PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton), 0) << "and removed";
        EXPECT_TRUE(Messages().empty());
        if (older)
            EXPECT_EQ("older report", Run("cat '" + outputPath + "'"));
        else
            EXPECT_FALSE(Exists(outputPath));
        // Cancelling leaves no ".tmp" file next to the target in either run.
        EXPECT_FALSE(Exists(outputPath + ".tmp"));
    }
    outputPath.clear();
}

}  // namespace
