// The result display of the main window: one FMD cycle at a time, a whole
// logged test, or a system-test result. Records come from the instrument
// or from survey files, so every count, index and text field is bounded
// before it is used.
#include "ui/MainWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/TextStrings.h"
#include "platform/Timing.h"
#include "platform/UserInterface.h"
#include "ui/AScanGraphs.h"
#include "MainWindowUI.h"

// Lamp and trace colours and the text buffer sizes used below. snprintf cuts any longer text to
// these lengths.
enum {
    LAMP_GREEN = 0x00FF00,
    LAMP_RED = 0xFF0000,
    LAMP_ORANGE = 0xFF6600,
    TRACE_LIVE = 0x00FF00,
    TRACE_VIEWED = 0x00FFFF,
    TRACE_SYSTEM_TEST = 0x00FF00,
    FMD_TEXT_LEN = 1024,
    SYSTEM_TEST_TEXT_LEN = 255,
    FINAL_BLOCK_LEN = 255,
};

// apcTEXT_ResultTextbox entries.
enum {
    // Indexes into apcTEXT_ResultTextbox. AppendCycleLine picks WORD_LOST_CONTACT, WORD_NOISY or
    // WORD_FAILED for an invalid cycle, and ShowFinalBlock uses WORD_NOT_FLOODED for a dry test.
    WORD_CYCLE = 0,
    WORD_FLOODED = 1,
    WORD_LOST_CONTACT = 2,
    WORD_NOISY = 3,
    WORD_FAILED = 4,
    WORD_NOT_FLOODED = 5,
};

// Converts a flooded position stored in millimetres when its cycle is flagged for inches: 254 mm
// shows as 10 inch.
static const double kMmPerInch = 25.4;

// A fixed text field as a terminated string, even when it fills its field.
template <size_t N> struct FieldText {
    // One byte longer than the field, so the terminator has room even when all N bytes are text.
    char text[N + 1];
    explicit FieldText(const char (&field)[N])
    {
        // Copies the whole field whatever it holds. A zero inside the field ends the string early;
        // otherwise the zero added at N ends it.
        memcpy(text, field, N);
        text[N] = '\0';
    }
};

// The colour is set before the lamp turns on, so it never lights in an earlier colour. Turning the
// lamp off leaves the colour unchanged.
static void SetLamp(int on, int onColour)
{
    if (on)
        SetCtrlAttribute(ghMainPanel, MAINPANEL_ResultLamp, ATTR_ON_COLOR, onColour);
    SetCtrlVal(ghMainPanel, MAINPANEL_ResultLamp, on);
}

// Callers use this where text follows what a box already holds, and they call ResetTextBox first
// when the box is to be replaced.
static void AppendText(int control, const char *text) { SetCtrlVal(ghMainPanel, control, text); }

// Broken-down time fields kept within their ranges, so a damaged record
// formats as some date rather than reading outside the month tables.
static struct tm BoundedLocalTime(const int32_t (&fields)[9])
{
    // Each field is clamped on its own range only, so day 31 can go with February. A month of 14
    // becomes 11, which keeps %b inside its table.
    struct tm t = {};
    t.tm_sec = std::clamp(fields[0], 0, 60);
    t.tm_min = std::clamp(fields[1], 0, 59);
    t.tm_hour = std::clamp(fields[2], 0, 23);
    t.tm_mday = std::clamp(fields[3], 1, 31);
    t.tm_mon = std::clamp(fields[4], 0, 11);
    t.tm_year = std::clamp(fields[5], 0, 8099);
    t.tm_wday = std::clamp(fields[6], 0, 6);
    t.tm_yday = std::clamp(fields[7], 0, 365);
    // Per the C standard, -1 means daylight saving is unknown.
    t.tm_isdst = std::clamp(fields[8], -1, 1);
    return t;
}

static void FormatLocalTime(time_t when, const char *format, char *text, size_t size)
{
    struct tm local = {};
    // Emptied first, so a time that localtime_r rejects leaves an empty string rather than old
    // bytes in the buffer.
    text[0] = '\0';
    if (localtime_r(&when, &local) != nullptr)
        strftime(text, size, format, &local);
}

