// Owns gAppSettings and its file "appdata.dat", the gain table and its
// interpolation, the application-data folder, and the storage of gAppStatus.
// Everything here runs on the main thread except the report-logo path.
#include "core/AppSettings.h"
#include "core/LittleEndian.h"
#include "core/RecordFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/AppLog.h"
#include "core/AppMain.h"
#include "core/AppStatus.h"
#include "core/Orvandel.h"
#include "core/TextStrings.h"
#include "platform/Files.h"
#include "platform/SafeFile.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "report/ResultsOutput.h"
#include "survey/SurveyGrid.h"

// The one settings record of the program: APPSETTINGS_LoadSettings fills it from defaults and then
// from the file, and every save encodes it whole.
AppSettings gAppSettings;
// Defined here but filled by other modules; APPSETTINGS_Init resets it to its value-initialised
// state.
AppStatus gAppStatus;

namespace {

// Appended to the local application-data folder both for the settings folder and for the folder a
// custom report logo is read from.
const char kAppDataSubFolder[] = "Tarvex K7-FMD";
const char kSettingsFileName[] = "appdata.dat";
// Created in the settings folder only to prove that a file can be written there.
const char kFolderCheckFileName[] = "test.tmp";
const char kDefaultLogoFileName[] = "Tarvex Logo.jpg";

// The factors are single-precision constants applied in extended precision.
const float kMmPerInch = 25.4f;
// The A-scan range is the member diameter times this factor; for example 200 mm gives about 260
// mm, or about 10.24 in.
const float kAScanRangeFactor = 1.3f;

// The main window's geometry fields, in the order of the attributes below.
enum { GEOMETRY_LEFT, GEOMETRY_TOP, GEOMETRY_WIDTH, GEOMETRY_HEIGHT, GEOMETRY_FIELDS };

// Module state that no other file reaches directly; being static it starts zeroed, so the folder
// is unknown and the window unplaced until start-up sets them.
struct AppSettingsModule {
    char appDataPath[APPSETTINGS_PATH_LEN];  // empty while not known
    // Where start-up placed the main window. The window may not take the
    // stored values as they are (off every screen, below its minimum size),
    // so the save keeps them until the operator moves or sizes the window.
    bool windowPlaced;
    // Indexed by the GEOMETRY_ values and filled by APPSETTINGS_NoteWindowPlacement; read only
    // while windowPlaced is true.
    int placedGeometry[GEOMETRY_FIELDS];
};
AppSettingsModule s_module;

// Several report workers may ask at once; each gets its own text.
thread_local char t_reportLogoPath[APPSETTINGS_PATH_LEN];

// Copied whole by APPSETTINGS_SetDefaultFMDGainSettings. The segment search in
// APPSETTINGS_GetGainValuesForMemberDiameter needs the diameters to rise from point to point.
const FmdGainPoint kDefaultGainTable[FMD_GAIN_TABLE_POINTS] = {
    {19, 51, 200}, {23, 52, 737}, {27, 54, 1275}, {31, 56, 1812}, {35, 58, 2350},
    {36, 59, 2887}, {37, 60, 3425}, {38, 61, 3962}, {39, 62, 4500},
};

// ---- little-endian fields ------------------------------------------------

void PutI32(uint8_t *b, size_t at, uint32_t v) { LE_PutU32(b, at, v); }
// Values are written as their unsigned bit pattern and read back signed, so a negative field
// survives the round trip; the 16-bit read sign-extends.
void PutI16(uint8_t *b, size_t at, uint16_t v) { LE_PutU16(b, at, v); }
int32_t GetI32(const uint8_t *b, size_t at) { return LE_GetI32(b, at); }
int16_t GetI16(const uint8_t *b, size_t at) { return LE_GetI16(b, at); }
// Raw copies with no byte-order change, used for text and reserved blocks.
void PutBytes(uint8_t *b, size_t at, const void *src, size_t n) { memcpy(b + at, src, n); }
void GetBytes(const uint8_t *b, size_t at, void *dst, size_t n) { memcpy(dst, b + at, n); }

// ---- the record's byte layout -----------------------------------------------

enum {
    // The 16-bit port at 64 is followed directly by the baud rate at 66, handshake at 70 and gauge
    // type at 72, so the layout has no padding and the member type lands at 76.
    OFS_SUBSEA = 64,
    OFS_SYSTEMTEST = 200,
    // Each gain point takes 8 bytes: two 16-bit gains, then the 32-bit diameter; the reserved
    // block follows at +72.
    OFS_GAIN_TABLE = 256,
    // 19 bytes of head (four ints and three one-byte characters) and 13 ints take 71 bytes, ending
    // exactly at OFS_SURVEY_COLUMNS.
    OFS_RESULTS_OUTPUT = 416,
    OFS_SURVEY_COLUMNS = 487,
    // Per column: the label's raw bytes at +0, then width at +100, visible at +104 and position at
    // +108.
    SURVEY_COLUMN_SIZE = 112,
    // 487 plus 10 columns of 112 bytes is 1607, so the report block starts where ten columns end.
    OFS_REPORT = 1607,
};

// The tail starts at +19, right after the three character bytes, so its ints are not 4-byte
// aligned in the record.
void EncodeResultsOutput(const ResultsOutputSettings &r, uint8_t *b)
{
    size_t o = OFS_RESULTS_OUTPUT;
    PutI32(b, o + 0, r.enabled);
    PutI32(b, o + 4, r.comPort);
    PutI32(b, o + 8, r.baudRate);
    PutI32(b, o + 12, r.ctsHandshake);
    b[o + 16] = uint8_t(r.startChar);
    b[o + 17] = uint8_t(r.separatorChar);
    b[o + 18] = uint8_t(r.terminatorChar);
    // The order of this list is the file order and must stay the same as the pointer list in
    // DecodeResultsOutput.
    const int32_t tail[] = {r.lineSize, r.queueDepth, r.sendDateTime, r.sendLocation, r.sendId,
                            r.sendDiameter, r.sendMemberType, r.sendPosition, r.sendResult,
                            r.sendFloodedDistance, r.sendPreparation, r.sendSurfaceCondition,
                            r.sendSerialNumber};
    for (size_t k = 0; k < sizeof tail / sizeof tail[0]; ++k)
        PutI32(b, o + 19 + 4 * k, tail[k]);
}

void DecodeResultsOutput(const uint8_t *b, ResultsOutputSettings &r)
{
    size_t o = OFS_RESULTS_OUTPUT;
    r.enabled = GetI32(b, o + 0);
    r.comPort = GetI32(b, o + 4);
    r.baudRate = GetI32(b, o + 8);
    r.ctsHandshake = GetI32(b, o + 12);
    r.startChar = char(b[o + 16]);
    r.separatorChar = char(b[o + 17]);
    r.terminatorChar = char(b[o + 18]);
    int32_t *tail[] = {&r.lineSize, &r.queueDepth, &r.sendDateTime, &r.sendLocation, &r.sendId,
                       &r.sendDiameter, &r.sendMemberType, &r.sendPosition, &r.sendResult,
                       &r.sendFloodedDistance, &r.sendPreparation, &r.sendSurfaceCondition,
                       &r.sendSerialNumber};
    for (size_t k = 0; k < sizeof tail / sizeof tail[0]; ++k)
        *tail[k] = GetI32(b, o + 19 + 4 * k);
}

// Writes the fixed-size record that APPSETTINGS_LoadApplicationSettings reads back through
// DecodeSettings; every offset here must match the one used there.
void EncodeSettings(const AppSettings &a, uint8_t *b)
{
    // Zeroing first makes every byte between fields, and every byte past the last field, a defined
    // zero in the file.
    memset(b, 0, APPSETTINGS_RECORD_SIZE);
    PutI32(b, 0, a.size);
    PutI32(b, 4, a.version);
    PutI32(b, 8, a.windowWidth);
    PutI32(b, 12, a.windowHeight);
    PutI32(b, 16, a.windowLeft);
    PutI32(b, 20, a.windowTop);
    PutBytes(b, 24, a.reserved1, sizeof a.reserved1);
    PutI16(b, OFS_SUBSEA + 0, a.subseaConnection.comPort);
    PutI32(b, OFS_SUBSEA + 2, a.subseaConnection.baudRate);
    PutI16(b, OFS_SUBSEA + 6, a.subseaConnection.handshake);
    PutI32(b, OFS_SUBSEA + 8, a.subseaConnection.gaugeType);
    PutI32(b, 76, a.memberType);
    PutI32(b, 80, a.memberDiameter);
    PutBytes(b, 84, a.reserved2, sizeof a.reserved2);
    // The file order of these ten ints, at 124 to 163; the pointer list in DecodeSettings must
    // keep it.
    const int32_t params[] = {a.unitsInch, a.testParamA, a.testParamB, a.testParamC,
                              a.testParamD, a.testParamE, a.fmdTestsPerStart, a.testParamF,
                              a.testParamG, a.gainTableMarker};
    for (size_t k = 0; k < sizeof params / sizeof params[0]; ++k)
        PutI32(b, 124 + 4 * k, params[k]);
    PutBytes(b, 164, a.reserved3, sizeof a.reserved3);
    PutI32(b, 196, a.settingsFlags);
    const SystemTestSettings &st = a.systemTest;
    PutI32(b, OFS_SYSTEMTEST + 0, st.potDiameter);
    PutI32(b, OFS_SYSTEMTEST + 4, st.minSignalLevel);
    PutI32(b, OFS_SYSTEMTEST + 8, st.gainDb);
    PutI32(b, OFS_SYSTEMTEST + 12, st.systemTestParamA);
    PutI32(b, OFS_SYSTEMTEST + 16, st.systemTestParamB);
    PutI32(b, OFS_SYSTEMTEST + 20, st.systemTestParamC);
    PutBytes(b, OFS_SYSTEMTEST + 24, st.reserved, sizeof st.reserved);
    for (size_t k = 0; k < FMD_GAIN_TABLE_POINTS; ++k) {
        size_t o = OFS_GAIN_TABLE + 8 * k;
        PutI16(b, o + 0, a.gainTable[k].gainA);
        PutI16(b, o + 2, a.gainTable[k].gainB);
        PutI32(b, o + 4, a.gainTable[k].memberDiameter);
    }
    PutBytes(b, OFS_GAIN_TABLE + 72, a.gainTableReserved, sizeof a.gainTableReserved);
    EncodeResultsOutput(a.resultsOutput, b);
    for (size_t k = 0; k < SURVEY_GRID_COLUMNS; ++k) {
        const SurveyGridColumn &c = a.surveyGridColumns[k];
        size_t o = OFS_SURVEY_COLUMNS + SURVEY_COLUMN_SIZE * k;
        PutBytes(b, o, c.label, sizeof c.label);
        PutI32(b, o + 100, c.width);
        PutI32(b, o + 104, c.visible);
        PutI32(b, o + 108, c.position);
    }
    const ReportSettings &rs = a.reportSettings;
    PutI32(b, OFS_REPORT + 0, rs.useCustomLogo);
    PutBytes(b, OFS_REPORT + 4, rs.logoFilename, sizeof rs.logoFilename);
    PutBytes(b, OFS_REPORT + 264, rs.reserved, sizeof rs.reserved);
}

// Checks nothing itself: the caller has already matched the size and version, and only the member
// diameter is bounded afterwards.
void DecodeSettings(const uint8_t *b, AppSettings &a)
{
    a.size = GetI32(b, 0);
    a.version = GetI32(b, 4);
    a.windowWidth = GetI32(b, 8);
    a.windowHeight = GetI32(b, 12);
    a.windowLeft = GetI32(b, 16);
    a.windowTop = GetI32(b, 20);
    GetBytes(b, 24, a.reserved1, sizeof a.reserved1);
    a.subseaConnection.comPort = GetI16(b, OFS_SUBSEA + 0);
    a.subseaConnection.baudRate = GetI32(b, OFS_SUBSEA + 2);
    a.subseaConnection.handshake = GetI16(b, OFS_SUBSEA + 6);
    a.subseaConnection.gaugeType = GetI32(b, OFS_SUBSEA + 8);
    a.memberType = GetI32(b, 76);
    a.memberDiameter = GetI32(b, 80);
    GetBytes(b, 84, a.reserved2, sizeof a.reserved2);
    int32_t *params[] = {&a.unitsInch, &a.testParamA, &a.testParamB, &a.testParamC,
                         &a.testParamD, &a.testParamE, &a.fmdTestsPerStart, &a.testParamF,
                         &a.testParamG, &a.gainTableMarker};
    for (size_t k = 0; k < sizeof params / sizeof params[0]; ++k)
        *params[k] = GetI32(b, 124 + 4 * k);
    GetBytes(b, 164, a.reserved3, sizeof a.reserved3);
    // The flags are stored as a signed int and taken back as their bit pattern.
    a.settingsFlags = uint32_t(GetI32(b, 196));
    SystemTestSettings &st = a.systemTest;
    st.potDiameter = GetI32(b, OFS_SYSTEMTEST + 0);
    st.minSignalLevel = GetI32(b, OFS_SYSTEMTEST + 4);
    st.gainDb = GetI32(b, OFS_SYSTEMTEST + 8);
    st.systemTestParamA = GetI32(b, OFS_SYSTEMTEST + 12);
    st.systemTestParamB = GetI32(b, OFS_SYSTEMTEST + 16);
    st.systemTestParamC = GetI32(b, OFS_SYSTEMTEST + 20);
    GetBytes(b, OFS_SYSTEMTEST + 24, st.reserved, sizeof st.reserved);
    for (size_t k = 0; k < FMD_GAIN_TABLE_POINTS; ++k) {
        size_t o = OFS_GAIN_TABLE + 8 * k;
        a.gainTable[k].gainA = GetI16(b, o + 0);
        a.gainTable[k].gainB = GetI16(b, o + 2);
        a.gainTable[k].memberDiameter = GetI32(b, o + 4);
    }
    GetBytes(b, OFS_GAIN_TABLE + 72, a.gainTableReserved, sizeof a.gainTableReserved);
    DecodeResultsOutput(b, a.resultsOutput);
    for (size_t k = 0; k < SURVEY_GRID_COLUMNS; ++k) {
        SurveyGridColumn &c = a.surveyGridColumns[k];
        size_t o = OFS_SURVEY_COLUMNS + SURVEY_COLUMN_SIZE * k;
        GetBytes(b, o, c.label, sizeof c.label);
        c.width = GetI32(b, o + 100);
        c.visible = GetI32(b, o + 104);
        c.position = GetI32(b, o + 108);
    }
    ReportSettings &rs = a.reportSettings;
    rs.useCustomLogo = GetI32(b, OFS_REPORT + 0);
    GetBytes(b, OFS_REPORT + 4, rs.logoFilename, sizeof rs.logoFilename);
    GetBytes(b, OFS_REPORT + 264, rs.reserved, sizeof rs.reserved);
}

// ---- files -----------------------------------------------------------------

bool AppDataPathKnown() { return s_module.appDataPath[0] != '\0'; }

// A file of the application-data folder; false (and empty) when the folder
// is not known or the name would not fit.
bool AppDataFile(const char *name, char (&path)[APPSETTINGS_PATH_LEN])
{
    // Emptied first so every false return leaves an empty path.
    path[0] = '\0';
    if (!AppDataPathKnown())
        return false;
    int n = snprintf(path, sizeof path, "%s/%s", s_module.appDataPath, name);
    // A name that would be cut short counts as a failure rather than pointing at a different file.
    if (n < 0 || size_t(n) >= sizeof path) {
        path[0] = '\0';
        return false;
    }
    return true;
}

// Creates the folder and any missing parents; MakeDir's result for the folder.
int MakeFolderWithParents(const char *folder)
{
    char partial[APPSETTINGS_PATH_LEN];
    // Works on a copy, ending it at each '/' in turn, so for "/a/b/c" it makes "/a", then "/a/b",
    // then the whole path; starting after the first character skips the root.
    snprintf(partial, sizeof partial, "%s", folder);
    for (char *p = partial + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        MakeDir(partial);  // an existing parent is fine
        *p = '/';
    }
    // Only the folder's own result decides, so a parent that already exists is no failure.
    return MakeDir(folder);
}

// Writes gAppSettings as it is; unlike APPSETTINGS_SaveApplicationSettings it does not first take
// the window's geometry.
ResultCode SaveSettingsFile()
{
    char path[APPSETTINGS_PATH_LEN];
    // Start-up stopped before the folder was known: write nothing.
    if (!AppDataFile(kSettingsFileName, path))
        return RECORDFILE_WriteWhole(nullptr, nullptr, 0, "SaveApplicationSettings  ::");
    // The load accepts only a record whose first two fields equal these, so they are stamped on
    // every save.
    gAppSettings.size = APPSETTINGS_RECORD_SIZE;
    gAppSettings.version = APPSETTINGS_RECORD_VERSION;
    uint8_t bytes[APPSETTINGS_RECORD_SIZE];
    EncodeSettings(gAppSettings, bytes);
    return RECORDFILE_WriteWhole(path, bytes, sizeof bytes, "SaveApplicationSettings  ::");
}

// The main window's left, top, width and height; false when it cannot be read.
bool ReadMainWindowGeometry(int (&geometry)[GEOMETRY_FIELDS])
{
    // In the same order as the GEOMETRY_ enum, so geometry[k] is the field named by index k.
    static const int kAttributes[GEOMETRY_FIELDS] = {ATTR_LEFT, ATTR_TOP, ATTR_WIDTH, ATTR_HEIGHT};
    // Before the main panel is loaded, or after it is discarded, there is nothing to read and the
    // stored values stay.
    if (ghMainPanel <= 0)
        return false;
    for (int k = 0; k < GEOMETRY_FIELDS; ++k)
        if (GetPanelAttribute(ghMainPanel, kAttributes[k], &geometry[k]) < 0)
            return false;
    return true;
}

void StoreMainWindowGeometry()
{
    int now[GEOMETRY_FIELDS];
    if (!ReadMainWindowGeometry(now))
        return;
    const int *placed = s_module.placedGeometry;
    // Position and size are judged apart. For example, if start-up placed the window at 0,0 in
    // place of a stored 100,100 and the operator only resizes it, the stored left and top stay 100
    // while the new width and height are taken.
    const bool moved = !s_module.windowPlaced || now[GEOMETRY_LEFT] != placed[GEOMETRY_LEFT] ||
                       now[GEOMETRY_TOP] != placed[GEOMETRY_TOP];
    const bool sized = !s_module.windowPlaced || now[GEOMETRY_WIDTH] != placed[GEOMETRY_WIDTH] ||
                       now[GEOMETRY_HEIGHT] != placed[GEOMETRY_HEIGHT];
    if (moved) {
        gAppSettings.windowLeft = now[GEOMETRY_LEFT];
        gAppSettings.windowTop = now[GEOMETRY_TOP];
    }
    if (sized) {
        gAppSettings.windowWidth = now[GEOMETRY_WIDTH];
        gAppSettings.windowHeight = now[GEOMETRY_HEIGHT];
    }
}

// Gain for diameter d on segment (p0, p1), as a signed 16-bit value.
int16_t InterpolateGain(int g0, int g1, const FmdGainPoint &p0, double deltaD, int32_t d)
{
    // The gain follows the straight line through p0 with this slope: g0 + slope × (d − p0's
    // diameter).
    double slope = (g1 - g0) / deltaD;
    // Adding 0.5 and truncating rounds to the nearest integer; for example, points (100 mm, 10)
    // and (300 mm, 20) give slope 0.05, and 150 mm gives trunc(12.5 + 0.5) = 13.
    double gain = std::trunc(g0 - slope * p0.memberDiameter + slope * d + 0.5);
    // Weird tables can give values beyond any integer; keep the conversion defined.
    if (!(gain > -1e15 && gain < 1e15))
        gain = 0;
    return int16_t(int64_t(gain));
}

// Keeps the gain within 0 to FMD_GAIN_LIMIT.
int16_t ClampGain(int16_t gain)
{
    if (gain < 0)
        return 0;
    if (gain > FMD_GAIN_LIMIT)
        return FMD_GAIN_LIMIT;
    return gain;
}

}  // namespace

