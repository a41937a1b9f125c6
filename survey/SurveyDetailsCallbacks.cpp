// The survey-details dialog. It exists only while SDC_LoadPanel runs; the
// header it is given changes only after OK, each text bounded by its field.
#include "survey/SurveyDetailsCallbacks.h"

#include <cstddef>
#include <cstring>

#include "platform/UserInterface.h"
#include "survey/Surveys.h"
#include "MainWindowUI.h"

static const char *const kPanelFile = "MainWindowUI.uir";

// The dialog's state, shared by SDC_LoadPanel and the two callbacks: panel is nonzero only while a
// dialog runs, done ends its event loop, and ok records that OK ended it.
static struct {
    int panel;
    volatile int done;
    int ok;
} s;

// One header text: its control, its byte offset in SurveyHeader and its field's size, which
// includes room for the terminating zero.
struct TextField {
    int control;
    size_t offset;
    size_t size;
};
#define SURVEY_FIELD(control, member) {control, offsetof(SurveyHeader, member), sizeof(SurveyHeader::member)}
static const TextField kFields[] = {
    SURVEY_FIELD(SURVEYDETAILS_SurveyTitle, title),
    SURVEY_FIELD(SURVEYDETAILS_SurveyClient, client),
    SURVEY_FIELD(SURVEYDETAILS_SurveyLocation, location),
    SURVEY_FIELD(SURVEYDETAILS_SurveyAssetReference, assetReference),
    SURVEY_FIELD(SURVEYDETAILS_SurveyCompany, surveyCompany),
    SURVEY_FIELD(SURVEYDETAILS_SurveyStartDate, startDate),
    SURVEY_FIELD(SURVEYDETAILS_SurveyEndDate, endDate),
    SURVEY_FIELD(SURVEYDETAILS_SurveyReportNumber, reportNumber),
    SURVEY_FIELD(SURVEYDETAILS_SurveySurveyor, surveyor),
    SURVEY_FIELD(SURVEYDETAILS_SurveyNotes, notes),
};
#undef SURVEY_FIELD

static bool IsWorkPlan(int type) { return type == SURVEY_TYPE__WORKPLAN_FIXED || type == SURVEY_TYPE__WORKPLAN_OPEN; }

static void ShowHeader(int panel, const SurveyHeader *header)
{
    for (const TextField &f : kFields) {
        const char *field = (const char *)header + f.offset;
        char text[SURVEY_TEXT_LEN + 1] = "";
        // At most f.size bytes are copied, so a field filled to its end without a zero still shows
        // as a terminated text.
        memcpy(text, field, strnlen(field, f.size));
        // An entry limit of size - 1 leaves room for the zero that ReadHeader keeps.
        SetCtrlAttribute(panel, f.control, ATTR_MAX_ENTRY_LENGTH, (int)f.size - 1);
        SetCtrlVal(panel, f.control, text);
    }
    const bool plan = IsWorkPlan(header->surveyType);
    // The fixed/open switch is dimmed for any survey that is not a work plan, and it is on only
    // for a fixed plan.
    SetCtrlAttribute(panel, SURVEYDETAILS_WorkPlanFixedSwitch, ATTR_DIMMED, plan ? 0 : 1);
    SetCtrlVal(panel, SURVEYDETAILS_WorkPlanFixedSwitch, header->surveyType == SURVEY_TYPE__WORKPLAN_FIXED ? 1 : 0);
}

// Each field keeps its terminating zero: at most size - 1 characters.
static void ReadHeader(int panel, SurveyHeader *header)
{
    for (const TextField &f : kFields) {
        char text[SURVEY_TEXT_LEN + 1] = "";
        PLATFORM_GetCtrlValText(panel, f.control, text, f.size);
        char *field = (char *)header + f.offset;
        // The whole field is cleared first so no old bytes follow the new text; for example, a
        // field of size 32 gets at most 31 characters and then zeros.
        memset(field, 0, f.size);
        memcpy(field, text, strnlen(text, f.size - 1));
    }
    // Only a work plan's type is changed, between fixed and open; any other survey type is kept.
    if (IsWorkPlan(header->surveyType)) {
        int fixed = 0;
        GetCtrlVal(panel, SURVEYDETAILS_WorkPlanFixedSwitch, &fixed);
        header->surveyType = fixed ? SURVEY_TYPE__WORKPLAN_FIXED : SURVEY_TYPE__WORKPLAN_OPEN;
    }
}

bool SDC_DetailsDiffer(const SurveyHeader *a, const SurveyHeader *b)
{
    for (const TextField &f : kFields)
        if (strncmp((const char *)a + f.offset, (const char *)b + f.offset, f.size) != 0)
            return true;
    return a->surveyType != b->surveyType;
}

int SDC_LoadPanel(SurveyHeader *header, int fill)
{
    // Refuses a null header, and a second dialog while s.panel shows one is open.
    if (!header || s.panel != 0)
        return 1;
    const int panel = LoadPanel(0, kPanelFile, SURVEYDETAILS);
    if (panel <= 0)
        return 1;
    s.panel = panel;
    // With fill 0 the header's texts are not shown, yet OK still overwrites them with what the
    // controls hold.
    if (fill)
        ShowHeader(panel, header);
    // Reset here so an earlier dialog's answer does not carry over.
    s.ok = 0;
    s.done = 0;
    InstallPopup(panel);
    DisplayPanel(panel);
    // Blocks here, handling events, until a callback sets done.
    PLATFORM_RunEventsUntil(&s.done);

    int result = 1;
    if (s.ok) {
        // The controls are read before the panel is discarded.
        ReadHeader(panel, header);
        result = 0;
    }
    HidePanel(panel);
    DiscardPanel(panel);
    s.panel = 0;
    return result;
}

int cbSurveyDetailsControls(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == SURVEYDETAILS_SurveyDetailsOkButton) {
        s.ok = 1;
        s.done = 1;
    } else if (control == SURVEYDETAILS_SurveyDetailsCancelButton) {
        s.done = 1;
    }
    return 0;
}

int cbSurveyInfoPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    // Closing the window ends the dialog like Cancel, with ok left at 0.
    if (event == EVENT_CLOSE)
        s.done = 1;
    return 0;
}
