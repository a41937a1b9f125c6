// The program's configuration record gAppSettings, its file "appdata.dat",
// the gain table, and the application-data folder.
//
// In memory the record is a plain struct; the file holds it field by field,
// little-endian, at the offsets given beside each field (2271 bytes).
#pragma once

#include <cstdint>

#include "core/ResultCode.h"

enum {
    APPSETTINGS_RECORD_SIZE = 2271,
    APPSETTINGS_RECORD_VERSION = 4,
    APPSETTINGS_PATH_LEN = 260,         // folder and logo path buffers
    FMD_GAIN_TABLE_POINTS = 9,
    FMD_GAIN_TABLE_RESERVED = 88,       // after the nine points in the block
    FMD_GAIN_TABLE_MARKER = 4500,       // gainTableMarker of a valid table
    FMD_GAIN_LIMIT = 70,                // gains are clamped to 0..70 dB
    SURVEY_GRID_COLUMNS = 10,
    SURVEY_GRID_LABEL_LEN = 100,
    REPORT_LOGO_NAME_LEN = 260,
    REPORT_SETTINGS_RESERVED = 400,
    MEMBER_DIAMETER_MIN_MM = 200,       // the range the gain table covers
    MEMBER_DIAMETER_MAX_MM = 4500,
};

// settingsFlags bits.
enum : uint32_t {
    SETTINGS_FLAG__AUTO_LOG = 1u << 0,  // log finished FMD tests automatically
};

// MemberType (also in the FMD test record).
enum {
    MEMBER_TYPE__HORIZONTAL = 0,
    MEMBER_TYPE__VERTICAL = 1,
    MEMBER_TYPE__DIAGONAL = 2,
    MEMBER_TYPE__HORIZ_DIAGONAL = 3,
    MEMBER_TYPE__VERT_DIAGONAL = 4,
};

// Link to the instrument; 12 bytes at 64.
struct SubseaConnectionSettings {
    int16_t comPort;    // 64: 0 = none chosen
    int32_t baudRate;   // 66
    int16_t handshake;  // 70: the program always stores 0
    int32_t gaugeType;  // 72: 0 = none found yet
};

// System test; 56 bytes at 200.
struct SystemTestSettings {
    int32_t potDiameter;       // 200: mm
    int32_t minSignalLevel;    // 204
    int32_t gainDb;            // 208
    int32_t systemTestParamA;  // 212
    int32_t systemTestParamB;  // 216
    int32_t systemTestParamC;  // 220
    uint8_t reserved[32];      // 224
};

// One point of the gain table; 8 bytes.
struct FmdGainPoint {
    int16_t gainA;           // +0: dB
    int16_t gainB;           // +2: dB
    int32_t memberDiameter;  // +4: mm
};

// Results output port; 71 bytes at 416.
struct ResultsOutputSettings {
    int32_t enabled;               // 416
    int32_t comPort;               // 420
    int32_t baudRate;              // 424
    int32_t ctsHandshake;          // 428
    char startChar;                // 432
    char separatorChar;            // 433
    char terminatorChar;           // 434
    int32_t lineSize;              // 435
    int32_t queueDepth;            // 439
    int32_t sendDateTime;          // 443
    int32_t sendLocation;          // 447
    int32_t sendId;                // 451
    int32_t sendDiameter;          // 455
    int32_t sendMemberType;        // 459
    int32_t sendPosition;          // 463
    int32_t sendResult;            // 467
    int32_t sendFloodedDistance;   // 471
    int32_t sendPreparation;       // 475
    int32_t sendSurfaceCondition;  // 479
    int32_t sendSerialNumber;      // 483
};

// One survey-table column; 112 bytes, entry k at 487 + 112 * k.
struct SurveyGridColumn {
    char label[SURVEY_GRID_LABEL_LEN];  // +0
    int32_t width;                      // +100: pixels
    int32_t visible;                    // +104
    int32_t position;                   // +108: 1-based column while shown
};

// Report logo; 664 bytes at 1607.
struct ReportSettings {
    int32_t useCustomLogo;                    // 1607: 0 = default logo
    char logoFilename[REPORT_LOGO_NAME_LEN];  // 1611: bare name, no folder
    uint8_t reserved[REPORT_SETTINGS_RESERVED];  // 1871: carried unchanged
};

