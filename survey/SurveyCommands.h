// The survey commands of the File menu and the recent-survey submenu: New,
// Open, Save, Save As, survey details, opening by path, and the question
// about an unsaved survey. Files are read and written on pool threads while
// the main thread waits for their result and keeps the window alive; one
// open or save runs at a time, and the commands that would change or
// replace the survey meanwhile are refused. Main thread, except the workers.
#pragma once

#include <cstdint>

#include "core/ResultCode.h"

// SurveyResultKind.
enum {
    SURVEY_RESULT__OPENED = 1,       // reader result 0 or ERROR__SURVEY_EMPTY
    SURVEY_RESULT__OPEN_FAILED = 2,  // also an open the operator cancelled
    SURVEY_RESULT__SAVED = 3,        // writer result 0
    SURVEY_RESULT__SAVE_FAILED = 4,  // also a save the operator cancelled
};

// One worker's outcome, as it travels through its result queue (263 bytes).
struct __attribute__((packed)) SurveyResultMessage {
    int32_t kind;  // SURVEY_RESULT__...
    int32_t code;  // the reader's or writer's ResultCode
    char text[255];  // not used; zero
};

// UnsavedSurveyChoice.
enum {
    UNSAVED_SURVEY__SAVE = 1,  // "Save" chosen and the survey saved, or nothing unsaved
    UNSAVED_SURVEY__DONT_SAVE = 2,
    UNSAVED_SURVEY__CANCEL = 3,
};

enum {
    SURVEYS_QUESTION_LEN = 255,  // the unsaved question's text, with its zero
};

// Asks whether to save an unsaved survey ("Save" saves it first). A "Save"
// that leaves the survey unsaved (no file chosen, the save failed or was
// stopped, a test that finished during it was logged afterwards) answers
// UNSAVED_SURVEY__CANCEL, so the caller discards nothing; so does "Don't
// Save" when a test was logged while the question was open. The operator is
// told when a test logged meanwhile is the reason.
int SURVEYS_CheckIfUnsaved(void);
// The unsaved question's text for a title, shortened with "..." to fit.
void SURVEYS_UnsavedQuestionText(const char *title, char (&text)[SURVEYS_QUESTION_LEN]);
int SURVEYS_FromMenu_New(void);
int SURVEYS_FromMenu_Open(void);
// Opens the survey file at path: the reader's code, or ERROR__CANCELLED when
// the operator kept the old survey or another open or save is running. An
// open that fails or that the operator cancels leaves the survey without a
// path, so that Save asks for a file. New, Open and this replace the survey:
// a test that finishes while they run is not logged (SurveyReplacement).
ResultCode SURVEYS_Open(const char *path);
int SURVEYS_FromMenu_Save(void);
int SURVEYS_FromMenu_SaveAs(void);
// Saves the current survey to the current path: the writer's code; 0 with
// nothing done when the current path is shorter than 4 characters. When
// another program has changed the file since it was read or written here,
// before the save or while it writes, the operator is asked before it is
// replaced: ERROR__CANCELLED, with nothing written, unless they choose to
// overwrite it. A save is tried again only after such an answer: one
// refused when a fresh look finds nothing to ask about is a failure
// (ERROR__FILE_CHANGED), told like any other.
ResultCode SURVEYS_Save(const char *path);
int SURVEYS_FromMenu_EditDetails(void);
// Pool-thread functions; data not used.
int SURVEYS_OpenThread(void *data);
int SURVEYS_SaveThread(void *data);
// True, after telling the operator, while an open or save is running.
bool SURVEYS_RefuseWhileBusy(void);
// At a shut-down nobody can answer: logs that an unsaved survey is discarded.
void SURVEYS_LogUnsavedDiscarded(void);
