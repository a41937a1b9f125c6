// A work plan's point takes only a test run with its member, through the
// real window against the simulator. However the insert cursor came to a
// point of another member after the test had run (an import, an import
// that ended the test, Log Here Next), the test is not stored there with a
// verdict that contradicts the point's member: the operator is told, the
// point stays planned, and the test stays live until the operator logs it
// at a point of its own member.
#include "tests/ui/EndToEndAutoLogFixture.h"

#include <fstream>

#include "core/TextStrings.h"

namespace e2e {
namespace {

// How the cursor came to a point of another member.
enum class Way { ImportAfterTheTest, ImportThatEndedTheTest, LogHereNext };

struct OtherMemberCase {
    Way way;
    // The member the test ran with, and its verdict at 900 mm.
    int32_t diameter;
    int32_t type;
    const char *ranOn;
    const char *verdict;
    int32_t result;
    // The point it is refused at, and the point of its own member.
    int refusedRow;
    const char *refusedPoint;
    const char *plans;
    int ownRow;
    const char *ownPoint;
};

void PrintTo(const OtherMemberCase &c, std::ostream *out) { *out << "refused at " << c.refusedPoint; }

class EndToEndOtherMemberTest : public AutoLogFixture, public ::testing::WithParamInterface<OtherMemberCase>
{
protected:
    // The plan: P01 800 mm vertical, P02 1600 mm horizontal, P03 1200 mm
    // horizontal, all at "Node 7".
    std::string WritePlan()
    {
        const std::string csv = tmp.File("plan.csv");
        std::ofstream(csv, std::ios::binary) << "Location,ID,Size,Orientation\r\n"
                                             << "Node 7,P01,800,VM\r\nNode 7,P02,1600,HM\r\nNode 7,P03,1200,HM\r\n";
        return csv;
    }

    static std::string RefusalText(const OtherMemberCase &c)
    {
        return std::string("The FMD test has not been logged: it was run on another member than the work plan "
                           "plans at point ") +
               c.refusedPoint + ".\r\rTest run on:  " + c.ranOn + "\rPoint " + c.refusedPoint + " plans:  " +
               c.plans + "\r\rThe test can still be logged at a point of its own member (Log Here Next), or into "
                         "another survey.";
    }

    // Log Result, and Log in the details dialog if one opens: whether it did.
    bool PressLogResult()
    {
        bool dialog = false;
        OperatePopup([&](int panel) {
            dialog = true;
            PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
        });
        EXPECT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_LogResultButton), 0);
        StopOperator();
        return dialog;
    }
};