// Order matters: the folder must be known before its existence is checked, and must exist before
// leftover temporaries are removed from it. In start-up this runs before APPLOGIC_Initialise.
void APPSETTINGS_Init(void)
{
    APPSETTINGS_InitLocalAppDataPath();
    APPSETTINGS_CheckAppDataFolderExists();
    // Saves that a killed process left half done; the old files are whole.
    PLATFORM_RemoveLeftoverTemporaries(s_module.appDataPath);
    gAppStatus = AppStatus{};
}

int APPSETTINGS_InitLocalAppDataPath(void)
{
    // A failed query leaves the folder unknown, never a stale one.
    s_module.appDataPath[0] = '\0';
    return ORVANDEL_GetLocalAppDataPath(s_module.appDataPath, sizeof s_module.appDataPath, kAppDataSubFolder);
}

// Returns 0 once the check file could be created, and 1 when the folder is unknown or cannot be
// made.
int APPSETTINGS_CheckAppDataFolderExists(void)
{
    char path[APPSETTINGS_PATH_LEN];
    if (!AppDataFile(kFolderCheckFileName, path))
        return 1;
    // Turns off break-on-library-errors so an expected open failure does not stop in the debugger;
    // the setting before is restored on the way out.
    int breakState = SetBreakOnLibraryErrors(0);
    int result = 1;
    // First tries the file; after a failed open it makes the folder and tries again, and it stops
    // when making the folder fails.
    for (;;) {
        FILE *f = fopen(path, "wb");
        if (f) {
            fclose(f);
            result = 0;
            break;
        }
        if (MakeFolderWithParents(s_module.appDataPath) != 0)
            break;
    }
    SetBreakOnLibraryErrors(breakState);
    return result;
}

