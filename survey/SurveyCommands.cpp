// The survey commands and their workers. A command that reads or writes a
// file marks the survey busy, starts its worker, and waits for the worker's
// one message on its result queue while it keeps processing events; the
// busy mark keeps every other command off the survey until the message has
// been taken.
#include "survey/SurveyCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/MyFileUtils.h"
#include "core/Orvandel.h"
#include "core/TextStrings.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/ThreadsQueues.h"
#include "platform/UserInterface.h"
#include "survey/RecentSurveyList.h"
#include "survey/SurveyDetailsCallbacks.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "ui/MainMenu.h"
#include "ui/MainWindow.h"

namespace {

// The worker's result wakes the wait (PostResult); the limit only bounds a
// wake-up that never comes.
const double kResultWaitLimitSeconds = 0.5;
const int kMinPathLength = 4;
const char kFilePattern[] = "*.csf";
const char kBusyText[] = "A survey is being opened or saved.\r\rPlease wait until it has finished.";
const char kQuestionStart[] = "Survey '";
const char kQuestionEnd[] = "' is un-saved.\r\rDo you want to save changes made to this survey?\r";
const char kEllipsis[] = "...";
const char kLoggedMeanwhile[] = "An FMD test finished meanwhile and has been logged into the survey, which is now "
                                "un-saved.\r\rThe survey has been kept so that the test is not lost.";
const char kChangedStart[] = "The survey file '";
const char kChangedEnd[] = "' has been changed by another program since it was opened or saved here.\r\rSave over it?";

struct PathCopy {
    char path[SURVEY_PATH_LEN];
};

// The workers read the current path once, into a copy of their own.
PathCopy CurrentPathCopy(void)
{
    PathCopy copy;
    snprintf(copy.path, sizeof copy.path, "%s", SURVEYS_GetCurrentPath());
    return copy;
}

void PostResult(CmtTSQHandle queue, int32_t kind, int32_t code)
{
    SurveyResultMessage message;
    memset(&message, 0, sizeof message);
    message.kind = kind;
    message.code = code;
    CmtWriteTSQData(queue, &message, 1, 0, nullptr);
    // The command waits for its next event between looks at the queue, and a
    // message in the queue is none: an empty task wakes it at once.
    PLATFORM_PostToThread(PLATFORM_MainThreadId(), [] {});
}

// Runs the worker and waits for its message with the window alive. 0, or
// the thread pool's error when the worker could not be started.
int RunWorker(ThreadFunctionPtr worker, CmtTSQHandle queue, SurveyResultMessage *result)
{
    if (queue <= 0)
        return CMT_ERR_INVALID_HANDLE;
    SURVEYS_SetOperationInProgress(1);
    if (const int status = CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, worker, nullptr, nullptr);
        status < 0) {
        SURVEYS_SetOperationInProgress(0);
        return status;
    }
    // The queue is looked at after the events, so a wake-up taken by them
    // cannot hide a message that arrived before it: the wait then sleeps
    // until the next event, also after a quit request, instead of polling.
    for (;;) {
        ProcessSystemEvents();
        if (CmtReadTSQData(queue, result, 1, 0, 0) == 1)
            break;
        PLATFORM_WaitForEvents(kResultWaitLimitSeconds);
    }
    SURVEYS_SetOperationInProgress(0);
    return 0;
}

void FailurePopupWithReason(const char *what, const char *reason)
{
    char text[400];
    snprintf(text, sizeof text, "%s\r\r[%s]", what, reason);
    MessagePopup(TEXT_GetAppName(), text);
}

void FailurePopup(const char *what, int code) { FailurePopupWithReason(what, TEXT_ErrorMessage(abs(code))); }

// A worker that never ran did nothing: the operator is told, as of a failure.
void WorkerNotStarted(const char *what, const char *logName, int status)
{
    char reason[256] = "";
    CmtGetErrorMessage(status, reason);
    FailurePopupWithReason(what, reason);
    LogPrintf("%s :: CmtScheduleThreadPoolFunction Failed (%s)", logName, reason);
}

