// Menu bars from panel files: item states, the callbacks of chosen items,
// and submenus built and discarded at run time (the recent-survey list).
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tests/support/OperatorKeys.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <fstream>
#include <string>
#include <vector>

namespace {

enum {
    MENU_FILE = 1,
    MENU_FILE_OPEN = 2,
    MENU_FILE_RECENT = 3,
    MENU_FILE_EXIT = 4,
    MENU_CONNECT = 10,
    MENU_CONNECT_CONNECT = 11,
    MENU_CONNECT_DISCONNECT = 12,
};

struct Choice {
    std::string via;
    int menuBar, item;
    void *data;
    int panel;
};
std::vector<Choice> gChoices;

void cbTestFileMenu(int menuBar, int item, void *data, int panel) { gChoices.push_back({"file", menuBar, item, data, panel}); }
void cbTestConnect(int menuBar, int item, void *data, int panel) { gChoices.push_back({"connect", menuBar, item, data, panel}); }
void cbTestRecent(int menuBar, int item, void *data, int panel) { gChoices.push_back({"recent", menuBar, item, data, panel}); }

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, InitCVIRTEEx(0, nullptr, nullptr));
        PLATFORM_RegisterMenuCallback("cbTestFileMenu", cbTestFileMenu);
        PLATFORM_RegisterMenuCallback("cbTestConnect", cbTestConnect);
        const std::string path = dir.File("menu.uir");
        std::ofstream(path) << "panel 1 MAINPANEL\n"
                               "  rect 0 0 400 300\n"
                               "control 2 Ok command_button\n"
                               "  rect 10 10 80 24\n"
                               "menubar MAINMENU panel MAINPANEL\n"
                               "menu 1 MENU_FILE \"__File\" callback cbTestFileMenu\n"
                               "item 2 MENU_FILE_OPEN \"__Open...\" shortcut \"Ctrl+O\"\n"
                               "item 3 MENU_FILE_RECENT \"__Recent Surveys\"\n"
                               "item 4 MENU_FILE_EXIT \"E__xit\" separator-before\n"
                               "menu 10 MENU_CONNECT \"__Connect\"\n"
                               "item 11 MENU_CONNECT_CONNECT \"__Connect\" callback cbTestConnect\n"
                               "item 12 MENU_CONNECT_DISCONNECT \"__Disconnect\" callback cbTestConnect\n"
                               "panel 2 PLAINPANEL\n"
                               "  rect 0 0 100 100\n";
        panel = LoadPanel(0, path.c_str(), 1);
        ASSERT_GT(panel, 0);
        bar = GetPanelMenuBar(panel);
        ASSERT_GT(bar, 0);
        gChoices.clear();
    }
    void TearDown() override
    {
        if (panel > 0)
            DiscardPanel(panel);
        ProcessSystemEvents();
    }

    int Attribute(int item, int attribute)
    {
        int value = -1;
        EXPECT_EQ(0, GetMenuBarAttribute(bar, item, attribute, &value));
        return value;
    }
    // Names of a menu's items, in order.
    std::vector<std::string> Items(int menu)
    {
        std::vector<std::string> names;
        for (int item = Attribute(menu, ATTR_FIRST_ITEM_ID); item > 0; item = Attribute(item, ATTR_NEXT_ITEM_ID)) {
            char name[64] = "";
            EXPECT_EQ(0, GetMenuBarAttribute(bar, item, ATTR_ITEM_NAME, name));
            names.push_back(name);
        }
        return names;
    }

    TempDir dir;
    int panel = 0;
    int bar = 0;
};

TEST_F(MenuTest, MenuBarFollowsThePanelFile)
{
    EXPECT_EQ((std::vector<std::string>{"__Open...", "__Recent Surveys", "E__xit"}), Items(MENU_FILE));
    EXPECT_EQ(3, Attribute(MENU_FILE, ATTR_NUM_MENU_ITEMS));
    EXPECT_EQ(0, Attribute(MENU_FILE_OPEN, ATTR_DIMMED));
    EXPECT_EQ(0, Attribute(MENU_FILE_RECENT, ATTR_SUBMENU_ID));

    const int plain = LoadPanel(0, dir.File("menu.uir").c_str(), 2);
    ASSERT_GT(plain, 0);
    EXPECT_EQ(0, GetPanelMenuBar(plain));
    DiscardPanel(plain);
    EXPECT_EQ(UIE_InvalidPanel, GetPanelMenuBar(plain));
}