// Starts from a value-initialised record, so every field not named here, the survey columns
// included, is zero.
void APPSETTINGS_SetDefaultValues(void)
{
    AppSettings &a = gAppSettings;
    a = AppSettings{};
    a.windowWidth = 1000;
    a.windowHeight = 750;
    a.windowLeft = 100;
    a.windowTop = 100;
    a.memberType = MEMBER_TYPE__VERTICAL;
    a.memberDiameter = 200;
    a.unitsInch = 0;
    a.testParamA = 0;
    a.testParamB = 3;
    a.testParamC = 800;
    a.testParamD = 30;
    a.testParamE = 70;
    a.fmdTestsPerStart = 1;
    a.testParamF = 1520;
    a.testParamG = 20;
    a.gainTableMarker = FMD_GAIN_TABLE_MARKER;
    // Auto-logging is on by default; APPSETTINGS_UpdateAutoLog can only turn it off.
    a.settingsFlags = SETTINGS_FLAG__AUTO_LOG;
    a.systemTest.potDiameter = 325;
    a.systemTest.minSignalLevel = 50;
    a.systemTest.gainDb = 24;
    a.systemTest.systemTestParamA = 20;
    a.systemTest.systemTestParamB = 20;
    a.systemTest.systemTestParamC = 200;
    APPSETTINGS_SetDefaultFMDGainSettings(a.gainTable);
    RESULTSOUTPUT_SetDefaults(&a.resultsOutput);
}

