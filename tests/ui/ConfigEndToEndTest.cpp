// Against the instrument simulator: the subsea parameters read, edited and
// sent back, and each finished FMD test leaving as a line on the
// results-output port beside the instrument's.
#include "tests/ui/EndToEndFixture.h"

#include <regex>

#include "core/TextStrings.h"
#include "report/ResultsOutput.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "tests/support/PanelOperator.h"
#include "ui/MainWindow.h"
#include "ui/ParamsFMDPanel.h"
#include "ui/SettingsPanelCallbacks.h"
#include "ResultsOutputUI.h"

namespace e2e {
namespace {

constexpr int kOutputPort = 12;
const std::string kGetParams = "0x8306";
const std::string kSetParams = "0x8305";

class ConfigEndToEndTest : public EndToEndFixture
{
protected:
    void TearDown() override
    {
        SettingsPanel_Close();
        ParamsFMDPanel_Close();
        RESULTSOUTPUT_Shutdown();
        EndToEndFixture::TearDown();
    }

    static int OpenParams()
    {
        ParamsFMDPanel_LoadPanel();
        return ParamsFMDPanel_GetPanel();
    }
    static bool FieldDimmed(int panel, int control)
    {
        int dimmed = -1;
        GetCtrlAttribute(panel, control, ATTR_DIMMED, &dimmed);
        return dimmed != 0;
    }
    static double Number(int panel, int control)
    {
        double value = -1;
        GetCtrlVal(panel, control, &value);
        return value;
    }
    bool WaitParams(const std::vector<int16_t> &expected)
    {
        return PumpUntil([&] { return simulator.Params() == expected; }, kWait);
    }