TEST_F(MenuTest, ChosenItemsCallTheirOwnOrTheirMenusCallback)
{
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(panel, MENU_FILE_EXIT));
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(panel, MENU_CONNECT_DISCONNECT));
    ASSERT_EQ(2u, gChoices.size());
    EXPECT_EQ("file", gChoices[0].via);
    EXPECT_EQ(bar, gChoices[0].menuBar);
    EXPECT_EQ(MENU_FILE_EXIT, gChoices[0].item);
    EXPECT_EQ(panel, gChoices[0].panel);
    EXPECT_EQ("connect", gChoices[1].via);
    EXPECT_EQ(MENU_CONNECT_DISCONNECT, gChoices[1].item);

    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorMenuItem(panel, MENU_FILE));  // a menu, not an item
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorMenuItem(panel, 99));
}

TEST_F(MenuTest, DimmedCheckedAndHiddenStates)
{
    // The connection state as the link reports it.
    struct Case {
        int item, attribute, value;
    } cases[] = {
        {MENU_CONNECT_CONNECT, ATTR_CHECKED, 1}, {MENU_CONNECT_CONNECT, ATTR_DIMMED, 1},
        {MENU_CONNECT_DISCONNECT, ATTR_DIMMED, 0}, {MENU_FILE_OPEN, ATTR_VISIBLE, 0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(0, SetMenuBarAttribute(bar, c.item, c.attribute, c.value));
        EXPECT_EQ(c.value, Attribute(c.item, c.attribute)) << c.item << " " << c.attribute;
    }
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorMenuItem(panel, MENU_CONNECT_CONNECT));
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorMenuItem(panel, MENU_FILE_OPEN));
    // A dimmed menu takes its items with it.
    ASSERT_EQ(0, SetMenuBarAttribute(bar, MENU_CONNECT, ATTR_DIMMED, 1));
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorMenuItem(panel, MENU_CONNECT_DISCONNECT));
    EXPECT_TRUE(gChoices.empty());

    // Choosing an item leaves its check mark as the program set it.
    ASSERT_EQ(0, SetMenuBarAttribute(bar, MENU_CONNECT_CONNECT, ATTR_DIMMED, 0));
    ASSERT_EQ(0, SetMenuBarAttribute(bar, MENU_CONNECT, ATTR_DIMMED, 0));
    EXPECT_EQ(0, PLATFORM_OperatorMenuItem(panel, MENU_CONNECT_CONNECT));
    EXPECT_EQ(1, Attribute(MENU_CONNECT_CONNECT, ATTR_CHECKED));
    ASSERT_EQ(0, SetMenuBarAttribute(bar, MENU_CONNECT_CONNECT, ATTR_CHECKED, 0));
    EXPECT_EQ(0, Attribute(MENU_CONNECT_CONNECT, ATTR_CHECKED));
    EXPECT_EQ(0, PLATFORM_OperatorMenuItem(panel, MENU_CONNECT_CONNECT));
    EXPECT_EQ(0, Attribute(MENU_CONNECT_CONNECT, ATTR_CHECKED));
    EXPECT_EQ(2u, gChoices.size());

    EXPECT_EQ(UIE_InvalidMenu, SetMenuBarAttribute(bar + 100, MENU_FILE_OPEN, ATTR_DIMMED, 1));
    EXPECT_EQ(UIE_InvalidMenu, SetMenuBarAttribute(bar, 99, ATTR_DIMMED, 1));
    EXPECT_EQ(UIE_InvalidAttribute, SetMenuBarAttribute(bar, MENU_FILE_OPEN, ATTR_WIDTH, 1));
}

