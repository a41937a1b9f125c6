// The test-setup dialog. It exists only while TestSetupPanel_LoadPanel runs;
// the operator edits a working copy of the settings, and only the member's
// diameter, units and type reach gAppSettings, on OK.
#include "ui/TestSetupPanel.h"

#include <algorithm>
#include <cmath>

#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "MainWindowUI.h"

static const char *const kPanelFile = "MainWindowUI.uir";
// The dialog converts with the single-precision value of 25.4.
static const double kMmPerInch = (double)25.4f;
// The inch limits are the exact quotients of the mm limits.
static const double kMinMm = MEMBER_DIAMETER_MIN_MM;
static const double kMaxMm = MEMBER_DIAMETER_MAX_MM;
static const double kInchIncrement = (double)0.1f;
// The inch value on show is the millimetres divided by 25.4; multiplying it
// back can land a hair below the whole number, and without this allowance an
// unchanged entry would lose a millimetre. It is far below any typed step.
static const double kRoundingAllowance = 1e-9;
// Types offered, in ring order; Diagonal (2) is not among them.
static const int kOfferedTypes[] = {MEMBER_TYPE__HORIZONTAL, MEMBER_TYPE__VERTICAL, MEMBER_TYPE__HORIZ_DIAGONAL,
                                    MEMBER_TYPE__VERT_DIAGONAL};

static struct {
    int panel;
    AppSettings working;
    volatile int done;
    int ok;
} s;

int32_t TestSetupPanel_MillimetresFromEntry(double shown, int unitsInch)
{
    if (std::isnan(shown))
        return MEMBER_DIAMETER_MIN_MM;
    const double mm = std::trunc((unitsInch ? shown * kMmPerInch : shown) + kRoundingAllowance);
    return (int32_t)std::clamp(mm, kMinMm, kMaxMm);
}

double TestSetupPanel_EntryFromMillimetres(int32_t diameter, int unitsInch)
{
    return unitsInch ? diameter / kMmPerInch : (double)diameter;
}

void TestSetupPanel_FillMemberTypeRing(void)
{
    ClearListCtrl(s.panel, TESTSETUP_MemberType);
    for (int type : kOfferedTypes)
        InsertListItem(s.panel, TESTSETUP_MemberType, -1, apcTEXT_MemberType[type], type);
}

void TestSetupPanel_UpdateControls(void)
{
    const int panel = s.panel;
    const int diameter = TESTSETUP_MemberDiameter;
    const int inch = s.working.unitsInch != 0;
    if (inch) {
        SetCtrlAttribute(panel, diameter, ATTR_MIN_VALUE, kMinMm / 25.4);
        SetCtrlAttribute(panel, diameter, ATTR_MAX_VALUE, kMaxMm / 25.4);
        SetCtrlAttribute(panel, diameter, ATTR_PRECISION, 1);
        SetCtrlAttribute(panel, diameter, ATTR_INCR_VALUE, kInchIncrement);
    } else {
        // Limits in this order, so the minimum never passes the maximum.
        SetCtrlAttribute(panel, diameter, ATTR_MAX_VALUE, kMaxMm);
        SetCtrlAttribute(panel, diameter, ATTR_MIN_VALUE, kMinMm);
        SetCtrlAttribute(panel, diameter, ATTR_PRECISION, 0);
        SetCtrlAttribute(panel, diameter, ATTR_INCR_VALUE, 1.0);
    }
    SetCtrlVal(panel, TESTSETUP_InchButton, inch);
    SetCtrlVal(panel, TESTSETUP_MmButton, !inch);
    SetCtrlVal(panel, diameter, TestSetupPanel_EntryFromMillimetres(s.working.memberDiameter, inch));
    // A type without an item (Diagonal from the stored settings) leaves the
    // ring as it is; the working type keeps its value.
    SetCtrlVal(panel, TESTSETUP_MemberType, (int)s.working.memberType);
}

static void LogSetup(void)
{
    const char *type = TEXT_Entry(apcTEXT_MemberType, gAppSettings.memberType);
    if (gAppSettings.unitsInch)
        LogPrintf("FMD Test Setup : Size=%4.1f In Type=%s", gAppSettings.memberDiameter / kMmPerInch, type);
    else
        LogPrintf("FMD Test Setup : Size=%4.0f mm Type=%s", (double)gAppSettings.memberDiameter, type);
}

int TestSetupPanel_LoadPanel(void)
{
    s.panel = LoadPanel(0, kPanelFile, TESTSETUP);
    if (s.panel <= 0) {
        s.panel = 0;
        return 1;
    }
    s.working = gAppSettings;
    s.ok = 0;
    TestSetupPanel_FillMemberTypeRing();
    TestSetupPanel_UpdateControls();
    InstallPopup(s.panel);
    s.done = 0;

    PLATFORM_RunEventsUntil(&s.done);

    int result = 1;
    if (s.ok) {
        gAppSettings.memberDiameter = APPSETTINGS_BoundMemberDiameter(s.working.memberDiameter);
        gAppSettings.unitsInch = s.working.unitsInch;
        gAppSettings.memberType = s.working.memberType;
        gAppStatus.flags |= APPSTATUS_FLAG__MEMBER_CONFIRMED;
        LogSetup();
        result = 0;
    }
    DiscardPanel(s.panel);
    s.panel = 0;
    return result;
}

int cbTestSetupPanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_CLOSE)
        s.done = 1;
    return 0;
}

int cbTestSetupControls(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case TESTSETUP_TestSetupOkButton:
        s.ok = 1;
        s.done = 1;
        break;
    case TESTSETUP_MemberType: {
        int type = 0;
        if (GetCtrlVal(panel, control, &type) >= 0)
            s.working.memberType = type;
        break;
    }
    case TESTSETUP_TestSetupCancelButton:
        s.done = 1;
        break;
    case TESTSETUP_InchButton:
        s.working.unitsInch = 1;
        TestSetupPanel_UpdateControls();
        break;
    case TESTSETUP_MmButton:
        s.working.unitsInch = 0;
        TestSetupPanel_UpdateControls();
        break;
    case TESTSETUP_MemberDiameter: {
        double shown = 0;
        if (GetCtrlVal(panel, control, &shown) >= 0) {
            s.working.memberDiameter = TestSetupPanel_MillimetresFromEntry(shown, s.working.unitsInch);
            TestSetupPanel_UpdateControls();
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
