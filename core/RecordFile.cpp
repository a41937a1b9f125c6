/*
 * Writes one buffer as a whole file through PLATFORM_WriteFileReplacing with library-error
 * breaking switched off, turns its status into ERROR__FILE_OPEN or ERROR__FILE_WRITE with a log
 * line, and restores the break setting before returning.
 */
#include "core/RecordFile.h"

#include <cerrno>

#include "core/AppLog.h"
#include "platform/SafeFile.h"
#include "platform/Timing.h"

ResultCode RECORDFILE_WriteWhole(const char *path, const uint8_t *bytes, size_t size, const char *logPrefix)
{
    int breakState = SetBreakOnLibraryErrors(0);
    ResultCode result = ERROR__SUCCESS;
    errno = 0;
    // A null path skips the platform call and is reported as an open failure with ENOENT as its
    // errno.
    int written = path != nullptr ? PLATFORM_WriteFileReplacing(path, bytes, size) : SAFEFILE_OPEN_FAILED;
    const int error = path != nullptr ? errno : ENOENT;
    if (written == SAFEFILE_OPEN_FAILED) {
        LogPrintf("%s fopen", logPrefix);
        result = ERROR__FILE_OPEN;
    } else if (written != SAFEFILE_OK) {
        LogPrintf("%s fwrite", logPrefix);
        result = ERROR__FILE_WRITE;
    }
    SetBreakOnLibraryErrors(breakState);
    // The log line's own file calls leave errno as the failed write set it.
    errno = result == ERROR__SUCCESS ? 0 : error;
    return result;
}