TEST_F(MenuTest, ShortcutKeysChooseOnlyItemsTheOperatorCouldClick)
{
    ASSERT_EQ(0, DisplayPanel(panel));
    ASSERT_EQ(0, SetActiveCtrl(panel, 2));  // the key comes while a control has the focus
    ProcessSystemEvents();
    struct Case {
        const char *what;
        int node, attribute, value;
        size_t choices;
    };
    const Case cases[] = {
        {"enabled", MENU_FILE_OPEN, ATTR_DIMMED, 0, 1},
        {"item dimmed", MENU_FILE_OPEN, ATTR_DIMMED, 1, 0},
        {"item hidden", MENU_FILE_OPEN, ATTR_VISIBLE, 0, 0},
        {"menu dimmed", MENU_FILE, ATTR_DIMMED, 1, 0},
        {"menu hidden", MENU_FILE, ATTR_VISIBLE, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, SetMenuBarAttribute(bar, c.node, c.attribute, c.value));
        gChoices.clear();
        ASSERT_TRUE(OperatorKey(panel, Qt::Key_O, Qt::ControlModifier));
        ProcessSystemEvents();
        ASSERT_EQ(c.choices, gChoices.size());
        if (c.choices)
            EXPECT_EQ(MENU_FILE_OPEN, gChoices[0].item);
        SetMenuBarAttribute(bar, c.node, c.attribute, c.attribute == ATTR_DIMMED ? 0 : 1);
    }
}

char gPathA[] = "C:\\Surveys\\a.csf";
char gPathB[] = "C:\\Surveys\\b.csf";

TEST_F(MenuTest, SubmenuItemsGetNewIdsAndTheirOwnData)
{
    const int submenu = NewSubMenu(bar, MENU_FILE_RECENT);
    ASSERT_GT(submenu, MENU_CONNECT_DISCONNECT);  // above every id of the file
    EXPECT_EQ(submenu, Attribute(MENU_FILE_RECENT, ATTR_SUBMENU_ID));
    EXPECT_EQ(UIE_InvalidMenu, NewSubMenu(bar, MENU_FILE_RECENT));  // one per item

    const int b = NewMenuItem(bar, submenu, gPathB, -1, 0, cbTestRecent, gPathB);
    const int a = NewMenuItem(bar, submenu, gPathA, b, 0, cbTestRecent, gPathA);
    ASSERT_GT(a, submenu);
    ASSERT_GT(b, submenu);
    EXPECT_NE(a, b);
    EXPECT_EQ((std::vector<std::string>{gPathA, gPathB}), Items(submenu));

    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(panel, b));
    ASSERT_EQ(1u, gChoices.size());
    EXPECT_EQ("recent", gChoices[0].via);
    EXPECT_EQ(b, gChoices[0].item);
    EXPECT_EQ(gPathB, gChoices[0].data);

    struct Case {
        const char *what;
        int result, expected;
    } cases[] = {
        {"submenu of a menu", NewSubMenu(bar, MENU_FILE), UIE_InvalidMenu},
        {"item in an item", NewMenuItem(bar, MENU_FILE_OPEN, "x", -1, 0, nullptr, nullptr), UIE_InvalidMenu},
        {"before an item of another menu", NewMenuItem(bar, submenu, "x", MENU_FILE_EXIT, 0, nullptr, nullptr),
         UIE_InvalidMenu},
        {"no name", NewMenuItem(bar, submenu, nullptr, -1, 0, nullptr, nullptr), UIE_InvalidValue},
        {"unknown bar", NewSubMenu(bar + 100, MENU_FILE_EXIT), UIE_InvalidMenu},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, c.result) << c.what;
    EXPECT_EQ(2, Attribute(submenu, ATTR_NUM_MENU_ITEMS));

    // Discarding the submenu takes its items; the menu item stays.
    ASSERT_EQ(0, DiscardMenu(bar, submenu));
    EXPECT_EQ(0, Attribute(MENU_FILE_RECENT, ATTR_SUBMENU_ID));
    EXPECT_EQ(UIE_InvalidMenu, PLATFORM_OperatorMenuItem(panel, a));
    int value = 0;
    EXPECT_EQ(UIE_InvalidMenu, GetMenuBarAttribute(bar, a, ATTR_DIMMED, &value));
    EXPECT_EQ(UIE_InvalidMenu, DiscardMenu(bar, submenu));
    EXPECT_EQ(3, Attribute(MENU_FILE, ATTR_NUM_MENU_ITEMS));

    // A new submenu never reuses the ids given before.
    const int again = NewSubMenu(bar, MENU_FILE_RECENT);
    EXPECT_GT(again, std::max(a, b));
}

