// The menus end to end against the instrument simulator: connecting,
// disconnecting and leaving, closing the window while connected, and a
// survey logged, saved, replaced and opened again from the recent submenu.
#include "tests/ui/EndToEndFixture.h"
#include "tests/support/PanelOperator.h"

#include "survey/RecentSurveyList.h"
#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "platform/Files.h"
#include "platform/SerialPorts.h"

namespace e2e {
namespace {

// Adds menu-reading helpers and a restart and leave cycle to the end-to-end fixture. RestartApp
// sets the fixture's started flag and LeaveAndTime clears it, so the flag follows whether the
// program is running between rounds of one test.
class EndToEndMenusTest : public EndToEndFixture
{
protected:
    static int MenuItem(int item, int attribute)
    {
        // Stays -1 if the call writes nothing, so a failed read does not look like a cleared
        // attribute.
        int value = -1;
        GetMenuBarAttribute(GetPanelMenuBar(ghMainPanel), item, attribute, &value);
        return value;
    }
    // Connect checked, Connect dimmed, Auto detect dimmed, Disconnect dimmed.
    static std::string ConnectMenu()
    {
        // Each letter stands for one item's attribute. For example, "c++-" reads unchecked,
        // Connect enabled, Auto detect enabled, Disconnect dimmed, which is the waiting state. A
        // connection reads "C--+".
        std::string s;
        s += MenuItem(MENU_CONNECT_CONNECT, ATTR_CHECKED) ? "C" : "c";
        s += MenuItem(MENU_CONNECT_CONNECT, ATTR_DIMMED) ? "-" : "+";
        s += MenuItem(MENU_CONNECT_AUTO_DETECT, ATTR_DIMMED) ? "-" : "+";
        s += MenuItem(MENU_CONNECT_DISCONNECT, ATTR_DIMMED) ? "-" : "+";
        return s;
    }

    // The program started again against the simulator that kept running.
    void RestartApp()
    {
        // argv takes non-const char pointers, so the name lives in a writable array. The argument
        // count of 1 counts only that name, and nullptr ends the list as in C.
        static char arg0[] = "tvxfmd";
        char *argv[] = {arg0, nullptr};
        ASSERT_EQ(1, APPMAIN_StartUp(1, argv));
        started = true;
        // Set again after start-up so each round talks to the simulator on kComPort at 115200
        // baud.
        APPSETTINGS_SetSubseaConnectionSettings(kComPort, 115200, FMD_GAUGE_TYPE);
        // Records each popup and answers 1, so no dialog holds up a restarted round.
        PLATFORM_SetPopupResponder([this](PopupRequest &request) {
            popups.push_back({request.title, request.message});
            return 1;
        });
        ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait));
    }

    // Leaves through the main loop as the program does; the seconds it took.
    double LeaveAndTime()
    {
        // APPMAIN_MainLoop returns only once the program leaves. ExpectCleanEnd then requires the
        // time taken to stay under 2 seconds.
        const double start = Timer();
        APPMAIN_MainLoop();
        started = false;
        return Timer() - start;
    }

    // After the program ended: the port can be opened again and the
    // settings were written.
    void ExpectCleanEnd(double seconds)
    {
        EXPECT_LT(seconds, 2.0);
        EXPECT_EQ(0, gAppStatus.flags & APPSTATUS_FLAG__CONNECTED);
        // Opening the port succeeds only if the program let it go. It is closed again at once so
        // the next round's program can open it.
        EXPECT_EQ(0, OpenComConfig(kComPort, "", 115200, 0, 8, 1, 512, 512)) << "port still held";
        CloseCom(kComPort);
        long size = 0;
        EXPECT_EQ(1, FileExists((tmp.path + "/Tarvex K7-FMD/appdata.dat").c_str(), &size));
        // Checks the exact size the settings file must have after shutdown, not just that the file
        // exists.
        EXPECT_EQ(2271, size);
        EXPECT_GT(CountLogLines("ShutdownApp"), 0);
    }
};