// Shows the verdict so far for one cycle. A dry result reads "Testing" with the lamp off; only
// ShowFinalBlock, on the final cycle, turns it green.
static void ShowResultLampAndBox(const FmdTestRecord &r, double position, const char *unit)
{
    char text[FMD_TEXT_LEN];
    switch (r.result) {
    case FMD_RESULT__DRY:
        SetLamp(0, 0);
        ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, "Testing");
        break;
    case FMD_RESULT__FLOODED:
    case FMD_RESULT__PARTIALLY_FLOODED:
        SetLamp(1, LAMP_RED);
        // %2.0f rounds away the decimals: a position of 12.4 with unit "mm" gives the result text,
        // a line break, then "12 mm".
        snprintf(text, sizeof text, "%s\r%2.0f %s", apcTEXT_FMDTestResult[r.result], position, unit);
        ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, text);
        break;
    case FMD_RESULT__FLOODED_OVERRIDDEN:
        SetLamp(1, LAMP_ORANGE);
        ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, apcTEXT_FMDTestResult[r.result]);
        break;
    case FMD_RESULT__ABORTED:
        SetLamp(1, LAMP_RED);
        ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, apcTEXT_FMDTestResult[r.result]);
        break;
    // The lamp goes off and the box is emptied, so an unknown result never indexes
    // apcTEXT_FMDTestResult.
    default:  // not run, testing, or a value outside the table
        SetLamp(0, 0);
        ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, "");
        break;
    }
}

static void AppendCycleLine(const FmdCycleResult &c, int number, double position, const char *unit)
{
    char text[FMD_TEXT_LEN];
    const char *gainMode = TEXT_Entry(apcTEXT_GainMode, c.cycleIndex);
    // The flooded bit counts only on a valid cycle. An invalid cycle takes the last branch
    // whatever else is set.
    if ((c.statusBits & CYCLE_BIT__VALID) && (c.statusBits & CYCLE_BIT__FLOODED)) {
        snprintf(text, sizeof text, "%s %ld %s %d dB\r> %s @ %2.0f %s\r\r", apcTEXT_ResultTextbox[WORD_CYCLE],
                 (long)number, gainMode, (int)c.gainDb, apcTEXT_ResultTextbox[WORD_FLOODED], position, unit);
    } else if (c.statusBits & CYCLE_BIT__VALID) {
        snprintf(text, sizeof text, "%s %ld %s %d dB\r", apcTEXT_ResultTextbox[WORD_CYCLE], (long)number, gainMode,
                 (int)c.gainDb);
    } else {
        // Lost contact wins over noisy. With neither bit set, the cycle is shown as failed.
        int why = WORD_FAILED;
        if (c.statusBits & CYCLE_BIT__LOST_CONTACT)
            why = WORD_LOST_CONTACT;
        else if (c.statusBits & CYCLE_BIT__NOISY)
            why = WORD_NOISY;
        snprintf(text, sizeof text, "%s %d\r> %s\r\r", apcTEXT_ResultTextbox[WORD_CYCLE], number,
                 apcTEXT_ResultTextbox[why]);
    }
    AppendText(MAINPANEL_CycleResultsBox, text);
}

// Builds the letters in the fixed order H, F, G: hammering plus grinding gives "HG". With no bit
// set, the first apcTEXT_SurfacePreperation entry is shown instead.
static void FormatPreparation(uint16_t bits, char *text, size_t size)
{
    static const struct {
        uint16_t bit;
        const char *letter;
    } kLetters[] = {{SURFACE_PREP__HAMMERING, "H"}, {SURFACE_PREP__FILING, "F"}, {SURFACE_PREP__GRINDING, "G"}};
    text[0] = '\0';
    for (const auto &l : kLetters)
        if (bits & l.bit)
            strncat(text, l.letter, size - strlen(text) - 1);
    if (text[0] == '\0')
        snprintf(text, size, "%s", apcTEXT_SurfacePreperation[0]);
}

