// Arbitrary bytes as a survey file into the survey reader. Whatever it reads
// becomes the current survey, whose every test is then read back in full
// (summary, next point ID, encoding) so the sanitizers see any part of it
// that was left unbounded or uninitialised.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/AppStatus.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/SafeFile.h"
#include "platform/ThreadsQueues.h"
#include "platform/UserInterface.h"
#include "survey/Surveys.h"
#include "ui/LogDetailsPanelCallbacks.h"
#include "ui/MainWindow.h"
#include "ui/ReportProgressPanel.h"

// Stand-ins for the window, the popups and the platform: the reader runs
// here as on the main thread, with no popup and no log.
AppStatus gAppStatus;
int LogPrintf(const char *format, ...) { return 0; }
bool PLATFORM_IsMainThread(void) { return true; }
void PLATFORM_RunOnMainThread(const std::function<void()> &task) { task(); }
int PLATFORM_MainThreadId(void) { return 1; }
bool PLATFORM_PostToThread(int, std::function<void()> task)
{
    task();
    return true;
}
int PROGRESSPANEL_DisplayPanel(void) { return 0; }
int PROGRESSPANEL_BuildPanel(const char *, int, const char *) { return 0; }
void PROGRESSPANEL_SetTitle(int, const char *) {}
void PROGRESSPANEL_SetMaximum(int, int) {}
void PROGRESSPANEL_UpdateProgress(int, int, const char *) {}
int PROGRESSPANEL_GetCancelPressed(int) { return 0; }
void PROGRESSPANEL_RemovePanel(int) {}
int PLATFORM_WriteFileReplacingFrom(const char *, SafeFileProducer, void *, FileIdentity *, const FileExpectation *,
                                    bool *)
{
    return SAFEFILE_OPEN_FAILED;
}
int PLATFORM_FileIdentityOf(int, FileIdentity *) { return FILES_ERR_IO; }
int PLATFORM_RemoveLeftoverTemporariesOf(const char *) { return 0; }
FILE *PLATFORM_OpenRegularFile(const char *, int *result)
{
    if (result)
        *result = FILES_ERR_NOT_FOUND;
    return nullptr;
}
int CmtNewTSQ(int, size_t, unsigned int, CmtTSQHandle *queue)
{
    *queue = 1;
    return 0;
}
ResultCode MAINPANEL_DisplayLoggedFMDTestResults(const FmdTestRecord *) { return 0; }
void MAINPANEL_UpdateFMDTestSettings(void) {}
int GenericMessagePopup(const char *, const char *, const char *, const char *, const char *, char *, int, int, int,
                        int, int)
{
    return 2;
}
int LOGDETAILSPANEL_LoadPanel(int, FmdTestRecord *, int) { return 1; }
FmdTestRecord *FMDTEST_Get(void)
{
    static FmdTestRecord live;
    return &live;
}
uint32_t FMDTEST_SetLoggedInSurvey(void) { return 0; }
int SURVEYGRID_PopulateTable(ListType) { return 0; }
void SURVEYGRID_NoteRowsChanged(int, int) {}
void SURVEYGRID_ForgetRows(void) {}
void SURVEYGRID_UpdateInfoMessage(SurveyHeader *) {}

static volatile uint32_t gSink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (SURVEYS_Init(), true);
    (void)once;
    if (size == 0)
        return 0;
    FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!file)
        return 0;
    static char buffer[8192];  // not a fresh buffer per input
    setvbuf(file, buffer, _IOFBF, sizeof buffer);
    const int estimate = size < SURVEY_HEADER_SIZE ? 0 : int((size - SURVEY_HEADER_SIZE) / SURVEY_RECORD_SIZE);
    SURVEYS_ReadFromOpenFile(file, "fuzz.csf", estimate);
    fclose(file);

    SurveyTestSummary summary;
    SURVEYS_GetTestSummary(&summary);
    SURVEYS_InsertCursor_Update();
    char id[FMDTEST_TEST_ID_LEN];
    SURVEYS_GetNextPointID(id);
    std::vector<uint8_t> bytes;
    SURVEYS_WriteHeader(bytes, SURVEY_Get());
    const int n = SURVEYS_NumberOfTestResults();
    for (int i = 1; i <= n; ++i) {
        FmdTestRecord t;
        SURVEYS_GetCopyTestResults(i, &t);
        SURVEYS_WriteTest(bytes, &t);
    }
    uint32_t sum = uint32_t(summary.total + id[0]);
    for (uint8_t b : bytes)
        sum += b;
    gSink = gSink + sum;
    SurveyHeader empty = {};
    SURVEYS_Create(&empty);
    return 0;
}