// File dialog for a survey file; false when nothing was chosen.
bool ChooseFile(const char *title, int button, char (&path)[SURVEY_PATH_LEN])
{
    char folder[RECENT_SURVEY_PATH_LEN] = "";
    RECENTSURVEYLIST_GetLastDirectory(folder);
    if (folder[0] == '\0')
        ORVANDEL_GetMyDocumentsPath(folder, sizeof folder);
    path[0] = '\0';
    return FileSelectPopupEx(folder, kFilePattern, kFilePattern, title, button, 0, 1, path) != VAL_NO_FILE_SELECTED;
}

// The survey's file-name field shows the name of its file; the path itself
// keeps the file system's bytes.
void ShowFileName(const char *path, char (&fileName)[SURVEY_FILE_NAME_LEN])
{
    memset(fileName, 0, sizeof fileName);
    const std::string name = PLATFORM_PathDisplayText(MYFILEUTILS_ExtractFilename(path));
    memcpy(fileName, name.data(), std::min(name.size(), sizeof fileName - 1));
}

// The chosen path becomes the current path and names the survey's file.
// Taken as soon as the dialog returns, with what its save expects to find
// there: the survey's own file as this program last read or wrote it, as for
// Save, even when another copy has replaced it since; the file the operator
// agreed in the dialog to replace, as it is now; or none for a new name.
bool TakeChosenPath(const char *path)
{
    FileExpectation expected = SURVEYS_ExpectedFile();
    if (!PLATFORM_SameFilePlace(SURVEYS_GetCurrentPath(), path)) {
        FileIdentity there;
        expected = PLATFORM_FileIdentityAt(path, &there) == 0 ? FileExpectation{EXPECT_THIS_FILE, there}
                                                                : FileExpectation{EXPECT_NO_FILE, {}};
    }
    if (SURVEYS_SetCurrentPath(path) != 0)
        return false;
    SURVEYS_ExpectFile(path, expected);
    if (SurveyHeader *survey = SURVEY_Get())
        ShowFileName(path, survey->fileName);
    return true;
}

// Another program (a second copy of this one) has put a file at path that
// its save does not expect: saved the survey file since it was read or
// written here, or a file where the operator chose a new name or another
// file. A file gone since, or a link to none, holds nothing to lose; a path
// that cannot be looked at at all is left to the save to fail on. *now is
// the file as it was found.
bool ChangedByAnother(const char *path, FileIdentity *now)
{
    return PLATFORM_LookAtExpectedFile(path, SURVEYS_ExpectedFile(), now) == FILE_LOOK_UNEXPECTED;
}

// Writing over another program's work only when the operator says so;
// Cancel, the safe answer, takes Enter and Escape. Overwrite lets the save
// replace the file the operator was asked about, and no later one.
bool OverwriteChanged(const char *path, const FileIdentity &found)
{
    const std::string text = kChangedStart + PLATFORM_PathDisplayText(path) + kChangedEnd;
    if (GenericMessagePopup(TEXT_GetAppName(), text.c_str(), "Overwrite", "Cancel", nullptr, nullptr, 0, 0,
                            VAL_GENERIC_POPUP_BTN2, VAL_GENERIC_POPUP_BTN2, VAL_GENERIC_POPUP_BTN2) != 1)
        return false;
    SURVEYS_RememberFileIdentity(path, found);
    return true;
}

}  // namespace

bool SURVEYS_RefuseWhileBusy(void)
{
    if (!SURVEYS_IsOperationInProgress())
        return false;
    MessagePopup(TEXT_GetAppName(), kBusyText);
    return true;
}