    // The survey table's headings, left to right.
    static std::vector<std::string> Headings()
    {
        int n = 0;
        GetNumTableColumns(ghMainPanel, MAINPANEL_SurveyTable, &n);
        std::vector<std::string> headings;
        for (int c = 1; c <= n; ++c) {
            char text[SURVEY_GRID_LABEL_LEN + 1] = "";
            GetTableColumnAttribute(ghMainPanel, MAINPANEL_SurveyTable, c, ATTR_LABEL_TEXT, text);
            headings.push_back(text);
        }
        return headings;
    }
    static std::string Cell(int column, int row)
    {
        char text[256] = "";
        EXPECT_GE(GetTableCellVal(ghMainPanel, MAINPANEL_SurveyTable, MakePoint(column, row), text), 0);
        return text;
    }
};

TEST_F(ConfigEndToEndTest, SubseaParametersRoundTrip)
{
    StartApp("expert");
    ConnectToReady();
    int panel = OpenParams();
    ASSERT_GT(panel, ghMainPanel);
    ParamsFMDPanel_LoadPanel();  // open already: no second request
    // Dimmed until the instrument has answered.
    EXPECT_TRUE(FieldDimmed(panel, PARAMSFMDPANEL_Param0));
    EXPECT_TRUE(FieldDimmed(panel, PARAMSFMDPANEL_UpdateButton));
    ASSERT_TRUE(PumpUntil([&] { return !FieldDimmed(panel, PARAMSFMDPANEL_Param0); }, kWait));
    EXPECT_EQ(1, CountCommands(kGetParams)) << Join(CommandList());
    EXPECT_FALSE(FieldDimmed(panel, PARAMSFMDPANEL_DefaultsButton));
    EXPECT_EQ(10, Number(panel, PARAMSFMDPANEL_Param0));
    EXPECT_EQ(80, Number(panel, PARAMSFMDPANEL_Param7));
    EXPECT_DOUBLE_EQ(90 * 100.0 / 640, Number(panel, PARAMSFMDPANEL_Param8Percent));
    EXPECT_EQ(120, Number(panel, PARAMSFMDPANEL_Param11));

    // Edited and sent: the percentage goes back as samples.
    PLATFORM_OperatorSetValue(panel, PARAMSFMDPANEL_Param0, 99);
    PLATFORM_OperatorSetValue(panel, PARAMSFMDPANEL_Param8Percent, 50.0);
    PLATFORM_OperatorSetValue(panel, PARAMSFMDPANEL_Param10, 40000);  // sent as its 16 bits
    PLATFORM_OperatorCommit(panel, PARAMSFMDPANEL_UpdateButton);
    EXPECT_EQ("Proceed and Update the Subsea System with these paramaters?", popups.back().message);
    EXPECT_EQ("Subsea FMD Test Parameters", popups.back().title);
    EXPECT_TRUE(WaitParams({99, 20, 30, 40, 50, 60, 70, 80, 320, 100, int16_t(40000), 120}))
        << Join(CommandList());
    EXPECT_EQ(1, CountCommands(kSetParams));

    // Read back: what was sent is shown, 40000 as itself.
    panel = OpenParams();
    ASSERT_TRUE(PumpUntil([&] { return !FieldDimmed(panel, PARAMSFMDPANEL_Param0); }, kWait));
    EXPECT_EQ(2, CountCommands(kGetParams));
    EXPECT_DOUBLE_EQ(50.0, Number(panel, PARAMSFMDPANEL_Param8Percent));
    EXPECT_EQ(40000, Number(panel, PARAMSFMDPANEL_Param10));

    // The whole A-scan at most: never a wrapped value.
    PLATFORM_OperatorSetValue(panel, PARAMSFMDPANEL_Param8Percent, 150.0);
    EXPECT_DOUBLE_EQ(100.0, Number(panel, PARAMSFMDPANEL_Param8Percent));
    PLATFORM_OperatorCommit(panel, PARAMSFMDPANEL_UpdateButton);
    EXPECT_TRUE(WaitParams({99, 20, 30, 40, 50, 60, 70, 80, 640, 100, int16_t(40000), 120}));
}

TEST_F(ConfigEndToEndTest, DefaultsCloseAndNoSendNothing)
{
    StartApp("expert");
    ConnectToReady();
    const std::vector<int16_t> original = simulator.Params();

    int panel = OpenParams();
    ASSERT_TRUE(PumpUntil([&] { return !FieldDimmed(panel, PARAMSFMDPANEL_Param0); }, kWait));
    PLATFORM_OperatorCommit(panel, PARAMSFMDPANEL_DefaultsButton);
    EXPECT_EQ("Set default values?", popups.back().message);
    EXPECT_EQ(13, Number(panel, PARAMSFMDPANEL_Param0));
    EXPECT_DOUBLE_EQ(12.5, Number(panel, PARAMSFMDPANEL_Param8Percent));
    EXPECT_EQ(5920, Number(panel, PARAMSFMDPANEL_Param9));
    PLATFORM_OperatorCommit(panel, PARAMSFMDPANEL_CloseButton);

    // Update answered No: closed, nothing sent.
    panel = OpenParams();
    ASSERT_TRUE(PumpUntil([&] { return !FieldDimmed(panel, PARAMSFMDPANEL_Param0); }, kWait));
    PLATFORM_SetPopupResponder([](PopupRequest &) { return 0; });
    PLATFORM_OperatorCommit(panel, PARAMSFMDPANEL_UpdateButton);
    EXPECT_EQ(0, ParamsFMDPanel_GetPanel());
    Pump(0.5);
    EXPECT_EQ(0, CountCommands(kSetParams)) << Join(CommandList());
    EXPECT_EQ(original, simulator.Params());
}

// While a command waits for its acknowledgement the transmit queue takes no
// other. An Update refused then says so, with the reason, and the dialog
// stays open with what the operator typed; a dialog opened then says it
// cannot read the parameters instead of staying dimmed for good. Nothing
// reaches the instrument.
TEST_F(ConfigEndToEndTest, RefusedUpdateSaysSoAndKeepsTheTypedValues)
{
    StartApp("expert");
    ConnectToReady();
    const std::vector<int16_t> original = simulator.Params();
    int panel = OpenParams();
    ASSERT_TRUE(PumpUntil([&] { return !FieldDimmed(panel, PARAMSFMDPANEL_Param0); }, kWait));

    // The instrument falls silent as a test starts: the start waits for an
    // answer that does not come.
    simulator.SetFaults(sim::FAULT_SILENCE);
    PressStart(200, MEMBER_TYPE__VERTICAL);
    ASSERT_EQ(FMD_SYSTEM_STATE__FMDTEST_TESTING, State());

    PLATFORM_OperatorSetValue(panel, PARAMSFMDPANEL_Param0, 77);
    PLATFORM_OperatorSetValue(panel, PARAMSFMDPANEL_Param8Percent, 25.0);
    popups.clear();
    PLATFORM_OperatorCommit(panel, PARAMSFMDPANEL_UpdateButton);
    ASSERT_EQ(2u, popups.size()) << Join(PopupMessages());
    EXPECT_EQ("Proceed and Update the Subsea System with these paramaters?", popups[0].message);
    EXPECT_EQ("The parameters were not sent to the Subsea System.\r\r[Queue Full]", popups[1].message);
    EXPECT_EQ(panel, ParamsFMDPanel_GetPanel());
    EXPECT_EQ(77, Number(panel, PARAMSFMDPANEL_Param0));
    EXPECT_DOUBLE_EQ(25.0, Number(panel, PARAMSFMDPANEL_Param8Percent));
    EXPECT_FALSE(FieldDimmed(panel, PARAMSFMDPANEL_UpdateButton));
    EXPECT_EQ(1, CountLogLines("ParamsFMDPanel :: Update Not Sent (Queue Full)"));

    PLATFORM_OperatorCommit(panel, PARAMSFMDPANEL_CloseButton);
    popups.clear();
    EXPECT_EQ(0, OpenParams());
    ASSERT_EQ(1u, popups.size()) << Join(PopupMessages());
    EXPECT_EQ("The parameters could not be read from the Subsea System.\r\r[Queue Full]", popups[0].message);

    // The instrument back: the start goes out and the test runs; the queue
    // takes a request again, whose answer fills the dialog. What the
    // instrument received came in order: no parameters were ever sent.
    simulator.SetFaults(sim::FAULT_NONE);
    ASSERT_TRUE(WaitForTestEnd(3, kTimeoutWait));
    panel = OpenParams();
    ASSERT_GT(panel, 0);
    ASSERT_TRUE(PumpUntil([&] { return !FieldDimmed(panel, PARAMSFMDPANEL_Param0); }, kWait));
    EXPECT_EQ(0, CountCommands(kSetParams)) << Join(CommandList());
    EXPECT_EQ(original, simulator.Params());
    EXPECT_EQ(original[0], Number(panel, PARAMSFMDPANEL_Param0));
}

// Defaults in the settings dialog give the survey table its default columns
// back at once: every logged test's texts stand under their own headings.
TEST_F(ConfigEndToEndTest, SettingsDefaultsRebuildTheSurveyTable)
{
    options.cycles = {sim::CycleSpec{sim::CycleKind::Flooded, 150}, sim::CycleSpec{sim::CycleKind::Flooded, 150},
                      sim::CycleSpec{sim::CycleKind::Flooded, 150}};
    StartApp("expert");
    ConnectToReady();
    {
        // The operator shows only the columns from Surface on.
        PanelOperator columns([](int panel) {
            for (int k = SURVEY_COLUMN__LOCATION; k < SURVEY_COLUMN__SURFACE; ++k)
                PLATFORM_OperatorSetValue(panel, COLUMNSELECT_ColumnVisibleCheckBox0 + k, 0);
            PLATFORM_OperatorCommit(panel, COLUMNSELECT_ColumnSelectOkButton);
            return true;
        });
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_VIEW_COLUMNS));
        ASSERT_TRUE(columns.Done());
    }
    ASSERT_EQ((std::vector<std::string>{"Surface", "Prep", "Result", "Date Tested", "Notes"}), Headings());
    PressStart(300, MEMBER_TYPE__VERTICAL);
    ASSERT_TRUE(WaitForTestEnd(3));  // logged automatically
    ASSERT_EQ(1, SURVEYS_NumberOfTestResults());

    ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONFIG_SETTINGS));
    const int settings = SettingsPanel_GetPanel();
    ASSERT_GT(settings, 0);
    ASSERT_GE(PLATFORM_OperatorCommit(settings, SETTINGSPANEL_DefaultsButton), 0);  // confirmed
    EXPECT_EQ("Set Default Values?", popups.back().message);
    ASSERT_GE(PLATFORM_OperatorCommit(settings, SETTINGSPANEL_OkButton), 0);
    EXPECT_EQ(0, SettingsPanel_GetPanel());

    const std::vector<std::string> defaults = {"Location", "ID",     "Size",        "Type",  "Position",
                                               "Surface",  "Prep",   "Result",      "Date Tested", "Notes"};
    EXPECT_EQ(defaults, Headings());  // at once, before anything else is logged
    PressStart(450, MEMBER_TYPE__DIAGONAL);
    ASSERT_TRUE(WaitForTestEnd(3));
    ASSERT_EQ(2, SURVEYS_NumberOfTestResults());
    ASSERT_EQ(defaults, Headings());
    const struct {
        const char *heading;
        const char *first, *second;  // "" also for an empty cell
    } expected[] = {
        {"Location", "", ""},         {"ID", "T1", "T2"},  {"Size", "300 mm", "450 mm"}, {"Type", "VM", "DM"},
        {"Position", "", ""},         {"Surface", "-", "-"}, {"Prep", "", ""},
        {"Result", "Flooded", "Flooded"}, {"Notes", "", ""},
    };
    for (const auto &e : expected) {
        const int column = int(std::find(defaults.begin(), defaults.end(), e.heading) - defaults.begin()) + 1;
        EXPECT_EQ(e.first, Cell(column, 1)) << e.heading;
        EXPECT_EQ(e.second, Cell(column, 2)) << e.heading;
    }
    const std::regex date("\\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d\\d\r");
    for (int row : {1, 2})
        EXPECT_TRUE(std::regex_match(Cell(9, row), date)) << Cell(9, row);
}