// Defaults and default columns come first, so a missing, short or mismatched file leaves a
// complete record; a good file then overwrites all of it.
void APPSETTINGS_LoadSettings(void)
{
    // Makes the next save take the whole window geometry unless APPSETTINGS_NoteWindowPlacement
    // records a placement first.
    s_module.windowPlaced = false;
    gAppSettings = AppSettings{};
    APPSETTINGS_SetDefaultValues();
    SURVEYGRID_SetDefaultColumnSetup(gAppSettings.surveyGridColumns);
    APPSETTINGS_LoadApplicationSettings();
    // A failed load leaves the default marker, so only a loaded record with a wrong marker gets
    // the default table and is written back at once.
    if (APPSETTINGS_CheckGainTableMarker() != ERROR__SUCCESS) {
        APPSETTINGS_SetDefaultFMDGainSettings(gAppSettings.gainTable);
        // The window has not been placed yet: keep the geometry just loaded.
        SaveSettingsFile();
    }
}

ResultCode APPSETTINGS_LoadApplicationSettings(void)
{
    char path[APPSETTINGS_PATH_LEN];
    int breakState = SetBreakOnLibraryErrors(0);
    // With the folder unknown nothing is opened, and this reports a file-open error like a missing
    // file.
    FILE *f = AppDataFile(kSettingsFileName, path) ? fopen(path, "rb") : nullptr;
    if (!f) {
        LogPrintf("LoadApplicationSettings :: fopen");
        SetBreakOnLibraryErrors(breakState);
        return ERROR__FILE_OPEN;
    }
    uint8_t bytes[APPSETTINGS_RECORD_SIZE];
    ResultCode result = ERROR__SUCCESS;
    // A file shorter than one record is a read error and leaves the defaults.
    if (fread(bytes, 1, sizeof bytes, f) != sizeof bytes) {
        LogPrintf("LoadApplicationSettings :: fread");
        result = ERROR__FILE_READ;
    } else {
        int32_t size = GetI32(bytes, 0);
        int32_t version = GetI32(bytes, 4);
        // Both must match exactly; a record of any other size or version is ignored whole.
        if (size == APPSETTINGS_RECORD_SIZE && version == APPSETTINGS_RECORD_VERSION) {
            DecodeSettings(bytes, gAppSettings);
            // Only the member diameter is bounded after decoding.
            gAppSettings.memberDiameter = APPSETTINGS_BoundMemberDiameter(gAppSettings.memberDiameter);
        } else {
            LogPrintf("LoadApplicationSettings :: Data Error : Ver=%d (%d) Size=%d (%d)", version,
                      APPSETTINGS_RECORD_VERSION, size, APPSETTINGS_RECORD_SIZE);
            result = ERROR__DATA;
        }
    }
    fclose(f);
    SetBreakOnLibraryErrors(breakState);
    return result;
}