void SURVEYS_UnsavedQuestionText(const char *title, char (&text)[SURVEYS_QUESTION_LEN])
{
    const size_t room = sizeof text - 1 - (sizeof kQuestionStart - 1) - (sizeof kQuestionEnd - 1);
    size_t n = strnlen(title ? title : "", SURVEY_TEXT_LEN);
    char shown[SURVEY_TEXT_LEN + 1] = "";
    if (n > room) {
        memcpy(shown, title, room - (sizeof kEllipsis - 1));
        strcat(shown, kEllipsis);
    } else if (n > 0) {
        memcpy(shown, title, n);
    }
    snprintf(text, sizeof text, "%s%s%s", kQuestionStart, shown, kQuestionEnd);
}

int SURVEYS_CheckIfUnsaved(void)
{
    const SurveyHeader *survey = SURVEY_Get();
    if (!survey || survey->unsaved != 1)
        return UNSAVED_SURVEY__SAVE;
    char title[SURVEY_TEXT_LEN + 1] = "";
    memcpy(title, survey->title, strnlen(survey->title, SURVEY_TEXT_LEN));
    char text[SURVEYS_QUESTION_LEN];
    SURVEYS_UnsavedQuestionText(title, text);
    const unsigned loggedBefore = SURVEYS_TestsLoggedCount();
    const int choice = GenericMessagePopup("Un-Saved Survey", text, "Save", "Don't Save", "Cancel", nullptr, 0, 0,
                                           VAL_GENERIC_POPUP_BTN1, VAL_GENERIC_POPUP_BTN1, VAL_GENERIC_POPUP_BTN3);
    if (choice == UNSAVED_SURVEY__SAVE) {
        const unsigned loggedBeforeSave = SURVEYS_TestsLoggedCount();
        SURVEYS_FromMenu_Save();
        // No file chosen, a failed save or one stopped in its progress popup,
        // or a test logged once the save was done: the tests are not on disk,
        // so the caller must not discard them.
        const SurveyHeader *after = SURVEY_Get();
        if (after && after->unsaved == 1) {
            if (SURVEYS_TestsLoggedCount() != loggedBeforeSave)
                MessagePopup(TEXT_GetAppName(), kLoggedMeanwhile);
            return UNSAVED_SURVEY__CANCEL;
        }
    } else if (choice == UNSAVED_SURVEY__DONT_SAVE && SURVEYS_TestsLoggedCount() != loggedBefore) {
        // The answer was given for the survey without that test.
        MessagePopup(TEXT_GetAppName(), kLoggedMeanwhile);
        return UNSAVED_SURVEY__CANCEL;
    }
    return choice;
}

int SURVEYS_FromMenu_New(void)
{
    if (SURVEYS_RefuseWhileBusy())
        return 0;
    const SurveyReplacement replacing;
    if (SURVEYS_CheckIfUnsaved() == UNSAVED_SURVEY__CANCEL)
        return 0;
    SurveyHeader header;
    memset(&header, 0, sizeof header);
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    strftime(header.startDate, sizeof header.startDate, "%d-%b-%Y", &local);
    snprintf(header.title, sizeof header.title, "%s", "FMD Survey");
    header.surveyType = SURVEY_TYPE__ORDINARY;
    if (SDC_LoadPanel(&header, 1) != 0)
        return 0;
    SURVEYS_Create(&header);
    SURVEYS_SetCurrentPath(nullptr);
    SURVEYGRID_RefreshCurrentSurvey();
    return 0;
}

int SURVEYS_FromMenu_Open(void)
{
    if (SURVEYS_RefuseWhileBusy())
        return 0;
    const SurveyReplacement replacing;
    if (SURVEYS_CheckIfUnsaved() == UNSAVED_SURVEY__CANCEL)
        return 0;
    char path[SURVEY_PATH_LEN];
    if (ChooseFile("Open Survey File", VAL_LOAD_BUTTON, path))
        SURVEYS_Open(path);
    return 0;
}

