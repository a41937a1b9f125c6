// The log details dialog, worked through operator actions from inside its
// modal loop: what it shows for each mode, survey type and record, what it
// writes back, and the values it remembers for the next test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/EventLoop.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "survey/Surveys.h"
#include "tests/support/MainPanelFixture.h"
#include "ui/LogDetailsPanelCallbacks.h"
#include "MainWindowUI.h"

namespace {

using Actions = std::function<void(int panel)>;

class LogDetailsPanelTest : public MainWindowFixture
{
protected:
    // Opens the dialog on the record; the operator does what actions say.
    static int Run(int surveyType, FmdTestRecord *record, int mode, const Actions &actions)
    {
        // The actions are queued before LoadPanel blocks in the dialog's modal loop, so they run
        // on a later event pass when the active panel is the dialog; posted afterwards they would
        // only run once the dialog had already closed.
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [actions] { actions(GetActivePanel()); });
        // As the tests use it, this returns 0 when the operator commits the Log or Save button and
        // 1 when the dialog is cancelled, closed, or given no record.
        return LOGDETAILSPANEL_LoadPanel(surveyType, record, mode);
    }
    static Actions Press(int control)
    {
        return [control](int panel) { PLATFORM_OperatorCommit(panel, control); };
    }
    // Attribute is the fixture's reader; any nonzero ATTR_DIMMED value counts as dimmed.
    static bool IsDimmed(int panel, int control) { return Attribute(panel, control, ATTR_DIMMED) != 0; }

    // The record's own clock 9 and wall 20.0 differ from the remembered survey values, so each
    // test can tell which source a shown value came from; the notes hold a newline to check that
    // multi-line text survives the round trip.
    static FmdTestRecord Record()
    {
        // Zero-initialised so the copied strings stay terminated and every field not set below is
        // zero.
        FmdTestRecord r = {};
        strcpy(r.location, "Leg A");
        strcpy(r.testId, "T4");
        strcpy(r.positionAlongMember, "1 m");
        strcpy(r.notes, "first\nsecond");
        r.surfaceCondition = SURFACE_CONDITION__HEAVY;
        r.surfacePreparation = SURFACE_PREP__HAMMERING | SURFACE_PREP__FILING;
        r.clockPosition = 9;
        r.wallThickness = 20.0;
        r.memberType = MEMBER_TYPE__HORIZONTAL;
        return r;
    }
};

TEST_F(LogDetailsPanelTest, LogModeOffersTheRememberedValuesAndKeepsTheConfirmedOnes)
{
    FmdTestRecord record = Record();
    // Read before the dialog opens, because earlier tests in the same program may have changed the
    // remembered values.
    const int rememberedClock = LOGDETAILSPANEL_GetSurveyClockPosition();  // 6 and 0.0 in a fresh program
    const double rememberedWall = LOGDETAILSPANEL_GetSurveyWallThickness();
    std::string title, caption;
    int clock = 0;
    // Starts at -1 so a read that never happened cannot pass as a remembered 0.0.
    double wall = -1;
    // In LOG mode the dialog shows the remembered clock and wall values in place of the record's 9
    // and 20.0; the operator overwrites them and logs.
    ASSERT_EQ(0, Run(SURVEY_TYPE__ORDINARY, &record, LOGDETAILS_MODE__LOG, [&](int panel) {
        char text[64] = "";
        GetPanelAttribute(panel, ATTR_TITLE, text);
        title = text;
        GetCtrlAttribute(panel, LOGPANEL_LogButton, ATTR_LABEL_TEXT, text);
        caption = text;
        GetCtrlVal(panel, LOGPANEL_ClockPosition, &clock);
        GetCtrlVal(panel, LOGPANEL_WallThickness, &wall);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_ClockPosition, 3);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_WallThickness, 12.5);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_Location, "Leg B");
        PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
    }));
    EXPECT_EQ("Log Test Results", title);
    EXPECT_EQ("__Log Result", caption);
    EXPECT_EQ(rememberedClock, clock) << "the remembered values are offered";
    EXPECT_EQ(rememberedWall, wall);
    EXPECT_EQ(3, record.clockPosition);
    EXPECT_EQ(12.5, record.wallThickness);
    EXPECT_STREQ("Leg B", record.location);
    // The notes were not touched, so the newline comes back unchanged from the text box.
    EXPECT_STREQ("first\nsecond", record.notes);
    // Committing in LOG mode also updates the remembered survey values to 3 and 12.5.
    EXPECT_EQ(3, LOGDETAILSPANEL_GetSurveyClockPosition());
    EXPECT_EQ(12.5, LOGDETAILSPANEL_GetSurveyWallThickness());

    // The next log offers them; an edit shows the record's own values.
    FmdTestRecord next = Record();
    // Cancelled, so the call returns 1, yet the dialog still offered the 3 remembered from the
    // previous commit.
    ASSERT_EQ(1, Run(SURVEY_TYPE__ORDINARY, &next, LOGDETAILS_MODE__LOG, [&](int panel) {
        GetCtrlVal(panel, LOGPANEL_ClockPosition, &clock);
        PLATFORM_OperatorCommit(panel, LOGPANEL_CancelButton);
    }));
    EXPECT_EQ(3, clock);
    // Opening in LOG mode already put the remembered values into the record, and Cancel does not
    // undo that.
    EXPECT_EQ(3, next.clockPosition) << "kept although cancelled";
    EXPECT_EQ(12.5, next.wallThickness);
    FmdTestRecord edited = Record();
    // EDIT mode shows the record's own clock 9 rather than the remembered 3.
    ASSERT_EQ(0, Run(SURVEY_TYPE__ORDINARY, &edited, LOGDETAILS_MODE__EDIT, [&](int panel) {
        char text[64] = "";
        GetPanelAttribute(panel, ATTR_TITLE, text);
        title = text;
        GetCtrlAttribute(panel, LOGPANEL_LogButton, ATTR_LABEL_TEXT, text);
        caption = text;
        GetCtrlVal(panel, LOGPANEL_ClockPosition, &clock);
        PLATFORM_OperatorSetValue(panel, LOGPANEL_ClockPosition, 11);
        PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
    }));
    EXPECT_EQ("Edit Test Results", title);
    EXPECT_EQ("__Save", caption);
    EXPECT_EQ(9, clock);
    EXPECT_EQ(11, LOGDETAILSPANEL_GetSurveyClockPosition()) << "a confirmed edit is remembered too";
}