ResultCode APPSETTINGS_CheckGainTableMarker(void)
{
    return gAppSettings.gainTableMarker == FMD_GAIN_TABLE_MARKER ? ERROR__SUCCESS : ERROR__DATA;
}

// The marker is set even when table is null, so a later check of it passes.
FmdGainPoint *APPSETTINGS_SetDefaultFMDGainSettings(FmdGainPoint *table)
{
    if (table)
        memcpy(table, kDefaultGainTable, sizeof kDefaultGainTable);
    gAppSettings.gainTableMarker = FMD_GAIN_TABLE_MARKER;
    return table;
}

void APPSETTINGS_NoteWindowPlacement(void)
{
    // Called once the main window is shown; a failed read leaves windowPlaced false, so the next
    // save takes all four values.
    s_module.windowPlaced = ReadMainWindowGeometry(s_module.placedGeometry);
}

ResultCode APPSETTINGS_SaveApplicationSettings(void)
{
    // Takes the window geometry into gAppSettings before writing.
    StoreMainWindowGeometry();
    return SaveSettingsFile();
}

ResultCode APPSETTINGS_SaveApplicationSettingsShowingErrors(void)
{
    // Whether the save failed or not, gAppSettings keeps its values, as the message tells the
    // operator.
    ResultCode result = APPSETTINGS_SaveApplicationSettings();
    if (result != ERROR__SUCCESS) {
        char message[160];
        snprintf(message, sizeof message, "The settings could not be saved (%s).\nThe changes are kept until the program ends.",
                 TEXT_ErrorMessage(result));
        MessagePopup(TEXT_GetAppName(), message);
    }
    return result;
}

