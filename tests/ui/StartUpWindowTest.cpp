// The main window's place at start-up from the stored settings: any stored
// position and size gives a window the operator can see, and the stored
// values come back unchanged from the shut-down save unless the window moved.
#include "tests/ui/EndToEndFixture.h"

namespace e2e {
namespace {

struct StoredGeometry {
    const char *name;
    int32_t left, top, width, height;
    bool operatorMoves;  // the operator moves and sizes the window before closing
};

class StartUpWindowTest : public EndToEndFixture, public ::testing::WithParamInterface<StoredGeometry>
{
protected:
    // An "appdata.dat" from an earlier run with this geometry.
    static void StoreSettings(const StoredGeometry &g)
    {
        APPSETTINGS_Init();
        APPSETTINGS_SetDefaultValues();
        gAppSettings.windowLeft = g.left;
        gAppSettings.windowTop = g.top;
        gAppSettings.windowWidth = g.width;
        gAppSettings.windowHeight = g.height;
        const int panel = ghMainPanel;
        ghMainPanel = 0;  // no window yet: the fields are saved as set
        ASSERT_EQ(0, APPSETTINGS_SaveApplicationSettings());
        ghMainPanel = panel;
    }

    static std::vector<int32_t> SavedGeometry()
    {
        std::ifstream in(std::string(APPSETTINGS_GetLocalAppDataPath()) + "/appdata.dat", std::ios::binary);
        uint8_t bytes[24] = {};
        in.read(reinterpret_cast<char *>(bytes), sizeof bytes);
        std::vector<int32_t> fields;
        for (size_t at = 8; at < 24; at += 4)
            fields.push_back(int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                                     uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24));
        return fields;  // width, height, left, top
    }
};

TEST_P(StartUpWindowTest, WindowIsOnAScreenAndStoredGeometryIsKept)
{
    const StoredGeometry &g = GetParam();
    StoreSettings(g);
    StartApp();

    EXPECT_EQ(0, PLATFORM_PlacePanelOnScreen(ghMainPanel)) << "start-up left the window off every screen";
    int visible = 0;
    GetPanelAttribute(ghMainPanel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(1, visible);

    std::vector<int32_t> expected = {g.width, g.height, g.left, g.top};
    if (g.operatorMoves) {
        SetPanelAttribute(ghMainPanel, ATTR_LEFT, 120);
        SetPanelAttribute(ghMainPanel, ATTR_TOP, 130);
        ASSERT_EQ(0, PLATFORM_OperatorResize(ghMainPanel, 900, 700));
        ProcessSystemEvents();
        expected = {900, 700, 120, 130};
    }
    CONNECTION_StopLink();
    ShutdownApp();
    started = false;
    EXPECT_EQ(expected, SavedGeometry());
}

const StoredGeometry kStoredGeometries[] = {
    {"OnScreen", 100, 100, 1000, 750, false},
    {"NearIntMax", 2147483628, 2147483628, 1000, 750, false},
    {"IntMin", INT32_MIN, INT32_MIN, 1000, 750, false},
    {"HugeSize", 100, 100, INT32_MAX, INT32_MAX, false},
    {"NegativeSize", 100, 100, -5, -5, false},
    {"SecondMonitorLeft", -1920, 0, 1000, 750, false},
    {"SecondMonitorRight", 2000, 100, 1000, 750, false},
    {"BelowMinimumSize", 100, 100, 10, 10, false},
    {"OffScreenThenMoved", 2147483628, 2147483628, 1000, 750, true},
    {"OnScreenThenMoved", 100, 100, 1000, 750, true},
};

INSTANTIATE_TEST_SUITE_P(StoredGeometries, StartUpWindowTest, ::testing::ValuesIn(kStoredGeometries),
                         [](const ::testing::TestParamInfo<StoredGeometry> &info) { return info.param.name; });

}  // namespace
}  // namespace e2e