// A path as a caption: the name's own characters, every character shown,
// none taken for an access key; the item hands back the path's bytes.
TEST_F(MenuTest, PathItemsShowTheNamesOwnCharacters)
{
    static const char *const paths[] = {
        "/data/Bj\xC3\xB8rn/J&K__1.csf",
        "/data/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82/a.csf",
        "/data/J\xF6rg.csf",  // a name written as Latin-1
    };
    const struct {
        const char *caption;  // as shown
        const char *latin1;   // as read back through the item's name
    } expected[] = {
        {"/data/Bj\u00F8rn/J&&K__1.csf", "/data/Bj\xF8rn/J&K__1.csf"},
        {"/data/\u041E\u0442\u0447\u0451\u0442/a.csf", "/data/?????/a.csf"},
        {"/data/J\u00F6rg.csf", "/data/J\xF6rg.csf"},
    };
    const int submenu = NewSubMenu(bar, MENU_FILE_RECENT);
    int items[3];
    for (int i = 0; i < 3; ++i)
        items[i] = PLATFORM_NewPathMenuItem(bar, submenu, paths[i], -1, cbTestRecent, (void *)paths[i]);
    std::vector<QString> captions;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->menuAction()->text().contains(QStringLiteral("Recent")))
            for (QAction *action : menu->actions())
                captions.push_back(action->text());
    ASSERT_EQ(3u, captions.size());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(QString::fromUtf8(expected[i].caption), captions[i]);
        char name[128] = "";
        EXPECT_EQ(0, GetMenuBarAttribute(bar, items[i], ATTR_ITEM_NAME, name));
        EXPECT_STREQ(expected[i].latin1, name);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(panel, items[i]));
        EXPECT_EQ(paths[i], gChoices.back().data);
    }
    EXPECT_EQ(UIE_InvalidValue, PLATFORM_NewPathMenuItem(bar, submenu, nullptr, -1, cbTestRecent, nullptr));
}

// The recent-survey list rebuilds its own submenu from the callback of one
// of its items.
int gRebuildBar = 0;
int gRebuildSubmenu = 0;
void cbRebuildRecent(int menuBar, int item, void *, int)
{
    DiscardMenu(menuBar, gRebuildSubmenu);
    gRebuildSubmenu = NewSubMenu(menuBar, MENU_FILE_RECENT);
    NewMenuItem(menuBar, gRebuildSubmenu, "fresh", -1, 0, cbRebuildRecent, nullptr);
    gChoices.push_back({"rebuild", menuBar, item, nullptr, 0});
}

TEST_F(MenuTest, ItemCallbackMayDiscardItsOwnSubmenu)
{
    gRebuildBar = bar;
    gRebuildSubmenu = NewSubMenu(bar, MENU_FILE_RECENT);
    const int item = NewMenuItem(bar, gRebuildSubmenu, "old", -1, 0, cbRebuildRecent, nullptr);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(panel, item));
    ProcessSystemEvents();
    ASSERT_EQ(1u, gChoices.size());
    EXPECT_EQ((std::vector<std::string>{"fresh"}), Items(gRebuildSubmenu));
    EXPECT_EQ(0, DiscardMenuItem(bar, MENU_FILE_RECENT));  // and the submenu with it
    EXPECT_EQ(UIE_InvalidMenu, DiscardMenu(bar, gRebuildSubmenu));
}

}  // namespace
