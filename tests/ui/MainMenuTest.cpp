// The menu bar: which items are enabled, what each refuses and why, the
// recent-survey submenu, the About box and the log-file viewer.
#include "tests/support/SurveyTableFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/AppLog.h"
#include "core/TextStrings.h"
#include "survey/RecentSurveyList.h"
#include "survey/Surveys.h"
#include "ui/MainMenu.h"
#include "ui/MainMenuCallbacks.h"

namespace {

// The fixture fetches the main panel's menu bar once and starts and ends each test in non-expert
// mode, because giFullModeSystem is a global that outlives a test.
class MainMenuTest : public SurveyTableFixture
{
protected:
    void SetUp() override
    {
        SurveyTableFixture::SetUp();
        giFullModeSystem = 0;
        bar = GetPanelMenuBar(ghMainPanel);
        ASSERT_GT(bar, 0);
    }
    void TearDown() override
    {
        giFullModeSystem = 0;
        // The status command in the refusals test displays this panel; hiding it keeps it from
        // showing during the next test.
        if (ghStatusPanel > 0)
            HidePanel(ghStatusPanel);
        SurveyTableFixture::TearDown();
    }

    // A failed read is reported through EXPECT and returns -1, so the calling check fails as well.
    int Item(int item, int attribute) const
    {
        int value = -1;
        EXPECT_GE(GetMenuBarAttribute(bar, item, attribute, &value), 0) << "item " << item;
        return value;
    }
    bool Dimmed(int item) const { return Item(item, ATTR_DIMMED) != 0; }

    // Captions and data of the recent submenu, in order.
    std::vector<std::string> RecentCaptions(std::vector<int> *ids = nullptr) const
    {
        std::vector<std::string> captions;
        int subMenu = 0;
        GetMenuBarAttribute(bar, MENU_FILE_RECENT, ATTR_SUBMENU_ID, &subMenu);
        if (subMenu <= 0)
            return captions;
        int id = 0;
        GetMenuBarAttribute(bar, subMenu, ATTR_FIRST_ITEM_ID, &id);
        while (id > 0) {
            // Sized for the temporary-folder paths these tests use as captions.
            char caption[300] = "";
            GetMenuBarAttribute(bar, id, ATTR_ITEM_NAME, caption);
            captions.push_back(caption);
            if (ids)
                ids->push_back(id);
            GetMenuBarAttribute(bar, id, ATTR_NEXT_ITEM_ID, &id);
        }
        return captions;
    }

    int bar = 0;
};

TEST_F(MainMenuTest, ConnectItemsFollowTheStoredGaugeAndTheLink)
{
    const struct {
        int gaugeType;
        bool connectDimmed;
    } startUp[] = {{0, true}, {11, false}, {3, false}};
    for (const auto &c : startUp) {
        gAppSettings.subseaConnection.gaugeType = c.gaugeType;
        MAINMENU_Connect_UpdateVisibility(&gAppSettings);
        EXPECT_EQ(c.connectDimmed, Dimmed(MENU_CONNECT_CONNECT)) << c.gaugeType;
        EXPECT_FALSE(Dimmed(MENU_CONNECT_AUTO_DETECT));
        EXPECT_TRUE(Dimmed(MENU_CONNECT_DISCONNECT));
    }

    const struct {
        int connected;
        int connectChecked;
        bool connectDimmed, autoDimmed, disconnectDimmed;
    } link[] = {{1, 1, true, true, false}, {0, 0, false, false, true}};
    for (const auto &c : link) {
        // With a link, Connect is checked and dimmed, Auto-detect dimmed and Disconnect enabled;
        // without one, each of these reverses.
        MAINMENU_Connect_UpdateConnectionState(c.connected);
        EXPECT_EQ(c.connectChecked, Item(MENU_CONNECT_CONNECT, ATTR_CHECKED)) << c.connected;
        EXPECT_EQ(c.connectDimmed, Dimmed(MENU_CONNECT_CONNECT)) << c.connected;
        EXPECT_EQ(c.autoDimmed, Dimmed(MENU_CONNECT_AUTO_DETECT)) << c.connected;
        EXPECT_EQ(c.disconnectDimmed, Dimmed(MENU_CONNECT_DISCONNECT)) << c.connected;
    }
}

TEST_F(MainMenuTest, ExpertItemsOnlyInExpertMode)
{
    for (int expert : {0, 1}) {
        giFullModeSystem = (int16_t)expert;
        MAINMENU_ShowHideMenuItems();
        EXPECT_FALSE(Dimmed(MENU_CONFIG_STATUS));
        EXPECT_EQ(expert == 0, Dimmed(MENU_CONFIG_GAIN_SETTINGS));
        EXPECT_EQ(expert == 0, Dimmed(MENU_CONFIG_SUBSEA_PARAMETERS));
        // The platform refuses to operate a dimmed item and returns UIE_InvalidMenu; in expert
        // mode the command runs and returns 0.
        EXPECT_EQ(expert == 0 ? UIE_InvalidMenu : 0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONFIG_GAIN_SETTINGS));
    }
}

