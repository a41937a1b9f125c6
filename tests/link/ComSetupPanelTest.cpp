// The COM-port setup panel over the real main window: what OK stores and
// saves, what Cancel and closing leave alone, and one panel at a time; and
// the interface-switch popup, closed by its OK or the keyboard.
#include <unistd.h>

#include "core/AppSettings.h"
#include "link/CheckSubseaDIPPanel.h"
#include "link/ComSetupPanelCallbacks.h"
#include "tests/support/MainPanelFixture.h"
#include "tests/support/OperatorActions.h"
#include "tests/support/OperatorKeys.h"

namespace {

const char kTitle[] = "COM Port Setup";

class ComSetupPanelTest : public MainWindowFixture
{
protected:
    void TearDown() override
    {
        ComSetupPanel_Close();
        MainWindowFixture::TearDown();
    }

    std::string SettingsFile() const { return std::string(APPSETTINGS_GetLocalAppDataPath()) + "/appdata.dat"; }

    static int OpenPanel()
    {
        ComSetupPanel_LoadPanel(&gAppSettings);
        ProcessSystemEvents();
        return GetActivePanel();
    }
};

TEST_F(ComSetupPanelTest, OkStoresAndSavesThePortAndCloses)
{
    gAppSettings.subseaConnection.comPort = 9;
    const int panel = OpenPanel();
    ASSERT_EQ(kTitle, TEST_ActivePanelTitle());
    EXPECT_EQ(9, Value(panel, COMSETUPPANEL_ComPortNumber));

    ASSERT_EQ(0, PLATFORM_OperatorSetValue(panel, COMSETUPPANEL_ComPortNumber, 6));
    ASSERT_EQ(0, PLATFORM_OperatorCommit(panel, COMSETUPPANEL_ComSetupOkButton));
    ProcessSystemEvents();

    EXPECT_EQ(6, gAppSettings.subseaConnection.comPort);
    int visible = 0;
    EXPECT_LT(GetPanelAttribute(panel, ATTR_VISIBLE, &visible), 0) << "the panel is gone";
    // The file holds it: a fresh load gives 6.
    gAppSettings.subseaConnection.comPort = 0;
    ASSERT_EQ(0, APPSETTINGS_LoadApplicationSettings());
    EXPECT_EQ(6, gAppSettings.subseaConnection.comPort);
}

TEST_F(ComSetupPanelTest, CancelOrClosingChangesNothing)
{
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "cancelled");
        gAppSettings.subseaConnection.comPort = 9;
        const int panel = OpenPanel();
        ASSERT_EQ(kTitle, TEST_ActivePanelTitle());
        PLATFORM_OperatorSetValue(panel, COMSETUPPANEL_ComPortNumber, 6);
        if (close)
            PLATFORM_OperatorClosePanel(panel);
        else
            PLATFORM_OperatorCommit(panel, COMSETUPPANEL_ComSetupCancelButton);
        ProcessSystemEvents();

        int visible = 0;
        EXPECT_LT(GetPanelAttribute(panel, ATTR_VISIBLE, &visible), 0) << "the panel is gone";
        EXPECT_EQ(9, gAppSettings.subseaConnection.comPort);
        EXPECT_NE(0, access(SettingsFile().c_str(), F_OK)) << "nothing saved";
    }
}

TEST_F(ComSetupPanelTest, OpeningTwiceKeepsOnePanel)
{
    const int first = OpenPanel();
    PLATFORM_OperatorSetValue(first, COMSETUPPANEL_ComPortNumber, 12);
    ComSetupPanel_LoadPanel(&gAppSettings);
    ProcessSystemEvents();
    EXPECT_EQ(first, GetActivePanel());
    EXPECT_EQ(12, Value(first, COMSETUPPANEL_ComPortNumber)) << "the open panel keeps the operator's edit";

    PLATFORM_OperatorCommit(first, COMSETUPPANEL_ComSetupCancelButton);
    ProcessSystemEvents();
    EXPECT_NE(kTitle, TEST_ActivePanelTitle());
    // Closed, it opens again.
    EXPECT_EQ(kTitle, (OpenPanel(), TEST_ActivePanelTitle()));
}

// The popup has only OK, and its close box means the same: Enter presses OK,
// Escape closes it.
TEST_F(ComSetupPanelTest, InterfaceSwitchPopupEndsOnEnterOrEscape)
{
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Escape");
        auto shown = std::make_shared<int>(0);
        auto leftOpen = std::make_shared<bool>(false);
        TEST_OnPanelShown("Check Subsea Interface Switch", [shown, leftOpen, key](int panel) {
            *shown = panel;
            OperatorKey(panel, key);
            // A key that did nothing: the popup is ended by its OK a second later.
            const double late = Timer() + 1.0;
            TEST_OnMainThreadWhen([late] { return Timer() > late; }, [panel, leftOpen] {
                int visible = 0;
                if (GetPanelAttribute(panel, ATTR_VISIBLE, &visible) < 0)
                    return;
                *leftOpen = true;
                PLATFORM_OperatorCommit(panel, CHECKDIPPANEL_CheckDipOkButton);
            });
        });
        EXPECT_EQ(0, CheckSubseaDIPPanel_LoadPanel());
        EXPECT_GT(*shown, 0);
        EXPECT_FALSE(*leftOpen) << "the key left the popup open";
    }
}

} // namespace