TEST_F(LogDetailsPanelTest, PreparationOnlyForModerateAndHeavyCorrosion)
{
    // One row per case: the starting condition and preparation bits, optional operator steps,
    // whether the preparation boxes end up enabled, and the bits and condition expected in the
    // record after Log.
    struct Case {
        const char *name;
        int condition;
        uint16_t prep;
        Actions change;  // before Log
        bool enabled;
        uint16_t written;
        int writtenCondition;
    } cases[] = {
        {"heavy keeps its ticks", SURFACE_CONDITION__HEAVY, 0b011, {}, true, 0b011, SURFACE_CONDITION__HEAVY},
        {"light clears them", SURFACE_CONDITION__LIGHT, 0b101, {}, false, 0, SURFACE_CONDITION__LIGHT},
        {"none clears them", SURFACE_CONDITION__NONE, 0b111, {}, false, 0, SURFACE_CONDITION__NONE},
        {"out of range selects none", 9, 0b001, {}, false, 0, 9},
        {"moderate after good starts unticked", SURFACE_CONDITION__GOOD, 0b111,
         [](int panel) {
             // Setting a value alone fires no callback; the commit does, and the dialog answers it
             // by enabling the preparation boxes with every tick cleared, so only the grinding
             // tick set next is written.
             PLATFORM_OperatorSetValue(panel, LOGPANEL_ConditionModerate, 1);
             PLATFORM_OperatorCommit(panel, LOGPANEL_ConditionModerate);
             PLATFORM_OperatorSetValue(panel, LOGPANEL_PrepGrinding, 1);
         },
         true, SURFACE_PREP__GRINDING, SURFACE_CONDITION__MODERATE},
    };
    // Index i stands for condition value i + 1, which the check after the dialog relies on.
    const int toggles[] = {LOGPANEL_ConditionGood, LOGPANEL_ConditionLight, LOGPANEL_ConditionModerate,
                           LOGPANEL_ConditionHeavy};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FmdTestRecord record = Record();
        record.surfaceCondition = c.condition;
        record.surfacePreparation = c.prep;
        bool enabled = false;
        int shown[4] = {};
        // EDIT mode, so the dialog starts from the record's own condition and preparation.
        ASSERT_EQ(0, Run(SURVEY_TYPE__ORDINARY, &record, LOGDETAILS_MODE__EDIT, [&](int panel) {
            if (c.change)
                c.change(panel);
            for (int i = 0; i < 4; ++i)
                GetCtrlVal(panel, toggles[i], &shown[i]);
            // Two of the preparation boxes stand for the whole group.
            enabled = !IsDimmed(panel, LOGPANEL_PrepHammering) && !IsDimmed(panel, LOGPANEL_PrepGrinding);
            PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
        }));
        // Exactly one toggle should be on, the one for the written condition; for the out-of-range
        // 9, no index gives 9, so all four must read 0.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.writtenCondition == i + 1 ? 1 : 0, shown[i]) << "toggle " << i + 1;
        EXPECT_EQ(c.enabled, enabled);
        EXPECT_EQ(c.written, record.surfacePreparation);
        // An out-of-range condition such as 9 is written back as it was, although no toggle showed
        // it.
        EXPECT_EQ(c.writtenCondition, record.surfaceCondition);
    }
}