// Details of a logged test on view.
static void ShowMemberBlock(const FmdTestRecord &r)
{
    SetCtrlAttribute(ghMainPanel, MAINPANEL_MemberInfoBox, ATTR_VISIBLE, 1);

    char size[64];
    if (r.flags & FMDTEST_FLAG__UNITS_INCH)
        snprintf(size, sizeof size, "%1.1f in", (double)((float)r.memberDiameter / 25.4f));
    else
        snprintf(size, sizeof size, "%ld mm", (long)r.memberDiameter);

    char preparation[32];
    FormatPreparation(r.surfacePreparation, preparation, sizeof preparation);

    // Optional parts start empty, so the format string simply leaves them out when they do not
    // apply.
    char clock[64] = "";
    if (r.memberType == MEMBER_TYPE__HORIZONTAL)
        snprintf(clock, sizeof clock, ",  Clock Position = %1d", (int)r.clockPosition);

    char wall[64] = "";
    if (r.wallThickness > 0)
        snprintf(wall, sizeof wall, ",  WT = %4.2f", r.wallThickness);

    char systemTest[100] = "";
    // A system test time of zero leaves the system test line out.
    if (r.systemTestTime != 0)
        FormatLocalTime((time_t)r.systemTestTime, "System Test performed on %d-%b-%y at %H:%M\r", systemTest,
                        sizeof systemTest);

    // The record's text fields may fill their arrays without a terminator. FieldText takes N from
    // each array and adds one.
    const FieldText id(r.testId);
    const FieldText position(r.positionAlongMember);
    const FieldText notes(r.notes);
    char text[FMD_TEXT_LEN];
    snprintf(text, sizeof text,
             "Member ID = %s,  Type = %s,  Size = %s%s\rPosition along Member = %s%s\rSurface Condition = %s,  "
             "Surface Preparation = %s\r%sNotes = %s\r",
             id.text, TEXT_Entry(apcTEXT_MemberType, r.memberType), size, wall, position.text, clock,
             TEXT_Entry(apcTEXT_SurfaceCondition, r.surfaceCondition), preparation, systemTest, notes.text);
    ResetTextBox(ghMainPanel, MAINPANEL_MemberInfoBox, text);

    // The override reason follows the member block, and only for an overridden result.
    if (r.result == FMD_RESULT__FLOODED_OVERRIDDEN) {
        const FieldText reason(r.overrideReason);
        snprintf(text, sizeof text, "Overridden as Flooded, Reason = %s\r", reason.text);
        AppendText(MAINPANEL_MemberInfoBox, text);
    }
}

static void ShowFinalBlock(const FmdTestRecord &r)
{
    // The +1 holds the terminator. The dry text and the test time share this one buffer.
    char block[FINAL_BLOCK_LEN + 1] = "";
    // Only here does a dry test light the lamp, because ShowResultLampAndBox left it off during
    // the cycles.
    if (r.result == FMD_RESULT__DRY) {
        SetLamp(1, LAMP_GREEN);
        ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, apcTEXT_FMDTestResult[FMD_RESULT__DRY]);
        snprintf(block, sizeof block, "\r%s\r\r", apcTEXT_ResultTextbox[WORD_NOT_FLOODED]);
    }
    const struct tm tested = BoundedLocalTime(r.testTimeLocal);
    const size_t used = strlen(block);
    // Writes after any dry text already in the block, into the room that is left.
    strftime(block + used, sizeof block - used, "Tested %d-%b-%y %H:%M", &tested);
    AppendText(MAINPANEL_CycleResultsBox, block);

    // A viewed copy of a logged test shows the member details. A live test hides the box and
    // clears it.
    if (r.flags & FMDTEST_FLAG__VIEW_COPY) {
        ShowMemberBlock(r);
    } else {
        SetCtrlAttribute(ghMainPanel, MAINPANEL_MemberInfoBox, ATTR_VISIBLE, 0);
        ResetTextBox(ghMainPanel, MAINPANEL_MemberInfoBox, "");
    }
}

// Checks the pointer and slot, then updates the lamp and box, adds the cycle line, adds the final
// block on the last cycle of a final record, and plots the A-scan. Returns ERROR__NULL_POINTER for
// a null record and ERROR__DATA for a bad slot.
ResultCode MAINPANEL_DisplayFMDTestCycleResults(const FmdTestRecord *record, int slot)
{
    if (record == nullptr)
        return ERROR__NULL_POINTER;
    // The slot comes from the caller and indexes cycles, so it is checked before use.
    if (slot < 0 || slot >= FMDTEST_MAX_CYCLES)
        return ERROR__DATA;
    const FmdTestRecord &r = *record;
    const FmdCycleResult &c = r.cycles[slot];
    DebugPrintf("MAINPANEL_DisplayFMDTestCycleResults Idx %d, Gm %d\r\n", slot, (int)c.cycleIndex);

    // The unit comes from the cycle's own status bits, not from the record's flags.
    const bool inch = (c.statusBits & CYCLE_BIT__UNITS_INCH) != 0;
    const double position = inch ? c.floodedPosition / kMmPerInch : (double)c.floodedPosition;
    const char *unit = inch ? "inch" : "mm";

    ShowResultLampAndBox(r, position, unit);
    AppendCycleLine(c, slot + 1, position, unit);
    if ((c.statusBits & CYCLE_BIT__FINAL) && (r.flags & FMDTEST_FLAG__FINAL))
        ShowFinalBlock(r);

    // A cycle index outside the gain modes is drawn in the slot it was stored in.
    const int plotSlot = c.cycleIndex >= 0 && c.cycleIndex < FMDTEST_MAX_CYCLES ? c.cycleIndex : slot;
    // Only a selected cycle is drawn as selected and gets the flooded marker.
    const bool selected = (c.statusBits & CYCLE_BIT__SELECTED) != 0;
    DebugPrintf("ASCANGRAPH_PlotAScan Idx %d\r\n", plotSlot);
    // A viewed logged test and a live test are drawn in different trace colours.
    ASCANGRAPH_PlotAScan(c.aScan, plotSlot, 0, 1, selected ? 1 : 0,
                         (r.flags & FMDTEST_FLAG__VIEW_COPY) ? TRACE_VIEWED : TRACE_LIVE);
    if ((c.statusBits & CYCLE_BIT__FLOODED) && selected)
        ASCANGRAPH_MarkFloodedPositionOnXAxis(c.floodedPosition, inch ? 1 : 0);
    return ERROR__SUCCESS;
}