// Defaults reset the member: the main window must not go on showing the old
// one as confirmed while the next test would use the default.
TEST_F(ConfigEndToEndTest, SettingsDefaultsShowTheDefaultMemberUnconfirmed)
{
    StartApp("expert");
    gAppSettings.memberDiameter = 500;
    gAppSettings.memberType = MEMBER_TYPE__HORIZONTAL;
    gAppStatus.flags |= APPSTATUS_FLAG__MEMBER_CONFIRMED;  // as the test-setup dialog leaves it
    MAINPANEL_UpdateFMDTestSettings();
    ASSERT_EQ(std::string("500 mm ") + apcTEXT_MemberType[MEMBER_TYPE__HORIZONTAL], Text(MAINPANEL_MemberSizeLabel));

    struct Case {
        const char *name;
        bool defaults;
        std::string label;
        bool confirmed;
    } cases[] = {
        {"OK alone keeps the member", false, std::string("500 mm ") + apcTEXT_MemberType[MEMBER_TYPE__HORIZONTAL], true},
        {"Defaults then OK", true, std::string("200 mm ") + apcTEXT_MemberType[MEMBER_TYPE__VERTICAL] + " ?", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, PLATFORM_OperatorMenuItem(ghMainPanel, MENU_CONFIG_SETTINGS));
        const int settings = SettingsPanel_GetPanel();
        ASSERT_GT(settings, 0);
        if (c.defaults)
            ASSERT_GE(PLATFORM_OperatorCommit(settings, SETTINGSPANEL_DefaultsButton), 0);  // confirmed
        ASSERT_GE(PLATFORM_OperatorCommit(settings, SETTINGSPANEL_OkButton), 0);
        EXPECT_EQ(c.label, Text(MAINPANEL_MemberSizeLabel));
        EXPECT_EQ(c.confirmed, (gAppStatus.flags & APPSTATUS_FLAG__MEMBER_CONFIRMED) != 0);
    }
}