ResultCode SURVEYS_Open(const char *path)
{
    if (path && strlen(path) >= SURVEY_PATH_LEN)
        return ERROR__DATA;  // a path cut short would name another file
    if (!path || SURVEYS_RefuseWhileBusy())
        return ERROR__CANCELLED;
    const SurveyReplacement replacing;
    if (SURVEYS_CheckIfUnsaved() == UNSAVED_SURVEY__CANCEL)
        return ERROR__CANCELLED;
    char file[SURVEY_PATH_LEN];
    snprintf(file, sizeof file, "%s", path);

    MAINPANEL_ClearAllTestResultsAndAScanControls();
    // A large survey read next fills the old one's block; a block it does not
    // take goes back once the worker is done.
    SURVEY_DestroyKeepingBlock();
    SURVEYS_SetCurrentPath(file);
    SurveyHeader header;
    memset(&header, 0, sizeof header);
    ShowFileName(file, header.fileName);
    SURVEYS_Create(&header);

    SurveyResultMessage result;
    const int started = RunWorker(SURVEYS_OpenThread, SURVEYS_GetOpenResultQueue(), &result);
    ListReleaseSpareBlock();
    if (started != 0) {
        // Nothing was read: the file is not this survey's, so a later Save
        // must ask for one instead of writing an empty survey over it.
        SURVEYS_SetCurrentPath(nullptr);
        SURVEYS_CreateEmpty();
        SURVEYGRID_RefreshCurrentSurvey();
        MAINPANEL_UpdateFMDTestSettings();
        WorkerNotStarted("Failed to Open Survey", "SURVEYS_Open", started);
        return ERROR__SURVEY_FILE;
    }
    if (result.kind == SURVEY_RESULT__OPENED) {
        SURVEYS_InsertCursor_Update();
        SURVEYGRID_RefreshCurrentSurvey();
        MAINPANEL_UpdateFMDTestSettings();
        APPSETTINGS_UpdateAutoLog(SURVEYS_GetSurveyType());
        RECENTSURVEYLIST_AddSurveyToList(file);
        MAINMENU_UpdateRecentFileList();
        LogPrintf("SURVEYS_Open :: Survey Opened Ok (%s)", file);
    } else {
        // The operator's cancel is no failure to tell about.
        const bool cancelled = result.code == ERROR__CANCELLED;
        if (!cancelled)
            FailurePopup("Failed to Open Survey", result.code);
        // What was read is not the whole file: a later Save must ask for a
        // file, not overwrite this one with it.
        SURVEYS_SetCurrentPath(nullptr);
        SURVEYGRID_RefreshCurrentSurvey();
        MAINPANEL_UpdateFMDTestSettings();
        if (cancelled)
            LogPrintf("SURVEYS_Open :: Survey Open Cancelled (%s)", file);
        else
            LogPrintf("SURVEYS_Open :: Survey Opened Failed (%s)", file);
    }
    return result.code;
}

int SURVEYS_OpenThread(void *data)
{
    const ResultCode code = SURVEYS_ReadFromFile(CurrentPathCopy().path);
    const bool opened = code == ERROR__SUCCESS || code == ERROR__SURVEY_EMPTY;
    PostResult(SURVEYS_GetOpenResultQueue(), opened ? SURVEY_RESULT__OPENED : SURVEY_RESULT__OPEN_FAILED, code);
    return 0;
}

int SURVEYS_FromMenu_Save(void)
{
    if (SURVEYS_RefuseWhileBusy())
        return 0;
    if (SURVEYS_GetCurrentPath()[0] == '\0') {
        char path[SURVEY_PATH_LEN];
        if (ChooseFile("Save Survey File", VAL_SAVE_BUTTON, path))
            TakeChosenPath(path);
    }
    SURVEYS_Save(SURVEYS_GetCurrentPath());
    return 0;
}

int SURVEYS_FromMenu_SaveAs(void)
{
    if (SURVEYS_RefuseWhileBusy())
        return 0;
    char path[SURVEY_PATH_LEN];
    if (ChooseFile("Save Survey File", VAL_SAVE_BUTTON, path) && TakeChosenPath(path))
        SURVEYS_Save(SURVEYS_GetCurrentPath());
    return 0;
}