// The test ends flooded to 900 mm, then the cursor comes to a point of
// another member: Log Result is refused with the two members named, the
// point stays planned, and no test takes the place of the one refused. Log
// Here Next on the point of its own member, and Log Result logs it there as
// it ran.
TEST_P(EndToEndOtherMemberTest, IsNotLoggedAtThatPointButAtOneOfItsOwnMember)
{
    const OtherMemberCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartFlooded(900));
    const std::string csv = WritePlan();
    switch (c.way) {
    case Way::ImportAfterTheTest:
        gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
        ASSERT_NO_FATAL_FAILURE(PressStart(c.diameter, c.type));
        ASSERT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
        ASSERT_NO_FATAL_FAILURE(ImportPlanThroughTheWindow(csv));
        break;
    case Way::ImportThatEndedTheTest:
        // Expert mode with automatic logging on: the test ends while the
        // import window is up, and the operator is told to log it.
        giFullModeSystem = 1;
        gAppSettings.fmdTestsPerStart = 2;
        ASSERT_NO_FATAL_FAILURE(PressStart(c.diameter, c.type));
        ASSERT_NO_FATAL_FAILURE(ImportPlanThroughTheWindow(csv, [this] {
            EXPECT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
            EXPECT_TRUE(AStatusHandled());
        }));
        EXPECT_EQ(1, CountPopups(kNotLogged)) << Join(PopupMessages());
        break;
    case Way::LogHereNext:
        ASSERT_NO_FATAL_FAILURE(ImportPlanThroughTheWindow(csv));
        ASSERT_EQ(c.diameter, gAppSettings.memberDiameter) << "the set-up follows P01";
        ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton), 0);
        ASSERT_TRUE(PumpUntil([] { return TestsEnded(1); }, kWait)) << "state " << State();
        ASSERT_NO_FATAL_FAILURE(LogHereNext(c.refusedRow));
        break;
    }
    ASSERT_EQ(SURVEY_TYPE__WORKPLAN_FIXED, SURVEYS_GetSurveyType());
    ASSERT_EQ(c.refusedRow, *SURVEYS_InsertCursor_Get());
    const FmdTestRecord ran = *FMDTEST_Get();
    ASSERT_EQ(c.result, ran.result);
    EXPECT_EQ(c.verdict, Text(MAINPANEL_ResultBox)) << "the test to log is on view";
    popups.clear();

    EXPECT_FALSE(PressLogResult()) << "refused before the details are asked for";
    EXPECT_EQ(std::vector<std::string>{RefusalText(c)}, PopupMessages());
    EXPECT_EQ(FMD_RESULT__NOT_RUN, Test(c.refusedRow).result) << "the point stays planned";
    EXPECT_STREQ(c.refusedPoint, Test(c.refusedRow).testId);
    EXPECT_EQ(c.plans, std::to_string(Test(c.refusedRow).memberDiameter) + " mm " +
                           TEXT_Entry(apcTEXT_MemberType, Test(c.refusedRow).memberType));
    EXPECT_EQ(0, memcmp(&ran, FMDTEST_Get(), sizeof ran)) << "the test stays live as it ran";
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(AStatusHandled());
        EXPECT_EQ(FMD_SYSTEM_STATE__FMDTEST_READY, State()) << "no test takes its place";
    }
    EXPECT_EQ(1, CountCommands("FMD mode=0 start=1")) << Join(CommandList());
    EXPECT_FALSE(Dimmed(MAINPANEL_LogResultButton));

    ASSERT_NO_FATAL_FAILURE(LogHereNext(c.ownRow));
    EXPECT_TRUE(PressLogResult());
    const FmdTestRecord logged = Test(c.ownRow);
    EXPECT_STREQ(c.ownPoint, logged.testId);
    EXPECT_EQ(c.result, logged.result);
    EXPECT_EQ(900u, logged.maxFloodedPosition);
    EXPECT_EQ(uint32_t(c.diameter), logged.memberDiameter);
    EXPECT_EQ(c.type, logged.memberType);
    EXPECT_EQ(c.diameter, logged.cycles[2].memberDiameter);
    EXPECT_EQ(ran.testTime, logged.testTime);
    EXPECT_EQ(FMD_RESULT__NOT_RUN, Test(c.refusedRow).result);
    EXPECT_TRUE(LiveLogged());
    EXPECT_EQ(1, CountLogLines("Test Run On Another Member Than Point " + std::string(c.refusedPoint)));

    if (c.way == Way::ImportThatEndedTheTest) {
        // Logged, the test no longer holds the series: its next test runs
        // with the member of the point now at the cursor, P03.
        ASSERT_TRUE(PumpUntil([] { return TestsEnded(2); }, kWait)) << "state " << State();
        EXPECT_EQ((std::vector<uint32_t>{uint32_t(c.diameter), 1200}), StartedMembers());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndToEndOtherMemberTest,
    ::testing::Values(
        OtherMemberCase{Way::ImportAfterTheTest, 1600, MEMBER_TYPE__HORIZONTAL, "1600 mm Horizontal",
                        "Partially\nFlooded\n900 mm", FMD_RESULT__PARTIALLY_FLOODED, 1, "P01", "800 mm Vertical", 2,
                        "P02"},
        OtherMemberCase{Way::ImportThatEndedTheTest, 1600, MEMBER_TYPE__HORIZONTAL, "1600 mm Horizontal",
                        "Partially\nFlooded\n900 mm", FMD_RESULT__PARTIALLY_FLOODED, 1, "P01", "800 mm Vertical", 2,
                        "P02"},
        OtherMemberCase{Way::LogHereNext, 800, MEMBER_TYPE__VERTICAL, "800 mm Vertical", "Flooded\n900 mm",
                        FMD_RESULT__FLOODED, 3, "P03", "1200 mm Horizontal", 1, "P01"}),
    [](const ::testing::TestParamInfo<OtherMemberCase> &info) {
        switch (info.param.way) {
        case Way::ImportAfterTheTest: return "ImportAfterTheTest";
        case Way::ImportThatEndedTheTest: return "ImportThatEndedTheTest";
        default: return "LogHereNext";
        }
    });

}  // namespace
}  // namespace e2e
