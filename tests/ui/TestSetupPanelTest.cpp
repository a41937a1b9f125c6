// The test-setup dialog, loaded offscreen and worked through operator
// actions: the diameter in mm and inch with its single-precision
// conversions and the 200..4500 mm bound, the member type ring, what OK,
// Cancel and closing keep, and the start button that opens it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/AppLog.h"
#include "core/FMDTest.h"
#include "core/TextStrings.h"
#include "tests/support/MainPanelFixture.h"
#include "ui/MainMenu.h"
#include "ui/MainWindow.h"
#include "ui/TestSetupPanel.h"

namespace {

using OperatorActions = std::function<void(int panel)>;

// Fixture whose helpers script the modal test-setup dialog as operator actions and read its
// controls and the application log.
class TestSetupPanelTest : public MainWindowFixture
{
protected:
    // Runs the dialog; the actions run inside its loop with its handle.
    static int RunDialog(const OperatorActions &actions)
    {
        // The actions are posted to the main thread before TestSetupPanel_LoadPanel starts its
        // modal loop, so they run inside that loop, where GetActivePanel is the dialog; the tests
        // expect 0 back after OK and 1 after Cancel or closing.
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [actions] { actions(GetActivePanel()); });
        return TestSetupPanel_LoadPanel();
    }

    // Reads any double attribute of a control, the value by default; NAN is left if the read
    // writes nothing, and a failing read is reported with the control id.
    static double Number(int panel, int control, int attribute = ATTR_CTRL_VAL)
    {
        double value = NAN;
        EXPECT_GE(GetCtrlAttribute(panel, control, attribute, &value), 0) << "control " << control;
        return value;
    }

