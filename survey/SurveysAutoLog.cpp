// Automatic logging of a finished test while a survey command may hold the
// survey. A save keeps the survey but reads it on its worker, so a test that
// finishes during one waits, as a copy, and goes in as soon as the save
// ends. New, Open and the work-plan import may replace the survey, so a test
// that finishes while one of them runs waits for its end: a command that
// replaced nothing logs it into the survey on view; after a replacement the
// operator is told, and logs it with Log Result. No test starts while one
// waits (SURVEYS_FinishedTestWaits). Main thread.
#include "survey/Surveys.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/AppLog.h"
#include "core/FMDTest.h"
#include "core/TextStrings.h"
#include "platform/UserInterface.h"
#include "ui/MainWindow.h"

namespace {

// A test that finished during a save: the record as it was then, and which
// start of the live record it was.
struct WaitingTest {
    FmdTestRecord copy;
    uint32_t serial;
};

struct AutoLogModule {
    std::vector<WaitingTest> waiting;  // oldest first
    int replacing;                     // commands replacing the survey, nested
    unsigned replacementsBefore;       // the survey's replacement count when the outermost began
    int notLogged;                     // tests that finished while one ran
    uint32_t lastNotLogged;            // the live record's serial for the last of them
    bool forOperator;                  // that test waits for Log Result, the survey having been replaced
};
AutoLogModule s_autoLog;

bool Finished(const FmdTestRecord &t)
{
    return (t.flags & FMDTEST_FLAG__FINAL) != 0 && (t.flags & FMDTEST_FLAG__LOGGED) == 0;
}

// The live record is still the test of that serial, finished and not logged.
bool StillWaiting(uint32_t serial) { return serial == FMDTEST_GetSerial() && Finished(*FMDTEST_Get()); }

std::string IdOf(const FmdTestRecord &t) { return std::string(t.testId, strnlen(t.testId, sizeof t.testId)); }

std::string NotLoggedText(int count, bool stillLive)
{
    char text[400];
    if (count == 1)
        snprintf(text, sizeof text, "%s%s",
                 "An FMD test finished while a survey was being opened, created or imported, so it has not been "
                 "logged.",
                 stillLive ? "\r\rPress Log Result to log it into the survey now on view."
                           : "\r\rIt can no longer be logged: a newer test has replaced it.");
    else
        snprintf(text, sizeof text, "%d %s%s", count,
                 "FMD tests finished while a survey was being opened, created or imported, so they have not been "
                 "logged.",
                 stillLive ? "\r\rThe last of them can still be logged: press Log Result to log it into the survey "
                             "now on view."
                           : "\r\rThey can no longer be logged: a newer test has replaced them.");
    return text;
}

}  // namespace

void SURVEYS_AutoLogTest(void)
{
    const FmdTestRecord *live = FMDTEST_Get();
    if (!Finished(*live))
        return;
    if (s_autoLog.replacing > 0) {
        // Whether it goes into the survey on view is known only once the
        // command ends and has, or has not, replaced it.
        s_autoLog.notLogged++;
        s_autoLog.lastNotLogged = FMDTEST_GetSerial();
        LogPrintf("SURVEYS_AutoLogTest :: Survey Being Replaced, Test Not Logged");
        return;
    }
    if (SURVEYS_IsOperationInProgress()) {
        // A save is reading the survey. A new test may replace the live
        // record before it ends, so the test waits as a copy.
        s_autoLog.waiting.push_back({*live, FMDTEST_GetSerial()});
        LogPrintf("SURVEYS_AutoLogTest :: Survey Being Saved, Test Logged When It Ends");
        return;
    }
    SURVEYS_LogCurrentTestIntoSurvey(0);
}

int SURVEYS_LogTestsFinishedDuringSave(void)
{
    std::vector<WaitingTest> waiting;
    waiting.swap(s_autoLog.waiting);
    int logged = 0;
    for (WaitingTest &w : waiting) {
        // Still the live test: that record is logged, with whatever the
        // operator did to it since, and Log Result then refuses it. A newer
        // test in its place is not touched; the copy goes in instead.
        const bool stillLive = w.serial == FMDTEST_GetSerial();
        if (stillLive && !Finished(*FMDTEST_Get()))
            continue;
        const int result = stillLive ? SURVEYS_LogCurrentTestIntoSurvey(0) : SURVEYS_LogTestCopyIntoSurvey(&w.copy);
        if (result == 0) {
            logged++;
            LogPrintf("SURVEYS_AutoLogTest :: Test %s Logged After The Save",
                      IdOf(stillLive ? *FMDTEST_Get() : w.copy).c_str());
        } else {
            LogPrintf("SURVEYS_AutoLogTest :: Test Not Logged After The Save");
        }
    }
    if (!waiting.empty())
        MAINPANEL_UpdateFromStatus();
    return logged;
}

void SURVEYS_LiveTestChanged(void)
{
    for (WaitingTest &w : s_autoLog.waiting)
        if (w.serial == FMDTEST_GetSerial())
            w.copy = *FMDTEST_Get();
}

bool SURVEYS_FinishedTestWaitsForCommand(void)
{
    return !s_autoLog.waiting.empty() || (s_autoLog.replacing > 0 && s_autoLog.notLogged > 0);
}

bool SURVEYS_FinishedTestWaits(void)
{
    return SURVEYS_FinishedTestWaitsForCommand() ||
           (s_autoLog.forOperator && StillWaiting(s_autoLog.lastNotLogged)) || SURVEYS_TestRefusedByItsPoint();
}

void SURVEYS_BeginReplacing(void)
{
    if (s_autoLog.replacing++ > 0)
        return;
    s_autoLog.notLogged = 0;
    s_autoLog.replacementsBefore = SURVEYS_ReplacementCount();
}

void SURVEYS_EndReplacing(void)
{
    if (s_autoLog.replacing <= 0 || --s_autoLog.replacing > 0)
        return;
    const bool replaced = SURVEYS_ReplacementCount() != s_autoLog.replacementsBefore;
    const int finishedMeanwhile = s_autoLog.notLogged;
    s_autoLog.notLogged = 0;
    int count = finishedMeanwhile;
    bool stillLive = count > 0 && StillWaiting(s_autoLog.lastNotLogged);
    if (stillLive && !replaced) {
        // Cancelled, or ended without a survey read: the survey on view is
        // the one the test was run for, and it goes in as it would have. A
        // point of another member refuses it, and the operator was told.
        if (SURVEYS_LogCurrentTestIntoSurvey(0) == 0) {
            LogPrintf("SURVEYS_AutoLogTest :: Test %s Logged, The Survey Was Not Replaced",
                      IdOf(*FMDTEST_Get()).c_str());
            count--;
            stillLive = false;
        } else if (SURVEYS_TestRefusedByItsPoint()) {
            count--;
            stillLive = false;
        }
    }
    if (finishedMeanwhile > 0)
        s_autoLog.forOperator = stillLive;
    if (finishedMeanwhile == 0 && !replaced)
        return;
    // A replacement cleared the results area: a finished test not logged
    // yet is put back on view with Log Result lit, so that Log Result logs
    // the test on view, with or without the instrument's status.
    if (replaced || stillLive)
        MAINPANEL_ShowFinishedTestAgain();
    if (finishedMeanwhile > 0)
        MAINPANEL_UpdateFromStatus();
    if (count > 0)
        MessagePopup(TEXT_GetAppName(), NotLoggedText(count, stillLive).c_str());
}