TEST_F(MainMenuTest, RefusalsByConnectionProbeAndSurveyType)
{
    // Expert mode keeps the configuration items enabled, so each press reaches the command instead
    // of the platform's invalid-menu error.
    giFullModeSystem = 1;
    MAINMENU_ShowHideMenuItems();
    const uint32_t probe = STATUS_BIT__PROBE_CONNECTED;
    const uint32_t uncalibrated = STATUS_BIT__PPS_NOT_CALIBRATED | STATUS_BIT__PROBE_CONNECTED;
    // Refusals are checked against entries of the text tables by position, so reordering a table
    // changes which message a case expects.
    const char *const *test = apcTEXT_MenuTestMessages;
    const char *const *config = apcTEXT_MenuConfigMessages;
    const struct {
        int item;
        bool connected;
        uint32_t bits;
        int surveyType;
        const char *refusal;  // null: the command goes ahead
    } cases[] = {
        {MENU_TEST_SETUP, false, probe, SURVEY_TYPE__ORDINARY, test[0]},
        {MENU_TEST_SETUP, false, probe, SURVEY_TYPE__WORKPLAN_FIXED, test[0]},  // the link comes first
        {MENU_TEST_SETUP, true, probe, SURVEY_TYPE__WORKPLAN_FIXED, test[1]},
        {MENU_TEST_SETUP, true, probe, SURVEY_TYPE__WORKPLAN_OPEN, test[1]},
        {MENU_CONFIG_SYSTEM_TEST, false, uncalibrated, 0, config[2]},
        {MENU_CONFIG_SYSTEM_TEST, true, uncalibrated, 0, config[3]},
        {MENU_CONFIG_SYSTEM_TEST, true, 0, 0, config[4]},
        {MENU_CONFIG_PPS_CALIBRATION, false, 0, 0, config[5]},
        {MENU_CONFIG_PPS_CALIBRATION, true, 0, 0, config[6]},
        {MENU_CONFIG_STATUS, false, probe, 0, config[10]},
        {MENU_CONFIG_STATUS, true, probe, 0, nullptr},
        {MENU_CONFIG_SUBSEA_PARAMETERS, false, probe, 0, config[2]},
        {MENU_CONFIG_COM_SETUP, true, probe, 0, config[8]},
        {MENU_CONFIG_SHOW_SYSTEM_TEST, false, 0, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "item " << c.item << " connected " << c.connected << " bits "
                                          << c.bits << " type " << c.surveyType);
        // Each case sets the link flag, status bits and a new survey of the given type before the
        // item is pressed.
        gAppStatus.flags = c.connected ? APPSTATUS_FLAG__CONNECTED : 0;
        gAppStatus.status.statusBits = c.bits;
        SurveyHeader header = {};
        header.surveyType = c.surveyType;
        SURVEYS_Create(&header);
        popups.clear();
        // The press itself returns 0 even when the command refuses; the refusal appears only as a
        // popup.
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, c.item));
        if (c.refusal) {
            EXPECT_EQ(std::vector<std::string>{c.refusal}, popups);
        } else {
            // Commands that go ahead may show other popups, as long as none of them reports a
            // missing connection.
            for (const std::string &p : popups)
                EXPECT_EQ(std::string::npos, p.find("Not connected")) << p;
        }
    }
    // Only the connected status case leaves no refusal, and it must have opened the status panel.
    EXPECT_EQ(1, giStatusPanelVisible);  // the status command went ahead
}