TEST_F(LogDetailsPanelTest, WorkPlansKeepLocationAndIdAndVerticalMembersDimTheClock)
{
    FmdTestRecord record = Record();
    record.memberType = MEMBER_TYPE__VERTICAL;
    int locationMode = 0, idMode = 0;
    bool clockDimmed = false;
    // A fixed work plan turns location and ID into indicators, and a vertical member dims the
    // clock and its units.
    ASSERT_EQ(0, Run(SURVEY_TYPE__WORKPLAN_FIXED, &record, LOGDETAILS_MODE__EDIT, [&](int panel) {
        locationMode = Attribute(panel, LOGPANEL_Location, ATTR_CTRL_MODE);
        idMode = Attribute(panel, LOGPANEL_TestId, ATTR_CTRL_MODE);
        clockDimmed = IsDimmed(panel, LOGPANEL_ClockPosition) && IsDimmed(panel, LOGPANEL_ClockUnits);
        // SetCtrlVal changes even indicator and dimmed controls, so the checks show that the
        // dialog ignores location and ID on write-back instead of relying on the operator being
        // unable to edit them.
        SetCtrlVal(panel, LOGPANEL_Location, "changed");
        SetCtrlVal(panel, LOGPANEL_TestId, "changed");
        SetCtrlVal(panel, LOGPANEL_ClockPosition, 2);
        PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
    }));
    EXPECT_EQ(VAL_INDICATOR, locationMode);
    EXPECT_EQ(VAL_INDICATOR, idMode);
    EXPECT_TRUE(clockDimmed);
    EXPECT_STREQ("Leg A", record.location);
    EXPECT_STREQ("T4", record.testId);
    EXPECT_EQ(2, record.clockPosition) << "written back whatever the member";
}

TEST_F(LogDetailsPanelTest, BlankIdKeepsTheDialogOpen)
{
    FmdTestRecord record = Record();
    ASSERT_EQ(1, Run(SURVEY_TYPE__ORDINARY, &record, LOGDETAILS_MODE__EDIT, [](int panel) {
        // With an empty ID the Log press raises a popup and leaves the dialog in its modal loop.
        PLATFORM_OperatorSetValue(panel, LOGPANEL_TestId, "");
        PLATFORM_OperatorSetValue(panel, LOGPANEL_Position, "2 m");
        PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
        // Posted from inside the actions so the close runs on a later pass, after the refusal
        // popup; closing returns 1 and the typed "2 m" is not written.
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [panel] {
            PLATFORM_OperatorClosePanel(panel);
        });
    }));
    // popups is the fixture's record of every message shown.
    EXPECT_EQ(std::vector<std::string>{"ID can't be blank."}, popups);
    EXPECT_STREQ("T4", record.testId) << "closing is a cancel";
    EXPECT_STREQ("1 m", record.positionAlongMember);

    // A blank counts as an ID; full-length texts are cut to leave a terminator.
    const std::string longText(300, 'x');
    ASSERT_EQ(0, Run(SURVEY_TYPE__ORDINARY, &record, LOGDETAILS_MODE__EDIT, [&](int panel) {
        SetCtrlVal(panel, LOGPANEL_TestId, " ");
        // ResetTextBox replaces the whole text box content.
        ResetTextBox(panel, LOGPANEL_Notes, longText.c_str());
        PLATFORM_OperatorCommit(panel, LOGPANEL_LogButton);
    }));
    EXPECT_STREQ(" ", record.testId);
    // Of the 300 characters typed, 254 reach the record.
    EXPECT_EQ(std::string(254, 'x'), std::string(record.notes));

    // No actions are queued here, so the call has to return without entering a modal loop.
    EXPECT_EQ(1, LOGDETAILSPANEL_LoadPanel(SURVEY_TYPE__ORDINARY, nullptr, LOGDETAILS_MODE__LOG));
}

}  // namespace
