// The settings record's file "appdata.dat": defaults and their bytes, the
// byte layout of every block, refused files, the gain-table reset at
// start-up, failed saves, the application-data folder and the getters.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "platform/UserInterface.h"
#include "tests/support/AppDataFixture.h"

namespace {

class AppSettingsTest : public AppDataFixture
{
protected:
    // Names of the saves' temporary files in the folder.
    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// One field of the saved record: its byte offset, its width and the value expected there.
struct FieldCase {
    size_t offset;
    int width;  // 2 or 4 bytes
    int32_t expected;
    const char *field;
};

// Reads the field little-endian with the fixture's 16- or 32-bit reader.
int32_t FieldAt(const std::vector<uint8_t> &b, const FieldCase &c)
{
    return c.width == 2 ? LeI16(b, c.offset) : LeI32(b, c.offset);
}

// Checks the half-open range [from, to). at() throws if the range runs past the file, so a short
// file cannot pass.
bool AllZero(const std::vector<uint8_t> &b, size_t from, size_t to)
{
    for (size_t k = from; k < to; ++k)
        if (b.at(k) != 0)
            return false;
    return true;
}

// A valid file image with values that differ from the defaults.
std::vector<uint8_t> ValidNonDefaultFile()
{
    APPSETTINGS_SetDefaultValues();
    gAppSettings.memberDiameter = 999;
    gAppSettings.windowWidth = 1234;
    gAppSettings.windowHeight = 567;
    gAppSettings.windowLeft = 11;
    gAppSettings.windowTop = 22;
    EXPECT_EQ(ERROR__SUCCESS, APPSETTINGS_SaveApplicationSettings());
    std::ifstream in(std::string(APPSETTINGS_GetLocalAppDataPath()) + "/appdata.dat", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(AppSettingsTest, WithoutFileDefaultsApplyAndNothingIsWrittenUntilSaved)
{
    // With no file present, the load logs the fopen failure and does not create the file.
    APPSETTINGS_LoadSettings();
    EXPECT_FALSE(Exists("appdata.dat"));
    EXPECT_NE(std::string::npos, LogText().find("LoadApplicationSettings :: fopen"));

    ASSERT_EQ(ERROR__SUCCESS, APPSETTINGS_SaveApplicationSettings());
    std::vector<uint8_t> b = ReadBytes("appdata.dat");
    ASSERT_EQ(size_t(APPSETTINGS_RECORD_SIZE), b.size());
    // The record is 2271 bytes and holds its own size at offset 0. Gain points are 8 bytes each
    // from offset 256, so point 8 starts at 256 + 8 × 8 = 320.
    const FieldCase cases[] = {
        {0, 4, 2271, "size"}, {4, 4, 4, "version"},
        {8, 4, 1000, "windowWidth"}, {12, 4, 750, "windowHeight"},
        {16, 4, 100, "windowLeft"}, {20, 4, 100, "windowTop"},
        {64, 2, 0, "comPort"}, {66, 4, 0, "baudRate"}, {72, 4, 0, "gaugeType"},
        {76, 4, 1, "memberType"}, {80, 4, 200, "memberDiameter"}, {124, 4, 0, "unitsInch"},
        {128, 4, 0, "testParamA"}, {132, 4, 3, "testParamB"}, {136, 4, 800, "testParamC"},
        {140, 4, 30, "testParamD"}, {144, 4, 70, "testParamE"}, {148, 4, 1, "fmdTestsPerStart"},
        {152, 4, 1520, "testParamF"}, {156, 4, 20, "testParamG"}, {160, 4, 4500, "gainTableMarker"},
        {196, 4, 1, "settingsFlags"},
        {200, 4, 325, "potDiameter"}, {204, 4, 50, "minSignalLevel"}, {208, 4, 24, "gainDb"},
        {212, 4, 20, "systemTestParamA"}, {216, 4, 20, "systemTestParamB"}, {220, 4, 200, "systemTestParamC"},
        {256, 2, 19, "gain point 0 A"}, {258, 2, 51, "gain point 0 B"}, {260, 4, 200, "gain point 0 d"},
        {264, 2, 23, "gain point 1 A"}, {266, 2, 52, "gain point 1 B"}, {268, 4, 737, "gain point 1 d"},
        {316, 4, 3962, "gain point 7 d"},
        {320, 2, 39, "gain point 8 A"}, {322, 2, 62, "gain point 8 B"}, {324, 4, 4500, "gain point 8 d"},
        {1607, 4, 0, "useCustomLogo"},
    };
    for (const FieldCase &c : cases)
        EXPECT_EQ(c.expected, FieldAt(b, c)) << c.field << " at " << c.offset;
    // Reserved gaps must be written as zeros; each range is half-open.
    EXPECT_TRUE(AllZero(b, 24, 64)) << "reserved after the window";
    EXPECT_TRUE(AllZero(b, 84, 124)) << "reserved after the member";
    EXPECT_TRUE(AllZero(b, 164, 196)) << "reserved before the flags";
    EXPECT_TRUE(AllZero(b, 224, 256)) << "system-test reserved";
    EXPECT_TRUE(AllZero(b, 328, 416)) << "gain table reserved";
    EXPECT_TRUE(AllZero(b, 1611, 2271)) << "logo name and report reserved";
}

TEST_F(AppSettingsTest, EveryBlockLandsAtItsOffsetsAndReadsBack)
{
    APPSETTINGS_SetDefaultValues();
    AppSettings &a = gAppSettings;
    a.subseaConnection = {7, 115200, 1, 11};
    a.unitsInch = 1;
    // A non-zero reserved byte shows that reserved space is saved and loaded as it stands, not
    // cleared.
    a.reserved2[0] = 0x5A;  // reserved bytes are carried along
    ResultsOutputSettings &r = a.resultsOutput;
    r.enabled = 1;
    r.comPort = 8;
    r.baudRate = 9600;
    r.ctsHandshake = 1;
    r.startChar = '<';
    r.separatorChar = ';';
    r.terminatorChar = '\n';
    r.lineSize = 255;
    r.queueDepth = 10;
    r.sendDateTime = 3;
    r.sendSerialNumber = 9;
    SurveyGridColumn &c0 = a.surveyGridColumns[0];
    snprintf(c0.label, sizeof c0.label, "Location");
    c0.width = 80;
    c0.visible = 1;
    c0.position = 1;
    SurveyGridColumn &c9 = a.surveyGridColumns[9];
    // A label that fills its field checks that the save copies the whole field and stops at its
    // size, with no terminator needed.
    memset(c9.label, 'N', sizeof c9.label);  // a full label has no terminator
    c9.width = 170;
    c9.visible = 1;
    c9.position = 10;
    a.reportSettings.useCustomLogo = 1;
    memset(a.reportSettings.logoFilename, 'L', sizeof a.reportSettings.logoFilename);
    a.reportSettings.reserved[399] = 0xA5;
    // A copy taken before saving, to compare with what the load brings back.
    AppSettings saved = a;
    ASSERT_EQ(ERROR__SUCCESS, APPSETTINGS_SaveApplicationSettings());

    std::vector<uint8_t> b = ReadBytes("appdata.dat");
    ASSERT_EQ(size_t(APPSETTINGS_RECORD_SIZE), b.size());
    // The odd offsets show the record has no alignment padding. The three single-byte characters
    // at 432 to 434 put lineSize at 435. Each grid column is 112 bytes (a 100-byte label and three
    // 4-byte fields), so column 9's label is at 487 + 9 × 112 = 1495.
    const FieldCase cases[] = {
        {64, 2, 7, "comPort"}, {66, 4, 115200, "baudRate"}, {70, 2, 1, "handshake"}, {72, 4, 11, "gaugeType"},
        {124, 4, 1, "unitsInch"},
        {416, 4, 1, "enabled"}, {420, 4, 8, "output comPort"}, {424, 4, 9600, "output baudRate"},
        {428, 4, 1, "ctsHandshake"}, {435, 4, 255, "lineSize"}, {439, 4, 10, "queueDepth"},
        {443, 4, 3, "sendDateTime"}, {483, 4, 9, "sendSerialNumber"},
        {587, 4, 80, "column 0 width"}, {591, 4, 1, "column 0 visible"}, {595, 4, 1, "column 0 position"},
        {1595, 4, 170, "column 9 width"}, {1599, 4, 1, "column 9 visible"}, {1603, 4, 10, "column 9 position"},
        {1607, 4, 1, "useCustomLogo"},
    };
    for (const FieldCase &c : cases)
        EXPECT_EQ(c.expected, FieldAt(b, c)) << c.field << " at " << c.offset;
    EXPECT_EQ('<', b[432]);
    EXPECT_EQ(';', b[433]);
    EXPECT_EQ('\n', b[434]);
    EXPECT_EQ(0x5A, b[84]);
    EXPECT_EQ(0, memcmp(&b[487], "Location", 9));
    EXPECT_EQ(std::string(100, 'N'), std::string(b.begin() + 1495, b.begin() + 1595));
    // The 260-byte logo name runs from 1611 to 1871, and the 400 reserved bytes after it end at
    // 2270, the last byte of the record.
    EXPECT_EQ(std::string(260, 'L'), std::string(b.begin() + 1611, b.begin() + 1871));
    EXPECT_EQ(0xA5, b[2270]);

    // Defaults are restored before loading, so the checks below can only pass if the values came
    // from the file. a still refers to gAppSettings, so they read the loaded global.
    APPSETTINGS_SetDefaultValues();
    ASSERT_EQ(ERROR__SUCCESS, APPSETTINGS_LoadApplicationSettings());
    EXPECT_EQ(7, a.subseaConnection.comPort);
    EXPECT_EQ(1, a.subseaConnection.handshake);
    EXPECT_EQ(115200, a.subseaConnection.baudRate);
    EXPECT_EQ(11, a.subseaConnection.gaugeType);
    EXPECT_EQ(9600, a.resultsOutput.baudRate);
    EXPECT_EQ(';', a.resultsOutput.separatorChar);
    EXPECT_EQ(9, a.resultsOutput.sendSerialNumber);
    EXPECT_EQ(0, memcmp(saved.surveyGridColumns, a.surveyGridColumns, sizeof a.surveyGridColumns));
    EXPECT_EQ(0, memcmp(&saved.reportSettings, &a.reportSettings, sizeof a.reportSettings));
    EXPECT_EQ(0x5A, a.reserved2[0]);
}

// One damaged file: how much of the valid image is kept, and what is written over the size and
// version fields (0 leaves a field as saved).
struct RefusedCase {
    const char *name;
    size_t length;          // bytes of the valid image kept
    int32_t sizeField;      // written at 0 unless 0
    int32_t versionField;   // written at 4 unless 0
    ResultCode expected;
    const char *logLine;
};

TEST_F(AppSettingsTest, RefusedFilesLeaveTheDefaults)
{
    // Each log line shows the found value and, in parentheses, the expected one. A bad version or
    // size field gives a data error, and a file shorter than the record gives a read error.
    const RefusedCase cases[] = {
        {"version 3", 2271, 0, 3, ERROR__DATA, "LoadApplicationSettings :: Data Error : Ver=3 (4) Size=2271 (2271)"},
        {"size field 2270", 2271, 2270, 0, ERROR__DATA,
         "LoadApplicationSettings :: Data Error : Ver=4 (4) Size=2270 (2271)"},
        {"short file", 2270, 0, 0, ERROR__FILE_READ, "LoadApplicationSettings :: fread"},
        {"empty file", 0, 0, 0, ERROR__FILE_READ, "LoadApplicationSettings :: fread"},
    };
    const std::vector<uint8_t> valid = ValidNonDefaultFile();
    ASSERT_EQ(size_t(APPSETTINGS_RECORD_SIZE), valid.size());
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The image is cut to length bytes; 0 gives an empty file.
        std::vector<uint8_t> image(valid.begin(), valid.begin() + c.length);
        if (c.sizeField)
            SetLeI32(image, 0, c.sizeField);
        if (c.versionField)
            SetLeI32(image, 4, c.versionField);
        WriteBytes("appdata.dat", image);
        ClearLog();

        APPSETTINGS_SetDefaultValues();
        EXPECT_EQ(c.expected, APPSETTINGS_LoadApplicationSettings());
        EXPECT_EQ(200, gAppSettings.memberDiameter);
        EXPECT_EQ(1000, gAppSettings.windowWidth);
        // The line must sit after " : " and end with CRLF, so the whole logged line is matched,
        // not just part of it.
        EXPECT_NE(std::string::npos, LogText().find(std::string(" : ") + c.logLine + "\r\n"));

        // The start-up load keeps the defaults and does not rewrite the file.
        APPSETTINGS_LoadSettings();
        EXPECT_EQ(200, gAppSettings.memberDiameter);
        EXPECT_EQ(image, ReadBytes("appdata.dat"));
    }
}

TEST_F(AppSettingsTest, ValidFileReplacesDefaultsAndTrailingBytesAreIgnored)
{
    std::vector<uint8_t> image = ValidNonDefaultFile();
    // Ten extra bytes of 0xEE are added past the record's end.
    image.resize(image.size() + 10, 0xEE);
    WriteBytes("appdata.dat", image);
    APPSETTINGS_LoadSettings();
    EXPECT_EQ(999, gAppSettings.memberDiameter);
    EXPECT_EQ(1234, gAppSettings.windowWidth);
    // A file that loads well is not rewritten, so the extra bytes stay.
    EXPECT_EQ(image, ReadBytes("appdata.dat"));
}

struct StoredDiameterCase {
    int32_t stored;
    int32_t loaded;
};

// A damaged or hand-edited file never makes a member outside the gain
// table's 200..4500 mm; the rest of the record is taken as stored.
TEST_F(AppSettingsTest, StoredMemberDiameterIsBoundedToTheGainTableRange)
{
    // Anything below 200 loads as 200 and anything above 4500 as 4500, including both int32
    // limits.
    const StoredDiameterCase cases[] = {
        {0, 200}, {199, 200}, {200, 200}, {4500, 4500}, {4501, 4500}, {-5, 200}, {INT32_MIN, 200}, {INT32_MAX, 4500},
    };
    for (const StoredDiameterCase &c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<uint8_t> image = ValidNonDefaultFile();
        for (int k = 0; k < 4; ++k)
            image[80 + k] = uint8_t(uint32_t(c.stored) >> (8 * k));
        WriteBytes("appdata.dat", image);
        APPSETTINGS_LoadSettings();
        EXPECT_EQ(c.loaded, gAppSettings.memberDiameter);
        EXPECT_EQ(1234, gAppSettings.windowWidth);
    }
}

TEST_F(AppSettingsTest, BadGainTableMarkerResetsTableAndRewritesFileKeepingGeometry)
{
    APPSETTINGS_SetDefaultValues();
    // A marker other than 4500 marks the gain table as invalid, and entry 4 gets values that the
    // reset must replace.
    gAppSettings.gainTableMarker = 0;
    gAppSettings.gainTable[4] = {1, 2, 3};
    gAppSettings.windowWidth = 1234;
    gAppSettings.windowLeft = 11;
    ASSERT_EQ(ERROR__SUCCESS, APPSETTINGS_SaveApplicationSettings());
    ASSERT_EQ(0, LeI32(ReadBytes("appdata.dat"), 160));

    APPSETTINGS_LoadSettings();
    // LoadSettings has already reset the table and rewritten the file, so a later marker check
    // finds nothing to do.
    EXPECT_EQ(ERROR__SUCCESS, APPSETTINGS_CheckGainTableMarker());
    EXPECT_EQ(35, gAppSettings.gainTable[4].gainA);
    EXPECT_EQ(2350, gAppSettings.gainTable[4].memberDiameter);
    std::vector<uint8_t> b = ReadBytes("appdata.dat");
    ASSERT_EQ(size_t(APPSETTINGS_RECORD_SIZE), b.size());
    EXPECT_EQ(4500, LeI32(b, 160));
    // Entry 4 starts at 256 + 4 × 8 = 288, and its first 16-bit value is gainA.
    EXPECT_EQ(35, LeI16(b, 256 + 4 * 8));
    EXPECT_EQ(1234, LeI32(b, 8));
    EXPECT_EQ(11, LeI32(b, 16));
}

// The window geometry comes from the main window at every save except the
// start-up one, which runs before the stored geometry has been applied.
TEST_F(AppSettingsTest, GeometryComesFromTheMainWindowExceptAtTheStartUpSave)
{
    static char arg0[] = "test_core";
    static char *argv[] = {arg0, nullptr};
    // The UI runtime must be set up before a panel can be loaded.
    ASSERT_EQ(1, InitCVIRTEEx(1, argv, nullptr));
    {
        std::ofstream uir(tmp.File("Window.uir"));
        uir << "panel 5 MAINPANEL\n  title \"TvxFMD\"\n  rect 100 100 1000 750\n  sizable 1\n";
    }
    ghMainPanel = LoadPanel(0, tmp.File("Window.uir").c_str(), 5);
    ASSERT_GT(ghMainPanel, 0);
    // The attributes are read back, not assumed, because the saved file is compared with what the
    // panel reports.
    SetPanelAttribute(ghMainPanel, ATTR_LEFT, 40);
    SetPanelAttribute(ghMainPanel, ATTR_TOP, 50);
    SetPanelAttribute(ghMainPanel, ATTR_WIDTH, 900);
    SetPanelAttribute(ghMainPanel, ATTR_HEIGHT, 700);
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_GE(GetPanelAttribute(ghMainPanel, ATTR_LEFT, &left), 0);
    ASSERT_GE(GetPanelAttribute(ghMainPanel, ATTR_TOP, &top), 0);
    ASSERT_GE(GetPanelAttribute(ghMainPanel, ATTR_WIDTH, &width), 0);
    ASSERT_GE(GetPanelAttribute(ghMainPanel, ATTR_HEIGHT, &height), 0);

    // Stored geometry 1234 x 567 at (11, 22) with a gain table to reset.
    APPSETTINGS_SetDefaultValues();
    gAppSettings.gainTableMarker = 0;
    std::vector<uint8_t> image(APPSETTINGS_RECORD_SIZE);
    {
        // The main panel handle is cleared for this save, so the stored geometry comes from
        // gAppSettings and not from the panel. The handle is put back afterwards.
        int panel = ghMainPanel;
        ghMainPanel = 0;
        gAppSettings.windowWidth = 1234;
        gAppSettings.windowHeight = 567;
        gAppSettings.windowLeft = 11;
        gAppSettings.windowTop = 22;
        ASSERT_EQ(ERROR__SUCCESS, APPSETTINGS_SaveApplicationSettings());
        ghMainPanel = panel;
    }
    // The start-up load rewrites the file because of the reset gain table, and keeps the stored
    // geometry even though the main panel is now set.
    APPSETTINGS_LoadSettings();
    std::vector<uint8_t> b = ReadBytes("appdata.dat");
    EXPECT_EQ(4500, LeI32(b, 160)) << "rewritten with the default table";
    EXPECT_EQ(1234, LeI32(b, 8));
    EXPECT_EQ(567, LeI32(b, 12));
    EXPECT_EQ(11, LeI32(b, 16));
    EXPECT_EQ(22, LeI32(b, 20));

    // An ordinary save now takes its geometry from the panel.
    ASSERT_EQ(ERROR__SUCCESS, APPSETTINGS_SaveApplicationSettings());
    b = ReadBytes("appdata.dat");
    EXPECT_EQ(width, LeI32(b, 8));
    EXPECT_EQ(height, LeI32(b, 12));
    EXPECT_EQ(left, LeI32(b, 16));
    EXPECT_EQ(top, LeI32(b, 20));
    // Makes sure the panel's width differs from the stored width, so the checks above can tell the
    // two sources apart.
    EXPECT_NE(1234, width);

    DiscardPanel(ghMainPanel);
    ghMainPanel = 0;
}

// A save that cannot complete leaves the old file exactly as it was.
TEST_F(AppSettingsTest, FailedSaveLeavesOldFileAndReportsError)
{
    APPSETTINGS_SetDefaultValues();
    ASSERT_EQ(ERROR__SUCCESS, APPSETTINGS_SaveApplicationSettings());
    const std::vector<uint8_t> old = ReadBytes("appdata.dat");

    // The temporary file cannot be created.
    gAppSettings.memberDiameter = 4321;
    ResultCode saved = ERROR__SUCCESS;
    {
        // Descriptors run out only while full is in scope, so only this one save is affected.
        NoFreeDescriptors full;
        ASSERT_TRUE(full.Active());
        saved = APPSETTINGS_SaveApplicationSettings();
    }
    EXPECT_EQ(ERROR__FILE_OPEN, saved);
    EXPECT_EQ(old, ReadBytes("appdata.dat"));
    // The log could not be opened either, so it has no line to show.
    EXPECT_EQ(4321, gAppSettings.memberDiameter);
}

TEST_F(AppSettingsTest, FailedReplaceReportsWriteErrorAndLeavesNoTemporaryFile)
{
    // A folder in the file's place cannot be replaced by the new file.
    ASSERT_EQ(0, mkdir(File("appdata.dat").c_str(), 0755));
    ASSERT_EQ(0, mkdir(File("appdata.dat/keep").c_str(), 0755));
    APPSETTINGS_SetDefaultValues();
    EXPECT_EQ(ERROR__FILE_WRITE, APPSETTINGS_SaveApplicationSettings());
    // The logged function name is followed by two spaces.
    EXPECT_NE(std::string::npos, LogText().find("SaveApplicationSettings  :: fwrite\r\n"));
    // The temporary file is removed after the failed rename, and the folder that was in the way is
    // left untouched.
    EXPECT_EQ(std::vector<std::string>{}, Temporaries());
    struct stat st {};
    ASSERT_EQ(0, stat(File("appdata.dat/keep").c_str(), &st));
}

// A save killed before its rename leaves a temporary file; the next start-up
// removes it and nothing else.
TEST_F(AppSettingsTest, StartUpRemovesTemporaryFilesOfKilledSaves)
{
    // Two names carry the ".tmp-" mark and one does not; only the marked ones may be removed.
    for (const char *name : {"appdata.dat.tmp-a1B2c3", "SystemTestResults.dat.tmp-ZZ9zz9", "notes.txt"})
        WriteBytes(name, {1, 2, 3});
    APPSETTINGS_Init();
    EXPECT_EQ(std::vector<std::string>{}, Temporaries());
    EXPECT_TRUE(Exists("notes.txt"));
}

TEST_F(AppSettingsTest, FolderCheckLeavesEmptyTestFileAndCreatesMissingFolders)
{
    struct stat st {};
    // The fixture's start-up folder check left behind an empty test.tmp file.
    ASSERT_EQ(0, stat(File("test.tmp").c_str(), &st));
    EXPECT_EQ(0, st.st_size);

    // Neither level of this path exists yet, so the check has to create the nested folders before
    // it can write test.tmp.
    setenv("XDG_DATA_HOME", (tmp.path + "/new/share").c_str(), 1);
    ASSERT_EQ(0, APPSETTINGS_InitLocalAppDataPath());
    EXPECT_EQ(0, APPSETTINGS_CheckAppDataFolderExists());
    EXPECT_EQ(0, stat((tmp.path + "/new/share/Tarvex K7-FMD/test.tmp").c_str(), &st));
}

TEST_F(AppSettingsTest, UnknownFolderWritesNothingAnywhere)
{
    // A folder name too long for the path buffer leaves the folder unknown.
    std::string tooLong = tmp.path + "/" + std::string(250, 'x');
    setenv("XDG_DATA_HOME", tooLong.c_str(), 1);
    APPSETTINGS_Init();
    EXPECT_STREQ("", APPSETTINGS_GetLocalAppDataPath());
    EXPECT_EQ(1, APPSETTINGS_CheckAppDataFolderExists());
    APPSETTINGS_LoadSettings();
    EXPECT_EQ(200, gAppSettings.memberDiameter);
    EXPECT_EQ(ERROR__FILE_OPEN, APPSETTINGS_SaveApplicationSettings());

    struct stat st {};
    EXPECT_NE(0, stat(tooLong.c_str(), &st));
    // With an empty folder, no file may be made at the root or in the working folder.
    EXPECT_NE(0, stat("/appdata.dat", &st));
    EXPECT_NE(0, stat("/test.tmp", &st));
    EXPECT_NE(0, stat("appdata.dat", &st));
}

TEST_F(AppSettingsTest, SizeGettersUseSinglePrecisionFactors)
{
    // Each case gives the expected A-scan range and shown diameter. The factors are single
    // precision: 200 mm × 1.2999999523 (1.3 as a float) is 259.99999046. In inches, the value is
    // divided by 25.3999996 (25.4 as a float).
    struct Case {
        int32_t diameter;
        int inch;
        double range;
        double diameterShown;
    } const cases[] = {
        {200, 0, 259.9999904632568359375, 200.0},
        {254, 1, 254.0L * 1.2999999523162841796875L / 25.3999996185302734375L,
         254.0L / 25.3999996185302734375L},
    };
    APPSETTINGS_SetDefaultValues();
    for (const Case &c : cases) {
        gAppSettings.memberDiameter = c.diameter;
        EXPECT_DOUBLE_EQ(c.range, APPSETTINGS_GetAScanXRangedbl(c.inch)) << c.diameter;
        EXPECT_DOUBLE_EQ(c.diameterShown, APPSETTINGS_GetMemberDiameterdbl(c.inch)) << c.diameter;
    }
    gAppSettings.memberDiameter = 254;
    // Because of the float factors, the range for 254 comes out just under 13.0 and not exactly
    // 13.
    EXPECT_LT(APPSETTINGS_GetAScanXRangedbl(1), 13.0);
    EXPECT_NEAR(12.9999997184, APPSETTINGS_GetAScanXRangedbl(1), 1e-9);
}

TEST_F(AppSettingsTest, WorkPlanSurveysSwitchAutomaticLoggingOffWithoutSaving)
{
    struct Case {
        int surveyType;
        bool autoLogAfter;
    } const cases[] = {{0, true}, {1, false}, {2, false}, {3, true}};
    for (const Case &c : cases) {
        APPSETTINGS_SetDefaultValues();
        APPSETTINGS_UpdateAutoLog(c.surveyType);
        EXPECT_EQ(c.autoLogAfter, (gAppSettings.settingsFlags & SETTINGS_FLAG__AUTO_LOG) != 0) << c.surveyType;
    }
    // UpdateAutoLog only changes memory; it writes no file.
    EXPECT_FALSE(Exists("appdata.dat"));
}

TEST_F(AppSettingsTest, ConnectionSettingsStoreHandshakeZero)
{
    APPSETTINGS_SetDefaultValues();
    gAppSettings.subseaConnection.handshake = 1;
    // The setter takes no handshake argument and stores 0 for it. It returns 0, and the gauge type
    // can be read back through its getter.
    EXPECT_EQ(0, APPSETTINGS_SetSubseaConnectionSettings(5, 115200, 11));
    EXPECT_EQ(5, gAppSettings.subseaConnection.comPort);
    EXPECT_EQ(115200, gAppSettings.subseaConnection.baudRate);
    EXPECT_EQ(0, gAppSettings.subseaConnection.handshake);
    EXPECT_EQ(11, APPSETTINGS_GetCommsGaugeType());
    EXPECT_FALSE(Exists("appdata.dat"));
}

TEST_F(AppSettingsTest, ReportLogoPathIsDefaultOrCustomAndNeverCut)
{
    APPSETTINGS_SetDefaultValues();
    std::string path = APPSETTINGS_GetReportLogoFilename();
    EXPECT_EQ('/', path.at(0));
    // By default, the path is absolute and ends in the standard logo file name.
    EXPECT_EQ("/Tarvex Logo.jpg", path.substr(path.size() - 16));

    ReportSettings &rs = gAppSettings.reportSettings;
    rs.useCustomLogo = 1;
    snprintf(rs.logoFilename, sizeof rs.logoFilename, "my logo.jpg");
    // A custom name is looked up in the application-data folder.
    EXPECT_EQ(File("my logo.jpg"), APPSETTINGS_GetReportLogoFilename());

    // A name with a path part, or an empty name, gives an empty path and not a file outside the
    // folder.
    const char *refused[] = {"../../etc/passwd", "sub/logo.jpg", ""};
    for (const char *name : refused) {
        memset(rs.logoFilename, 0, sizeof rs.logoFilename);
        snprintf(rs.logoFilename, sizeof rs.logoFilename, "%s", name);
        EXPECT_STREQ("", APPSETTINGS_GetReportLogoFilename()) << name;
    }
    // A field with no terminator is refused as a whole, not read past its end or cut short.
    memset(rs.logoFilename, 'L', sizeof rs.logoFilename);  // fills the field: no terminator
    EXPECT_STREQ("", APPSETTINGS_GetReportLogoFilename());
}

}  // namespace
