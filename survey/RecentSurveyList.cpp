// The recent-survey list: its ten entries and the file "recent.dat", which
// holds exactly those 2600 bytes. The file is replaced whole, and one that
// does not read back as ten zero-padded paths is ignored, so a damaged file
// never turns into menu items.
#include "survey/RecentSurveyList.h"

#include <cstdio>
#include <cstring>

#include "core/AppSettings.h"
#include "core/MyFileUtils.h"
#include "platform/Files.h"
#include "platform/SafeFile.h"
#include "platform/Timing.h"

static const char kFileName[] = "recent.dat";
static const int kMinPathLength = 5;  // shorter entries are not counted

static struct {
    RecentSurveyPath paths[RECENT_SURVEY_COUNT];
} s;

static bool FilePath(char (&path)[MAX_PATHNAME_LEN])
{
    const char *folder = APPSETTINGS_GetLocalAppDataPath();
    return folder[0] != '\0' && MakePathname(folder, kFileName, path) >= 0;
}

// A path the list can hold: it fits an entry with its zero and has no
// control bytes (a cut path would name another file).
static bool PathFits(const char *path, size_t n)
{
    if (n >= RECENT_SURVEY_PATH_LEN)
        return false;
    for (size_t i = 0; i < n; ++i)
        if ((unsigned char)path[i] < 32)
            return false;
    return true;
}

// One entry as written: a path, then zeros to the end.
static bool EntryIsSound(const char *entry)
{
    const size_t n = strnlen(entry, RECENT_SURVEY_PATH_LEN);
    if (!PathFits(entry, n))
        return false;
    for (size_t i = n; i < RECENT_SURVEY_PATH_LEN; ++i)
        if (entry[i] != '\0')
            return false;
    return true;
}

ResultCode RECENTSURVEYLIST_Initialise(void)
{
    memset(&s, 0, sizeof s);
    char path[MAX_PATHNAME_LEN];
    const int breakState = SetBreakOnLibraryErrors(0);
    FILE *f = FilePath(path) ? fopen(path, "rb") : nullptr;
    if (!f) {
        SetBreakOnLibraryErrors(breakState);
        return ERROR__FILE_OPEN;
    }
    RecentSurveyPath read[RECENT_SURVEY_COUNT];
    const size_t got = fread(read, 1, sizeof read, f);
    const bool longer = fgetc(f) != EOF;
    fclose(f);
    SetBreakOnLibraryErrors(breakState);

    if (got != sizeof read || longer)
        return ERROR__FILE_READ;
    for (const RecentSurveyPath &entry : read)
        if (!EntryIsSound(entry))
            return ERROR__FILE_READ;
    memcpy(s.paths, read, sizeof s.paths);
    return ERROR__SUCCESS;
}

int RECENTSURVEYLIST_GetNumItemsInList(void)
{
    int n = 0;
    for (const RecentSurveyPath &entry : s.paths)
        n += strnlen(entry, RECENT_SURVEY_PATH_LEN) >= (size_t)kMinPathLength ? 1 : 0;
    return n;
}

const RecentSurveyPath *RECENTSURVEYLIST_GetList(void) { return s.paths; }

int RECENTSURVEYLIST_GetLastDirectory(char *dst)
{
    if (!dst)
        return 0;
    char first[RECENT_SURVEY_PATH_LEN];
    memcpy(first, s.paths[0], sizeof first);
    first[sizeof first - 1] = '\0';
    snprintf(dst, RECENT_SURVEY_PATH_LEN, "%s", MYFILEUTILS_ExtractPath(first));
    return 0;
}

ResultCode RECENTSURVEYLIST_AddSurveyToList(const char *path)
{
    if (!path)
        return ERROR__NULL_POINTER;
    if (!PathFits(path, strnlen(path, RECENT_SURVEY_PATH_LEN)))
        return ERROR__DATA;
    if (strncmp(s.paths[0], path, RECENT_SURVEY_PATH_LEN) == 0)
        return ERROR__CANCELLED;

    memmove(s.paths[1], s.paths[0], sizeof(RecentSurveyPath) * (RECENT_SURVEY_COUNT - 1));
    memset(s.paths[0], 0, sizeof s.paths[0]);
    memcpy(s.paths[0], path, strlen(path));

    char file[MAX_PATHNAME_LEN];
    if (!FilePath(file))
        return ERROR__FILE_OPEN;
    const int breakState = SetBreakOnLibraryErrors(0);
    const int written = PLATFORM_WriteFileReplacing(file, s.paths, sizeof s.paths);
    SetBreakOnLibraryErrors(breakState);
    if (written == SAFEFILE_OPEN_FAILED)
        return ERROR__FILE_OPEN;
    return written == SAFEFILE_OK ? ERROR__SUCCESS : ERROR__FILE_WRITE;
}
