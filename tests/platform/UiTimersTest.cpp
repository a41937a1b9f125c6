// Timer controls: ticks on the main thread, one full interval after enabling
// or resetting.
#include "tests/platform/UiFixture.h"

namespace {

const char *const kTimers = R"(
panel 1 P
control 2 Tick timer
  interval 0.3
  enabled 0
  callback cbTestCtrl
control 3 Slow timer
  interval 1.0
  enabled 0
  callback cbTestCtrl
control 4 Running timer
  interval 0.05
  callback cbTestCtrl
)";

// A tick may come late on a loaded machine, never early; allow for the
// clock's granularity only.
constexpr double kEarlyTolerance = 0.9;

class UiTimersTest : public UiTest {
protected:
    // Time of the control's next tick, or -1 when none comes in time.
    double FirstTick(int control, double timeout)
    {
        size_t start = UiEvents().size();
        double found = -1;
        PumpUntil(
            [&] {
                for (size_t i = start; i < UiEvents().size(); ++i)
                    if (UiEvents()[i].control == control && UiEvents()[i].event == EVENT_TIMER_TICK) {
                        found = NowSeconds();
                        return true;
                    }
                return false;
            },
            timeout);
        return found;
    }
};

TEST_F(UiTimersTest, FirstTickAfterAFullInterval)
{
    int panel = Load(kTimers, 1);
    ASSERT_GT(panel, 0);
    int enabled = 1;
    GetCtrlAttribute(panel, 2, ATTR_ENABLED, &enabled);
    EXPECT_EQ(0, enabled);
    double interval = 0;
    GetCtrlAttribute(panel, 2, ATTR_INTERVAL, &interval);
    EXPECT_DOUBLE_EQ(0.3, interval);

    double enabledAt = NowSeconds();
    ASSERT_EQ(0, SetCtrlAttribute(panel, 2, ATTR_ENABLED, 1));
    double tick = FirstTick(2, 10);
    ASSERT_GT(tick, 0) << "no tick";
    EXPECT_GE(tick - enabledAt, kEarlyTolerance * 0.3);
    for (const UiEvent &e : UiEvents())
        EXPECT_TRUE(e.onMainThread);

    // It goes on ticking until disabled, and never after.
    EXPECT_GT(FirstTick(2, 10), 0);
    SetCtrlAttribute(panel, 2, ATTR_ENABLED, 0);
    SetCtrlAttribute(panel, 4, ATTR_ENABLED, 0);
    UiEvents().clear();
    PumpFor(0.5);
    EXPECT_TRUE(UiEvents().empty());
}

TEST_F(UiTimersTest, ResetTimerRestartsTheInterval)
{
    int panel = Load(kTimers, 1);
    SetCtrlAttribute(panel, 4, ATTR_ENABLED, 0);
    double enabledAt = NowSeconds();
    SetCtrlAttribute(panel, 3, ATTR_ENABLED, 1);
    PumpUntil([&] { return NowSeconds() - enabledAt >= 0.6; });
    ASSERT_TRUE(ValueEvents().empty()) << "ticked before its interval";
    double resetAt = NowSeconds();
    ASSERT_EQ(0, ResetTimer(panel, 3));
    double tick = FirstTick(3, 10);
    ASSERT_GT(tick, 0);
    EXPECT_GE(tick - resetAt, kEarlyTolerance * 1.0) << "the reset gave a new full interval";
}

TEST_F(UiTimersTest, TimersOfADiscardedPanelStop)
{
    int panel = Load(kTimers, 1);
    EXPECT_GT(FirstTick(4, 10), 0) << "a timer enabled in its file runs from loading";
    // Ticks run only inside event processing.
    UiEvents().clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(UiEvents().empty());
    ASSERT_EQ(0, DiscardPanel(panel));
    UiEvents().clear();
    PumpFor(0.3);
    EXPECT_TRUE(UiEvents().empty());
}

}  // namespace
