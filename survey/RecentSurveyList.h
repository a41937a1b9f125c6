// The ten survey files most recently opened or saved, most recent first,
// kept in "recent.dat" in the application-data folder. Main thread only.
#pragma once

#include "core/ResultCode.h"

enum {
    RECENT_SURVEY_COUNT = 10,
    RECENT_SURVEY_PATH_LEN = 260,  // a path of at most 259 characters, zero-padded
};

typedef char RecentSurveyPath[RECENT_SURVEY_PATH_LEN];

// Empties the list and reads "recent.dat": 0; ERROR__FILE_OPEN when there is
// no file; ERROR__FILE_READ when it is short, long or damaged (the list then
// stays empty).
ResultCode RECENTSURVEYLIST_Initialise(void);
// Entries whose path is longer than 4 characters.
int RECENTSURVEYLIST_GetNumItemsInList(void);
// The ten entries, entry 0 the most recent; read only.
const RecentSurveyPath *RECENTSURVEYLIST_GetList(void);
// The folder of entry 0 into dst (260 bytes); empty when there is none. Always 0.
int RECENTSURVEYLIST_GetLastDirectory(char *dst);
// Puts the path first and writes the file whole: 0; ERROR__NULL_POINTER;
// ERROR__CANCELLED when it already is entry 0; ERROR__DATA when it does not
// fit an entry (nothing changes); ERROR__FILE_OPEN or ERROR__FILE_WRITE when
// the file could not be replaced (the new order stays in memory).
ResultCode RECENTSURVEYLIST_AddSurveyToList(const char *path);