ResultCode SURVEYS_Save(const char *path)
{
    char file[SURVEY_PATH_LEN];
    snprintf(file, sizeof file, "%s", SURVEYS_GetCurrentPath());
    if (strlen(file) < (size_t)kMinPathLength)
        return ERROR__SUCCESS;
    if (SURVEYS_RefuseWhileBusy())
        return ERROR__CANCELLED;
    SurveyResultMessage result;
    // Each try after the first follows the operator's Overwrite for what a
    // fresh look found, so a refusal never starts the save again by itself.
    for (bool refused = false;; refused = true) {
        FileIdentity found;
        if (ChangedByAnother(file, &found)) {
            if (!OverwriteChanged(file, found)) {
                LogPrintf("SURVEYS_Save :: File Changed By Another Program, Save Cancelled (%s)", file);
                return ERROR__CANCELLED;
            }
            LogPrintf("SURVEYS_Save :: File Changed By Another Program, Overwritten (%s)", file);
        } else if (refused) {
            // The save was refused and the look finds nothing to ask about:
            // a failure to report, not a question.
            break;
        }

        const int started = RunWorker(SURVEYS_SaveThread, SURVEYS_GetSaveResultQueue(), &result);
        // The survey is the same whatever came of the save: the tests that
        // finished while the worker read it go in now, in the order they came.
        SURVEYS_LogTestsFinishedDuringSave();
        if (started != 0) {
            // Nothing was written; the survey stays unsaved.
            WorkerNotStarted("Failed to Save Survey", "SURVEYS_Save", started);
            return ERROR__FILE_WRITE;
        }
        // Another program saved the file while this one wrote it, and nothing
        // was written: the operator is asked as before a save.
        if (result.code != ERROR__FILE_CHANGED)
            break;
    }
    SURVEYGRID_RefreshCurrentSurvey();
    if (result.kind == SURVEY_RESULT__SAVED) {
        RECENTSURVEYLIST_AddSurveyToList(file);
        MAINMENU_UpdateRecentFileList();
        LogPrintf("SURVEYS_Save :: Survey Saved Ok (%s)", file);
    } else if (result.code == ERROR__CANCELLED) {
        // The operator stopped it: nothing was written and the survey stays unsaved.
        LogPrintf("SURVEYS_Save :: Survey Save Cancelled (%s)", file);
    } else {
        FailurePopup("Failed to Save Survey", result.code);
        LogPrintf("SURVEYS_Save :: Survey Save Failed (%s)", file);
    }
    return result.code;
}

int SURVEYS_SaveThread(void *data)
{
    const ResultCode code = SURVEYS_SaveToFile(CurrentPathCopy().path);
    PostResult(SURVEYS_GetSaveResultQueue(), code == ERROR__SUCCESS ? SURVEY_RESULT__SAVED : SURVEY_RESULT__SAVE_FAILED,
               code);
    return 0;
}

int SURVEYS_FromMenu_EditDetails(void)
{
    if (SURVEYS_RefuseWhileBusy())
        return 0;
    SurveyHeader *survey = SURVEY_Get();
    if (!survey)
        return 0;
    const SurveyHeader before = *survey;
    if (SDC_LoadPanel(survey, 1) != 0)
        return 0;
    // Edited details are work like a logged test: leaving must ask first.
    if (SDC_DetailsDiffer(&before, survey))
        survey->unsaved = 1;
    SURVEYGRID_UpdateInfoMessage(survey);
    return 0;
}

void SURVEYS_LogUnsavedDiscarded(void)
{
    const SurveyHeader *survey = SURVEY_Get();
    if (!survey || survey->unsaved != 1)
        return;
    char title[SURVEY_TEXT_LEN + 1] = "";
    memcpy(title, survey->title, strnlen(survey->title, SURVEY_TEXT_LEN));
    LogPrintf("ShutdownApp :: Un-Saved Survey '%s' discarded", title);
}
