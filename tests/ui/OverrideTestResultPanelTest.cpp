// The override reason dialog: OK only from four characters on, the reason
// bounded to its buffer, cancel and close leaving the caller's buffer as it
// was; and a dry test against the simulator overridden to flooded through it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/MainPanelFixture.h"
#include "tests/ui/EndToEndFixture.h"
#include "ui/OverrideTestResultPanel.h"

namespace {

using OperatorActions = std::function<void(int panel)>;

class OverrideTestResultPanelTest : public MainWindowFixture
{
protected:
    // Queues the actions on the main thread before opening the dialog, so they run inside the
    // dialog's own event handling with the dialog as the active panel. The load call returns only
    // once they have ended the dialog. Its return value is what the tests check: 0 after OK, 1
    // after cancel or close.
    static int RunDialog(char *reason, const OperatorActions &actions)
    {
        PLATFORM_PostToThread(PLATFORM_MainThreadId(), [actions] { actions(GetActivePanel()); });
        return OverrideTestResultPanel_LoadPanel(reason);
    }
    // Any nonzero dimmed attribute counts as dimmed, so OK is usable only when the attribute reads
    // 0.
    static bool OkDimmed(int panel) { return Attribute(panel, OVERRIDE_OverrideOkButton, ATTR_DIMMED) != 0; }
    static void TypeReason(int panel, const std::string &text)
    {
        // Sets the text as an operator would, so the dialog reacts to it as to typing; the OK
        // button's dimming changes straight after this call.
        PLATFORM_OperatorSetValue(panel, OVERRIDE_OverrideReason, text.c_str());
    }
};

TEST_F(OverrideTestResultPanelTest, OkIsEnabledFromFourCharacters)
{
    // The rule counts characters, not letters: four spaces enable OK. Going back to three
    // characters, or to none, dims it again.
    struct Step {
        const char *typed;
        bool dimmed;
    } const steps[] = {{"abc", true}, {"abcd", false}, {"abc", true}, {"", true}, {"    ", false}, {"Leak", false}};
    // The buffer is zeroed so that any text found in it afterwards was written by the dialog.
    char reason[OVERRIDE_REASON_BUFFER_LEN] = {};
    const int result = RunDialog(reason, [&steps](int panel) {
        EXPECT_TRUE(OkDimmed(panel)) << "before any text";
        for (const Step &s : steps) {
            TypeReason(panel, s.typed);
            EXPECT_EQ(s.dimmed, OkDimmed(panel)) << '"' << s.typed << '"';
        }
        // OK is pressed while "Leak" is the text, so the answer is 0 and the buffer holds exactly
        // that text.
        PLATFORM_OperatorCommit(panel, OVERRIDE_OverrideOkButton);
    });
    EXPECT_EQ(0, result);
    EXPECT_STREQ("Leak", reason);
}

// One way of ending the dialog, with the answer and buffer text expected from it.
struct EndCase {
    const char *name;
    std::string typed;
    OperatorActions end;
    int result;
    std::string reason;  // what the caller's buffer holds afterwards
};

TEST_F(OverrideTestResultPanelTest, TheReasonReachesTheCallerOnlyWhenConfirmedAndBounded)
{
    // Builds an operator action that commits the given control on whichever panel it is handed.
    auto press = [](int control) { return [control](int panel) { PLATFORM_OperatorCommit(panel, control); }; };
    // 600 characters overrun the 512-byte buffer. The expected text is the first 511 characters,
    // 300 'a' then 211 'b', which leaves the last byte for the terminator.
    const std::string longReason = std::string(300, 'a') + std::string(300, 'b');
    const EndCase cases[] = {
        {"OK", "Water seen on the A-scan", press(OVERRIDE_OverrideOkButton), 0, "Water seen on the A-scan"},
        {"OK with 600 characters typed", longReason, press(OVERRIDE_OverrideOkButton), 0, longReason.substr(0, 511)},
        {"cancel", "Water seen", press(OVERRIDE_OverrideCancelButton), 1, ""},
        {"close", "Water seen", [](int panel) { PLATFORM_OperatorClosePanel(panel); }, 1, ""},
        {"OK pressed while dimmed", "abc",
         [press](int panel) {
             // A commit on the dimmed OK does not end the dialog. The cancel that follows ends it
             // with 1 and leaves the buffer empty.
             PLATFORM_OperatorCommit(panel, OVERRIDE_OverrideOkButton);
             press(OVERRIDE_OverrideCancelButton)(panel);
         },
         1, ""},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        char reason[OVERRIDE_REASON_BUFFER_LEN + 8];
        memset(reason, 0, sizeof reason);
        memset(reason + OVERRIDE_REASON_BUFFER_LEN, 'Z', 8);  // beyond the caller's 512 bytes
        const int result = RunDialog(reason, [&c](int panel) {
            TypeReason(panel, c.typed);
            c.end(panel);
        });
        EXPECT_EQ(c.result, result);
        // The string is read up to the first NUL, so a cancel or close that wrote nothing compares
        // equal to "".
        EXPECT_EQ(c.reason, std::string(reason));
        EXPECT_EQ(std::string(8, 'Z'), std::string(reason + OVERRIDE_REASON_BUFFER_LEN, 8));
    }
    // A caller that wants no text gets the answer alone.
    EXPECT_EQ(0, RunDialog(nullptr, [](int panel) {
                  TypeReason(panel, "none wanted");
                  // With a null buffer there is nowhere to copy the text, yet OK still answers 0.
                  PLATFORM_OperatorCommit(panel, OVERRIDE_OverrideOkButton);
              }));
}

// ---- Through a test against the simulator ------------------------------------------------

class EndToEndOverrideTest : public e2e::EndToEndFixture
{
};

TEST_F(EndToEndOverrideTest, DryTestOverriddenAsFloodedWithTheOperatorsReason)
{
    sim::CycleSpec dry;
    dry.kind = sim::CycleKind::Valid;
    options.cycles = {dry, dry, dry};
    StartApp();
    // A logged test can no longer be overridden, so the operator logs by hand here.
    gAppSettings.settingsFlags &= ~SETTINGS_FLAG__AUTO_LOG;
    ConnectToReady();
    PressStart(1200, MEMBER_TYPE__VERTICAL);
    ASSERT_TRUE(WaitForTestEnd(3));
    Pump(0.1);
    ASSERT_EQ(FMD_RESULT__DRY, FMDTEST_Get()->result);
    ASSERT_FALSE(Dimmed(MAINPANEL_OverrideButton));

    // First the operator thinks better of it.
    OperatePopup([](int panel) {
        PLATFORM_OperatorSetValue(panel, OVERRIDE_OverrideReason, "Diver saw water");
        PLATFORM_OperatorCommit(panel, OVERRIDE_OverrideCancelButton);
    });
    ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_OverrideButton), 0);
    StopOperator();
    EXPECT_EQ(FMD_RESULT__DRY, FMDTEST_Get()->result);
    EXPECT_EQ("Dry", Text(MAINPANEL_ResultBox));
    EXPECT_EQ(0, CountLogLines("Result Overridden Flooded"));

    OperatePopup([](int panel) {
        PLATFORM_OperatorSetValue(panel, OVERRIDE_OverrideReason, "Diver saw water at 6 o'clock");
        PLATFORM_OperatorCommit(panel, OVERRIDE_OverrideOkButton);
    });
    ASSERT_GE(PLATFORM_OperatorCommit(ghMainPanel, MAINPANEL_OverrideButton), 0);
    StopOperator();
    const FmdTestRecord &r = *FMDTEST_Get();
    EXPECT_EQ(FMD_RESULT__FLOODED_OVERRIDDEN, r.result);
    EXPECT_STREQ("Diver saw water at 6 o'clock", r.overrideReason);
    EXPECT_EQ("Flooded\nOverridden", Text(MAINPANEL_ResultBox));
    EXPECT_EQ(0xFF6600, Led(MAINPANEL_ResultLamp));
    EXPECT_TRUE(Dimmed(MAINPANEL_OverrideButton));
    EXPECT_EQ(1, CountLogLines("Result Overridden Flooded : Diver saw water at 6 o'clock"));
}

}  // namespace
