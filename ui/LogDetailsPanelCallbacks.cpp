// Owns the log details dialog while it is open and the clock position and
// wall thickness it remembers for the next test (for the whole run, not
// stored).
#include "ui/LogDetailsPanelCallbacks.h"

#include <cstring>

#include "core/AppSettings.h"
#include "platform/UserInterface.h"
#include "survey/Surveys.h"
#include "MainWindowUI.h"

namespace {

// The remembered values start at clock 6 and wall 0.0 and last for the run. The callbacks set done
// and ok while LoadPanel waits on done. panel is 0 while no dialog is open.
struct LogDetailsModule {
    int clockPosition = 6;
    double wallThickness = 0.0;
    int surfaceCondition = 0;
    volatile int done = 0;
    volatile int ok = 0;
    int panel = 0;
};
LogDetailsModule s;

// Toggle i stands for condition i + 1, the numbering that SetSurfaceCondition uses.
const int kConditionControls[] = {LOGPANEL_ConditionGood, LOGPANEL_ConditionLight, LOGPANEL_ConditionModerate,
                                  LOGPANEL_ConditionHeavy};
// Each row pairs a preparation toggle with its bit in surfacePreparation.
const int kPreparation[][2] = {{LOGPANEL_PrepHammering, SURFACE_PREP__HAMMERING},
                               {LOGPANEL_PrepFiling, SURFACE_PREP__FILING},
                               {LOGPANEL_PrepGrinding, SURFACE_PREP__GRINDING}};

// A fixed record field shown as a text: it may fill its field without a terminator.
template <size_t N> void ShowText(int control, const char (&field)[N])
{
    // The buffer is one byte longer than the field, so a full field with no terminator still shows
    // all N characters.
    char text[N + 1];
    memcpy(text, field, N);
    text[N] = '\0';
    SetCtrlVal(s.panel, control, text);
}

// Reads a control back into a field, cut to leave room for a terminator.
template <size_t N> void ReadText(int control, char (&field)[N])
{
    char text[N];
    text[0] = '\0';
    GetCtrlVal(s.panel, control, text);
    // At most N - 1 characters are kept and the rest of the field is zeroed. For N of 8,
    // "ABCDEFGHIJ" is stored as "ABCDEFG" plus a terminator.
    memset(field, 0, N);
    memcpy(field, text, strnlen(text, N - 1));
}

void ShowRecord(const FmdTestRecord &record)
{
    ShowText(LOGPANEL_Location, record.location);
    ShowText(LOGPANEL_TestId, record.testId);
    ShowText(LOGPANEL_Position, record.positionAlongMember);
    // Notes is a text box, so it is emptied before the record's text is shown.
    ResetTextBox(s.panel, LOGPANEL_Notes, "");
    ShowText(LOGPANEL_Notes, record.notes);
    for (const auto &prep : kPreparation)
        SetCtrlVal(s.panel, prep[0], (record.surfacePreparation & prep[1]) ? 1 : 0);
    SetCtrlVal(s.panel, LOGPANEL_ClockPosition, record.clockPosition);
    SetCtrlVal(s.panel, LOGPANEL_WallThickness, record.wallThickness);
    // This runs after the preparation toggles are set. For any condition other than moderate or
    // heavy, it clears those ticks again and dims the toggles.
    LOGDETAILSPANEL_SetSurfaceCondition(record.surfaceCondition);
    LOGDETAILSPANEL_SetMemberType(record.memberType);
}

void ReadRecord(int surveyType, FmdTestRecord &record)
{
    // In a work plan, Location and ID are read-only and keep the record's values.
    if (!SURVEYS_IsWorkPlan(surveyType)) {
        ReadText(LOGPANEL_Location, record.location);
        ReadText(LOGPANEL_TestId, record.testId);
    }
    ReadText(LOGPANEL_Position, record.positionAlongMember);
    ReadText(LOGPANEL_Notes, record.notes);
    // Rebuilt from the ticks, so an unticked toggle clears its bit.
    record.surfacePreparation = 0;
    for (const auto &prep : kPreparation) {
        int ticked = 0;
        GetCtrlVal(s.panel, prep[0], &ticked);
        if (ticked)
            record.surfacePreparation |= prep[1];
    }
    // The condition comes from the last toggle pressed, as kept in the module, not from reading
    // the controls.
    record.surfaceCondition = s.surfaceCondition;
    int clock = 0;
    GetCtrlVal(s.panel, LOGPANEL_ClockPosition, &clock);
    double wall = 0.0;
    GetCtrlVal(s.panel, LOGPANEL_WallThickness, &wall);
    // Both are also remembered as the starting values for the next logged test.
    record.clockPosition = s.clockPosition = clock;
    record.wallThickness = s.wallThickness = wall;
}

}  // namespace