TEST_F(MainMenuTest, AboutBoxNamesVersionDateAndMode)
{
    char text[512];
    // The text is built into the caller's buffer, bounded by its size.
    MAINMENU_AboutText(text, sizeof text);
    const std::string about = text;
    EXPECT_NE(std::string::npos, about.find("\r\r\rVersion : v1.1.15\rDate : 02-Apr-2019\rMode : Extended 4.5m"))
        << about;

    std::vector<PopupRequest> shown;
    // Each popup is recorded and answered with 1 so the About box returns at once instead of
    // blocking the test.
    PLATFORM_SetPopupResponder([&](PopupRequest &r) {
        shown.push_back(r);
        return 1;
    });
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_HELP_ABOUT));
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("TvxFMD", shown[0].title);
    // The About box shows exactly the text built by MAINMENU_AboutText.
    EXPECT_EQ(about, shown[0].message);
}

TEST_F(MainMenuTest, LogFileOpensInTheDesktopViewerAsOneArgument)
{
    // A stand-in for xdg-open that records its arguments, one a line, and
    // puts the record in place whole once they are all written.
    const std::string bin = tmp.File("bin");
    // A private folder put first on PATH makes the menu command find this script instead of the
    // desktop's own viewer.
    ASSERT_EQ(0, mkdir(bin.c_str(), 0700));
    const std::string record = tmp.File("args.txt");
    const std::string viewer = bin + "/xdg-open";
    // The script appends each argument as one line to a .part file and only then renames it, so
    // the record appears only once every argument has been written and the test never reads half a
    // list.
    std::ofstream(viewer) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record
                          << ".part'; done\nmv '" << record << ".part' '" << record << "'\n";
    ASSERT_EQ(0, chmod(viewer.c_str(), 0700));
    // getenv returns null when PATH is unset, which would crash the string constructor.
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    // The command returns before the viewer has run, so the test waits for the record file.
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_HELP_LOG_FILE));
    // The limit only keeps a viewer that never runs from hanging the test.
    for (int i = 0; i < 6000 && access(record.c_str(), F_OK) != 0; ++i) {
        ProcessSystemEvents();
        Delay(0.01);
    }
    // PATH is restored before the checks so a failed expectation cannot leave it changed.
    setenv("PATH", oldPath.c_str(), 1);
    std::ifstream in(record);
    std::stringstream all;
    all << in.rdbuf();
    const std::string args = all.str();
    // The application-data folder has a blank in its name.
    EXPECT_EQ(std::string(APPLOG_GetFilenameIncPath()) + "\n", args);
    EXPECT_NE(std::string::npos, args.find("Tarvex K7-FMD/logfile.txt"));
}

TEST_F(MainMenuTest, RecentSubmenuIsRebuiltFromTheListAndKeepsItsOwnPaths)
{
    // With an empty list the Recent item is dimmed and has no submenu items.
    MAINMENU_UpdateRecentFileList();
    EXPECT_TRUE(Dimmed(MENU_FILE_RECENT));
    EXPECT_TRUE(RecentCaptions().empty());

    const std::string older = tmp.path + "/Older.csf";
    const std::string amp = tmp.path + "/Tom & Jerry.csf";
    // Only the older survey exists on disk, so opening it from the menu can succeed; the ampersand
    // entry is listed but never saved.
    ASSERT_EQ(0, SURVEYS_SaveToFile(older.c_str()));
    RECENTSURVEYLIST_AddSurveyToList(older.c_str());
    RECENTSURVEYLIST_AddSurveyToList(amp.c_str());
    MAINMENU_UpdateRecentFileList();
    EXPECT_FALSE(Dimmed(MENU_FILE_RECENT));
    std::vector<int> ids;
    // Newest first, and the ampersand appears literally in the caption.
    EXPECT_EQ((std::vector<std::string>{amp, older}), RecentCaptions(&ids));
    ASSERT_EQ(2u, ids.size());

    // The list moves on without a rebuild: each item still opens its own file.
    RECENTSURVEYLIST_AddSurveyToList((tmp.path + "/Newest.csf").c_str());
    // Position 1 in the list is now amp, yet the second item opens the older file, so each item
    // holds its own path rather than an index.
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, ids[1]));
    EXPECT_EQ(older, SURVEYS_GetCurrentPath());

    MAINMENU_UpdateRecentFileList();
    // Opening older puts it at the top again without removing its earlier entry, so it appears
    // twice.
    EXPECT_EQ((std::vector<std::string>{older, tmp.path + "/Newest.csf", amp, older}), RecentCaptions());
}

}  // namespace