// The ringdown is stored in nanoseconds and shown in microseconds: 1500 gives "1.50 us". %05ld
// pads serial 42 to 00042.
static void FormatSystemTestDetails(const SystemTestRecord &r, const char *prefix, const char *date, char *text,
                                    size_t size)
{
    snprintf(text, size,
             "%sTested %s\nSerial No. %05ld\nGain %d dB\nPot Dia. %d mm\nSignal %d %%\nNoise %d %%\nRingdown "
             "%4.2f us\n",
             prefix, date, (long)r.serialNumber, (int)r.gainDb, (int)r.potDiameter, (int)r.signalPercent,
             (int)r.noisePercent, r.ringdownNs / 1000.0);
}

static void PlotSystemTestAScan(const SystemTestRecord &r)
{
    // The axis range is set before plotting, so the trace uses the system test's range.
    ASCANGRAPH_SetXAxisRangeForSystemTest((uint32_t)r.aScanRange);
    ASCANGRAPH_PlotAScan(r.aScan, 0, 1, 1, 1, TRACE_SYSTEM_TEST);
}

ResultCode MAINPANEL_DisplaySystemTestResults(const SystemTestRecord *record)
{
    if (record == nullptr)
        return ERROR__NULL_POINTER;
    const SystemTestRecord &r = *record;
    char date[100];
    // The date is formatted once for every branch. It stays empty if localtime_r fails.
    FormatLocalTime((time_t)r.testTime, "%d-%b-%y %H:%M", date, sizeof date);
    char text[SYSTEM_TEST_TEXT_LEN];

    // A test that was not run clears the lamp and both boxes but leaves the graphs as they are.
    if (r.verdict == SYSTEMTEST_RESULT__NOT_RUN) {
        SetLamp(0, 0);
        ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, "");
        ResetTextBox(ghMainPanel, MAINPANEL_CycleResultsBox, "");
        return ERROR__SUCCESS;
    }
    if (r.verdict == SYSTEMTEST_RESULT__PASSED) {
        SetLamp(1, LAMP_GREEN);
        ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, "System Test\rPassed");
        FormatSystemTestDetails(r, "", date, text, sizeof text);
        ResetTextBox(ghMainPanel, MAINPANEL_CycleResultsBox, text);
        PlotSystemTestAScan(r);
        return ERROR__SUCCESS;
    }

    SetLamp(1, LAMP_RED);
    ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, "System Test\rFailed");
    // Only the noise and no-signal failures plot the trace. Timeout, lost contact and the other
    // reasons show text alone.
    bool drawAScan = false;
    switch (r.failureReason) {
    case SYSTEMTEST_FAILURE__TIMEOUT:
        snprintf(text, sizeof text, "> System Test\nFAILED (Timeout)\n\nTested %s", date);
        break;
    case SYSTEMTEST_FAILURE__NOISE:
        FormatSystemTestDetails(r, "> System Test\nFAILED (Too Noisy)\n\n", date, text, sizeof text);
        drawAScan = true;
        break;
    case SYSTEMTEST_FAILURE__NO_SIGNAL:
        snprintf(text, sizeof text, "> System Test\nFAILED (No Signal)\n\nTested %s", date);
        drawAScan = true;
        break;
    case SYSTEMTEST_FAILURE__LOST_CONTACT:
        snprintf(text, sizeof text, "> System Test\nFAILED (Lost Contact)\n\nTested %s", date);
        break;
    default:  // the other reasons are named by their own text
        snprintf(text, sizeof text, "> System Test\nFAILED\n%s\n\nTested %s",
                 TEXT_Entry(apcTEXT_SystemTestFailureReason, r.failureReason), date);
        break;
    }
    ResetTextBox(ghMainPanel, MAINPANEL_CycleResultsBox, text);
    if (drawAScan)
        PlotSystemTestAScan(r);
    return ERROR__SUCCESS;
}

