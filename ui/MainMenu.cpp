// Which menu items of the main window are enabled, and the recent-survey
// submenu. Each submenu item carries a copy of its path owned here, so a
// later change of the recent list never changes what an item opens.
#include "ui/MainMenu.h"

#include <cstring>

#include "core/AppMain.h"
#include "platform/UserInterface.h"
#include "survey/RecentSurveyList.h"
#include "ui/MainMenuCallbacks.h"
#include "MainWindowUI.h"

// As a static it starts with no submenu and empty paths.
static struct {
    int recentSubMenu;  // 0 while there is none
    RecentSurveyPath itemPaths[RECENT_SURVEY_COUNT];
} s;

// The menu bar handle is looked up on every call, not stored.
static int MenuBar(void) { return GetPanelMenuBar(ghMainPanel); }

static void SetDimmed(int bar, int item, int dimmed) { SetMenuBarAttribute(bar, item, ATTR_DIMMED, dimmed ? 1 : 0); }

void MAINMENU_ShowHideMenuItems(void)
{
    const int bar = MenuBar();
    SetDimmed(bar, MENU_CONFIG_STATUS, 0);
    // Dimmed while giFullModeSystem is 0.
    SetDimmed(bar, MENU_CONFIG_GAIN_SETTINGS, giFullModeSystem == 0);
    SetDimmed(bar, MENU_CONFIG_SUBSEA_PARAMETERS, giFullModeSystem == 0);
}

void MAINMENU_Connect_UpdateVisibility(const AppSettings *settings)
{
    const int bar = MenuBar();
    // Connect needs settings with a non-zero gauge type. Disconnect starts dimmed.
    SetDimmed(bar, MENU_CONNECT_CONNECT, settings == nullptr || settings->subseaConnection.gaugeType == 0);
    SetDimmed(bar, MENU_CONNECT_AUTO_DETECT, 0);
    SetDimmed(bar, MENU_CONNECT_DISCONNECT, 1);
}

void MAINMENU_Connect_UpdateConnectionState(int connected)
{
    const int bar = MenuBar();
    // Only 1 counts as connected; any other value gives the disconnected menu.
    const int on = connected == 1;
    SetMenuBarAttribute(bar, MENU_CONNECT_CONNECT, ATTR_CHECKED, on);
    SetDimmed(bar, MENU_CONNECT_CONNECT, on);
    SetDimmed(bar, MENU_CONNECT_AUTO_DETECT, on);
    SetDimmed(bar, MENU_CONNECT_DISCONNECT, !on);
}

void MAINMENU_UpdateRecentFileList(void)
{
    const int bar = MenuBar();
    // Discarding the old submenu removes its items, after which the paths they carried can be
    // cleared.
    if (s.recentSubMenu != 0)
        DiscardMenu(bar, s.recentSubMenu);
    s.recentSubMenu = 0;
    memset(s.itemPaths, 0, sizeof s.itemPaths);

    int n = RECENTSURVEYLIST_GetNumItemsInList();
    // The clamp keeps the itemPaths indexes in range.
    if (n > RECENT_SURVEY_COUNT)
        n = RECENT_SURVEY_COUNT;
    SetDimmed(bar, MENU_FILE_RECENT, n < 1);
    if (n < 1)
        return;

    const int subMenu = NewSubMenu(bar, MENU_FILE_RECENT);
    // If NewSubMenu fails, the Recent item stays enabled with no submenu.
    if (subMenu <= 0)
        return;
    s.recentSubMenu = subMenu;
    const RecentSurveyPath *list = RECENTSURVEYLIST_GetList();
    for (int i = 0; i < n; ++i) {
        memcpy(s.itemPaths[i], list[i], sizeof s.itemPaths[i]);
        // Terminated even when the list entry fills the whole buffer.
        s.itemPaths[i][RECENT_SURVEY_PATH_LEN - 1] = '\0';
        // The item's callback data is this slot's address, which stays put until the next rebuild.
        PLATFORM_NewPathMenuItem(bar, subMenu, s.itemPaths[i], -1, cbMenuRecentFileSelect, s.itemPaths[i]);
    }
}