struct AppSettings {
    int32_t size;          // 0: 2271 when saved
    int32_t version;       // 4: 4 when saved
    int32_t windowWidth;   // 8
    int32_t windowHeight;  // 12
    int32_t windowLeft;    // 16
    int32_t windowTop;     // 20
    uint8_t reserved1[40];  // 24
    SubseaConnectionSettings subseaConnection;  // 64
    int32_t memberType;      // 76: MemberType
    int32_t memberDiameter;  // 80: mm
    uint8_t reserved2[40];   // 84
    int32_t unitsInch;       // 124: 1 = show and enter sizes in inches
    int32_t testParamA;      // 128
    int32_t testParamB;      // 132
    int32_t testParamC;      // 136
    int32_t testParamD;      // 140
    int32_t testParamE;      // 144
    int32_t fmdTestsPerStart;  // 148: expert mode
    int32_t testParamF;        // 152
    int32_t testParamG;        // 156
    int32_t gainTableMarker;   // 160: 4500 for a valid table
    uint8_t reserved3[32];     // 164
    uint32_t settingsFlags;    // 196: SETTINGS_FLAG__...
    SystemTestSettings systemTest;  // 200
    FmdGainPoint gainTable[FMD_GAIN_TABLE_POINTS];       // 256, ascending diameter
    uint8_t gainTableReserved[FMD_GAIN_TABLE_RESERVED];  // 328
    ResultsOutputSettings resultsOutput;                 // 416
    SurveyGridColumn surveyGridColumns[SURVEY_GRID_COLUMNS];  // 487
    ReportSettings reportSettings;                       // 1607
};

extern AppSettings gAppSettings;

// Resolves and creates the application-data folder, removes the temporary
// files of saves a killed process left there, then clears gAppStatus.
void APPSETTINGS_Init(void);
// Fills the folder buffer; 0, or non-zero when the folder is not known.
int APPSETTINGS_InitLocalAppDataPath(void);
// Leaves an empty "test.tmp" in the folder, creating the folder when needed.
// 0 when writable, 1 when it cannot be created (or the folder is not known).
int APPSETTINGS_CheckAppDataFolderExists(void);
// Start-up: defaults, default survey columns, the file, the gain-table check.
void APPSETTINGS_LoadSettings(void);
// The defaults into gAppSettings (survey columns, size and version stay 0).
void APPSETTINGS_SetDefaultValues(void);
// Reads "appdata.dat": 0, ERROR__DATA, ERROR__FILE_READ or ERROR__FILE_OPEN.
// gAppSettings changes only when the whole record was read and matched.
ResultCode APPSETTINGS_LoadApplicationSettings(void);
// 0 when gainTableMarker is 4500, else ERROR__DATA.
ResultCode APPSETTINGS_CheckGainTableMarker(void);
// Writes the nine default points into table and sets the marker of
// gAppSettings to 4500; returns table.
FmdGainPoint *APPSETTINGS_SetDefaultFMDGainSettings(FmdGainPoint *table);
// Notes where start-up placed the main window: until the window moves or is
// sized, the save keeps the stored position and size as they were read.
void APPSETTINGS_NoteWindowPlacement(void);
// Stores the main window's geometry and writes "appdata.dat" whole:
// 0, ERROR__FILE_WRITE or ERROR__FILE_OPEN. A failed save leaves the old file.
ResultCode APPSETTINGS_SaveApplicationSettings(void);
// The same for the dialogs that save what the operator changed: a failed
// save is also shown in a message box. Main thread.
ResultCode APPSETTINGS_SaveApplicationSettingsShowingErrors(void);
// The application-data folder; empty while it is not known.
const char *APPSETTINGS_GetLocalAppDataPath(void);
AppSettings *APPSETTINGS_Get(void);
int APPSETTINGS_GetCommsGaugeType(void);
// Stores the link found by auto-detection (handshake 0); not saved here.
int APPSETTINGS_SetSubseaConnectionSettings(int32_t comPort, int32_t baudRate, int32_t gaugeType);
// Member diameter, divided by 25.4 when inch is non-zero.
double APPSETTINGS_GetMemberDiameterdbl(int inch);
// A-scan horizontal range: member diameter x 1.3, divided by 25.4 for inch.
double APPSETTINGS_GetAScanXRangedbl(int inch);
int APPSETTINGS_GetUnitsInch(void);
// Gains A and B for a member diameter from the gain table: 0 and out filled,
// or ERROR__LIST with out unchanged.
ResultCode APPSETTINGS_GetGainValuesForMemberDiameter(int32_t diameter, FmdGainPoint *out);
// Path of the report logo (default beside the program, or the custom one in
// the application-data folder); empty when it does not fit. Per thread.
const char *APPSETTINGS_GetReportLogoFilename(void);
// A member diameter brought into 200..4500 mm: nothing outside the gain
// table's range may become the member under test.
int32_t APPSETTINGS_BoundMemberDiameter(int32_t diameter);
// Work-plan surveys switch automatic logging off.
void APPSETTINGS_UpdateAutoLog(int surveyType);