TEST_F(ConfigEndToEndTest, FinishedTestsLeaveOnTheResultsOutputPortInOrder)
{
    Pty logger;
    ASSERT_TRUE(logger.Open());
    options.cycles = {sim::CycleSpec{sim::CycleKind::Flooded, 150}, sim::CycleSpec{sim::CycleKind::Flooded, 150},
                      sim::CycleSpec{sim::CycleKind::Flooded, 150}};
    StartApp();
    TEST_MapComPort(kOutputPort, logger.SlavePath());
    gAppSettings.resultsOutput.enabled = 1;
    gAppSettings.resultsOutput.comPort = kOutputPort;
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_Initialise(&gAppSettings.resultsOutput));
    ConnectToReady();

    std::vector<std::string> results;
    for (int32_t diameter : {300, 450}) {
        PressStart(diameter, MEMBER_TYPE__HORIZONTAL);
        ASSERT_TRUE(PumpUntil([] { return State() == FMD_SYSTEM_STATE__FMDTEST_READY && FMDTEST_Get()->cyclesReceived == 3; },
                              kWait));
        // Location and ID as the test was logged (automatic logging comes first).
        const FmdTestRecord *r = FMDTEST_Get();
        results.push_back(std::string(r->location, strnlen(r->location, sizeof r->location)) + "," +
                          std::string(r->testId, strnlen(r->testId, sizeof r->testId)) + "," +
                          std::to_string(diameter) + ",HM," + apcTEXT_FMDTestResultShort[r->result] + ",");
    }

    const std::string text = TEST_ReadLines(logger, 2, int(kWait * 1000));
    const size_t split = text.find('\n');
    ASSERT_NE(std::string::npos, split) << text;
    const std::string first = text.substr(0, split + 1);
    const std::string second = text.substr(split + 1);
    EXPECT_EQ(0u, first.find(results[0])) << first;
    EXPECT_EQ(0u, second.find(results[1])) << second;
    EXPECT_EQ(",\n", second.substr(second.size() - 2));
    EXPECT_EQ(2, RESULTSOUTPUT_GetSendCount());
}

}  // namespace
}  // namespace e2e