TEST_F(EndToEndMenusTest, ConnectDisconnectAndExitThroughTheMenus)
{
    StartApp();
    StoreSystemTest(SYSTEMTEST_RESULT__PASSED, 60);
    // Enabled by the waiting state's entry, which runs with the next event.
    EXPECT_TRUE(PumpUntil([] { return ConnectMenu() == "c++-"; }, kWait)) << ConnectMenu();
    // Connecting dims both connect items and enables Disconnect, giving "C--+".
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_CONNECT));
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    EXPECT_EQ("C--+", ConnectMenu());

    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_DISCONNECT));
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait)) << "state " << State();
    EXPECT_EQ("c++-", ConnectMenu());

    // File > Exit only sets giExitApp. The program ends when LeaveAndTime runs the main loop.
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_CONNECT));
    ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_EXIT));
    EXPECT_EQ(1, giExitApp);
    ExpectCleanEnd(LeaveAndTime());
}

TEST_F(EndToEndMenusTest, ClosingTheWindowWhileConnectedEndsAtOnce)
{
    // Connected; connected again after a disconnect; a connection still
    // being made. Each several times over.
    enum { CONNECTED, RECONNECTED, CONNECTING, KINDS };
    // There are 2 * KINDS = 6 rounds, and kind = round % 3 gives 0,1,2,0,1,2, so each kind runs
    // twice. Round 0 starts the program. Later rounds restart it, because the previous round left.
    for (int round = 0; round < 2 * KINDS; ++round) {
        const int kind = round % KINDS;
        SCOPED_TRACE(::testing::Message() << "round " << round << " kind " << kind);
        if (round == 0) {
            StartApp();
            StoreSystemTest(SYSTEMTEST_RESULT__PASSED, 60);
        } else {
            RestartApp();
        }
        ASSERT_TRUE(PumpUntil([] { return ConnectMenu() == "c++-"; }, kWait)) << ConnectMenu();
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_CONNECT));
        // This kind closes the window while the connection is still being made.
        if (kind == CONNECTING) {
            ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__CONNECTING, kWait)) << "state " << State();
        } else {
            ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
        }
        if (kind == RECONNECTED) {
            ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_DISCONNECT));
            ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__WAITING_CONNECTION, kWait));
            ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONNECT_CONNECT));
            ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait)) << "state " << State();
        }
        // Connected rounds run for 0.2 s before the close. A connecting round skips this so the
        // close lands mid-connection.
        if (kind != CONNECTING)
            Pump(0.2);
        // The close is handled once events are processed, and then it must have set giExitApp.
        ASSERT_GE(PLATFORM_OperatorClosePanel(ghMainPanel), 0);
        ProcessSystemEvents();
        ASSERT_EQ(1, giExitApp);
        ExpectCleanEnd(LeaveAndTime());
    }
}