const char *APPSETTINGS_GetLocalAppDataPath(void) { return s_module.appDataPath; }

AppSettings *APPSETTINGS_Get(void) { return &gAppSettings; }

int APPSETTINGS_GetCommsGaugeType(void) { return gAppSettings.subseaConnection.gaugeType; }

int APPSETTINGS_SetSubseaConnectionSettings(int32_t comPort, int32_t baudRate, int32_t gaugeType)
{
    // The port is stored in a 16-bit field, and the handshake is always reset to 0; the result is
    // always 0.
    gAppSettings.subseaConnection.comPort = int16_t(comPort);
    gAppSettings.subseaConnection.baudRate = baudRate;
    gAppSettings.subseaConnection.handshake = 0;
    gAppSettings.subseaConnection.gaugeType = gaugeType;
    return 0;
}

double APPSETTINGS_GetMemberDiameterdbl(int inch)
{
    long double d = gAppSettings.memberDiameter;
    // Inches divide by 25.4; for example, 254 mm gives about 10.
    if (inch)
        d /= kMmPerInch;
    return double(d);
}

double APPSETTINGS_GetAScanXRangedbl(int inch)
{
    long double range = (long double)gAppSettings.memberDiameter * kAScanRangeFactor;
    if (inch)
        range /= kMmPerInch;
    return double(range);
}

