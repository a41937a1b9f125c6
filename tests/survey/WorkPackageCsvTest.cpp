// The work-plan CSV reader and the points it makes of small files: line
// ends of every system, long and surplus fields, sizes and orientation
// words, columns in and out of range. No window is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/ResultCode.h"
#include "survey/WorkPackageImportPanel.h"
#include "tests/support/TempDir.h"

namespace {

// Reads slot k of a field table as a string, stopping at the first NUL or after CSV_FIELD_WIDTH
// bytes, so a field that fills its whole width with no terminator still compares correctly.
std::string Slot(const CsvFieldTable &table, int k)
{
    return std::string(table.field[k], strnlen(table.field[k], CSV_FIELD_WIDTH));
}

// One byte string read a line at a time until the source reports its end, with the return of each
// read and the leading slots of the table after it.
struct LineCase {
    const char *name;
    std::string bytes;
    int separatorMode;
    std::vector<int> counts;                      // what each line read returns, to the end of the bytes
    std::vector<std::vector<std::string>> fields;  // the table after each read (leading slots)
};

TEST(WorkPackageCsvTest, LinesEndAtAnyLineEndAndFieldsNeverShift)
{
    // A 70-byte field is longer than the slot, and the long-field case expects only its first 64
    // bytes to be kept.
    const std::string x70(70, 'x');
    const std::string x64(64, 'x');
    std::string hundredAndOne;
    std::vector<std::string> firstHundred;
    // Builds one line of 101 numbered fields ending in CR LF, along with the first hundred as the
    // expected slots; the case then expects a count of 100 and the 101st field dropped.
    for (int k = 1; k <= 101; ++k) {
        hundredAndOne += std::to_string(k) + (k < 101 ? "," : "\r\n");
        if (k <= 100)
            firstHundred.push_back(std::to_string(k));
    }
    // Every read, including the last one that finds no bytes left, adds an entry to counts and a
    // table to fields. So "a,b,c\r\n" takes two reads: the second returns 1 and leaves slot 0
    // empty.
    const LineCase cases[] = {
        {"CR LF: the last field is in the table, not counted", "a,b,c\r\n", 0, {2, 1}, {{"a", "b", "c"}, {""}}},
        {"one field and CR LF", "x\r\n", 0, {0, 1}, {{"x"}, {""}}},
        {"empty line", "\r\n", 0, {0, 1}, {{""}, {""}}},
        {"last line without a line end", "a,b", 0, {2}, {{"a", "b"}}},
        {"empty file", "", 0, {1}, {{""}}},
        {"LF only", "a,b\nc,d\n", 0, {1, 1, 1}, {{"a", "b"}, {"c", "d"}, {""}}},
        {"CR only, the next byte kept", "a,b\rc,d\r", 0, {1, 1, 1}, {{"a", "b"}, {"c", "d"}, {""}}},
        {"semicolons", "a;b,c\r\n", 1, {1, 1}, {{"a", "b,c"}, {""}}},
        {"semicolons read as commas", "a;b,c\r\n", 0, {1, 1}, {{"a;b", "c"}, {""}}},
        {"quotes are characters", "\"a,b\",c\r\n", 0, {2, 1}, {{"\"a", "b\"", "c"}, {""}}},
        {"tab ends a field", "a\tb,c\r\n", 0, {2, 1}, {{"a", "b", "c"}, {""}}},
        {"long field cut, rest dropped", x70 + ",y,z\r\n", 0, {2, 1}, {{x64, "y", "z"}, {""}}},
        {"byte-order mark skipped, bytes above 127 kept", "\xEF\xBB\xBF" "a,caf\xE9\r\n", 0, {1, 1},
         {{"a", "caf\xE9"}, {""}}},
        {"fields beyond 100 dropped", hundredAndOne + "n,m\r\n", 0, {100, 1, 1}, {firstHundred, {"n", "m"}, {""}}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The source points into c.bytes, which lives for the whole case; the two trailing members
        // start at zero.
        CsvSource file{c.bytes.data(), c.bytes.size(), 0, 0};
        std::vector<int> counts;
        // The cap of ten reads stops a reader that never sets endOfFile from looping forever, and
        // the ASSERT below ends the case if there are more reads than expected tables.
        for (size_t line = 0; !file.endOfFile && line < 10; ++line) {
            // A fresh zeroed table for each read means the slots show only what this read wrote,
            // not what the line before it left behind.
            CsvFieldTable table{};
            counts.push_back(WORKPACKAGEIMPORT_ReadCsvLine(&file, &table, CSV_MAX_FIELDS, CSV_FIELD_WIDTH,
                                                           c.separatorMode));
            ASSERT_LT(line, c.fields.size());
            const std::vector<std::string> &expected = c.fields[line];
            for (size_t k = 0; k < expected.size(); ++k)
                EXPECT_EQ(expected[k], Slot(table, int(k))) << "line " << line << " field " << k;
            // The slot just past the expected fields must be empty, which catches an extra field.
            // The check is skipped when the expected fields fill all CSV_MAX_FIELDS slots, since
            // no slot lies beyond them.
            if (expected.size() < CSV_MAX_FIELDS)
                EXPECT_EQ("", Slot(table, int(expected.size()))) << "line " << line << " one field too many";
        }
        // The counts are compared as a whole, so a missing or an extra read fails the case as
        // well.
        EXPECT_EQ(c.counts, counts);
    }
}

// An empty file read from memory is no buffer at all: nothing is read from
// it, and it gives no field, line or point.
TEST(WorkPackageCsvTest, NoBytesAtAll)
{
    CsvSource file{nullptr, 0, 0, 0};
    CsvFieldTable table{};
    // With no buffer at all, the read still returns 1 and sets endOfFile, just as the empty-file
    // case above does.
    EXPECT_EQ(1, WORKPACKAGEIMPORT_ReadCsvLine(&file, &table, CSV_MAX_FIELDS, CSV_FIELD_WIDTH, 0));
    EXPECT_TRUE(file.endOfFile);
    EXPECT_EQ("", Slot(table, 0));

    WorkPackageImportSettings o{};
    // Size and orientation are switched on with columns in range, so it is the empty input, not
    // the settings, that gives the result of 0 with no points.
    o.useSize = o.useOrientation = 1;
    o.sizeColumn = 1;
    o.orientationColumn = 2;
    std::vector<WorkPlanPoint> points;
    WorkPlanLines skipped, vertical;
    EXPECT_EQ(0, WORKPACKAGEIMPORT_ReadWorkPlan(nullptr, 0, &o, &points, &skipped, &vertical));
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(0, skipped.count);
    EXPECT_EQ(0, vertical.count);
}

// A word, the member type it should give, and the known flag it should set.
struct WordCase {
    const char *word;
    int32_t type;
    bool known;
};

// The whole text, in any letter case: the work plans' words, and the names
// the program shows for the types. Anything else is Vertical and not known,
// but the empty text is Vertical by rule.
TEST(WorkPackageCsvTest, OrientationWordsGiveTheirMemberTypes)
{
    const int32_t H = MEMBER_TYPE__HORIZONTAL, V = MEMBER_TYPE__VERTICAL, D = MEMBER_TYPE__DIAGONAL,
                  HD = MEMBER_TYPE__HORIZ_DIAGONAL, VD = MEMBER_TYPE__VERT_DIAGONAL;
    const WordCase cases[] = {
        {"VERTICAL", V, true},        {"vertical", V, true},       {"Vm", V, true},
        {"HORIZONTAL", H, true},      {"hm", H, true},             {"Diagonol", D, true},
        {"DIAGONAL", D, true},        {"dM", D, true},             {"HDM", HD, true},
        {"vdm", VD, true},            {"Horiz-Diagonal", HD, true}, {"HORIZ-DIAGONAL", HD, true},
        {"horiz-diagonal", HD, true}, {"Vert-Diagonal", VD, true}, {"vert-DIAGONAL", VD, true},
        {"", V, true},                {"Horiz", V, false},         {"H", V, false},
        {"V", V, false},              {" VM", V, false},           {"VM ", V, false},
        {"H M", V, false},            {"Horiz Diagonal", V, false}, {"HorizDiagonal", V, false},
        {"Horiz-Diagonal-", V, false}, {"Sideways", V, false},
        // Only the first 16 characters are compared.
        {"Horiz-Diagonal  x", V, false}, {"HORIZONTALHORIZONTAL", V, false},
    };
    for (const WordCase &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.word + "\"");
        // The flag starts as the opposite of the expected value, so the case passes only if
        // MemberTypeOf writes it.
        bool known = !c.known;
        EXPECT_EQ(c.type, WORKPACKAGEIMPORT_MemberTypeOf(c.word, strlen(c.word), &known));
        EXPECT_EQ(c.known, known);
    }
}

struct TextCase {
    const char *name;
    std::string bytes;                // one line
    std::vector<std::string> fields;  // Latin-1
};

// Each field is decided on its own: well-formed UTF-8 is decoded to Latin-1,
// anything else is taken as the Latin-1 it already is.
TEST(WorkPackageCsvTest, FieldsBecomeLatin1Text)
{
    // Seventy copies of a two-byte UTF-8 sequence, 140 bytes in all, paired with the 64 Latin-1
    // bytes that the cut to 64 characters should leave.
    std::string oUtf8x70, oLatin1x64;
    for (int k = 0; k < 70; ++k)
        oUtf8x70 += "\xC3\xB8";
    for (int k = 0; k < 64; ++k)
        oLatin1x64 += "\xF8";
    // Sixty-three letters put a multibyte sequence at the 64th character, which must be kept whole
    // or dropped whole.
    const std::string a63(63, 'a');
    const TextCase cases[] = {
        {"ASCII", "Leg A2,N-101\r\n", {"Leg A2", "N-101"}},
        {"UTF-8 letters that Latin-1 has", "B\xC3\xB8yle Nord,\xC3\x85lesund Brace,Stra\xC3\x9F" "e\r\n",
         {"B\xF8yle Nord", "\xC5lesund Brace", "Stra\xDF" "e"}},
        {"UTF-8 letters that Latin-1 lacks", "\xE2\x82\xAC 5,\xC5\x81\xC3\xB3" "d\xC5\xBA,\xF0\x9F\x8C\x8A,\xD0\x91\r\n",
         {"? 5", "?\xF3" "d?", "?", "?"}},
        {"Latin-1 bytes", "B\xF8yle Nord,caf\xE9,\xC5lesund\r\n", {"B\xF8yle Nord", "caf\xE9", "\xC5lesund"}},
        {"UTF-8 and Latin-1 in one field, UTF-8 in the next", "B\xC3\xB8yle caf\xE9,\xC3\x85l\r\n",
         {"B\xC3\xB8yle caf\xE9", "\xC5l"}},
        {"malformed sequences are kept as bytes",
         "\xC0\xAF,\xED\xA0\x80,ab\xC3,\x80x,\xF4\x90\x80\x80,\xE2\x82,\xC3\xB8\xFF\r\n",
         {"\xC0\xAF", "\xED\xA0\x80", "ab\xC3", "\x80x", "\xF4\x90\x80\x80", "\xE2\x82", "\xC3\xB8\xFF"}},
        {"byte-order mark at the start of the file", "\xEF\xBB\xBFLocation,ID\r\n", {"Location", "ID"}},
        {"byte-order mark later in the line is a character", "a,\xEF\xBB\xBF" "b\r\n", {"a", "?b"}},
        {"cut to 64 characters after decoding", oUtf8x70 + ",next\r\n", {oLatin1x64, "next"}},
        {"the 64th character is a whole sequence", a63 + "\xC3\xB8\xC3\xB8," + a63 + "\xE2\x82\xAC\r\n",
         {a63 + "\xF8", a63 + "?"}},
        {"a malformed byte after the cut makes the whole field bytes", oUtf8x70 + "\xE9,x\r\n",
         {oUtf8x70.substr(0, 64), "x"}},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        CsvSource file{c.bytes.data(), c.bytes.size(), 0, 0};
        CsvFieldTable table{};
        // Only the table is checked here; the count this read returns is covered by the line-end
        // test.
        WORKPACKAGEIMPORT_ReadCsvLine(&file, &table, CSV_MAX_FIELDS, CSV_FIELD_WIDTH, 0);
        for (size_t k = 0; k < c.fields.size(); ++k)
            EXPECT_EQ(c.fields[k], Slot(table, int(k))) << "field " << k;
        EXPECT_EQ("", Slot(table, int(c.fields.size()))) << "one field too many";
    }
}

// Before APPSETTINGS_Init, each test points XDG_DATA_HOME at its own temporary directory, so
// whatever the program finds through that variable lies under tmp. The setenv must therefore come
// first.
class WorkPackagePlanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);
        APPSETTINGS_Init();
    }

    static std::string LogText()
    {
        // The log is read in binary mode, so any CR bytes stay in the text until SizeLines strips
        // them.
        std::ifstream in(APPLOG_GetFilenameIncPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The size lines logged since the last call.
    std::vector<std::string> SizeLines()
    {
        std::vector<std::string> lines;
        // Only the text appended since the last call is scanned; logSeen then moves to the log's
        // full length.
        std::stringstream text(LogText().substr(logSeen));
        logSeen = LogText().size();
        std::string line;
        while (std::getline(text, line)) {
            // A trailing CR is dropped so that lines written with CR LF compare equal to the
            // expected texts.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The line is kept from the prefix onward, dropping whatever the log puts in front of
            // it.
            if (size_t at = line.find("WORKPACKAGEIMPORT :: "); at != std::string::npos)
                lines.push_back(line.substr(at));
        }
        return lines;
    }

    TempDir tmp;
    // Offset into the log text that SizeLines has already consumed.
    size_t logSeen = 0;
};

// Location 1, ID 2, Size 3, Orientation 4, every switch on, a heading.
WorkPackageImportSettings FourColumns()
{
    WorkPackageImportSettings o{};
    o.useLocation = o.useId = o.useSize = o.useOrientation = 1;
    o.locationColumn = 1;
    o.idColumn = 2;
    o.sizeColumn = 3;
    o.orientationColumn = 4;
    o.fixedWorkPlan = 1;
    o.skipFirstLine = 1;
    return o;
}

// A comparable copy of a read point. The defaulted == and the operator<< below let gtest compare
// whole vectors and print the points that differ.
struct Point {
    std::string location, id;
    int32_t diameter, type;
    bool operator==(const Point &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Point &p)
{
    return out << "{" << p.location << "," << p.id << "," << p.diameter << "," << p.type << "}";
}

struct PlanCase {
    const char *name;
    std::string csv;
    WorkPackageImportSettings settings;
    int result;
    std::vector<Point> points;
    std::vector<std::string> logged;
    std::vector<std::string> skipped;  // "line: reason" of the lines named to the operator
    int skippedCount = -1;             // -1: as many as named
    std::vector<std::string> vertical = {};  // the same for the lines taken as Vertical
    int verticalCount = -1;
};

constexpr int32_t H = MEMBER_TYPE__HORIZONTAL, V = MEMBER_TYPE__VERTICAL, D = MEMBER_TYPE__DIAGONAL,
                  HD = MEMBER_TYPE__HORIZ_DIAGONAL, VD = MEMBER_TYPE__VERT_DIAGONAL;

TEST_F(WorkPackagePlanTest, SmallFilesGiveTheirPoints)
{
    const std::string heading = "Location,ID,Size,Orientation\r\n";
    const std::string example = heading + "L1,P1,1200,hm\r\nL2,P2,150,VM\r\nL3,P3,4500,DIAGONAL\r\n";
    const std::vector<Point> examplePoints = {{"L1", "P1", 1200, H}, {"L3", "P3", 4500, D}};
    const std::string sizeLog150 = "WORKPACKAGEIMPORT :: Error Size out of Range, 150mm at Row 2.";
    // The text naming the 150 mm line at a given file line; an empty line before it shifts that
    // line from 3 to 4.
    auto oor150 = [](int line) { return std::to_string(line) + ": size out of range (150 mm)"; };
    auto lfOnly = [](std::string text) {
        std::string out;
        for (char c : text)
            if (c != '\r')
                out += c;
        return out;
    };
    // Starts from FourColumns and applies one change, so each case states only how its settings
    // differ.
    auto with = [](std::function<void(WorkPackageImportSettings &)> change) {
        WorkPackageImportSettings o = FourColumns();
        change(o);
        return o;
    };
    // ID in column 1 and size in column 2 with no heading. Location and orientation are off, so
    // the point gets an empty location and Vertical.
    const WorkPackageImportSettings idAndSize = with([](WorkPackageImportSettings &o) {
        o.useLocation = o.useOrientation = 0;
        o.idColumn = 1;
        o.sizeColumn = 2;
        o.skipFirstLine = 0;
    });
    const std::string loc70(70, 'L');
    // Fields f1 to f99, the size 2500 in column 100 and x in column 101. The next line, "g,h", has
    // no column 100 and is named "2: no size".
    std::string wide;  // a hundred fields, the size in the last
    for (int k = 1; k < 100; ++k)
        wide += "f" + std::to_string(k) + ",";
    wide += "2500,x\r\n";

    const PlanCase cases[] = {
        {"the example", example, FourColumns(), 0, examplePoints, {sizeLog150}, {oor150(3)}},
        {"an empty line adds nothing", heading + "L1,P1,1200,hm\r\n\r\nL2,P2,150,VM\r\nL3,P3,4500,DIAGONAL\r\n",
         FourColumns(), 0, examplePoints, {sizeLog150}, {oor150(4)}},
        {"LF-only line ends", lfOnly(example), FourColumns(), 0, examplePoints, {sizeLog150}, {oor150(3)}},
        {"CR-only line ends", heading + "L1,P1,1200,hm\rL3,P3,4500,DIAGONAL\r", FourColumns(), 0, examplePoints,
         {}},
        {"no line end after the last line", heading + "L1,P1,1200,hm\r\nL3,P3,4500,DIAGONAL", FourColumns(), 0,
         examplePoints, {}},
        {"semicolons read in comma mode", heading + "L1;P1;1200;hm\r\nL2;P2;2000;VM\r\n", FourColumns(), 0, {}, {},
         {"2: only one field (check the separator)", "3: only one field (check the separator)"}},
        {"semicolon mode", heading + "L1;P1;1200;hm\r\nL2;P2;2000,5;VM\r\n",
         with([](WorkPackageImportSettings &o) { o.separatorMode = 1; }), 0,
         {{"L1", "P1", 1200, H}, {"L2", "P2", 2000, V}}, {}},
        {"ID and size only", "P7,1200\r\n", idAndSize, 0, {{"", "P7", 1200, V}}, {}},
        {"empty fields", heading + ",,,\r\nL1,,1200,\r\n,P2,1300,\r\n;\r\n", FourColumns(), 0,
         {{"L1", "", 1200, V}, {"", "P2", 1300, V}}, {}, {"5: only one field (check the separator)"}},
        {"an empty file", "", FourColumns(), 0, {}, {}},
        {"a long location is cut and the columns stay", heading + loc70 + ",P1,1200,HM\r\n", FourColumns(), 0,
         {{loc70.substr(0, 64), "P1", 1200, H}}, {}},
        {"the hundredth column", wide + "g,h\r\n",
         with([](WorkPackageImportSettings &o) {
             o.useLocation = o.useId = o.useOrientation = 0;
             // Only the size is switched on, at the last column a line can hold.
             o.sizeColumn = 100;
             o.skipFirstLine = 0;
         }),
         0, {{"", "", 2500, V}}, {}, {"2: no size"}},
        {"sizes",
         "a,1,199,VM\r\na,2,200,VM\r\na,3, 300,VM\r\na,4,+400,VM\r\na,5,1200.7,VM\r\na,6,abc,VM\r\na,7,,VM\r\n"
         "a,8,4500,VM\r\na,9,4501,VM\r\na,10,-5,VM\r\na,11,99999999999999999999,VM\r\n",
         with([](WorkPackageImportSettings &o) { o.skipFirstLine = 0; }), 0,
         {{"a", "2", 200, V}, {"a", "3", 300, V}, {"a", "4", 400, V}, {"a", "5", 1200, V}, {"a", "8", 4500, V}},
         {"WORKPACKAGEIMPORT :: Error Size out of Range, 199mm at Row 1.",
          "WORKPACKAGEIMPORT :: Error Size out of Range, 4501mm at Row 6.",
          "WORKPACKAGEIMPORT :: Error Size out of Range, -5mm at Row 6.",
          "WORKPACKAGEIMPORT :: Error Size out of Range, 2147483647mm at Row 6."},
         {"1: size out of range (199 mm)", "6: size not a number (\"abc\")", "7: no size",
          "9: size out of range (4501 mm)", "10: size out of range (-5 mm)"},
         6},
        {"orientation words",
         "a,1,300,Vertical\r\na,2,300,horizontal\r\na,3,300,DiagonoL\r\na,4,300,dm\r\na,5,300,HDM\r\n"
         "a,6,300,vdm\r\na,7,300,Sideways\r\na,8,300,\r\na,9,300,HORIZONTALHORIZONTAL\r\na,10,300,diagonal\r\n"
         "a,11,300,Horiz-Diagonal\r\na,12,300,VERT-DIAGONAL\r\na,13,300,Horiz\r\na,14,300,H\r\n",
         with([](WorkPackageImportSettings &o) { o.skipFirstLine = 0; }), 0,
         {{"a", "1", 300, V}, {"a", "2", 300, H}, {"a", "3", 300, D}, {"a", "4", 300, D}, {"a", "5", 300, HD},
          {"a", "6", 300, VD}, {"a", "7", 300, V}, {"a", "8", 300, V}, {"a", "9", 300, V}, {"a", "10", 300, D},
          {"a", "11", 300, HD}, {"a", "12", 300, VD}, {"a", "13", 300, V}, {"a", "14", 300, V}},
         {}, {}, -1,
         {"7: \"Sideways\" taken as Vertical", "9: \"HORIZONTALHORIZO\" taken as Vertical",
          "13: \"Horiz\" taken as Vertical", "14: \"H\" taken as Vertical"}},
        {"more words not known than are named", heading + "L1,P1,1200,Horiz\r\nL2,P2,150,Horiz\r\n"
         "L3,P3,1300,H\r\nL4,P4,1400, VM\r\nL5,P5,1500,VM \r\nL6,P6,1600,Vert Diagonal\r\nL7,P7,1700,V\r\n",
         FourColumns(), 0,
         {{"L1", "P1", 1200, V}, {"L3", "P3", 1300, V}, {"L4", "P4", 1400, V}, {"L5", "P5", 1500, V},
          {"L6", "P6", 1600, V}, {"L7", "P7", 1700, V}},
         {sizeLog150}, {oor150(3)}, -1,
         {"2: \"Horiz\" taken as Vertical", "4: \"H\" taken as Vertical", "5: \" VM\" taken as Vertical",
          "6: \"VM \" taken as Vertical", "7: \"Vert Diagonal\" taken as Vertical"},
         6},
        {"size switched off", example, with([](WorkPackageImportSettings &o) { o.useSize = 0; }), 0, {}, {},
         {"2: no size column chosen", "3: no size column chosen", "4: no size column chosen"}},
        {"a column of 0", example, with([](WorkPackageImportSettings &o) { o.idColumn = 0; }), ERROR__DATA, {}, {}},
        {"a column of 101", example, with([](WorkPackageImportSettings &o) { o.orientationColumn = 101; }),
         ERROR__DATA, {}, {}},
        {"a column out of range but switched off", example,
         with([](WorkPackageImportSettings &o) {
             o.useOrientation = 0;
             // A column of -7 is accepted because orientation is off, and the points then get
             // Vertical. Columns of 0 and 101 with their switches on give ERROR__DATA, with no
             // points and no lines.
             o.orientationColumn = -7;
         }),
         0, {{"L1", "P1", 1200, V}, {"L3", "P3", 4500, V}}, {sizeLog150}, {oor150(3)}},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The result is thrown away; the call only moves logSeen past anything logged before this
        // case.
        SizeLines();
        std::vector<WorkPlanPoint> read;
        WorkPlanLines skips, vertical;
        // Both lists are filled with 0x55 bytes first, so a count of zero or a named line can only
        // come from ReadWorkPlan writing it, error cases included.
        memset(&skips, 0x55, sizeof skips);
        memset(&vertical, 0x55, sizeof vertical);
        EXPECT_EQ(c.result,
                  WORKPACKAGEIMPORT_ReadWorkPlan(c.csv.data(), c.csv.size(), &c.settings, &read, &skips, &vertical));
        std::vector<Point> points;
        for (const WorkPlanPoint &p : read)
            points.push_back({std::string(p.location, strnlen(p.location, sizeof p.location)),
                              std::string(p.testId, strnlen(p.testId, sizeof p.testId)), p.memberDiameter,
                              p.memberType});
        EXPECT_EQ(c.points, points);
        EXPECT_EQ(c.logged, SizeLines());
        auto named = [](const WorkPlanLines &lines) {
            std::vector<std::string> texts;
            for (int k = 0; k < std::min(lines.count, (int)WORKPLAN_LINES_SHOWN); ++k)
                texts.push_back(std::to_string(lines.first[k].line) + ": " + lines.first[k].reason);
            return texts;
        };
        EXPECT_EQ(c.skipped, named(skips));
        // A negative expected count means the count must equal the number of lines named.
        EXPECT_EQ(c.skippedCount < 0 ? (int)c.skipped.size() : c.skippedCount, skips.count);
        EXPECT_EQ(c.vertical, named(vertical));
        EXPECT_EQ(c.verticalCount < 0 ? (int)c.vertical.size() : c.verticalCount, vertical.count);
    }
}

}  // namespace