TEST_F(EndToEndMenusTest, LoggedSurveySavedReplacedAndOpenedAgain)
{
    StartApp();
    ConnectToReady();
    // The responder reads answer by reference, so setting it later changes how the Un-Saved Survey
    // question is answered. A file select always returns file as a new file.
    int answer = 1;
    const std::string file = tmp.path + "/Jacket A.csf";
    PLATFORM_SetPopupResponder([&](PopupRequest &r) {
        popups.push_back({r.title, r.message});
        if (r.kind == POPUP_FILE_SELECT) {
            r.path = file;
            return (int)VAL_NEW_FILE_SELECTED;
        }
        return r.kind == POPUP_GENERIC && r.title == "Un-Saved Survey" ? answer : 1;
    });
    // Each call starts a 500 mm vertical test and waits until it is the nth result and the
    // instrument is ready again.
    auto logTest = [&](int n) {
        PressStart(500, MEMBER_TYPE__VERTICAL);
        ASSERT_TRUE(PumpUntil([n] { return SURVEYS_NumberOfTestResults() == n; }, kWait))
            << "tests " << SURVEYS_NumberOfTestResults();
        ASSERT_TRUE(WaitState(FMD_SYSTEM_STATE__FMDTEST_READY, kWait));
    };
    logTest(1);
    logTest(2);
    EXPECT_EQ(1, SURVEY_Get()->unsaved);

    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_SAVE_AS));
    EXPECT_EQ(0, SURVEY_Get()->unsaved);
    EXPECT_EQ(1, CountLogLines("SURVEYS_Save :: Survey Saved Ok (" + file + ")"));
    // Column 8 of both rows is kept so the reopened survey can be compared with what was saved.
    std::vector<std::string> results;
    for (int r = 1; r <= 2; ++r) {
        char text[64] = "";
        GetTableCellVal(ghMainPanel, MAINPANEL_SurveyTable, MakePoint(8, r), text);
        results.push_back(text);
    }

    // A third test, then New: the question first ("Don't Save"), then the details.
    logTest(3);
    // The third test leaves the survey unsaved, so New asks the question. Don't Save drops test 3
    // without writing it.
    answer = UNSAVED_SURVEY__DONT_SAVE;
    {
        // Commits OK on the Survey Details panel. The scope ends the operator before the submenu
        // is read.
        PanelOperator details([](int panel) {
            return PanelTitle(panel) == "Survey Details" &&
                   PLATFORM_OperatorCommit(panel, SURVEYDETAILS_SurveyDetailsOkButton) >= 0;
        });
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_FILE_NEW));
        EXPECT_TRUE(details.Done());
    }
    EXPECT_EQ(1, CountPopups("Survey 'New Survey' is un-saved."));
    EXPECT_EQ(0, SURVEYS_NumberOfTestResults());
    EXPECT_EQ("Survey: FMD Survey    Results: 0", Text(MAINPANEL_SurveyInfoLine));

    // Open again from the recent submenu: the two saved tests, their colours, the info line.
    int subMenu = 0, item = 0;
    // The first item of the recent submenu is the file just saved, captioned with its full path.
    GetMenuBarAttribute(GetPanelMenuBar(ghMainPanel), MENU_FILE_RECENT, ATTR_SUBMENU_ID, &subMenu);
    GetMenuBarAttribute(GetPanelMenuBar(ghMainPanel), subMenu, ATTR_FIRST_ITEM_ID, &item);
    char caption[300] = "";
    GetMenuBarAttribute(GetPanelMenuBar(ghMainPanel), item, ATTR_ITEM_NAME, caption);
    EXPECT_EQ(file, caption);
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, item));
    int rows = 0;
    GetNumTableRows(ghMainPanel, MAINPANEL_SurveyTable, &rows);
    // Two rows, not three, because the third test was never saved.
    ASSERT_EQ(2, rows);
    for (int r = 1; r <= 2; ++r) {
        char text[64] = "";
        GetTableCellVal(ghMainPanel, MAINPANEL_SurveyTable, MakePoint(8, r), text);
        EXPECT_EQ(results[r - 1], text);
        int background = -1;
        GetTableCellAttribute(ghMainPanel, MAINPANEL_SurveyTable, MakePoint(8, r), ATTR_TEXT_BGCOLOR, &background);
        FmdTestRecord t = {};
        SURVEYS_GetCopyTestResults(r, &t);
        // A Dry result must show a green background (0x00FF00); any other result shows red
        // (0xFF0000).
        EXPECT_EQ(t.result == FMD_RESULT__DRY ? 0x00FF00 : 0xFF0000, background) << results[r - 1];
    }
    // The title comes from the saved file, not from the new survey it replaced.
    EXPECT_EQ("Survey: New Survey    Results: 2", Text(MAINPANEL_SurveyInfoLine));
    EXPECT_EQ(file, SURVEYS_GetCurrentPath());
}

}  // namespace
}  // namespace e2e
