// Files and folders. Paths use '/'.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

enum {
    MAX_PATHNAME_LEN = 260,
    MAX_FILENAME_LEN = 260,
    MAX_DIRNAME_LEN = 260,
};

// Results: 0 on success; failures are negative.
enum {
    FILES_ERR_NOT_FOUND = -1,
    FILES_ERR_IO = -3,            // input or output error
    FILES_ERR_OUT_OF_MEMORY = -4,
    FILES_ERR_FILE_EXISTS = -5,   // a file is in the way
    FILES_ERR_ACCESS_DENIED = -6,
    FILES_ERR_BAD_PATH = -7,      // empty, or too long for its buffer
    FILES_ERR_DISK_FULL = -8,
    FILES_ERR_FOLDER_EXISTS = -9,
    FILES_ERR_NOT_A_FILE = -10,   // a folder, named pipe, device or socket
    FILES_ERR_TOO_LARGE = -11,
    FILES_ERR_QUITTING = -12,     // nothing new is started once the program is asked to quit
};
// What a result means, for a message: "Not found", "Access denied", ...
const char *PLATFORM_FilesErrorText(int result);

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
// Opens a regular file for binary reading without ever waiting: a named
// pipe or a device is refused, as a folder is, instead of blocking the
// caller until someone writes to it. The stream, or null with a negative
// result in *result when given (FILES_ERR_NOT_A_FILE for anything but a
// regular file).
FILE *PLATFORM_OpenRegularFile(const char *path, int *result);
// Which file a path or descriptor names and the state it was seen in: a file
// that another program replaced or rewrote since has another identity.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0;
    long long modifiedNanoseconds = 0;
    bool operator==(const FileIdentity &) const = default;
};
// The identity of the file open on the descriptor: 0, or a negative result.
int PLATFORM_FileIdentityOf(int fd, FileIdentity *identity);
// The identity of the file the path names now: 0, FILES_ERR_NOT_FOUND when
// there is none, or another negative result.
int PLATFORM_FileIdentityAt(const char *path, FileIdentity *identity);
// What a save expects to find at the path it replaces, when it replaces it.
// Whatever it expects, it may put its file where there is none, or over a
// symbolic link that leads to none: neither holds anything to lose.
enum {
    EXPECT_ANY_FILE = 0,   // whatever is there
    EXPECT_THIS_FILE = 1,  // the file of that identity: a file gone holds nothing to lose
    EXPECT_NO_FILE = 2,    // nothing
};
struct FileExpectation {
    int kind = EXPECT_ANY_FILE;
    FileIdentity identity;  // for EXPECT_THIS_FILE
};
// What a look at a path finds, measured against what is expected there.
enum {
    FILE_LOOK_FAILED = -2,        // nothing can be told: neither the path nor its own entry can be looked at
    FILE_LOOK_UNEXPECTED = -1,    // a file the expectation does not allow
    FILE_LOOK_NONE = 0,           // no file, and no entry
    FILE_LOOK_EXPECTED = 1,       // a file the expectation allows
    FILE_LOOK_DANGLING_LINK = 2,  // a symbolic link to no file: a save replaces the link, not what it names
};
// Looks at path: one of the FILE_LOOK_ results, and the identity of what was
// found in *found (when given; zero when nothing could be looked at). That
// is the file the path leads to; where the path leads nowhere (a dangling
// link) or cannot be followed (a link loop), the entry itself, so that the
// identity found at one look is the one the next look finds while nobody
// changes the entry. A save that expects that identity (EXPECT_THIS_FILE)
// replaces the entry.
int PLATFORM_LookAtExpectedFile(const char *path, const FileExpectation &expected, FileIdentity *found);
// True when both paths name the same entry of the same folder, however the
// folder is written (relative, through a symbolic link, with ".."): the file
// there may have been replaced meanwhile. Paths whose folder cannot be
// looked at are compared as written.
bool PLATFORM_SameFilePlace(const char *a, const char *b);
// The whole content of a regular file of at most maxSize bytes, opened as
// above: 0, or a negative result (FILES_ERR_TOO_LARGE above maxSize).
int PLATFORM_ReadRegularFile(const char *path, size_t maxSize, std::string *content);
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
// Paths are the file system's bytes, kept as they are wherever a file is
// opened, saved or remembered. Names are UTF-8; a byte that is not part of
// a valid UTF-8 sequence stands for the Latin-1 character of that value, as
// older systems wrote names. These conversions are for showing a path only.
// The characters of UTF-8 text (Unicode code points), with the rule above
// for a stray byte; *wellFormed (when given) tells whether every byte was
// part of a valid sequence.
std::u32string PLATFORM_Utf8Characters(const char *bytes, size_t size, bool *wellFormed);
// The characters of a path as the operator reads them.
std::u32string PLATFORM_PathCharacters(const char *path);
// The path as Latin-1 text, for the program's fixed text fields, reports and
// messages: '?' for a character that Latin-1 lacks.
std::string PLATFORM_PathDisplayText(const char *path);
// Starts a program with an argument list; never through a shell.
// argv[0] is the program, looked up in PATH. 0 when started; the program is
// not awaited, and reaped when it ends. Once the program is asked to quit
// (PLATFORM_RequestQuit) nothing is started: FILES_ERR_QUITTING.
int LaunchExecutableArgs(const char *const argv[]);
// Opens a file or URL with the desktop's default program (xdg-open). 0 when
// started; FILES_ERR_QUITTING, and nothing started, once the program is asked
// to quit. A path starting with '-' is passed as "./-..." so it cannot be
// taken for an option.
int PLATFORM_OpenWithDefaultProgram(const char *path);
// Test equipment: while an opener is set, PLATFORM_OpenWithDefaultProgram
// hands it the path and returns its result instead of starting xdg-open. An
// empty function starts xdg-open again.
void PLATFORM_SetDefaultProgramOpener(std::function<int(const char *path)> opener);