int APPSETTINGS_GetUnitsInch(void) { return gAppSettings.unitsInch; }

int32_t APPSETTINGS_BoundMemberDiameter(int32_t diameter)
{
    // Bounds a diameter to MEMBER_DIAMETER_MIN_MM to MEMBER_DIAMETER_MAX_MM; the load applies it
    // to the stored member diameter.
    return std::clamp<int32_t>(diameter, MEMBER_DIAMETER_MIN_MM, MEMBER_DIAMETER_MAX_MM);
}

// Interpolates both gains linearly for a diameter, clamps them, and keeps gainA at or below gainB;
// out may be null when only the check is wanted.
ResultCode APPSETTINGS_GetGainValuesForMemberDiameter(int32_t diameter, FmdGainPoint *out)
{
    const FmdGainPoint *t = gAppSettings.gainTable;
    const int last = FMD_GAIN_TABLE_POINTS - 1;
    int seg = -1;
    // The first segment whose ends include the diameter is taken, so a diameter equal to a shared
    // point uses the segment below, which gives the same value at that point.
    for (int i = 0; i < last; ++i) {
        if (t[i].memberDiameter <= diameter && diameter <= t[i + 1].memberDiameter) {
            seg = i;
            break;
        }
    }
    if (seg < 0) {
        // Above the last point the last segment extrapolates, up to 4500 mm.
        if (diameter > t[last].memberDiameter && double(diameter) <= 4500.0)
            seg = last - 1;
        else
            return ERROR__LIST;
    }
    const FmdGainPoint &p0 = t[seg];
    const FmdGainPoint &p1 = t[seg + 1];
    double deltaD = double(int64_t(p1.memberDiameter) - int64_t(p0.memberDiameter));
    // A segment of zero width would divide by zero in the slope.
    if (deltaD == 0.0)
        return ERROR__LIST;
    int16_t a = ClampGain(InterpolateGain(p0.gainA, p1.gainA, p0, deltaD, diameter));
    int16_t b = ClampGain(InterpolateGain(p0.gainB, p1.gainB, p0, deltaD, diameter));
    // When interpolation puts gainA above gainB, gainA is set to 6 below gainB.
    if (a > b)
        a = int16_t(b - 6);
    if (out) {
        out->gainA = a;
        out->gainB = b;
        out->memberDiameter = diameter;
    }
    return ERROR__SUCCESS;
}

