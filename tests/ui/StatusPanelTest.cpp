// The instrument status panel: the values it shows from a STATUS record,
// its activity lamp and blink timer, and closing it.
#include "tests/support/MainPanelFixture.h"
#include "ui/StatusPanelCallbacks.h"

namespace {

// Fixture helpers that read the status panel through the global handle ghStatusPanel; each test
// drives StatusPanel_UpdateStatusPanelControls and then inspects the controls it filled.
class StatusPanelTest : public MainWindowFixture
{
protected:
    // Builds a record whose fields hold distinct values, so each expected control value below
    // identifies the field it came from; for example rangeIndex 2 is expected to show a range of
    // 300.
    static StatusRecord Status()
    {
        // Value-initialising first leaves every field not set below at zero.
        StatusRecord r = {};
        r.size = STATUS_RECORD_SIZE;
        r.gaugeType = FMD_GAUGE_TYPE;
        r.serialNumber = 123;
        r.versionFV = 65535;
        r.versionMV = 7;
        r.statusValue1 = -70000;
        r.statusValue2 = -12;
        r.rangeIndex = 2;
        r.statusValue4 = 44;
        r.burstMode = 1;
        r.statusValue5 = 5;
        r.statusValue6 = 6;
        // These three are expected back scaled by one thousandth: 2500 shows as 2.5, -1500 as -1.5
        // and 1 as 0.001.
        r.statusValue7 = 2500;
        r.statusValue8 = -1500;
        r.statusValue9 = 1;
        r.statusValue10 = 10;
        r.statusValue12 = -12;
        r.statusValue13 = 13;
        r.statusValue14 = 14;
        r.statusValue15 = 15;
        r.statusValue16 = 16;
        r.statusValue17 = 17;
        r.statusValue18 = 18;
        // Probe contact, bit 6 and extended are set while bit 0 and probe connected stay clear;
        // the lamp checks and the "Extended 4.5m" arm text below rely on this mix.
        r.statusBits = STATUS_BIT__PROBE_IN_CONTACT | (1u << 6) | STATUS_BIT__EXTENDED;
        return r;
    }
    // Reads a numeric control and returns what was read, -1 if nothing was written; a failing read
    // is reported with the control id.
    static double Number(int control)
    {
        double value = -1;
        EXPECT_GE(GetCtrlVal(ghStatusPanel, control, &value), 0) << "control " << control;
        return value;
    }
    // The blink timer counts as running while its ATTR_ENABLED attribute is nonzero.
    static bool TimerRunning() { return Attribute(ghStatusPanel, STATUSPANEL_BlinkTimer, ATTR_ENABLED) != 0; }
    static int Lamp() { return Value(ghStatusPanel, STATUSPANEL_ActivityLed); }
};

TEST_F(StatusPanelTest, RecordFieldsAreShownInTheirForms)
{
    const StatusRecord r = Status();
    StatusPanel_UpdateStatusPanelControls(&r);

    // Serial number 123 is shown zero-padded to six digits.
    EXPECT_EQ("000123", Text(ghStatusPanel, STATUSPANEL_SerialNumber));
    EXPECT_EQ("65535", Text(ghStatusPanel, STATUSPANEL_VersionFV));
    EXPECT_EQ("7", Text(ghStatusPanel, STATUSPANEL_VersionMV));
    EXPECT_EQ("Extended 4.5m", Text(ghStatusPanel, STATUSPANEL_ProbeArm));
    EXPECT_EQ("Burst", Text(ghStatusPanel, STATUSPANEL_BurstMode));
    const struct {
        int control;
        double value;
    } numbers[] = {
        {STATUSPANEL_StatusValue1, -70000}, {STATUSPANEL_StatusValue2, -12}, {STATUSPANEL_Range, 300},
        {STATUSPANEL_StatusValue4, 44},     {STATUSPANEL_StatusValue5, 5},   {STATUSPANEL_StatusValue6, 6},
        {STATUSPANEL_StatusValue7, 2.5},    {STATUSPANEL_StatusValue8, -1.5}, {STATUSPANEL_StatusValue9, 0.001},
        {STATUSPANEL_StatusValue10, 10},    {STATUSPANEL_StatusValue12, -12}, {STATUSPANEL_StatusValue13, 13},
        {STATUSPANEL_StatusValue14, 14},    {STATUSPANEL_StatusValue15, 15}, {STATUSPANEL_StatusValue16, 16},
        {STATUSPANEL_StatusValue17, 17},    {STATUSPANEL_StatusValue18, 18},
    };
    for (const auto &n : numbers)
        EXPECT_DOUBLE_EQ(n.value, Number(n.control)) << "control " << n.control;
    EXPECT_EQ(0, Value(ghStatusPanel, STATUSPANEL_StatusBit0Led));
    EXPECT_EQ(0, Value(ghStatusPanel, STATUSPANEL_ProbeConnectedLed));
    EXPECT_EQ(1, Value(ghStatusPanel, STATUSPANEL_ProbeContactLed));
    EXPECT_EQ(1, Value(ghStatusPanel, STATUSPANEL_StatusBit6Led));

    // Flips the bits the other way, with bit 0 and probe connected set and contact and extended
    // cleared, plus burst mode 2, so each lamp and text must follow the new record rather than
    // keep the old one.
    StatusRecord other = r;
    other.statusBits = 1u << 0 | STATUS_BIT__PROBE_CONNECTED;
    other.burstMode = 2;
    StatusPanel_UpdateStatusPanelControls(&other);
    EXPECT_EQ("Standard 2.5m", Text(ghStatusPanel, STATUSPANEL_ProbeArm));
    EXPECT_EQ("Single", Text(ghStatusPanel, STATUSPANEL_BurstMode));
    EXPECT_EQ(1, Value(ghStatusPanel, STATUSPANEL_StatusBit0Led));
    EXPECT_EQ(1, Value(ghStatusPanel, STATUSPANEL_ProbeConnectedLed));
    EXPECT_EQ(0, Value(ghStatusPanel, STATUSPANEL_ProbeContactLed));
}

// Indices 0 to 4 map to 100 times one more than the index, so 2 gives 300; any other index,
// negative or as large as 32767, gives 0.
TEST_F(StatusPanelTest, RangeIndexBecomesTheRange)
{
    const struct {
        int16_t index;
        double range;
    } cases[] = {{0, 100}, {1, 200}, {2, 300}, {3, 400}, {4, 500}, {5, 0}, {7, 0}, {-1, 0}, {32767, 0}};
    StatusRecord r = Status();
    // One record is reused and only rangeIndex changes between updates.
    for (const auto &c : cases) {
        r.rangeIndex = c.index;
        StatusPanel_UpdateStatusPanelControls(&r);
        EXPECT_EQ(c.range, Number(STATUSPANEL_Range)) << "index " << c.index;
    }
}

// Showing the panel leaves the lamp off and the timer stopped; one update lights the lamp and
// enables the timer with a 0.25 s interval.
TEST_F(StatusPanelTest, ActivityLampBlinksOncePerRecord)
{
    ASSERT_GE(StatusPanel_DisplayStatusPanel(), 0);
    EXPECT_EQ(1, giStatusPanelVisible);
    EXPECT_EQ(0, Lamp());
    EXPECT_FALSE(TimerRunning());

    const StatusRecord r = Status();
    StatusPanel_UpdateStatusPanelControls(&r);
    EXPECT_EQ(1, Lamp());
    EXPECT_TRUE(TimerRunning());
    double interval = 0;
    GetCtrlAttribute(ghStatusPanel, STATUSPANEL_BlinkTimer, ATTR_INTERVAL, &interval);
    EXPECT_DOUBLE_EQ(0.25, interval);

    // The first tick turns the lamp off and stops the timer.
    const double deadline = Timer() + 5.0;
    // Polls for at most 5 s, processing events so the timer callback can run, with a 10 ms pause
    // between rounds.
    while (Lamp() == 1 && Timer() < deadline) {
        ProcessSystemEvents();
        Delay(0.01);
    }
    EXPECT_EQ(0, Lamp());
    EXPECT_FALSE(TimerRunning());

    // An update with a null record does not light the lamp again.
    StatusPanel_UpdateStatusPanelControls(nullptr);
    EXPECT_EQ(0, Lamp());
}

TEST_F(StatusPanelTest, ClosingStopsTheTimerAndShowingAgainClearsTheLamp)
{
    const StatusRecord r = Status();
    // Runs once closing the window and once pressing the close button; both paths must end in the
    // same state.
    for (bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "close button" : "window closed");
        ASSERT_GE(StatusPanel_DisplayStatusPanel(), 0);
        StatusPanel_UpdateStatusPanelControls(&r);
        ASSERT_TRUE(TimerRunning());
        if (byButton)
            PLATFORM_OperatorCommit(ghStatusPanel, STATUSPANEL_CloseButton);
        else
            PLATFORM_OperatorClosePanel(ghStatusPanel);
        // Lets the close handling run before the state is checked.
        ProcessSystemEvents();
        // Closing clears giStatusPanelVisible, hides the panel and disables the timer, so the lamp
        // lit by the update is never turned off by a tick.
        EXPECT_EQ(0, giStatusPanelVisible);
        EXPECT_FALSE(TimerRunning());
        int visible = 1;
        GetPanelAttribute(ghStatusPanel, ATTR_VISIBLE, &visible);
        EXPECT_EQ(0, visible);
        EXPECT_EQ(1, Lamp());  // as it was when closed
        // The values stay while hidden.
        EXPECT_EQ("000123", Text(ghStatusPanel, STATUSPANEL_SerialNumber));

        // Showing again turns the lamp off but keeps the values from the last record.
        ASSERT_GE(StatusPanel_DisplayStatusPanel(), 0);
        EXPECT_EQ(0, Lamp());
        EXPECT_EQ("000123", Text(ghStatusPanel, STATUSPANEL_SerialNumber));
    }
}

}  // namespace
