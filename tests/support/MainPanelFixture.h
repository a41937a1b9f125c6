// The real main window and status panel, loaded on the offscreen platform,
// with the application data in a temporary folder, the application status
// and the live records cleared, and popups answered and recorded instead of
// shown.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/FMDTest.h"
#include "core/SystemTest.h"
#include "platform/EventLoop.h"
#include "platform/Timing.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "tests/support/AppDataFixture.h"
#include "tests/support/TempDir.h"
#include "ui/AScanGraphs.h"
#include "MainWindowUI.h"

class MainWindowFixture : public AppDataFixture
{
protected:
    void SetUp() override
    {
        AppDataFixture::SetUp();
        setenv("HOME", tmp.path.c_str(), 1);
        // Static, so argv stays valid after SetUp returns.
        static char arg0[] = "tvx_test";
        static char *argv[] = {arg0, nullptr};
        ASSERT_EQ(1, InitCVIRTEEx(1, argv, nullptr));
        APPSETTINGS_SetDefaultValues();
        // These globals outlive a test in the same process, so each test clears them to start from
        // the same state.
        memset(&gAppStatus, 0, sizeof gAppStatus);
        giFullModeSystem = 0;
        giDemoModeSystem = 0;
        giStatusPanelVisible = 0;
        giExitApp = 0;
        FMDTEST_ClearResults();
        SYSTEMTEST_ClearSystemTestResults();
        SYSTEMTEST_UpdateSystemTestStatus(0);

        ghMainPanel = LoadPanel(0, "MainWindowUI.uir", MAINPANEL);
        ASSERT_GT(ghMainPanel, 0);
        ghStatusPanel = LoadPanel(0, "MainWindowUI.uir", STATUSPANEL);
        ASSERT_GT(ghStatusPanel, 0);
        ASCANGRAPH_DeleteAllAScanPlots(0);

        // Each popup is recorded and answered 1. duringPopup, if set, runs inside this popup.
        PLATFORM_SetPopupResponder([this](PopupRequest &request) {
            popups.push_back(request.message);
            popupTitles.push_back(request.title);
            if (duringPopup) {
                // The action is copied and cleared before it runs, so a popup it opens itself
                // re-enters here without running it again.
                auto action = duringPopup;
                duringPopup = nullptr;
                action();
            }
            return 1;
        });
    }

    void TearDown() override
    {
        // Cleared first, so the responder that captures this does not outlive the fixture.
        PLATFORM_SetPopupResponder({});
        if (ghStatusPanel > 0)
            DiscardPanel(ghStatusPanel);
        if (ghMainPanel > 0)
            DiscardPanel(ghMainPanel);
        ghMainPanel = ghStatusPanel = 0;
        // Lets the events queued by discarding the panels run before the next test.
        ProcessSystemEvents();
    }

    // The popups shown so far as "title|message".
    std::vector<std::string> TitledPopups() const
    {
        std::vector<std::string> titled;
        // Only the last popups.size() titles are paired with messages. For example, 3 titles and 1
        // message give skip 2, so that message pairs with popupTitles[2].
        const size_t skip = popupTitles.size() - popups.size();  // titles of messages cleared alone
        for (size_t i = 0; i < popups.size(); ++i)
            titled.push_back(popupTitles[skip + i] + "|" + popups[i]);
        return titled;
    }
    void ClearPopups()
    {
        popups.clear();
        popupTitles.clear();
    }

    static std::string Text(int panel, int control)
    {
        // A failed read is recorded by the EXPECT, and the function still returns the buffer,
        // which stays empty unless the call wrote to it.
        char text[2048] = "";
        EXPECT_GE(PLATFORM_GetCtrlValText(panel, control, text, sizeof text), 0) << "control " << control;
        return text;
    }
    static std::string MainText(int control) { return Text(ghMainPanel, control); }

    static int Value(int panel, int control)
    {
        // Returns -1 when the read fails. The failure is recorded without a fatal assertion, so
        // the test goes on.
        int value = -1;
        EXPECT_GE(GetCtrlVal(panel, control, &value), 0) << "control " << control;
        return value;
    }
    static int MainValue(int control) { return Value(ghMainPanel, control); }

    static int Attribute(int panel, int control, int attribute)
    {
        int value = -1;
        EXPECT_GE(GetCtrlAttribute(panel, control, attribute, &value), 0) << "control " << control;
        return value;
    }
    static int MainAttribute(int control, int attribute) { return Attribute(ghMainPanel, control, attribute); }

    // Pixels of one colour in a picture of the main window.
    int CountPixels(int rgb)
    {
        // The panel is shown and events are processed so the window is painted before it is
        // grabbed.
        DisplayPanel(ghMainPanel);
        ProcessSystemEvents();
        const std::string png = tmp.File("main.png");
        EXPECT_EQ(0, PLATFORM_GrabPanelImage(ghMainPanel, png.c_str()));
        QImage image(QString::fromStdString(png));
        // Splits 0xRRGGBB into its channels; e.g. 0xFF8000 gives (255, 128, 0).
        const QColor colour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)) == colour ? 1 : 0;
        return n;
    }

    std::vector<std::string> popups;       // the messages of the popups shown, answered 1
    std::vector<std::string> popupTitles;  // their titles
    std::function<void()> duringPopup;     // runs once inside the next popup
};

// 02-Apr-19 09:05 UTC.
constexpr int32_t kTestTime = 1554195900;

// Fills the nine fields in struct tm order from gmtime_r, matching TZ=UTC from the base fixture.
// kTestTime gives sec 0, min 5, hour 9, mday 2, mon 3, year 119, wday 2, yday 91, isdst 0.
inline void SetLocalTime(int32_t (&fields)[9], time_t when)
{
    struct tm t = {};
    gmtime_r(&when, &t);
    const int values[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    for (int i = 0; i < 9; ++i)
        fields[i] = values[i];
}
