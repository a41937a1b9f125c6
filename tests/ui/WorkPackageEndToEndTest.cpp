// A fixed work plan imported and worked through against the simulator: each
// test starts with the member of the point at the insert cursor, and logging
// fills that point and moves on to the next, until the plan is complete.
#include <gtest/gtest.h>

#include <fstream>

#include "survey/Surveys.h"
#include "survey/WorkPackageImportPanel.h"
#include "tests/ui/EndToEndFixture.h"

namespace {

class EndToEndWorkPlanTest : public e2e::EndToEndFixture
{
};

struct PlannedPoint {
    const char *id;
    uint32_t diameter;
    int32_t type;
    sim::CycleKind kind;
    int32_t result;
};

TEST_F(EndToEndWorkPlanTest, FixedPlanIsTestedAndLoggedPointByPoint)
{
    const PlannedPoint plan[] = {
        {"N-1", 200, MEMBER_TYPE__HORIZONTAL, sim::CycleKind::Flooded, FMD_RESULT__FLOODED},
        {"N-2", 900, MEMBER_TYPE__VERTICAL, sim::CycleKind::Valid, FMD_RESULT__DRY},
        {"N-3", 2400, MEMBER_TYPE__DIAGONAL, sim::CycleKind::Valid, FMD_RESULT__DRY},
    };
    const std::string csv = tmp.File("plan.csv");
    std::ofstream(csv, std::ios::binary) << "Location,ID,Size,Orientation\n"
                                         << "Leg A,N-1,200,HM\n"
                                         << "Leg A,N-2,900,VM\n"
                                         << "Brace,N-3,2400,DIAGONAL\n";
    StartApp();
    ConnectToReady();
    WorkPackageImportSettings &o = *WORKPACKAGEIMPORT_GetSettings();
    o = WorkPackageImportSettings{};
    snprintf(o.csvPath, sizeof o.csvPath, "%s", csv.c_str());
    o.useLocation = o.useId = o.useSize = o.useOrientation = o.fixedWorkPlan = o.skipFirstLine = 1;
    o.locationColumn = 1;
    o.idColumn = 2;
    o.sizeColumn = 3;
    o.orientationColumn = 4;
    ASSERT_EQ(0, WORKPACKAGEIMPORT_Import());
    ASSERT_EQ(3, SURVEYS_NumberOfTestResults());

    for (int k = 0; k < 3; ++k) {
        const PlannedPoint &p = plan[k];
        SCOPED_TRACE(p.id);
        EXPECT_EQ(k + 1, *SURVEYS_InsertCursor_Get());
        EXPECT_EQ(int32_t(p.diameter), gAppSettings.memberDiameter);
        EXPECT_EQ(p.type, gAppSettings.memberType);

        sim::CycleSpec cycle;
        cycle.kind = p.kind;
        cycle.floodedDistanceMm = 180;  // above 80 % of the 200 mm member
        sim::Options options = simulator.GetOptions();
        options.cycles = {cycle, cycle, cycle};
        simulator.SetOptions(options);
        const size_t commandsBefore = simulator.Commands().size();
        popups.clear();
        ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_StartTestButton), 0);
        EXPECT_TRUE(popups.empty()) << "the plan's member needs no confirmation";
        ASSERT_TRUE(PumpUntil(
            [] { return State() == FMD_SYSTEM_STATE__FMDTEST_READY && FMDTEST_Get()->cyclesReceived == 3; },
            e2e::kTimeoutWait))
            << "state " << State();
        Pump(0.1);

        // The start command carried the planned member.
        const std::vector<sim::ReceivedCommand> commands = simulator.Commands();
        bool started = false;
        for (size_t c = commandsBefore; c < commands.size(); ++c)
            if (e2e::Describe(commands[c]) == "FMD mode=0 start=1") {
                EXPECT_EQ(p.diameter, sim::GetU32(commands[c].bytes, 9));
                started = true;
            }
        EXPECT_TRUE(started);

        // Logged by the operator: the details dialog shows the point's own
        // Location and ID and is confirmed as it is.
        OperatePopup([](int panel) { PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton); });
        ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_LogResultButton), 0);
        StopOperator();

        FmdTestRecord logged{};
        ASSERT_EQ(0, SURVEYS_GetCopyTestResults(k + 1, &logged));
        EXPECT_EQ(p.result, logged.result);
        EXPECT_STREQ(p.id, logged.testId);
        EXPECT_EQ(p.diameter, logged.memberDiameter);
        EXPECT_EQ(3, logged.cyclesReceived);
    }
    EXPECT_EQ(3, SURVEYS_NumberOfTestResults());
    EXPECT_EQ(1, SURVEY_Get()->workPlanComplete);
    // The window follows at its next refresh from the instrument's status.
    EXPECT_TRUE(PumpUntil([] { return Dimmed(MAINPANEL_LogResultButton); }, e2e::kWait));
}

}  // namespace
