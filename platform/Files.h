// Files and folders. Paths use '/'.
#pragma once

#include <cstddef>
#include <functional>

enum {
    MAX_PATHNAME_LEN = 260,
    MAX_FILENAME_LEN = 260,
    MAX_DIRNAME_LEN = 260,
};

// Results: 0 on success; failures are negative: -1 not found, -3 input or
// output error, -4 out of memory, -5 a file is in the way, -6 access denied,
// -7 bad path (empty, or too long for its buffer), -8 disk full, -9 the
// folder exists already.

// Creates one folder. 0 on success, -9 when it exists already, other
// negative values on failure.
int MakeDir(const char *path);
// First regular file matching the pattern (a path whose last component may
// hold '*' and '?'). 0 when found (bare name copied, bounded by
// MAX_FILENAME_LEN), -1 when none, other negative values on error.
int GetFirstFile(const char *searchPath, int normal, int readOnly, int hidden, int system, int archive,
                 int directory, char fileName[]);
// The next match of this thread's search, sorted by name; -1 when no more.
int GetNextFile(char fileName[]);
// 0 on success, negative on failure. The copy is written beside the target
// and renamed over it, so the target is never left half written.
int CopyFile(const char *source, const char *target);
int DeleteFile(const char *path);
// Folder of the running executable.
int GetProjectDir(char directory[]);
// Joins folder and name with '/'. Fails (negative) rather than overflow
// MAX_PATHNAME_LEN; the output is then empty.
int MakePathname(const char *directory, const char *fileName, char pathName[]);
// Splits a path into drive (always empty here), folder with its trailing
// '/', and file name.
int SplitPath(const char *path, char drive[], char directory[], char fileName[]);
// 1 when the file or folder exists (size in *fileSize, 0 for a folder),
// 0 when not (*fileSize then -1).
int FileExists(const char *path, long *fileSize);
// Starts a program with an argument list; never through a shell.
// argv[0] is the program, looked up in PATH. 0 when started; the program is
// not awaited, and reaped when it ends.
int LaunchExecutableArgs(const char *const argv[]);
// Opens a file or URL with the desktop's default program (xdg-open). 0 when
// started. A path starting with '-' is passed as "./-..." so it cannot be
// taken for an option.
int PLATFORM_OpenWithDefaultProgram(const char *path);
// Test equipment: while an opener is set, PLATFORM_OpenWithDefaultProgram
// hands it the path and returns its result instead of starting xdg-open. An
// empty function starts xdg-open again.
void PLATFORM_SetDefaultProgramOpener(std::function<int(const char *path)> opener);
