// The settings dialog and the gain-table editor: what OK stores and saves,
// what Defaults and Cancel leave alone, the expert-only controls, and the
// gain curves dragged with the mouse.
#include "tests/support/MainPanelFixture.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "ui/GainSettingsPanel.h"
#include "ui/SettingsPanelCallbacks.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t FileI32(const std::vector<uint8_t> &b, size_t at)
{
    // Little-endian: the bytes C8 05 00 00 give 0x05C8 = 1480. The top byte is widened to unsigned
    // before the 24-bit shift so that values of 0x80 and up do not overflow an int. Reads past the
    // end return -1, which covers a missing file.
    return b.size() < at + 4 ? -1 : int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

class ConfigDialogsTest : public MainWindowFixture
{
protected:
    // Each test ends with both dialogs closed and normal mode restored before the base fixture
    // tears down, so no panel or expert setting leaks into the next test.
    void TearDown() override
    {
        SettingsPanel_Close();
        GainSettingsPanel_Close();
        giFullModeSystem = 0;
        MainWindowFixture::TearDown();
    }

    // The saved settings record, at its fixed name in the local application-data folder.
    std::string SettingsFile() const { return std::string(APPSETTINGS_GetLocalAppDataPath()) + "/appdata.dat"; }

    static int OpenSettings()
    {
        // The loaded dialog is on top, so the active panel is its handle.
        SettingsPanel_LoadPanel();
        return GetActivePanel();
    }
    static int OpenGainEditor()
    {
        // The editor is loaded from the live gain table, and its own OK stores what it holds then.
        GainSettingsPanel_LoadPanel(gAppSettings.gainTable);
        return GetActivePanel();
    }
    static bool Dimmed(int panel, int control) { return Attribute(panel, control, ATTR_DIMMED) != 0; }
    static bool Visible(int panel, int control) { return Attribute(panel, control, ATTR_VISIBLE) != 0; }
};

// ---- settings dialog -------------------------------------------------------------------

TEST_F(ConfigDialogsTest, NormalModeChangesOnlyTheTwoOpenFields)
{
    // A running series state that OK in normal mode must leave as it is.
    gAppSettings.fmdTestsPerStart = 4;
    gAppStatus.fmdTestsSinceStart = 2;
    gAppStatus.flags |= APPSTATUS_FLAG__TEST_FINISHED;
    const int panel = OpenSettings();
    ASSERT_GT(panel, 0);
    ASSERT_NE(ghMainPanel, panel);

    EXPECT_EQ(1520, Value(panel, SETTINGSPANEL_TestParamF));
    EXPECT_EQ(800, Value(panel, SETTINGSPANEL_TestParamC));
    EXPECT_EQ(24, Value(panel, SETTINGSPANEL_SystemTestGain));
    EXPECT_EQ(1, Value(panel, SETTINGSPANEL_AutoLogCheckBox));
    EXPECT_FALSE(Dimmed(panel, SETTINGSPANEL_TestParamF));
    EXPECT_FALSE(Dimmed(panel, SETTINGSPANEL_AutoLogCheckBox));
    // Expert-only controls stay dimmed in normal mode, and so does Defaults.
    for (int control : {SETTINGSPANEL_TestParamA, SETTINGSPANEL_TestParamE, SETTINGSPANEL_SystemTestParamC,
                        SETTINGSPANEL_DefaultsButton})
        EXPECT_TRUE(Dimmed(panel, control)) << control;
    EXPECT_FALSE(Visible(panel, SETTINGSPANEL_FmdTestsPerStart));

    PLATFORM_OperatorSetValue(panel, SETTINGSPANEL_TestParamF, 1480);
    PLATFORM_OperatorSetValue(panel, SETTINGSPANEL_AutoLogCheckBox, 0);
    PLATFORM_OperatorCommit(panel, SETTINGSPANEL_OkButton);

    EXPECT_EQ(1480, gAppSettings.testParamF);
    EXPECT_EQ(0u, gAppSettings.settingsFlags & SETTINGS_FLAG__AUTO_LOG);
    EXPECT_EQ(4, gAppSettings.fmdTestsPerStart);
    EXPECT_EQ(2u, gAppStatus.fmdTestsSinceStart);
    EXPECT_TRUE(gAppStatus.flags & APPSTATUS_FLAG__TEST_FINISHED);
    // Offset 152 of the saved record holds the value just stored as testParamF.
    EXPECT_EQ(1480, FileI32(FileBytes(SettingsFile()), 152));
    EXPECT_LE(GetActivePanel(), ghMainPanel);  // closed
    EXPECT_TRUE(popups.empty());
}

TEST_F(ConfigDialogsTest, ExpertModeStoresTestsPerStartAndRestartsTheSeries)
{
    giFullModeSystem = 1;
    gAppStatus.fmdTestsSinceStart = 2;
    gAppStatus.flags |= APPSTATUS_FLAG__TEST_FINISHED;
    const int panel = OpenSettings();
    EXPECT_TRUE(Visible(panel, SETTINGSPANEL_FmdTestsPerStart));
    EXPECT_FALSE(Dimmed(panel, SETTINGSPANEL_TestParamA));
    // The maximum set on the control is what the stored value is clamped to when a larger value is
    // typed.
    EXPECT_EQ(70, Attribute(panel, SETTINGSPANEL_TestParamE, ATTR_MAX_VALUE));
    PLATFORM_OperatorSetValue(panel, SETTINGSPANEL_FmdTestsPerStart, 3);
    PLATFORM_OperatorSetValue(panel, SETTINGSPANEL_TestParamE, 90);  // beyond the range
    PLATFORM_OperatorSetValue(panel, SETTINGSPANEL_SystemTestParamB, 33);
    PLATFORM_OperatorCommit(panel, SETTINGSPANEL_OkButton);
    EXPECT_EQ(3, gAppSettings.fmdTestsPerStart);
    EXPECT_EQ(70, gAppSettings.testParamE);
    EXPECT_EQ(33, gAppSettings.systemTest.systemTestParamB);
    // Changing tests-per-start in expert mode restarts the series: the count drops to zero and the
    // finished flag clears. The normal-mode test shows that neither changes when the field is not
    // editable.
    EXPECT_EQ(0u, gAppStatus.fmdTestsSinceStart);
    EXPECT_FALSE(gAppStatus.flags & APPSTATUS_FLAG__TEST_FINISHED);
}

// OK puts back only what the dialog edits: the gain table saved from the
// editor and the COM port stored meanwhile stay.
TEST_F(ConfigDialogsTest, OkKeepsWhatOtherDialogsStoredMeanwhile)
{
    giFullModeSystem = 1;
    const int settings = OpenSettings();
    PLATFORM_OperatorSetValue(settings, SETTINGSPANEL_TestParamC, 900);

    // The gain editor, opened meanwhile, stores a changed table.
    GainSettingsPanel_LoadPanel(gAppSettings.gainTable);
    const int editor = GetActivePanel();
    ASSERT_NE(settings, editor);
    gAppSettings.gainTable[4].gainB = 0;  // as if edited and stored
    // The editor stores the copy it took when opened (gainB 58), not the 0 written into the live
    // table after loading.
    PLATFORM_OperatorCommit(editor, GAINPANEL_OkButton);
    EXPECT_EQ(58, gAppSettings.gainTable[4].gainB);
    gAppSettings.gainTable[4].gainB = 65;
    gAppSettings.subseaConnection.comPort = 7;  // auto-detection found the instrument
    gAppSettings.reportSettings.useCustomLogo = 1;

    // The settings dialog was opened before these changes, yet OK must not write back its own
    // older copy of the gain table, COM port or logo flag.
    PLATFORM_OperatorCommit(settings, SETTINGSPANEL_OkButton);
    EXPECT_EQ(900, gAppSettings.testParamC);
    EXPECT_EQ(65, gAppSettings.gainTable[4].gainB);
    EXPECT_EQ(7, gAppSettings.subseaConnection.comPort);
    EXPECT_EQ(1, gAppSettings.reportSettings.useCustomLogo);
    const std::vector<uint8_t> file = FileBytes(SettingsFile());
    EXPECT_EQ(900, FileI32(file, 136));
    // Gain points start at offset 256, 8 bytes each; gainB is the high 16 bits of the first word,
    // so point 4 is read at 256 + 32.
    EXPECT_EQ(65, FileI32(file, 256 + 8 * 4) >> 16);  // gainB of point 4
}

TEST_F(ConfigDialogsTest, DefaultsChangeTheWorkingCopyUntilOk)
{
    giFullModeSystem = 1;
    gAppSettings.testParamF = 1400;
    gAppSettings.subseaConnection.comPort = 5;
    gAppSettings.gainTable[2].gainA = 11;
    gAppSettings.resultsOutput.enabled = 1;
    gAppSettings.reportSettings.useCustomLogo = 1;
    // A snapshot of the whole record, compared byte for byte to show that Defaults touched only
    // the dialog.
    const AppSettings before = gAppSettings;

    // Defaults, then Cancel: nothing live changed.
    int panel = OpenSettings();
    PLATFORM_OperatorCommit(panel, SETTINGSPANEL_DefaultsButton);
    EXPECT_EQ("Set Default Values?", popups.back());
    // The dialog shows the default 1520, so the prompt was accepted, yet the live settings still
    // match the snapshot.
    EXPECT_EQ(1520, Value(panel, SETTINGSPANEL_TestParamF));
    EXPECT_EQ(0, memcmp(&before, &gAppSettings, sizeof before));
    PLATFORM_OperatorCommit(panel, SETTINGSPANEL_CancelButton);
    EXPECT_EQ(0, memcmp(&before, &gAppSettings, sizeof before));

    // Defaults answered No: nothing changes in the dialog either.
    panel = OpenSettings();
    // A responder that returns 0 declines every prompt that follows.
    PLATFORM_SetPopupResponder([](PopupRequest &) { return 0; });
    PLATFORM_OperatorCommit(panel, SETTINGSPANEL_DefaultsButton);
    EXPECT_EQ(1400, Value(panel, SETTINGSPANEL_TestParamF));
    // Closing the window, like Cancel, stores nothing.
    PLATFORM_OperatorClosePanel(panel);
    EXPECT_EQ(0, memcmp(&before, &gAppSettings, sizeof before));

    // Defaults confirmed, then OK: the whole default record, saved.
    PLATFORM_SetPopupResponder([](PopupRequest &) { return 1; });
    panel = OpenSettings();
    PLATFORM_OperatorCommit(panel, SETTINGSPANEL_DefaultsButton);
    PLATFORM_OperatorCommit(panel, SETTINGSPANEL_OkButton);
    EXPECT_EQ(1520, gAppSettings.testParamF);
    // Defaults followed by OK replaces fields that the dialog does not show, unlike a plain OK,
    // which keeps them.
    EXPECT_EQ(0, gAppSettings.subseaConnection.comPort);
    EXPECT_EQ(27, gAppSettings.gainTable[2].gainA);
    EXPECT_EQ(0, gAppSettings.resultsOutput.enabled);
    EXPECT_EQ(8, gAppSettings.resultsOutput.comPort);
    EXPECT_EQ(0, gAppSettings.reportSettings.useCustomLogo);
    const std::vector<uint8_t> file = FileBytes(SettingsFile());
    EXPECT_EQ(1520, FileI32(file, 152));
    EXPECT_EQ(0, FileI32(file, 1607));
}

TEST_F(ConfigDialogsTest, OpeningTwiceKeepsOneDialogAndAFailedSaveIsShown)
{
    const int panel = OpenSettings();
    // A second load while the dialog is open brings up the same panel rather than a new one.
    SettingsPanel_LoadPanel();
    EXPECT_EQ(panel, GetActivePanel());
    EXPECT_EQ(1520, Value(panel, SETTINGSPANEL_TestParamF));

    // A folder where the file belongs: the save cannot replace it.
    ASSERT_EQ(0, mkdir(SettingsFile().c_str(), 0755));
    PLATFORM_OperatorSetValue(panel, SETTINGSPANEL_TestParamF, 1500);
    PLATFORM_OperatorCommit(panel, SETTINGSPANEL_OkButton);
    ASSERT_EQ(1u, popups.size());
    // A result of 0 from find means the message starts with this text.
    EXPECT_EQ(0u, popups[0].find("The settings could not be saved")) << popups[0];
    // The value is stored in memory even though writing the file failed.
    EXPECT_EQ(1500, gAppSettings.testParamF);
}

// ---- gain-table editor ----------------------------------------------------------------

// Panel pixels for graph values, found from two probes of the graph's own
// conversion (both axes are linear).
class GainEditorTest : public ConfigDialogsTest
{
protected:
    void Open()
    {
        panel = OpenGainEditor();
        ASSERT_GT(panel, 0);
        // Two probes at pixels (200,100) and (500,300) fix the linear map. For example, x values
        // of 700 and 1300 give xPerPixel = 600/300 = 2 and x0 = 700 - 200*2 = 300.
        double x1, y1, x2, y2;
        GetGraphCoordsFromPoint(panel, GAINPANEL_GainGraph, MakePoint(200, 100), &x1, &y1);
        GetGraphCoordsFromPoint(panel, GAINPANEL_GainGraph, MakePoint(500, 300), &x2, &y2);
        xPerPixel = (x2 - x1) / 300;
        yPerPixel = (y2 - y1) / 200;
        x0 = x1 - 200 * xPerPixel;
        y0 = y1 - 100 * yPerPixel;
    }
    // The pixel whose value is nearest; `shown` gets the value it stands for.
    Point PixelOf(double x, double y, double *shownY = nullptr) const
    {
        // Inverts the probed map and rounds to the nearest whole pixel. Because of that rounding,
        // the value shown at the pixel can differ slightly from the value asked for.
        Point p = MakePoint(int(std::lround((x - x0) / xPerPixel)), int(std::lround((y - y0) / yPerPixel)));
        double gx = 0, gy = 0;
        GetGraphCoordsFromPoint(panel, GAINPANEL_GainGraph, p, &gx, &gy);
        if (shownY)
            *shownY = gy;
        return p;
    }
    void Mouse(int event, double x, double y) const
    {
        Point p = PixelOf(x, y);
        PLATFORM_OperatorGraphMouse(panel, GAINPANEL_GainGraph, event, p.x, p.y);
    }
    // A full drag: press, one pointer move, release.
    void Drag(double fromX, double fromY, double toX, double toY) const
    {
        Mouse(EVENT_LEFT_CLICK, fromX, fromY);
        Mouse(EVENT_MOUSE_POINTER_MOVE, toX, toY);
        Mouse(EVENT_LEFT_CLICK_UP, toX, toY);
    }
    // The table as OK stores it.
    FmdGainPoint StoredPoint(int i)
    {
        // Commits OK, which stores the editor's table and saves it, so call this once per Open.
        PLATFORM_OperatorCommit(panel, GAINPANEL_OkButton);
        return gAppSettings.gainTable[i];
    }

    int panel = 0;
    // The scales start at 1 so that PixelOf never divides by zero before Open has run.
    double x0 = 0, y0 = 0, xPerPixel = 1, yPerPixel = 1;
};

// Point 1 of the default table: 737 mm, gain A 23 dB, gain B 52 dB.
TEST_F(GainEditorTest, DraggingAPointKeepsItWithinItsLimits)
{
    struct Case {
        const char *name;
        double pressMm, pressDb;  // where the press lands
        double toMm, toDb;        // where the pointer goes
        // The limits shown by the cases: B stays at least 6 dB above A (23 + 6 = 29, so 28 is
        // refused) and at most 70. A is checked before rounding: 52 - 45.8 = 6.2 passes and is
        // stored as 46, while 52 - 46.3 = 5.7 is refused.
        int gainA, gainB;         // point 1 as stored afterwards
    } const cases[] = {
        {"B down to 30", 737, 52, 737, 30.0, 23, 30},
        {"B closer than 6 dB above A", 737, 52, 737, 28.0, 23, 52},
        {"B above 70 stops at 70", 737, 52, 737, 85.0, 23, 70},
        {"A up to 40", 737, 23, 737, 40.0, 40, 52},
        {"A rounds to 46", 737, 23, 737, 45.8, 46, 52},
        {"A closer than 6 dB below B", 737, 23, 737, 46.3, 23, 52},
        {"A down to 2", 737, 23, 737, 2.0, 2, 52},
        {"press within 10 mm and 2 dB", 745, 53.5, 745, 40.0, 23, 40},
        {"press 13 mm away hits nothing", 750, 52, 750, 40.0, 23, 52},
        {"pointer 25 mm aside moves nothing", 737, 52, 762, 40.0, 23, 52},
        {"pointer 15 mm aside still drags", 737, 52, 752, 40.0, 23, 40},
    };
    for (const Case &c : cases) {
        // Each case starts from the same point, because the previous case's OK saved its change.
        gAppSettings.gainTable[1] = FmdGainPoint{23, 52, 737};
        Open();
        Drag(c.pressMm, c.pressDb, c.toMm, c.toDb);
        const FmdGainPoint p = StoredPoint(1);
        EXPECT_EQ(c.gainA, p.gainA) << c.name;
        EXPECT_EQ(c.gainB, p.gainB) << c.name;
        // A drag moves only the gains; the diameter never changes.
        EXPECT_EQ(737, p.memberDiameter) << c.name;
    }
}

TEST_F(GainEditorTest, ADragFreezesAsidePointerAndResumesWhenItComesBack)
{
    Open();
    Mouse(EVENT_LEFT_CLICK, 1275, 54);          // point 2, curve B
    Mouse(EVENT_MOUSE_POINTER_MOVE, 1275, 60);  // moves
    Mouse(EVENT_MOUSE_POINTER_MOVE, 1300, 40);  // 25 mm aside: frozen at 60
    Mouse(EVENT_MOUSE_POINTER_MOVE, 1250, 40);
    Mouse(EVENT_MOUSE_POINTER_MOVE, 1280, 45);  // back within 20 mm
    Mouse(EVENT_LEFT_CLICK_UP, 1280, 45);
    Mouse(EVENT_MOUSE_POINTER_MOVE, 1275, 65);  // released: no longer dragging
    // Trace: 54 moves to 60, both aside moves are ignored, the move back sets 45, and the move
    // after release changes nothing.
    EXPECT_EQ(45, StoredPoint(2).gainB);
}

TEST_F(GainEditorTest, APointerOutsideThePlottingAreaMovesNothing)
{
    Open();
    // Below the gain axis (it starts at 0 dB) and left of the diameter axis.
    Drag(737, 23, 737, -12.0);
    // Point 0 sits at the left end of the axis (200 mm); the pointer ends left of the plotting
    // area.
    Drag(200, 51, 80, 40.0);
    const FmdGainPoint p1 = StoredPoint(1);
    EXPECT_EQ(23, p1.gainA);
    // Read from the live table because the OK in StoredPoint has already stored every point.
    EXPECT_EQ(51, gAppSettings.gainTable[0].gainB);
}

TEST_F(GainEditorTest, InchModeUsesInchesOnTheAxis)
{
    gAppSettings.unitsInch = 1;
    Open();
    double xMin = 0, xMax = 0;
    int mode = -1;
    // The axis uses a manual range of 200 to 4500 mm, expressed in inches.
    GetAxisScalingMode(panel, GAINPANEL_GainGraph, VAL_XAXIS, &mode, &xMin, &xMax);
    EXPECT_EQ(VAL_MANUAL, mode);
    EXPECT_NEAR(200 / 25.4, xMin, 1e-9);
    EXPECT_NEAR(4500 / 25.4, xMax, 1e-9);
    Drag(1812 / 25.4, 56, 1812 / 25.4, 66.0);
    // The gain stored is unaffected by the unit shown on the diameter axis.
    EXPECT_EQ(66, StoredPoint(3).gainB);
}

TEST_F(GainEditorTest, ReservedBytesTravelThroughAndDefaultsWaitForOk)
{
    // Distinct byte values, so any loss or shift of the reserved area shows up.
    for (int i = 0; i < FMD_GAIN_TABLE_RESERVED; ++i)
        gAppSettings.gainTableReserved[i] = uint8_t(0xA0 + i);
    gAppSettings.gainTable[5].gainA = 12;
    const AppSettings before = gAppSettings;

    // Defaults, then Cancel: the live table is untouched.
    Open();
    PLATFORM_OperatorCommit(panel, GAINPANEL_DefaultsButton);
    EXPECT_EQ("Set Default Gain Values?", popups.back());
    PLATFORM_OperatorCommit(panel, GAINPANEL_CancelButton);
    // Cancel after Defaults leaves every live gain point unchanged.
    EXPECT_EQ(0, memcmp(before.gainTable, gAppSettings.gainTable, sizeof before.gainTable));

    // Defaults, then OK: the default points, the same reserved bytes, saved.
    Open();
    PLATFORM_OperatorCommit(panel, GAINPANEL_DefaultsButton);
    EXPECT_EQ(36, StoredPoint(5).gainA);
    EXPECT_EQ(0, memcmp(before.gainTableReserved, gAppSettings.gainTableReserved, FMD_GAIN_TABLE_RESERVED));
    const std::vector<uint8_t> file = FileBytes(SettingsFile());
    // The saved file is exactly one settings record long.
    ASSERT_EQ(size_t(APPSETTINGS_RECORD_SIZE), file.size());
    EXPECT_EQ(0, memcmp(before.gainTableReserved, file.data() + 328, FMD_GAIN_TABLE_RESERVED));
    // Point 5's gainA is the low 16 bits at 256 + 5*8; the default is 36, replacing the 12 set
    // above.
    EXPECT_EQ(36, int16_t(file[256 + 40] | file[256 + 41] << 8));
}

}  // namespace