    // Reads the whole log file; tests note its size first and search only past that offset, so
    // lines from earlier cases do not count.
    static std::string LogText()
    {
        std::ifstream in(APPLOG_GetFilenameIncPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static OperatorActions Type(double value)
    {
        return [value](int panel) { PLATFORM_OperatorSetValue(panel, TESTSETUP_MemberDiameter, value); };
    }
    static OperatorActions Press(int control)
    {
        return [control](int panel) { PLATFORM_OperatorCommit(panel, control); };
    }
    // Runs the steps in order on the same panel; the vector is captured by value, so the returned
    // action outlives its argument.
    static OperatorActions Then(std::vector<OperatorActions> steps)
    {
        return [steps](int panel) {
            for (const OperatorActions &step : steps)
                step(panel);
        };
    }
};

struct ConversionCase {
    double shown;
    int unitsInch;
    int32_t mm;
};

// Entries are multiplied by the single-precision 25.4 and truncated; the
// stored diameter never leaves 200..4500 mm.
TEST_F(TestSetupPanelTest, EntriesConvertWithSinglePrecisionTruncatedAndBounded)
{
    // Worked through: 25.4 in single precision is 25.399999618530273, so 10 in gives 253.99999 and
    // truncates to 253, and 20 in gives 507; 1 in gives 25 and 7.874 in gives 199, both raised to
    // 200; 177.165 in gives 4499; 200 in gives 5079, capped at 4500; a NaN entry also ends at 200.
    const ConversionCase cases[] = {
        {10.0, 1, 253},
        {20.0, 1, 507},
        {1.0, 1, 200},                 // 25 mm before the bound
        {7.874015748031496, 1, 200},   // the inch minimum: 199 mm before the bound
        {177.16535433070868, 1, 4499}, // the inch maximum
        {200.0, 1, 4500},
        {2000.0, 0, 2000},
        {2000.9, 0, 2000},
        {199.0, 0, 200},
        {4501.0, 0, 4500},
        {-1e12, 0, 200},
        {1e12, 1, 4500},
        {NAN, 1, 200},
    };
    for (const ConversionCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << (c.unitsInch ? " in" : " mm"));
        EXPECT_EQ(c.mm, TestSetupPanel_MillimetresFromEntry(c.shown, c.unitsInch));
    }
    // An inch value shown for a whole number of mm and committed unchanged
    // gives back the same mm, for every size.
    std::vector<int> changed;
    // Every size from 200 to 4500 mm is shown in inch and converted back; any size that does not
    // return to itself is collected, so a failure reports how many there were and the first.
    for (int32_t mm = 200; mm <= 4500; ++mm)
        if (TestSetupPanel_MillimetresFromEntry(TestSetupPanel_EntryFromMillimetres(mm, 1), 1) != mm)
            changed.push_back(mm);
    EXPECT_TRUE(changed.empty()) << changed.size() << " sizes changed, the first " << changed.front();
}

struct ShownCase {
    const char *units;
    double value, min, max, increment;
    int precision, inchOn, mmOn;
};

TEST_F(TestSetupPanelTest, ControlsFollowTheUnitsAndTheRingOffersFourTypes)
{
    // The dialog opens in mm at 1200 mm; the checks run inside it and end with Cancel, so the run
    // returns 1.
    gAppSettings.memberDiameter = 1200;
    gAppSettings.unitsInch = 0;
    gAppSettings.memberType = MEMBER_TYPE__HORIZ_DIAGONAL;
    const int result = RunDialog([](int panel) {
        const ShownCase mm{"mm", 1200, 200, 4500, 1, 0, 0, 1};
        // In inch the shown value divides by the single-precision 25.4, while the limits divide by
        // the double 25.4; the increment is the single-precision 0.1 with one decimal place shown.
        const ShownCase inch{"inch", 1200 / 25.399999618530273, 200 / 25.4, 4500 / 25.4, 0.10000000149011612, 1, 1, 0};
        auto expectShown = [panel](const ShownCase &e) {
            SCOPED_TRACE(e.units);
            const int d = TESTSETUP_MemberDiameter;
            EXPECT_DOUBLE_EQ(e.value, Number(panel, d));
            EXPECT_DOUBLE_EQ(e.min, Number(panel, d, ATTR_MIN_VALUE));
            EXPECT_DOUBLE_EQ(e.max, Number(panel, d, ATTR_MAX_VALUE));
            EXPECT_DOUBLE_EQ(e.increment, Number(panel, d, ATTR_INCR_VALUE));
            EXPECT_EQ(e.precision, (int)Number(panel, d, ATTR_PRECISION));
            EXPECT_EQ(e.inchOn, (int)Number(panel, TESTSETUP_InchButton));
            EXPECT_EQ(e.mmOn, (int)Number(panel, TESTSETUP_MmButton));
        };
        expectShown(mm);
        // Pressing Inch twice keeps inch on, and only pressing mm switches back; each switch
        // changes the shown value, the limits and both buttons together.
        PLATFORM_OperatorCommit(panel, TESTSETUP_InchButton);
        expectShown(inch);
        PLATFORM_OperatorCommit(panel, TESTSETUP_InchButton);  // on stays on
        expectShown(inch);
        PLATFORM_OperatorCommit(panel, TESTSETUP_MmButton);
        expectShown(mm);

        // The ring holds four types with values 0, 1, 3 and 4; value 2 is not offered, though a
        // stored 2 survives OK in the next test's cases.
        int count = 0;
        GetNumListItems(panel, TESTSETUP_MemberType, &count);
        ASSERT_EQ(4, count);
        const int types[] = {0, 1, 3, 4};
        for (int k = 0; k < 4; ++k) {
            SetCtrlIndex(panel, TESTSETUP_MemberType, k);
            EXPECT_EQ(types[k], Value(panel, TESTSETUP_MemberType));
        }
        // Restores the starting type before cancelling.
        SetCtrlVal(panel, TESTSETUP_MemberType, MEMBER_TYPE__HORIZ_DIAGONAL);
        PLATFORM_OperatorCommit(panel, TESTSETUP_TestSetupCancelButton);
    });
    EXPECT_EQ(1, result);
}

struct ConfirmCase {
    const char *name;
    int32_t diameter, unitsInch, type;
    OperatorActions edit;
    int32_t expectedDiameter, expectedUnits, expectedType;
    const char *logLine;
};

TEST_F(TestSetupPanelTest, OkStoresTheMemberConfirmsItAndLogsIt)
{
    // The log shows the stored millimetres rather than the typed text: mm as an integer in four
    // characters, inch converted back to one decimal in four characters, so 4499 mm logs as 177.1,
    // 200 mm as " 7.9" and 205 mm as " 8.1"; an entry below the control's minimum and a stored 0
    // both become 200.
    const ConfirmCase cases[] = {
        {"mm typed", 1200, 0, 1, Type(2000), 2000, 0, 1, "FMD Test Setup : Size=2000 mm Type=Vertical"},
        {"inch typed, truncated", 1200, 1, 0, Type(10.0), 253, 1, 0, "FMD Test Setup : Size=10.0 In Type=Horizontal"},
        {"inch minimum, bounded", 1200, 1, 0, Type(7.874015748031496), 200, 1, 0,
         "FMD Test Setup : Size= 7.9 In Type=Horizontal"},
        {"inch below the control's minimum", 1200, 1, 0, Type(1.0), 200, 1, 0,
         "FMD Test Setup : Size= 7.9 In Type=Horizontal"},
        {"inch maximum", 1200, 1, 0, Type(177.16535433070868), 4499, 1, 0,
         "FMD Test Setup : Size=177.1 In Type=Horizontal"},
        {"to inch and back without an entry", 1234, 0, 1,
         Then({Press(TESTSETUP_InchButton), Press(TESTSETUP_MmButton)}), 1234, 0, 1,
         "FMD Test Setup : Size=1234 mm Type=Vertical"},
        {"unchanged inch value committed", 205, 1, 1, Press(TESTSETUP_MemberDiameter), 205, 1, 1,
         "FMD Test Setup : Size= 8.1 In Type=Vertical"},
        {"type picked", 1200, 0, 1,
         [](int panel) { PLATFORM_OperatorSetValue(panel, TESTSETUP_MemberType, MEMBER_TYPE__VERT_DIAGONAL); },
         1200, 0, 4, "FMD Test Setup : Size=1200 mm Type=Vert-Diagonal"},
        {"stored Diagonal kept", 1200, 0, 2, [](int) {}, 1200, 0, 2, "FMD Test Setup : Size=1200 mm Type=Diagonal"},
        {"nothing changed", 4500, 0, 1, [](int) {}, 4500, 0, 1, "FMD Test Setup : Size=4500 mm Type=Vertical"},
        {"stored diameter outside the range", 0, 0, 1, [](int) {}, 200, 0, 1,
         "FMD Test Setup : Size= 200 mm Type=Vertical"},
    };
    for (const ConfirmCase &c : cases) {
        SCOPED_TRACE(c.name);
        gAppSettings.memberDiameter = c.diameter;
        gAppSettings.unitsInch = c.unitsInch;
        gAppSettings.memberType = c.type;
        // Cleared first so the confirmed flag checked below can only come from OK.
        gAppStatus.flags = 0;
        const AppSettings before = gAppSettings;
        const size_t logBefore = LogText().size();

        EXPECT_EQ(0, RunDialog(Then({c.edit, Press(TESTSETUP_TestSetupOkButton)})));
        EXPECT_EQ(c.expectedDiameter, gAppSettings.memberDiameter);
        EXPECT_EQ(c.expectedUnits, gAppSettings.unitsInch);
        EXPECT_EQ(c.expectedType, gAppSettings.memberType);
        EXPECT_TRUE(gAppStatus.flags & APPSTATUS_FLAG__MEMBER_CONFIRMED);
        EXPECT_NE(std::string::npos, LogText().find(c.logLine, logBefore)) << LogText().substr(logBefore);
        // Nothing else in the settings moved.
        AppSettings rest = gAppSettings;
        rest.memberDiameter = before.memberDiameter;
        rest.unitsInch = before.unitsInch;
        rest.memberType = before.memberType;
        EXPECT_EQ(0, memcmp(&rest, &before, sizeof rest));
    }
}

TEST_F(TestSetupPanelTest, CancelOrCloseKeepTheSettingsEvenAfterAnEarlierOk)
{
    gAppSettings.memberDiameter = 1500;
    gAppStatus.flags = 0;
    // An earlier OK at 1500 mm confirms the member first, so the cases show that a later Cancel or
    // close neither undoes nor repeats it.
    ASSERT_EQ(0, RunDialog(Press(TESTSETUP_TestSetupOkButton)));
    const std::vector<std::pair<const char *, OperatorActions>> ends = {
        {"cancel", Press(TESTSETUP_TestSetupCancelButton)},
        {"close", [](int panel) { PLATFORM_OperatorClosePanel(panel); }},
    };
    for (const auto &[name, end] : ends) {
        SCOPED_TRACE(name);
        gAppStatus.flags = 0;
        const AppSettings before = gAppSettings;
        const size_t logBefore = LogText().size();
        // The edits would give 507 mm in inch and a horizontal type; Cancel and closing both
        // return 1 and store none of them.
        EXPECT_EQ(1, RunDialog(Then({Press(TESTSETUP_InchButton), Type(20.0),
                                     [](int panel) {
                                         PLATFORM_OperatorSetValue(panel, TESTSETUP_MemberType,
                                                                   MEMBER_TYPE__HORIZONTAL);
                                     },
                                     end})));
        EXPECT_EQ(0, memcmp(&before, &gAppSettings, sizeof before)) << "settings changed";
        // Cancel or close leaves every status flag clear, the confirmed flag included, and writes
        // no setup line to the log.
        EXPECT_EQ(0u, gAppStatus.flags);
        EXPECT_EQ(std::string::npos, LogText().find("FMD Test Setup", logBefore));
    }
}

// OK clears the results area for the new member; a finished test not
// logged yet comes back on view with Log Result lit, since Log Result still
// logs it, rather than being lit later over an empty area.
TEST_F(TestSetupPanelTest, OkKeepsAFinishedTestNotLoggedYetOnView)
{
    // Sets up a finished test: connected, a vertical member, and one valid, flooded, final cycle
    // at 700 mm in a 1000 mm member, shown on the main panel.
    gAppStatus.flags = APPSTATUS_FLAG__CONNECTED;
    gAppSettings.memberType = MEMBER_TYPE__VERTICAL;
    FMDTEST_CreateNewTest();
    FMDTEST_TestStarted();
    FmdCycleResult cycle = {};
    cycle.memberDiameter = 1000;
    cycle.floodedPosition = 700;
    cycle.statusBits = CYCLE_BIT__VALID | CYCLE_BIT__FLOODED | CYCLE_BIT__FINAL;
    ASSERT_EQ(0, FMDTEST_AddResults(&cycle));
    MAINPANEL_DisplayFMDTestRecord(FMDTEST_Get());

    // Posted before the menu item opens the dialog, so the edit and OK run inside the dialog's
    // loop.
    PLATFORM_PostToThread(PLATFORM_MainThreadId(),
                          [] { Then({Type(1500), Press(TESTSETUP_TestSetupOkButton)})(GetActivePanel()); });
    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_TEST_SETUP));
    EXPECT_EQ(1500, gAppSettings.memberDiameter);
    // After OK changes the diameter to 1500, the result area still shows the flooded result and
    // Log Result stays undimmed.
    EXPECT_EQ("Flooded\n700 mm", MainText(MAINPANEL_ResultBox));
    int dimmed = -1;
    GetCtrlAttribute(ghMainPanel, MAINPANEL_LogResultButton, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(0, dimmed);
}