int LOGDETAILSPANEL_LoadPanel(int surveyType, FmdTestRecord *record, int mode)
{
    // 1 for a null record or while a dialog is already open.
    if (!record || s.panel > 0)
        return 1;
    s.panel = LoadPanel(0, "MainWindowUI.uir", LOGPANEL);
    if (s.panel <= 0) {
        s.panel = 0;
        return 1;
    }
    const bool logging = mode == LOGDETAILS_MODE__LOG;
    SetPanelAttribute(s.panel, ATTR_TITLE, logging ? "Log Test Results" : "Edit Test Results");
    SetCtrlAttribute(s.panel, LOGPANEL_LogButton, ATTR_LABEL_TEXT, logging ? "__Log Result" : "__Save");
    // Logging starts from the remembered values. They are written into the record before the
    // dialog opens, so they stay there even when it is cancelled.
    if (logging) {
        record->clockPosition = s.clockPosition;
        record->wallThickness = s.wallThickness;
    }
    ShowRecord(*record);
    if (SURVEYS_IsWorkPlan(surveyType)) {
        SetCtrlAttribute(s.panel, LOGPANEL_Location, ATTR_CTRL_MODE, VAL_INDICATOR);
        SetCtrlAttribute(s.panel, LOGPANEL_TestId, ATTR_CTRL_MODE, VAL_INDICATOR);
    }

    // Cleared on every run, so an earlier confirmation cannot carry over.
    s.ok = 0;
    s.done = 0;
    InstallPopup(s.panel);
    // Returns once done is non-zero: after Log with a non-blank ID, Cancel or the close box.
    PLATFORM_RunEventsUntil(&s.done);
    int result = 1;
    if (s.ok) {
        // Read back only after Log. The controls are read here, so this must come before the panel
        // is discarded.
        ReadRecord(surveyType, *record);
        result = 0;
    }
    HidePanel(s.panel);
    DiscardPanel(s.panel);
    s.panel = 0;
    return result;
}

int LOGDETAILSPANEL_GetSurveyClockPosition(void) { return s.clockPosition; }

double LOGDETAILSPANEL_GetSurveyWallThickness(void) { return s.wallThickness; }

int LOGDETAILSPANEL_GetSurveySurfaceConfition(void) { return s.surfaceCondition; }

void LOGDETAILSPANEL_SetSurfaceCondition(int condition)
{
    s.surfaceCondition = condition;
    // Exactly one toggle is ticked for conditions 1..4, and any other value unticks all four.
    for (int i = 0; i < 4; ++i)
        SetCtrlVal(s.panel, kConditionControls[i], condition == i + 1 ? 1 : 0);
    const bool allowed = condition == SURFACE_CONDITION__MODERATE || condition == SURFACE_CONDITION__HEAVY;
    for (const auto &prep : kPreparation) {
        if (!allowed)
            SetCtrlVal(s.panel, prep[0], 0);
        SetCtrlAttribute(s.panel, prep[0], ATTR_DIMMED, allowed ? 0 : 1);
    }
}

void LOGDETAILSPANEL_SetMemberType(int memberType)
{
    LOGDETAILSPANEL_EnableClockPosition(memberType == MEMBER_TYPE__HORIZONTAL ? 1 : 0);
}

void LOGDETAILSPANEL_EnableClockPosition(int enable)
{
    SetCtrlAttribute(s.panel, LOGPANEL_ClockPosition, ATTR_DIMMED, enable ? 0 : 1);
    SetCtrlAttribute(s.panel, LOGPANEL_ClockUnits, ATTR_DIMMED, enable ? 0 : 1);
}

int LOGDETAILSPANEL_CheckIDNotBlank(void)
{
    // Only an empty text counts as blank; an ID made of spaces passes.
    char id[255] = "";
    GetCtrlVal(s.panel, LOGPANEL_TestId, id);
    if (id[0] == '\0') {
        MessagePopup("Test Results", "ID can't be blank.");
        return 0;
    }
    return 1;
}

int cbLogPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        s.done = 1;
    return 0;
}

int cbLogPanelControlCallbacks(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case LOGPANEL_ConditionGood: LOGDETAILSPANEL_SetSurfaceCondition(SURFACE_CONDITION__GOOD); break;
    case LOGPANEL_ConditionLight: LOGDETAILSPANEL_SetSurfaceCondition(SURFACE_CONDITION__LIGHT); break;
    case LOGPANEL_ConditionModerate: LOGDETAILSPANEL_SetSurfaceCondition(SURFACE_CONDITION__MODERATE); break;
    case LOGPANEL_ConditionHeavy: LOGDETAILSPANEL_SetSurfaceCondition(SURFACE_CONDITION__HEAVY); break;
    case LOGPANEL_LogButton:
        // A blank ID leaves done at 0, so the dialog stays open after the message.
        s.done = LOGDETAILSPANEL_CheckIDNotBlank();
        if (s.done)
            s.ok = 1;
        break;
    // Cancel ends the wait without ok, so the record is not read back.
    case LOGPANEL_CancelButton: s.done = 1; break;
    default: break;
    }
    return 0;
}
