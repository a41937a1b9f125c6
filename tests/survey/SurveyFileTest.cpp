// The survey file: layouts and sizes, round trips of every field, version-1
// files, damaged and refused files, and saves that fail or are cancelled
// leaving the old file as it was, and saves beside another process that
// holds their folder locked.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/LittleEndian.h"
#include "platform/SafeFile.h"
#include "survey/RecentSurveyList.h"
#include "survey/Surveys.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HeldFolderLock.h"
#include "tests/support/MainPanelFixture.h"
#include "tests/survey/SurveyTestData.h"
#include "ReportUI.h"

namespace {

using survey_test::FullTest;
using survey_test::MakeSurvey;
using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes. A file that cannot be opened yields an empty vector, because the
// iterator on a failed stream is already at its end.
Bytes ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates and writes the bytes. The tests use it to plant hand-made or damaged survey files.
void WriteAll(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// The test as the file stores it: equal records encode to equal bytes.
Bytes Encoded(const FmdTestRecord &t)
{
    Bytes b;
    SURVEYS_WriteTest(b, &t);
    return b;
}

// Names in the folder, sorted, skipping any that begin with a dot (so "." and ".."). The tests
// compare against {"a.csf"} to show no temporary file was left. A missing folder gives an empty
// list.
std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SurveyFileTest : public MainWindowFixture
{
protected:
    // Each test gets a fresh "surveys" folder under the fixture's temporary area, with a.csf as
    // its default survey path. SURVEYS_Init runs before any survey call.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        SURVEYS_Init();
        folder = tmp.File("surveys");
        mkdir(folder.c_str(), 0755);
        path = folder + "/a.csf";
    }

    // A survey of n full tests with a header of full-width texts.
    void MakeFullSurvey(int n, int type = SURVEY_TYPE__WORKPLAN_OPEN)
    {
        std::vector<FmdTestRecord> tests;
        for (int i = 0; i < n; ++i)
            tests.push_back(FullTest(i));
        MakeSurvey(type, tests);
        SurveyHeader *h = SURVEY_Get();
        // Fills the text fields to their full width with no terminator, so saving and reading must
        // handle texts that run to the end of their arrays.
        memset(h->fileName, 'f', sizeof h->fileName);
        memset(h->title, 't', sizeof h->title);
        memset(h->notes, 'n', sizeof h->notes);
        memset(h->reportNumber, 'r', sizeof h->reportNumber);
        strcpy(h->client, "Client");
        // Marks the survey unsaved, so a later check of 0 proves that a save cleared it.
        h->unsaved = 1;
    }

    // The whole application log. Callers note its size first and take substr from there to see
    // only lines a call added.
    std::string Log()
    {
        std::ifstream in(APPLOG_GetFilenameIncPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the call on a worker while this thread pumps events as the main
    // loop would; onPopup sees the popup once when one is shown.
    template <typename Call> int OnWorker(Call call, const std::function<void(int)> &onPopup = {})
    {
        // done is atomic because the worker sets it while this thread polls it. result is read
        // only after join, which orders the worker's write before the read.
        std::atomic<bool> done{false};
        int result = -1;
        std::thread worker([&] {
            result = call();
            done = true;
        });
        int seen = 0;
        // Pumps events until the worker finishes. The first active panel other than the main panel
        // counts as the popup. seen stops onPopup from running more than once per call.
        while (!done) {
            ProcessSystemEvents();
            const int active = GetActivePanel();
            if (!seen && active > 0 && active != ghMainPanel) {
                seen = lastPopup = active;
                // popupsShown adds up across calls until a test resets it, so tests that expect
                // one popup reset or start it at 0.
                popupsShown++;
                if (onPopup)
                    onPopup(active);
            }
        }
        worker.join();
        // One more pump after join handles events posted as the call finished.
        ProcessSystemEvents();
        return result;
    }

    std::string folder;
    std::string path;
    int popupsShown = 0;
    int lastPopup = 0;
};

// A saved file is a 2249-byte header plus 2839 bytes per test. For example, 50 tests give 2249 +
// 141950 = 144199 bytes. The progress popup appears only from 50 tests upward.
TEST_F(SurveyFileTest, FilesHaveTheirSizes)
{
    for (int n : {0, 1, 49, 50}) {
        SCOPED_TRACE(n);
        MakeFullSurvey(n);
        popupsShown = 0;
        ASSERT_EQ(0, OnWorker([this] { return SURVEYS_SaveToFile(path.c_str()); }));
        EXPECT_EQ(2249u + 2839u * n, ReadAll(path).size());
        EXPECT_EQ(n >= 50 ? 1 : 0, popupsShown) << "the popup from 50 tests upward";
        EXPECT_EQ(0, SURVEY_Get()->unsaved);
        EXPECT_EQ(n, SURVEY_Get()->testCount);
    }
    // Repeated saves to the same path leave only a.csf, with no temporary or backup file beside
    // it.
    EXPECT_EQ(std::vector<std::string>{"a.csf"}, FilesIn(folder));
    // Only the 50-test save writes this log line with its count and path.
    EXPECT_NE(std::string::npos, Log().find("SURVEYS_SaveToFile :: 50 FMD Tests, file: " + path));
}

TEST_F(SurveyFileTest, LayoutPutsFieldsAtTheirOffsets)
{
    // 5088 = 2249 + 2839 for the one test. Header: version 2 at 0, header size at 4, fileName from
    // 8 (its last byte at 263), title at 264, client at 519, reportNumber at 1667, notes at 1986,
    // test count at 2241, survey type at 2245.
    MakeFullSurvey(1, SURVEY_TYPE__WORKPLAN_FIXED);
    FmdTestRecord *t = static_cast<FmdTestRecord *>(ListGetPtrToItem(SURVEYS_GetTestList(), 1));
    // Whatever memory holds, the stored size field is the fixed record size.
    t->size = 1;  // the file says 2839 whatever memory holds
    ASSERT_EQ(0, SURVEYS_SaveToFile(path.c_str()));
    const Bytes b = ReadAll(path);
    ASSERT_EQ(5088u, b.size());
    EXPECT_EQ(2, LE_GetI32(b.data(), 0));
    EXPECT_EQ(2249, LE_GetI32(b.data(), 4));
    EXPECT_EQ('f', b[8 + 255]);
    EXPECT_EQ('t', b[264]);
    EXPECT_EQ("Client", std::string(reinterpret_cast<const char *>(&b[519])));
    EXPECT_EQ('r', b[1667 + 63]);
    EXPECT_EQ('n', b[1986 + 254]);
    EXPECT_EQ(1, LE_GetI32(b.data(), 2241));
    EXPECT_EQ(SURVEY_TYPE__WORKPLAN_FIXED, LE_GetI32(b.data(), 2245));
    // Record offsets: size 2839 at 0, version at 4, result at 48, location (64 bytes) at 698,
    // surfacePreparation at 766, memberType at 772. Three cycle blocks follow at 776, 1457 and
    // 2138, each 681 bytes long but each stating 684. Then come 3 at 2819, wall thickness at 2827
    // and flags at 2835, which end at 2839.
    const uint8_t *r = b.data() + 2249;
    EXPECT_EQ(2839, LE_GetI32(r, 0));
    EXPECT_EQ(FMDTEST_RECORD_VERSION, LE_GetI32(r, 4));
    EXPECT_EQ(t->result, LE_GetI32(r, 48));
    EXPECT_EQ(0, memcmp(r + 698, t->location, 64));
    EXPECT_EQ(t->surfacePreparation, LE_GetU16(r, 766));
    EXPECT_EQ(t->memberType, LE_GetI32(r, 772));
    EXPECT_EQ(684, LE_GetI32(r, 776)) << "cycle blocks say 684";
    EXPECT_EQ(684, LE_GetI32(r, 1457));
    EXPECT_EQ(t->cycles[1].gainDb, LE_GetI16(r, 1457 + 27));
    EXPECT_EQ(t->cycles[2].statusBits, LE_GetU32(r, 2138 + 677));
    EXPECT_EQ(3, LE_GetI32(r, 2819));
    double wall;
    // The double is stored as two little-endian 32-bit halves, low half first. It is reassembled
    // and bit-copied, so the comparison is exact.
    const uint64_t bits = uint64_t(LE_GetU32(r, 2827)) | uint64_t(LE_GetU32(r, 2831)) << 32;
    memcpy(&wall, &bits, sizeof wall);
    EXPECT_EQ(t->wallThickness, wall);
    EXPECT_EQ(t->flags, LE_GetU32(r, 2835));
}

TEST_F(SurveyFileTest, RoundTripKeepsEveryFieldOfEveryTest)
{
    MakeFullSurvey(3);
    // A planned test with only an id set, appended as the fourth, checks that near-empty records
    // also survive the round trip.
    FmdTestRecord planned = {};
    strcpy(planned.testId, "P9");
    ListInsertItem(SURVEYS_GetTestList(), &planned, END_OF_LIST);
    SurveyHeader before = *SURVEY_Get();
    std::vector<FmdTestRecord> tests;
    for (int i = 1; i <= 4; ++i) {
        FmdTestRecord t;
        SURVEYS_GetCopyTestResults(i, &t);
        tests.push_back(t);
    }
    ASSERT_EQ(0, SURVEYS_SaveToFile(path.c_str()));
    // Replaces the survey with an empty ordinary one, so everything checked after the read comes
    // from the file.
    MakeSurvey(SURVEY_TYPE__ORDINARY, {});
    ASSERT_EQ(0, SURVEYS_ReadFromFile(path.c_str()));

    const SurveyHeader *after = SURVEY_Get();
    EXPECT_EQ(0, memcmp(before.fileName, after->fileName, sizeof before.fileName));
    // Compares every header byte from title up to, but not including, unsaved, which covers all
    // the texts, whatever the fields between them.
    EXPECT_EQ(0, memcmp(before.title, after->title, offsetof(SurveyHeader, unsaved) - offsetof(SurveyHeader, title)));
    EXPECT_EQ(SURVEY_TYPE__WORKPLAN_OPEN, after->surveyType);
    EXPECT_EQ(4, after->testCount);
    EXPECT_EQ(0, after->unsaved);
    // After an open, the insert cursor is at 0.
    EXPECT_EQ(0, *SURVEYS_InsertCursor_Get());
    ASSERT_EQ(4, SURVEYS_NumberOfTestResults());
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        FmdTestRecord t;
        SURVEYS_GetCopyTestResults(i, &t);
        // After reading, each record states 2839 in memory and each cycle states 681, although the
        // file's cycle blocks said 684.
        EXPECT_EQ(2839, t.size);
        for (const FmdCycleResult &c : t.cycles)
            EXPECT_EQ(681, c.size);
        FmdTestRecord expected = tests[i - 1];
        // Reading sets the logged flag on every test, so the expected copy gets it before
        // comparing.
        expected.flags |= FMDTEST_FLAG__LOGGED;
        EXPECT_EQ(Encoded(expected), Encoded(t));
        EXPECT_EQ(0, memcmp(expected.notes, t.notes, sizeof t.notes));
        EXPECT_EQ(expected.surfacePreparation, t.surfacePreparation);
    }
}

// A version-1 record at its own offsets, from a test's fields.
Bytes V1Record(const FmdTestRecord &t)
{
    Bytes v2 = Encoded(t);
    Bytes b(2852, 0);
    memcpy(b.data(), v2.data(), 698);  // size, times, result, sizes, texts
    LE_PutU32(b.data(), 0, 2852);
    LE_PutU32(b.data(), 698, uint32_t(t.surfaceCondition));
    LE_PutU32(b.data(), 704, uint32_t(t.clockPosition));
    LE_PutU32(b.data(), 708, uint32_t(t.memberType));
    for (int k = 0; k < 3; ++k)
        memcpy(&b[712 + k * 684], &v2[776 + k * 681], 681);
    LE_PutU32(b.data(), 2764, uint32_t(t.cyclesReceived));
    LE_PutU32(b.data(), 2768, uint32_t(t.systemTestTime));
    memcpy(&b[2772], &v2[2827], 8);
    LE_PutU32(b.data(), 2848, t.flags);
    return b;
}

// A version-1 header is 2245 bytes, with the count at 2241 and no survey-type field. Its size
// field still says 2249, as a valid version-1 file does. The 10 title bytes carry no terminator;
// the zero fill after them ends the text.
Bytes V1File(const std::vector<FmdTestRecord> &tests)
{
    Bytes b(2245, 0);
    LE_PutU32(b.data(), 0, 1);
    LE_PutU32(b.data(), 4, 2249);
    memcpy(&b[264], "Old Survey", 10);
    LE_PutU32(b.data(), 2241, uint32_t(tests.size()));
    for (const FmdTestRecord &t : tests) {
        Bytes r = V1Record(t);
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

TEST_F(SurveyFileTest, VersionOneFilesOpenAsOrdinarySurveysAndSaveAsVersionTwo)
{
    const std::vector<FmdTestRecord> tests = {FullTest(4), FullTest(5)};
    const Bytes file = V1File(tests);
    // 2245 + 2 × 2852 = 7949.
    ASSERT_EQ(7949u, file.size());
    WriteAll(path, file);
    ASSERT_EQ(0, SURVEYS_ReadFromFile(path.c_str()));
    EXPECT_STREQ("Old Survey", SURVEY_Get()->title);
    EXPECT_EQ(SURVEY_TYPE__ORDINARY, SURVEY_Get()->surveyType);
    ASSERT_EQ(2, SURVEYS_NumberOfTestResults());
    for (int i = 1; i <= 2; ++i) {
        FmdTestRecord t;
        SURVEYS_GetCopyTestResults(i, &t);
        FmdTestRecord expected = tests[i - 1];
        // Version 1 has no location or surfacePreparation, so these read back as zero.
        memset(expected.location, 0, sizeof expected.location);
        expected.surfacePreparation = 0;
        EXPECT_EQ(Encoded(expected), Encoded(t)) << i;
    }
    const std::string saved = folder + "/b.csf";
    ASSERT_EQ(0, SURVEYS_SaveToFile(saved.c_str()));
    // Saving writes version 2: 2249 + 2 × 2839 = 7927 bytes.
    EXPECT_EQ(2249u + 2u * 2839u, ReadAll(saved).size());
}

TEST_F(SurveyFileTest, DamagedAndRefusedFilesEndWithTheirResult)
{
    MakeFullSurvey(3, SURVEY_TYPE__WORKPLAN_FIXED);
    ASSERT_EQ(0, SURVEYS_SaveToFile(path.c_str()));
    const Bytes good = ReadAll(path);
    // Copies the good file, cut to keep bytes if that is shorter, and puts v little-endian at
    // offset at. This damages one field at a time.
    auto withI32 = [&good](size_t at, int32_t v, size_t keep = SIZE_MAX) {
        Bytes b(good.begin(), good.begin() + std::min(keep, good.size()));
        LE_PutU32(b.data(), at, uint32_t(v));
        return b;
    };
    // Version 2, but only 100 bytes, far short of a whole header.
    Bytes hundred(100, 0);
    hundred[0] = 2;
    Bytes v1 = V1File({FullTest(1)});
    // A version-1 header plus 1000 bytes of its only record.
    Bytes v1Short(v1.begin(), v1.begin() + 2245 + 1000);
    Bytes v1BadSize = v1;
    LE_PutU32(v1BadSize.data(), 4, 2245);
    Bytes v1BadRecord = v1;
    // The record's size field is set to the version-2 size, which a version-1 file does not
    // accept.
    LE_PutU32(v1BadRecord.data(), 2245, 2839);
    Bytes noTerminator = good;  // texts of the header and records full to the end
    // 0xFF from offset 8 up to the test count fills every header text with no terminator in reach.
    memset(&noTerminator[8], 0xFF, 2241 - 8);

    struct Case {
        const char *name;
        Bytes bytes;
        int result;
        const char *logLine;
        // Header failures (-1) leave the earlier survey in place. Record failures replace it with
        // the header and the whole records read before the fault. For example, "record cut short"
        // keeps 2 of 3, and a bad size in the second record keeps 1.
        int tests;  // -1: the survey before the open stays
        int type;
    } cases[] = {
        {"empty file", {}, ERROR__FILE_READ, "SURVEYS_ReadHeaderByFileVersion::Failed to read Version", -1, 0},
        {"short header", hundred, ERROR__FILE_READ, "SURVEYS_ReadHeaderByFileVersion::Read Error", -1, 0},
        {"unknown version", withI32(0, 3), ERROR__SURVEY_VERSION,
         "SURVEYS_ReadHeaderByFileVersion::Unknown Header Version", -1, 0},
        {"wrong size field", withI32(4, 2245), ERROR__SURVEY_SIZE,
         "SURVEYS_ReadHeaderByFileVersion::V002 Header Size Error 2245", -1, 0},
        {"negative count", withI32(2241, -1), ERROR__SURVEY_SIZE,
         "SURVEYS_ReadHeaderByFileVersion::Test Count Error -1", -1, 0},
        {"too few records", withI32(2241, 10), ERROR__FILE_READ, "SURVEYS_ReadTestByFileVersion::V002 Read Failed", 3,
         SURVEY_TYPE__WORKPLAN_FIXED},
        {"huge count", withI32(2241, INT32_MAX), ERROR__FILE_READ,
         "SURVEYS_ReadTestByFileVersion::V002 Read Failed", 3, SURVEY_TYPE__WORKPLAN_FIXED},
        {"record cut short", withI32(2241, 3, good.size() - 1), ERROR__FILE_READ,
         "SURVEYS_ReadTestByFileVersion::V002 Read Failed", 2, SURVEY_TYPE__WORKPLAN_FIXED},
        {"record size field", withI32(2249 + 2839, 2852), ERROR__SURVEY_SIZE,
         "SURVEYS_ReadTestByFileVersion::V002 Data Size Error 2852", 1, SURVEY_TYPE__WORKPLAN_FIXED},
        {"unknown survey type", withI32(2245, 99), 0, "", 3, SURVEY_TYPE__ORDINARY},
        {"no terminators", noTerminator, 0, "", 3, SURVEY_TYPE__WORKPLAN_FIXED},
        {"no tests", withI32(2241, 0, 2249), ERROR__SURVEY_EMPTY, "SURVEYS_ReadFromFile :: Survey Is Empty", 0,
         SURVEY_TYPE__WORKPLAN_FIXED},
        {"version 1 cut short", v1Short, ERROR__FILE_READ, "SURVEYS_ReadTestByFileVersion::V001 Read Failed", 0,
         SURVEY_TYPE__ORDINARY},
        {"version 1 size field", v1BadSize, ERROR__SURVEY_SIZE,
         "SURVEYS_ReadHeaderByFileVersion::V001 Header Size Error 2245", -1, 0},
        {"version 1 record size", v1BadRecord, ERROR__SURVEY_SIZE,
         "SURVEYS_ReadTestByFileVersion::V001 Data Size Error 2839", 0, SURVEY_TYPE__ORDINARY},
    };
    // A separate file, so path still holds the good survey between cases.
    const std::string damaged = folder + "/damaged.csf";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from one test and the title "Before", so a kept survey can be told
        // apart from a replaced one.
        MakeSurvey(SURVEY_TYPE__ORDINARY, {FullTest(7)});
        strcpy(SURVEY_Get()->title, "Before");
        WriteAll(damaged, c.bytes);
        const size_t logBefore = Log().size();
        EXPECT_EQ(c.result, SURVEYS_ReadFromFile(damaged.c_str()));
        const std::string log = Log().substr(logBefore);
        EXPECT_NE(std::string::npos, log.find(c.logLine)) << log;
        if (c.tests < 0) {
            EXPECT_STREQ("Before", SURVEY_Get()->title) << "the survey stays";
            EXPECT_EQ(1, SURVEYS_NumberOfTestResults());
            // Every header failure also logs this line with the file's path.
            EXPECT_NE(std::string::npos, log.find("SURVEYS_ReadFromFile :: Header fread failed " + damaged));
        } else {
            // A replaced survey is never left marked unsaved, even when records were lost to
            // damage.
            EXPECT_STRNE("Before", SURVEY_Get()->title);
            EXPECT_EQ(c.tests, SURVEYS_NumberOfTestResults());
            EXPECT_EQ(c.type, SURVEY_Get()->surveyType);
            EXPECT_EQ(0, SURVEY_Get()->unsaved);
        }
    }
}

// Large files are read ahead of their decoding, a block of records at a
// time, into the room the new list has made for them: every record must come
// out whole and in its place, whatever the sizes, the version, the damage,
// or a file holding more records than its size said when it was measured.
TEST_F(SurveyFileTest, LargeFilesAreReadWholeRecordByRecord)
{
    using Damage = std::function<void(Bytes &)>;
    // Offset of record n in a version-2 file. Record 450 starts at 2249 + 450 × 2839.
    const auto v2 = [](size_t record) { return 2249 + record * 2839; };  // record counted from 0
    const struct Case {
        const char *name;
        int tests;
        int version;
        Damage damage;
        // The cases treat 64 records as one block. Record counts of 64, 65 and 700 reach one
        // block, a block and one, and many blocks. estimate passes a size-based count other than
        // the real one; for example, 100 for a file of 700 tests.
        int estimate;  // -1: from the file's size
        int result;
        int kept;
        const char *logLine;
    } cases[] = {
        {"a block of records", 64, 2, {}, -1, 0, 64, ""},
        {"a block and one", 65, 2, {}, -1, 0, 65, ""},
        {"many blocks", 700, 2, {}, -1, 0, 700, ""},
        {"version 1", 300, 1, {}, -1, 0, 300, ""},
        {"more records than measured", 700, 2, {}, 100, 0, 700, ""},
        {"none measured", 200, 2, {}, 0, 0, 200, ""},
        {"size field in a later block", 700, 2, [&](Bytes &b) { LE_PutU32(b.data(), v2(450), 2852); }, -1,
         ERROR__SURVEY_SIZE, 450, "SURVEYS_ReadTestByFileVersion::V002 Data Size Error 2852"},
        {"cut inside a later record", 700, 2, [&](Bytes &b) { b.resize(v2(450) + 1000); }, -1, ERROR__FILE_READ,
         450, "SURVEYS_ReadTestByFileVersion::V002 Read Failed"},
        {"counting more than it holds", 300, 2, [](Bytes &b) { LE_PutU32(b.data(), 2241, 900); }, -1,
         ERROR__FILE_READ, 300, "SURVEYS_ReadTestByFileVersion::V002 Read Failed"},
        {"counting fewer than it holds", 300, 2, [](Bytes &b) { LE_PutU32(b.data(), 2241, 170); }, -1, 0, 170,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FmdTestRecord> tests;
        for (int i = 0; i < c.tests; ++i)
            tests.push_back(FullTest(i));
        Bytes bytes;
        if (c.version == 1) {
            bytes = V1File(tests);
            // The expected version-1 tests lose their location and surfacePreparation, as reading
            // them does.
            for (FmdTestRecord &t : tests) {
                memset(t.location, 0, sizeof t.location);  // not in version 1
                t.surfacePreparation = 0;
            }
        } else {
            // Version-2 bytes come from a real save of a fixed work plan.
            MakeSurvey(SURVEY_TYPE__WORKPLAN_FIXED, tests);
            ASSERT_EQ(0, SURVEYS_SaveToFile(path.c_str()));
            bytes = ReadAll(path);
        }
        if (c.damage)
            c.damage(bytes);
        WriteAll(path, bytes);
        // One stand-by test is loaded, so a read that replaced nothing would show up as a wrong
        // count.
        MakeSurvey(SURVEY_TYPE__ORDINARY, {FullTest(99)});
        const size_t logBefore = Log().size();
        int result;
        // Without an estimate, SURVEYS_ReadFromFile works it out. Otherwise the open file is
        // handed over with the given count.
        if (c.estimate < 0) {
            result = SURVEYS_ReadFromFile(path.c_str());
        } else {
            FILE *file = fopen(path.c_str(), "rb");
            ASSERT_NE(nullptr, file);
            result = SURVEYS_ReadFromOpenFile(file, path.c_str(), c.estimate);
            fclose(file);
        }
        EXPECT_EQ(c.result, result);
        // Cases with an empty logLine always pass this check, because finding an empty string
        // returns 0.
        EXPECT_NE(std::string::npos, Log().substr(logBefore).find(c.logLine));
        ASSERT_EQ(c.kept, SURVEYS_NumberOfTestResults());
        for (int i = 0; i < c.kept; ++i) {
            FmdTestRecord got;
            SURVEYS_GetCopyTestResults(i + 1, &got);
            // Compares by encoding and stops the case at the first test that differs.
            ASSERT_EQ(Encoded(tests[size_t(i)]), Encoded(got)) << "test " << i + 1;
        }
    }
}

TEST_F(SurveyFileTest, AFileThatCannotBeOpenedIsAFileError)
{
    MakeFullSurvey(2);
    // A missing file, and a path under a regular file, both fail to open. The survey already
    // loaded stays, and the fopen error is logged with the path.
    for (const std::string &missing : {folder + "/gone.csf", folder + "/a.csf/below"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(ERROR__SURVEY_FILE, SURVEYS_ReadFromFile(missing.c_str()));
        EXPECT_EQ(2, SURVEYS_NumberOfTestResults()) << "the survey stays";
        EXPECT_NE(std::string::npos, Log().find("SURVEYS_ReadFromFile :: fopen Error " + missing));
    }
    // A file that cannot be opened counts as holding 0 records.
    EXPECT_EQ(0, SURVEYS_GetNumberOfRecordsInFile((folder + "/gone.csf").c_str()));
}

TEST_F(SurveyFileTest, CancelledSaveLeavesTheOldFile)
{
    MakeFullSurvey(2);
    ASSERT_EQ(0, SURVEYS_SaveToFile(path.c_str()));
    const Bytes old = ReadAll(path);
    // 60 tests, so the progress popup appears and its Cancel can be pressed.
    MakeFullSurvey(60);
    const int result = OnWorker([this] { return SURVEYS_SaveToFile(path.c_str()); },
                                [](int popup) { PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton); });
    EXPECT_EQ(1, popupsShown);
    // Cancelling leaves the old bytes on disk, no temporary file, and the survey still unsaved.
    EXPECT_EQ(ERROR__CANCELLED, result) << "told apart from success";
    EXPECT_EQ(old, ReadAll(path));
    EXPECT_EQ(std::vector<std::string>{"a.csf"}, FilesIn(folder));
    EXPECT_EQ(1, SURVEY_Get()->unsaved);
    EXPECT_NE(std::string::npos, Log().find("SURVEYS_SaveToFile :: User Cancelled"));
    int visible = 0;
    // A negative result from GetPanelAttribute means the popup's panel no longer exists.
    EXPECT_LT(GetPanelAttribute(lastPopup, ATTR_VISIBLE, &visible), 0) << "no popup left behind";
}

// The program asked to quit (a logout) while a save is under way: the save
// runs to its end, so the operator's tests reach the disk.
TEST_F(SurveyFileTest, QuitRequestedDuringASaveLetsItFinish)
{
    MakeFullSurvey(60);
    // The quit request is made while the progress popup is up. The save still completes and all 60
    // records are in the file.
    const int result = OnWorker([this] { return SURVEYS_SaveToFile(path.c_str()); },
                                [](int) { PLATFORM_RequestQuit(); });
    EXPECT_EQ(1, popupsShown);
    EXPECT_EQ(ERROR__SUCCESS, result);
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(60, SURVEYS_GetNumberOfRecordsInFile(path.c_str()));
    EXPECT_EQ(std::string::npos, Log().find("SURVEYS_SaveToFile :: User Cancelled"));
    // The request lasts as long as the run-time: a new one starts without it.
    CloseCVIRTE();
    ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
}

// The operator chose not to open the file: nothing of it is left on view,
// where the tests read so far could pass for the whole survey.
TEST_F(SurveyFileTest, CancelledOpenLeavesAnEmptySurveyAsAtStartUp)
{
    // A 60-test save gives a file whose open shows the popup. The survey is then emptied before
    // the open.
    MakeFullSurvey(60);
    ASSERT_EQ(0, SURVEYS_SaveToFile(path.c_str()));
    MakeSurvey(SURVEY_TYPE__ORDINARY, {});
    const int result = OnWorker([this] { return SURVEYS_ReadFromFile(path.c_str()); },
                                [](int popup) { PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton); });
    EXPECT_EQ(1, popupsShown);
    EXPECT_EQ(ERROR__CANCELLED, result) << "told apart from success";
    // After a cancelled open, the survey is empty, titled "New Survey", ordinary and not unsaved.
    EXPECT_EQ(0, SURVEYS_NumberOfTestResults());
    EXPECT_STREQ("New Survey", SURVEY_Get()->title);
    EXPECT_EQ(SURVEY_TYPE__ORDINARY, SURVEY_Get()->surveyType);
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
}

// A large open that stops early, at a damaged record or at once by Cancel,
// has had room made for the whole file and records read into it ahead of
// their decoding: that room goes back, with the tests a cancel drops.
TEST_F(SurveyFileTest, AnOpenThatStopsEarlyKeepsNoRoomBeyondItsTests)
{
    // 20000 × 2839 bytes.
    constexpr int kTests = 20000;  // 57 MB
    const struct {
        const char *name;
        int badRecord;
        bool cancel;
        int result;
        int kept;
    } cases[] = {{"damaged", 1000, false, ERROR__SURVEY_SIZE, 999}, {"cancelled", 0, true, ERROR__CANCELLED, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(survey_test::WriteSurveyFile(path, kTests, c.badRecord));
        MakeSurvey(SURVEY_TYPE__ORDINARY, {});
        const int result = OnWorker([this] { return SURVEYS_ReadFromFile(path.c_str()); }, [&c](int popup) {
            if (c.cancel)
                PLATFORM_OperatorCommit(popup, PROGRESSPANEL_CancelButton);
        });
        EXPECT_EQ(c.result, result);
        ASSERT_EQ(c.kept, SURVEYS_NumberOfTestResults());
        FmdTestRecord last;
        if (c.kept > 0) {
            ASSERT_EQ(0, SURVEYS_GetCopyTestResults(c.kept, &last));
            // The last kept record must be whole and in its place, equal to the test written at
            // that position.
            EXPECT_EQ(Encoded(survey_test::FullTest(c.kept)), Encoded(last));
        }
        size_t room = 0;
        ListRoom(SURVEYS_GetTestList(), &room);
        // 2 << 20 is 2 MiB. Room left beyond the kept tests must stay below it.
        EXPECT_LT(room, size_t(2) << 20) << "beyond its tests, at most the rest of a huge page";
    }
}

TEST_F(SurveyFileTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    MakeFullSurvey(2);
    ASSERT_EQ(0, SURVEYS_SaveToFile(path.c_str()));
    const Bytes old = ReadAll(path);
    MakeFullSurvey(50);

    // A folder that is a regular file cannot hold the file.
    const std::string underFile = path + "/x.csf";
    // path is a regular file, so a path under it cannot be opened for writing.
    EXPECT_EQ(ERROR__SURVEY_FILE, SURVEYS_SaveToFile(underFile.c_str()));
    EXPECT_NE(std::string::npos, Log().find("SURVEYS_SaveToFile :: fopen failed"));

    // A disk that fills up: no write may grow a file beyond 100 kB.
    int result = ERROR__SUCCESS;
    {
        // The 50-test file needs 144199 bytes, past the 100000-byte limit, so the write fails
        // partway. The limit ends with its scope.
        FileSizeLimit full(100000);
        ASSERT_TRUE(full.Active());
        result = SURVEYS_SaveToFile(path.c_str());
    }
    EXPECT_EQ(ERROR__FILE_WRITE, result);
    EXPECT_NE(std::string::npos, Log().find("SURVEYS_SaveToFile :: fwrite failed"));
    EXPECT_EQ(old, ReadAll(path));
    // The failed write leaves the old file unchanged and no temporary file beside it. The survey
    // stays unsaved.
    EXPECT_EQ(std::vector<std::string>{"a.csf"}, FilesIn(folder)) << "no temporary file left";
    EXPECT_EQ(1, SURVEY_Get()->unsaved);

    SURVEY_Destroy();
    // With the survey destroyed, both saving and reading return the empty-list error.
    EXPECT_EQ(ERROR__LIST_EMPTY, SURVEYS_SaveToFile(path.c_str()));
    EXPECT_EQ(ERROR__LIST_EMPTY, SURVEYS_ReadFromFile(path.c_str()));
}

// Another process holds the survey's folder locked and does not let go (a
// copy stopped in the middle of its save, a script running flock): the
// survey save waits only briefly, goes on and says so in the log. The
// settings and the recent list, saved on the main thread, never wait for
// their folder at all. Each returns while the lock is still held.
TEST_F(SurveyFileTest, SavesGoOnWhileAnotherProcessHoldsTheirFolder)
{
    const std::string unlockedLine =
        "SURVEYS_SaveToFile :: Folder Locked By Another Program, Went On Without The Lock (" + path + ")";
    // Thirty times the save's folder-lock wait bounds how long the helper holds the lock.
    const auto watchdog = std::chrono::milliseconds(30 * SAFEFILE_FOLDER_LOCK_WAIT_MS);
    MakeFullSurvey(2);
    ASSERT_EQ(0, SURVEYS_SetCurrentPath(path.c_str()));
    ASSERT_EQ(0, SURVEYS_SaveToFile(path.c_str()));
    // When no one holds the folder, the save does not write the went-on-without-the-lock line.
    EXPECT_EQ(std::string::npos, Log().find(unlockedLine)) << "nobody held the folder";

    MakeFullSurvey(4);
    // The path is already set, so the freshly built survey is expected to be saved to this same
    // file.
    ASSERT_EQ(EXPECT_THIS_FILE, SURVEYS_ExpectedFile().kind) << "a new survey in memory, the same file";
    {
        HeldFolderLock held(folder, watchdog);
        ASSERT_TRUE(held.Held());
        // With the folder held, the survey save still succeeds, writes all 4 tests, clears
        // unsaved, and logs that it went on without the lock.
        EXPECT_EQ(ERROR__SUCCESS, SURVEYS_SaveToFile(path.c_str()));
        EXPECT_TRUE(held.Release()) << "the survey save waited for the lock to be let go";
    }
    EXPECT_EQ(4, SURVEYS_GetNumberOfRecordsInFile(path.c_str()));
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_NE(std::string::npos, Log().find(unlockedLine));
    EXPECT_EQ(std::vector<std::string>{"a.csf"}, FilesIn(folder)) << "no temporary file left";

    {
        // The local app-data folder is held. Saving settings and adding to the recent list both
        // still return 0.
        HeldFolderLock held(APPSETTINGS_GetLocalAppDataPath(), watchdog);
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(0, APPSETTINGS_SaveApplicationSettings());
        EXPECT_EQ(0, RECENTSURVEYLIST_AddSurveyToList(path.c_str()));
        EXPECT_TRUE(held.Release()) << "a save on the main thread waited for the lock to be let go";
    }
    // The survey path is now first in the recent list.
    EXPECT_EQ(path, RECENTSURVEYLIST_GetList()[0]);
}

}  // namespace
