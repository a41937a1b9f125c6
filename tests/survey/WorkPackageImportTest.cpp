// The work-plan import as the operator meets it: the dialog, its switches
// and column numbers, the file it reads, and the work-plan survey that
// replaces the current one, with the live member taken from its first point.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppLog.h"
#include "core/FMDTest.h"
#include "survey/SurveyCommands.h"
#include "survey/Surveys.h"
#include "survey/WorkPackageImportPanel.h"
#include "tests/support/MainPanelFixture.h"
#include "tests/support/NamedPipe.h"
#include "ui/MainWindow.h"
#include "WorkPackageUI.h"

namespace {

using OperatorActions = std::function<void(int panel)>;

// Fixture for the work-plan import tests. Each test starts from a fresh survey store and default
// import settings, and every popup goes to a responder instead of the operator. The responder
// records each message, answers Browse with browseAnswer, and answers the unsaved-survey question
// with unsavedAnswer.
class WorkPackageImportTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        SURVEYS_Init();
        *WORKPACKAGEIMPORT_GetSettings() = WorkPackageImportSettings{};
        // File selections get browseAnswer; an empty answer reports that no file was chosen, which
        // Browse treats as a cancel. Generic popups, such as the unsaved-survey question, get
        // unsavedAnswer, and all others get 1. Every message, including the file selection's,
        // lands in popups.
        PLATFORM_SetPopupResponder([this](PopupRequest &request) -> int {
            popups.push_back(request.message);
            if (request.kind == POPUP_FILE_SELECT) {
                fileRequests.push_back(request);
                request.path = browseAnswer;
                return browseAnswer.empty() ? VAL_NO_FILE_SELECTED : VAL_EXISTING_FILE_SELECTED;
            }
            return request.kind == POPUP_GENERIC ? unsavedAnswer : 1;
        });
    }
    void TearDown() override
    {
        // A refused case sets this flag around its import, so it is cleared here to keep it from
        // reaching the next test.
        SURVEYS_SetOperationInProgress(0);
        MainWindowFixture::TearDown();
    }

    std::string WriteCsv(const std::string &name, const std::string &text)
    {
        const std::string path = tmp.File(name.c_str());
        // Written in binary so the \r\n line endings reach the reader exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static void UseFile(const std::string &path)
    {
        WorkPackageImportSettings &o = *WORKPACKAGEIMPORT_GetSettings();
        // snprintf cuts a path longer than csvPath and always leaves it terminated.
        snprintf(o.csvPath, sizeof o.csvPath, "%s", path.c_str());
    }

    // Every column in use, in the order Location, ID, Size, Orientation.
    static void FourColumns(int fixed)
    {
        WorkPackageImportSettings &o = *WORKPACKAGEIMPORT_GetSettings();
        o.useLocation = o.useId = o.useSize = o.useOrientation = 1;
        o.locationColumn = 1;
        o.idColumn = 2;
        o.sizeColumn = 3;
        o.orientationColumn = 4;
        // 1 gives a fixed work-plan survey and 0 an open one.
        o.fixedWorkPlan = fixed;
        // Drops the Location,ID,Size,Orientation header row of kPlan.
        o.skipFirstLine = 1;
    }

    static std::string LogText()
    {
        // Returns the whole log. Callers note its size before acting and take the substring after
        // it, so only new lines are searched.
        std::ifstream in(APPLOG_GetFilenameIncPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static int RunDialog(const OperatorActions &actions)
    {
        // The actions are posted to the main thread, so they run once the dialog's loop is
        // running. LoadPanel blocks until the dialog closes and returns 0 after an import or 1 on
        // cancel or close.
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [actions] { actions(GetActivePanel()); });
        return WORKPACKAGEIMPORT_LoadPanel();
    }

    static bool IsOpen(int panel)
    {
        int visible = 0;
        // GetPanelAttribute fails with a negative value once the panel has been discarded, so a
        // non-negative result means the dialog is still up.
        return GetPanelAttribute(panel, ATTR_VISIBLE, &visible) >= 0;
    }

    static FmdTestRecord Test(int position)
    {
        FmdTestRecord r{};
        // Positions count from 1. A failed read is reported without stopping the test, and a
        // zeroed record is returned.
        EXPECT_EQ(0, SURVEYS_GetCopyTestResults(position, &r)) << position;
        return r;
    }

    // Empty means the next Browse is cancelled.
    std::string browseAnswer;
    std::vector<PopupRequest> fileRequests;
    int unsavedAnswer = UNSAVED_SURVEY__DONT_SAVE;
};

// Four data rows. N-102 at 150 mm is out of range, so three points result. The orientations mix
// cases: HM, VM, vdm and DIAGONAL.
const char kPlan[] = "Location,ID,Size,Orientation\r\n"
                     "Leg A2,N-101,1200,HM\r\n"
                     "Leg A2,N-102,150,VM\r\n"
                     "Brace B1,N-103,2400,vdm\r\n"
                     "Brace B1,N-104,700,DIAGONAL\r\n";

// Pairs the fixed-plan switch with the survey type it must produce.
struct PlanKindCase {
    const char *name;
    int fixed;
    int32_t type;
};

TEST_F(WorkPackageImportTest, ImportReplacesTheSurveyWithAFixedOrOpenPlan)
{
    const PlanKindCase cases[] = {
        {"fixed", 1, SURVEY_TYPE__WORKPLAN_FIXED},
        {"open", 0, SURVEY_TYPE__WORKPLAN_OPEN},
    };
    const std::string path = WriteCsv("plan.csv", kPlan);
    for (const PlanKindCase &c : cases) {
        SCOPED_TRACE(c.name);
        // An ordinary survey with a test, saved to a file, is open.
        SURVEYS_Init();
        // One logged result makes the current survey worth saving, so the import must ask before
        // discarding it.
        FmdTestRecord logged{};
        logged.result = FMD_RESULT__DRY;
        SURVEYS_InsertTest(&logged);
        SURVEYS_SetCurrentPath("/surveys/old.csf");
        // Auto-log is switched on here so the test can show that the import turns it off.
        gAppSettings.settingsFlags |= SETTINGS_FLAG__AUTO_LOG;
        gAppStatus.flags = 0;
        UseFile(path);
        FourColumns(c.fixed);
        popups.clear();
        const size_t logBefore = LogText().size();

        ASSERT_EQ(0, WORKPACKAGEIMPORT_Import());
        // The logged test is given up only after the question, and the line
        // that gave no point is named.
        EXPECT_EQ((std::vector<std::string>{
                      "Survey 'New Survey' is un-saved.\r\rDo you want to save changes made to this survey?\r",
                      "Work plan imported with 3 points.\r\r1 line was skipped:\rLine 3: size out of range (150 mm)\r"}),
                  popups);
        const SurveyHeader *survey = SURVEY_Get();
        ASSERT_NE(nullptr, survey);
        EXPECT_STREQ("New Survey", survey->title);
        EXPECT_STREQ("Imported Work Plan", survey->notes);
        EXPECT_EQ(c.type, survey->surveyType);
        // Unlike an empty plan, a plan with points starts out unsaved.
        EXPECT_EQ(1, survey->unsaved);
        EXPECT_STREQ("", SURVEYS_GetCurrentPath()) << "Save must ask for a new name";

        // The three points that survive, in file order; N-102 is missing.
        struct Expected {
            const char *location, *id;
            uint32_t diameter;
            int32_t type;
        } const expected[] = {{"Leg A2", "N-101", 1200, MEMBER_TYPE__HORIZONTAL},
                              {"Brace B1", "N-103", 2400, MEMBER_TYPE__VERT_DIAGONAL},
                              {"Brace B1", "N-104", 700, MEMBER_TYPE__DIAGONAL}};
        ASSERT_EQ(3, SURVEYS_NumberOfTestResults());
        for (int k = 0; k < 3; ++k) {
            const FmdTestRecord r = Test(k + 1);
            EXPECT_STREQ(expected[k].location, r.location);
            EXPECT_STREQ(expected[k].id, r.testId);
            EXPECT_EQ(expected[k].diameter, r.memberDiameter);
            EXPECT_EQ(expected[k].type, r.memberType);
            // Imported points are plans only: no result, no test time and no cycles.
            EXPECT_EQ(FMD_RESULT__NOT_RUN, r.result);
            EXPECT_EQ(0, r.testTime);
            EXPECT_EQ(0, r.cyclesReceived);
        }
        // The first point is next, and it is the member under test.
        EXPECT_EQ(1, *SURVEYS_InsertCursor_Get());
        // The first point, 1200 mm horizontal, becomes the live member and is marked confirmed.
        EXPECT_EQ(1200, gAppSettings.memberDiameter);
        EXPECT_EQ(MEMBER_TYPE__HORIZONTAL, gAppSettings.memberType);
        EXPECT_TRUE(gAppStatus.flags & APPSTATUS_FLAG__MEMBER_CONFIRMED);
        EXPECT_EQ("1200 mm Horizontal", MainText(MAINPANEL_MemberSizeLabel));
        EXPECT_EQ(0u, gAppSettings.settingsFlags & SETTINGS_FLAG__AUTO_LOG);
        // "0 of 3" counts points with results against all planned points.
        EXPECT_EQ("Survey: New Survey    Results: 0 of 3", MainText(MAINPANEL_SurveyInfoLine));
        int rows = 0;
        GetNumTableRows(ghMainPanel, MAINPANEL_SurveyTable, &rows);
        EXPECT_EQ(3, rows);

        const std::string log = LogText().substr(logBefore);
        // Mode UK/USA matches the default separator mode; the dialog test below switches it and
        // the log shows EUR.
        EXPECT_NE(std::string::npos, log.find("WORKPACKAGEIMPORT :: Started " + path + ", Mode UK/USA"));
        EXPECT_NE(std::string::npos, log.find("WORKPACKAGEIMPORT :: Error Size out of Range, 150mm at Row 2."));
        EXPECT_NE(std::string::npos, log.find("WORKPACKAGEIMPORT :: Completed 3 Rows Imported"));
    }
}

struct EmptyPlanCase {
    const char *name;
    std::string csv;
};

// A plan without a single point still replaces the survey, but the live
// member stays as it was rather than becoming a 0 mm member.
TEST_F(WorkPackageImportTest, EmptyPlanKeepsTheLiveMember)
{
    // Three routes to zero points: the only size, 9000 mm, is out of range; the file is empty; or
    // every field is blank.
    const EmptyPlanCase cases[] = {
        {"no size in range", "Location,ID,Size,Orientation\r\nL1,P1,9000,VM\r\n"},
        {"an empty file", ""},
        {"empty fields only", ",,,\r\n,,,"},
    };
    for (const EmptyPlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        SURVEYS_Init();
        // Set to values that must survive an import with no first point.
        gAppSettings.memberDiameter = 1500;
        gAppSettings.memberType = MEMBER_TYPE__HORIZ_DIAGONAL;
        UseFile(WriteCsv("empty.csv", c.csv));
        FourColumns(1);
        const size_t logBefore = LogText().size();
        ASSERT_EQ(0, WORKPACKAGEIMPORT_Import());
        ASSERT_NE(nullptr, SURVEY_Get());
        EXPECT_EQ(SURVEY_TYPE__WORKPLAN_FIXED, SURVEY_Get()->surveyType);
        EXPECT_EQ(0, SURVEYS_NumberOfTestResults());
        // With no points, the new survey is not marked unsaved.
        EXPECT_EQ(0, SURVEY_Get()->unsaved);
        EXPECT_EQ(1500, gAppSettings.memberDiameter);
        EXPECT_EQ(MEMBER_TYPE__HORIZ_DIAGONAL, gAppSettings.memberType);
        EXPECT_NE(std::string::npos,
                  LogText().substr(logBefore).find("WORKPACKAGEIMPORT :: Completed 0 Rows Imported"));
    }
}

struct PlannedSizeCase {
    uint32_t planned;
    int32_t live;
};

// A work plan read from a damaged survey file can hold any size; the member
// under test never leaves the gain table's 200..4500 mm.
TEST_F(WorkPackageImportTest, PlannedSizesOutsideTheGainTableAreBounded)
{
    // Sizes below 200 are raised to 200, and sizes above 4500 are lowered to 4500. 0x80000000
    // would be negative as an int32, but it lands on 4500, so the planned size is compared as
    // unsigned.
    const PlannedSizeCase cases[] = {{0, 200}, {199, 200}, {4501, 4500}, {0x80000000u, 4500}, {0xFFFFFFFFu, 4500}};
    for (const PlannedSizeCase &c : cases) {
        SCOPED_TRACE(c.planned);
        SurveyHeader plan{};
        plan.surveyType = SURVEY_TYPE__WORKPLAN_FIXED;
        SURVEYS_Create(&plan);
        FmdTestRecord point{};
        point.memberDiameter = c.planned;
        point.memberType = MEMBER_TYPE__HORIZONTAL;
        SURVEYS_InsertTest(&point);
        // Moving the cursor onto the point and then refreshing the test settings is what copies
        // the planned member into the live one.
        SURVEYS_InsertCursor_Update();
        MAINPANEL_UpdateFMDTestSettings();
        EXPECT_EQ(c.live, gAppSettings.memberDiameter);
        EXPECT_EQ(MEMBER_TYPE__HORIZONTAL, gAppSettings.memberType);
    }
}

TEST_F(WorkPackageImportTest, DialogChoosesTheFileAndColumnsAndImports)
{
    // No header row; the ID comes first and the location second, so those column numbers are
    // swapped below.
    const std::string path = WriteCsv("semicolons.csv", "P1;Leg C;1500;hdm\r\nP2;Leg C;300;vm\r\n");
    browseAnswer = path;
    const int result = RunDialog([this, &path](int panel) {
        // The first opening takes every column and a fixed plan.
        for (int control : {WORKPACKAGE_UseLocation, WORKPACKAGE_UseId, WORKPACKAGE_UseSize,
                            WORKPACKAGE_UseOrientation, WORKPACKAGE_FixedWorkPlan})
            EXPECT_EQ(1, Value(panel, control)) << control;
        // Browse fills the file-name control from the responder's answer.
        PLATFORM_OperatorCommit(panel, WORKPACKAGE_BrowseButton);
        EXPECT_EQ(path, Text(panel, WORKPACKAGE_CsvFileName));
        PLATFORM_OperatorSetValue(panel, WORKPACKAGE_LocationColumn, 2);
        PLATFORM_OperatorSetValue(panel, WORKPACKAGE_IdColumn, 1);
        PLATFORM_OperatorSetValue(panel, WORKPACKAGE_SkipFirstLine, 0);
        PLATFORM_OperatorSetValue(panel, WORKPACKAGE_FixedWorkPlan, 0);
        // Mode 1 reads semicolon-separated fields and is logged as EUR.
        PLATFORM_OperatorSetValue(panel, WORKPACKAGE_SeparatorMode, 1);
        PLATFORM_OperatorCommit(panel, WORKPACKAGE_ImportButton);
    });
    EXPECT_EQ(0, result);
    // Browse asks once, restricted to *.csv files.
    ASSERT_EQ(1u, fileRequests.size());
    EXPECT_EQ("*.csv", fileRequests[0].defaultFileSpec);
    EXPECT_EQ("*.csv", fileRequests[0].fileTypeList);
    EXPECT_EQ("Work Package Import File", fileRequests[0].title);
    EXPECT_EQ(1, fileRequests[0].restrictExtension);
    EXPECT_EQ(SURVEY_TYPE__WORKPLAN_OPEN, SURVEY_Get()->surveyType);
    ASSERT_EQ(2, SURVEYS_NumberOfTestResults());
    EXPECT_STREQ("Leg C", Test(1).location);
    EXPECT_STREQ("P1", Test(1).testId);
    // Lower-case hdm maps to the horizontal diagonal type.
    EXPECT_EQ(MEMBER_TYPE__HORIZ_DIAGONAL, Test(1).memberType);
    EXPECT_NE(std::string::npos, LogText().find("Mode EUR"));

    // The next opening shows what was chosen; a cancelled Browse keeps the file.
    browseAnswer.clear();
    // Cancel returns 1. The file, the open-plan switch and the separator mode chosen before are
    // all shown again.
    EXPECT_EQ(1, RunDialog([&path](int panel) {
                  EXPECT_EQ(path, Text(panel, WORKPACKAGE_CsvFileName));
                  EXPECT_EQ(0, Value(panel, WORKPACKAGE_FixedWorkPlan));
                  EXPECT_EQ(1, Value(panel, WORKPACKAGE_SeparatorMode));
                  PLATFORM_OperatorCommit(panel, WORKPACKAGE_BrowseButton);
                  EXPECT_EQ(path, Text(panel, WORKPACKAGE_CsvFileName));
                  PLATFORM_OperatorCommit(panel, WORKPACKAGE_CancelButton);
              }));
}

// The operator's actions, and the non-empty popup messages expected from them; none is expected
// when no column is switched on.
struct RefusedCase {
    const char *name;
    OperatorActions act;
    std::vector<std::string> messages;
};

// Each refusal keeps the dialog open and the survey as it was.
TEST_F(WorkPackageImportTest, RefusedImportsKeepTheDialogAndTheSurvey)
{
    const std::string good = WriteCsv("good.csv", kPlan);
    const std::string missing = tmp.File("no such plan.csv");
    // Shown with the name's own characters, in the control and the message.
    const std::string accented = tmp.File("Bj\xC3\xB8rn/J\xC3\xB6rg.csv");
    const std::string accentedShown = tmp.path + "/Bj\xF8rn/J\xF6rg.csv";
    // A named pipe would block a plain read with no writer, so the import must refuse it without
    // opening it for reading.
    NamedPipe pipe(tmp.File("pipe.csv"));
    ASSERT_TRUE(pipe.Made());
    // Each case chooses its own file through Browse before doing the rest of its actions.
    auto chooseThen = [this](const std::string &path, OperatorActions then) {
        return [this, path, then](int panel) {
            browseAnswer = path;
            PLATFORM_OperatorCommit(panel, WORKPACKAGE_BrowseButton);
            then(panel);
        };
    };
    auto import = [](int panel) { PLATFORM_OperatorCommit(panel, WORKPACKAGE_ImportButton); };
    const RefusedCase cases[] = {
        {"no column switched on", chooseThen(good,
                                             [import](int panel) {
                                                 for (int control : {WORKPACKAGE_UseLocation, WORKPACKAGE_UseId,
                                                                     WORKPACKAGE_UseSize, WORKPACKAGE_UseOrientation})
                                                     PLATFORM_OperatorSetValue(panel, control, 0);
                                                 import(panel);
                                             }),
         {}},
        {"file that cannot be opened", chooseThen(missing, import),
         {"Can not open the Work Package file\r\r[" + missing + "]"}},
        {"accented name that cannot be opened", chooseThen(accented,
                                                           [import, accentedShown](int panel) {
                                                               EXPECT_EQ(accentedShown,
                                                                         Text(panel, WORKPACKAGE_CsvFileName));
                                                               import(panel);
                                                           }),
         {"Can not open the Work Package file\r\r[" + accentedShown + "]"}},
        {"named pipe", chooseThen(pipe.path, import), {"Can not open the Work Package file\r\r[" + pipe.path + "]"}},
        {"a survey being saved",
         chooseThen(good,
                    [import](int panel) {
                        // Held only around the import so the following cases can open and save
                        // normally.
                        SURVEYS_SetOperationInProgress(1);
                        import(panel);
                        SURVEYS_SetOperationInProgress(0);
                    }),
         {"A survey is being opened or saved.\r\rImport the Work Package when it has finished."}},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        SURVEYS_Init();
        FmdTestRecord logged{};
        SURVEYS_InsertTest(&logged);
        *WORKPACKAGEIMPORT_GetSettings() = WorkPackageImportSettings{};  // first opening: every switch on
        popups.clear();
        bool stayedOpen = false;
        // Records whether the refusal left the dialog open, then closes it as the operator would,
        // so LoadPanel returns 1.
        const int result = RunDialog([&c, &stayedOpen](int panel) {
            c.act(panel);
            stayedOpen = IsOpen(panel);
            PLATFORM_OperatorClosePanel(panel);
        });
        EXPECT_EQ(1, result);
        EXPECT_TRUE(stayedOpen);
        std::vector<std::string> messages;
        // The file selection also adds a message to popups; empty ones are skipped so only real
        // messages are compared.
        for (const std::string &p : popups)
            if (!p.empty())
                messages.push_back(p);
        EXPECT_EQ(c.messages, messages);
        // The survey is still the ordinary one holding its single test.
        EXPECT_EQ(SURVEY_TYPE__ORDINARY, SURVEY_Get()->surveyType);
        EXPECT_EQ(1, SURVEYS_NumberOfTestResults());
    }
    EXPECT_FALSE(pipe.Rescued()) << "the import waited on the pipe";
}

// Column numbers the operator types outside 1..100 never reach the reader.
TEST_F(WorkPackageImportTest, ColumnNumbersStayWithinTheFieldTable)
{
    // A typed column number and the value the control keeps after clamping to 1..100.
    struct Typed {
        int typed, kept;
    } const typed[] = {{0, 1}, {-3, 1}, {101, 100}, {100000, 100}, {57, 57}};
    RunDialog([&typed](int panel) {
        for (const Typed &t : typed) {
            for (int control : {WORKPACKAGE_LocationColumn, WORKPACKAGE_IdColumn, WORKPACKAGE_SizeColumn,
                                WORKPACKAGE_OrientationColumn}) {
                PLATFORM_OperatorSetValue(panel, control, t.typed);
                EXPECT_EQ(t.kept, Value(panel, control)) << t.typed;
            }
            // The settings follow each value as it is typed, without waiting for Import.
            const WorkPackageImportSettings &o = *WORKPACKAGEIMPORT_GetSettings();
            EXPECT_EQ(t.kept, o.locationColumn);
            EXPECT_EQ(t.kept, o.orientationColumn);
        }
        PLATFORM_OperatorCommit(panel, WORKPACKAGE_CancelButton);
    });
    // Set behind the dialog's back, a column outside the table is refused.
    UseFile(WriteCsv("plan.csv", kPlan));
    FourColumns(1);
    // Setting the column directly skips the dialog's clamping, and the import itself then refuses
    // the value with ERROR__DATA.
    WORKPACKAGEIMPORT_GetSettings()->sizeColumn = 101;
    EXPECT_EQ(ERROR__DATA, WORKPACKAGEIMPORT_Import());
    EXPECT_EQ(SURVEY_TYPE__ORDINARY, SURVEY_Get()->surveyType);
}

TEST_F(WorkPackageImportTest, OnlyOneDialogAtATime)
{
    int second = -1;
    EXPECT_EQ(1, RunDialog([&second](int panel) {
                  // A second call while the dialog is up returns 1 at once and does not open a
                  // second dialog, so the first can still be cancelled.
                  second = WORKPACKAGEIMPORT_LoadPanel();
                  PLATFORM_OperatorCommit(panel, WORKPACKAGE_CancelButton);
              }));
    EXPECT_EQ(1, second);
}

}  // namespace
