// The log file "logfile.txt" in the application-data folder.
#pragma once

// Appends one time-stamped line, "> %x %X : message" and CR LF, written whole
// under a lock, so lines from several threads never interleave. Nothing is
// written while the application-data folder is unknown. Always returns 0.
int LogPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The log file's path (empty while the application-data folder is unknown).
const char *APPLOG_GetFilenameIncPath(void);
// At start-up: ends a log whose last line a kill cut short with CR LF, then
// moves a log larger than 1048576 bytes aside as
// "logfile_%d%m%y_%H%M%S.txt" in the same folder, never over an existing
// file. 0, or ERROR__FILE_WRITE when an over-large log could not be moved.
int APPLOG_CheckFileSize(void);