struct StartCase {
    const char *name;
    OperatorActions answer;
    const char *label;
    bool confirmed;
};

// The start button with an unconfirmed member asks for it; confirmed, the
// start goes on to its next check, cancelled it stops without a further word.
TEST_F(TestSetupPanelTest, StartWithAnUnconfirmedMemberOpensTheDialog)
{
    // Confirmed, the label shows the typed 900 mm; cancelled, it keeps 300 mm with its trailing
    // question mark and the member stays unconfirmed.
    const StartCase cases[] = {
        {"confirmed", Then({Type(900), Press(TESTSETUP_TestSetupOkButton)}), "900 mm Vertical", true},
        {"cancelled", Then({Type(900), Press(TESTSETUP_TestSetupCancelButton)}), "300 mm Vertical ?", false},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        gAppSettings.memberDiameter = 300;
        gAppSettings.memberType = MEMBER_TYPE__VERTICAL;
        gAppStatus.flags = 0;
        gAppStatus.status.statusBits = 0;  // no probe: the next check refuses
        MAINPANEL_UpdateFMDTestSettings();
        // Cleared so popup indices count only the messages from this start.
        popups.clear();
        OperatorActions answer = c.answer;
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [answer] { answer(GetActivePanel()); });
        // Pressing start opens the dialog, and the posted answer runs inside it.
        PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton);
        EXPECT_EQ(c.label, MainText(MAINPANEL_MemberSizeLabel));
        EXPECT_EQ(c.confirmed, (gAppStatus.flags & APPSTATUS_FLAG__MEMBER_CONFIRMED) != 0);
        // Both cases show message 1 of apcTEXT_StartTestMessages first; only a confirmation lets
        // the start reach its next check, which adds message 3.
        ASSERT_GE(popups.size(), 1u);
        EXPECT_EQ(apcTEXT_StartTestMessages[1], popups[0]);
        if (c.confirmed) {
            ASSERT_EQ(2u, popups.size());
            EXPECT_EQ(apcTEXT_StartTestMessages[3], popups[1]);
        } else {
            EXPECT_EQ(1u, popups.size());
        }
    }
}

}  // namespace