ResultCode MAINPANEL_DisplayFMDTestRecord(const FmdTestRecord *record)
{
    if (record == nullptr)
        return ERROR__NULL_POINTER;
    const FmdTestRecord &r = *record;

    // The axis and marker follow the viewed test, but the settings keep the
    // member of the next test: its gains are looked up from them.
    const int32_t keptDiameter = gAppSettings.memberDiameter;
    const int32_t keptUnits = gAppSettings.unitsInch;
    // These two graph calls read the settings, so the viewed test's values go in first and the
    // kept values come back only after both calls.
    gAppSettings.memberDiameter = (int32_t)r.memberDiameter;
    gAppSettings.unitsInch = (r.flags & FMDTEST_FLAG__UNITS_INCH) ? 1 : 0;
    ASCANGRAPH_UpdateXAxisRange();
    ASCANGRAPH_MarkMemberDiameterOnXAxis();
    gAppSettings.memberDiameter = keptDiameter;
    gAppSettings.unitsInch = keptUnits;

    // Clears the boxes before the cycle loop, because each cycle's text is added after what a box
    // already holds.
    MAINPANEL_ClearAllTestResultsAndAScanControls();
    // The count comes from the record: 200 becomes FMDTEST_MAX_CYCLES, and a negative count shows
    // nothing. The result of each cycle call is ignored.
    const int cycles = std::clamp((int)r.cyclesReceived, 0, (int)FMDTEST_MAX_CYCLES);
    for (int slot = 0; slot < cycles; ++slot)
        MAINPANEL_DisplayFMDTestCycleResults(&r, slot);
    return ERROR__SUCCESS;
}

ResultCode MAINPANEL_DisplayLoggedFMDTestResults(const FmdTestRecord *record)
{
    // The viewing flag is set, and the buttons refreshed, only after the record has been shown
    // without error.
    if (const ResultCode shown = MAINPANEL_DisplayFMDTestRecord(record); shown != ERROR__SUCCESS)
        return shown;
    gAppStatus.flags |= APPSTATUS_FLAG__VIEWING_LOGGED_TEST;
    MAINPANEL_UpdateFromStatus();
    return ERROR__SUCCESS;
}

void MAINPANEL_ClearAllTestResultsAndAScanControls(void)
{
    SetCtrlVal(ghMainPanel, MAINPANEL_ResultLamp, 0);
    ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, "");
    ResetTextBox(ghMainPanel, MAINPANEL_CycleResultsBox, "");
    ResetTextBox(ghMainPanel, MAINPANEL_MemberInfoBox, "");
    SetCtrlAttribute(ghMainPanel, MAINPANEL_MemberInfoBox, ATTR_VISIBLE, 0);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_LogResultButton, ATTR_DIMMED, 1);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_OverrideButton, ATTR_DIMMED, 1);
    // Deletes every plot so that no trace from an earlier test stays on the graphs.
    ASCANGRAPH_DeleteAllAScanPlots(1);
    // Draws the cleared controls now instead of when the event loop next runs.
    ProcessDrawEvents();
}

void MAINPANEL_ShowFinishedTestAgain(void)
{
    // Acts only on a test that has finished but has not been logged, and redraws it from
    // FMDTEST_Get.
    if (!FMDTEST_FinishedNotLogged())
        return;
    MAINPANEL_DisplayFMDTestRecord(FMDTEST_Get());
    MAINPANEL_UpdateFromStatus();
}

// Changes only the lamp, the result box and the Override button. The cycle lines and the member
// block stay as they are.
void MAINPANEL_ChangeTestResultToFloodedOverridden(void)
{
    SetLamp(1, LAMP_ORANGE);
    ResetTextBox(ghMainPanel, MAINPANEL_ResultBox, apcTEXT_FMDTestResult[FMD_RESULT__FLOODED_OVERRIDDEN]);
    SetCtrlAttribute(ghMainPanel, MAINPANEL_OverrideButton, ATTR_DIMMED, 1);
}