// Can be called from report workers: the result lives in this thread's own buffer and stays valid
// until the same thread calls again. On any failure it is empty.
const char *APPSETTINGS_GetReportLogoFilename(void)
{
    char *result = t_reportLogoPath;
    result[0] = '\0';
    const ReportSettings &rs = gAppSettings.reportSettings;
    // Without a custom logo, the default logo file in the project folder is used; when the project
    // folder cannot be found the result is empty.
    if (rs.useCustomLogo == 0) {
        char folder[MAX_PATHNAME_LEN] = "";
        if (GetProjectDir(folder) >= 0)
            MakePathname(folder, kDefaultLogoFileName, result);
        return result;
    }
    char folder[APPSETTINGS_PATH_LEN] = "";
    // The folder is queried again here rather than read from the module state.
    if (ORVANDEL_GetLocalAppDataPath(folder, sizeof folder, kAppDataSubFolder) != 0 || folder[0] == '\0')
        return result;
    char name[REPORT_LOGO_NAME_LEN + 1];
    // The stored name may fill every byte without a terminator, so one is added after
    // REPORT_LOGO_NAME_LEN bytes.
    memcpy(name, rs.logoFilename, REPORT_LOGO_NAME_LEN);
    name[REPORT_LOGO_NAME_LEN] = '\0';
    // The stored name is a bare file name; anything with a folder in it is refused.
    if (name[0] == '\0' || strchr(name, '/'))
        return result;
    if (MakePathname(folder, name, result) < 0)
        result[0] = '\0';
    return result;
}

// Only clears the auto-log flag, for survey types 1 and 2; any other type leaves it as it is.
void APPSETTINGS_UpdateAutoLog(int surveyType)
{
    // SURVEY_TYPE__WORKPLAN_FIXED (1) and SURVEY_TYPE__WORKPLAN_OPEN (2).
    if (surveyType == 1 || surveyType == 2)
        gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
}
