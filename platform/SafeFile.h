// Whole-file replacement: the new content goes to a temporary file beside
// the target and is renamed over it only after it is completely on disk, so
// a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/Files.h"

enum {
    SAFEFILE_OK = 0,
    SAFEFILE_OPEN_FAILED = -1,   // the temporary file could not be created
    SAFEFILE_WRITE_FAILED = -2,  // write, flush, sync, close or rename failed
    SAFEFILE_CHANGED = -3,       // the file at path is no longer the one expected
    SAFEFILE_STOPPED = -4,       // the producer of the content stopped
};

// Writes size bytes as the whole content of path, through a temporary file
// beside it, so saves of one file from several threads or processes never
// share one. The temporary file is created without a name where the file
// system allows, and named (path + ".tmp-XXXXXX") just before the rename;
// it is locked before it is ever seen under that name, so that a clean-up
// never takes it for a killed save's. An existing file's permissions are
// kept. On failure the temporary file is removed, path is untouched and
// errno tells why (ENOSPC for a full disk). When written is given, a
// success fills it with the identity of the file now at path.
// When expected is given, path is replaced only while it holds what that
// allows (Files.h): otherwise SAFEFILE_CHANGED, the temporary file removed
// and path untouched. Where nothing is found, the rename refuses to replace
// a file that arrives meanwhile; a symbolic link to nothing is itself
// replaced, as the look judged it. A path that cannot be looked at at all
// is SAFEFILE_WRITE_FAILED, not another program's file. Such a save takes
// an exclusive flock on the folder's descriptor for its last look and its
// rename, so that no other such save (another copy of the program) lands
// between the two. It waits for that lock only briefly: when another
// process holds it longer (a copy stopped there, a script), the look and
// the rename go on without it and *unlocked (when given) is set. A save
// that expects nothing has nothing to look at and never takes the lock.
int PLATFORM_WriteFileReplacing(const char *path, const void *data, size_t size, FileIdentity *written = nullptr,
                                const FileExpectation *expected = nullptr, bool *unlocked = nullptr);
// The next piece of a file's content: 1 with *data and *size set (valid
// until the next call), 0 at its end, -1 to stop writing it.
typedef int (*SafeFileProducer)(void *context, const void **data, size_t *size);
// The same, with the content written piece by piece as next() produces it,
// so that it is never whole in memory. When next() stops, the temporary file
// is removed, path is untouched, and the result is SAFEFILE_STOPPED.
int PLATFORM_WriteFileReplacingFrom(const char *path, SafeFileProducer next, void *context,
                                    FileIdentity *written = nullptr, const FileExpectation *expected = nullptr,
                                    bool *unlocked = nullptr);
// How long a save waits for another process's lock on the folder before it
// goes on without it. A save holds it only for a look and a rename.
constexpr int SAFEFILE_FOLDER_LOCK_WAIT_MS = 1000;

// Test equipment. Each hook runs on the saving thread; an empty function
// removes it.
// While a replace hook is set, every replacement here hands it its path
// once the new content is on disk and before it looks at, or renames over,
// the file it replaces: the moment another program's save can land.
void PLATFORM_SetReplaceHook(std::function<void(const char *path)> hook);
// While set, a save hands it its temporary file's name as soon as the file
// has one: the moment a clean-up can first see it.
void PLATFORM_SetTemporaryNamedHook(std::function<void(const char *tempPath)> hook);
// While set, a save that must make its temporary file by name hands it
// that name (path + ".new-XXXXXX") as soon as the file is made, before it
// is locked: the moment a clean-up can take it from the save.
void PLATFORM_SetTemporaryCreatedHook(std::function<void(const char *tempPath)> hook);
// While set, a save that finds its folder locked by another hands it its
// path each time before it waits again.
void PLATFORM_SetFolderBusyHook(std::function<void(const char *path)> hook);
// false: temporary files are created by name, as on file systems that
// cannot create them unnamed; true (the default) uses unnamed ones.
void PLATFORM_AllowUnnamedTemporaries(bool allowed);

// Replaces path with a file that write() produces by name, for a library
// that opens its output itself: the save's temporary file, made as above
// (unnamed where the file system allows, locked), is handed to write() as a
// path that reaches it ("/proc/self/fd/N" while it has no name). write()
// opens that path for writing, truncating it, never replaces it, and
// returns 0 when the file is complete, SAFEFILE_STOPPED when it stopped.
// The file then gets the permissions of a newly created file, is synced,
// named and renamed over path. On any failure or stop the temporary file is
// removed and path is untouched. SAFEFILE_OK, SAFEFILE_OPEN_FAILED,
// SAFEFILE_WRITE_FAILED or SAFEFILE_STOPPED.
int PLATFORM_ReplaceFileThrough(const char *path, int (*write)(const char *tempPath, void *context), void *context);

// How the one who asked for a long write (a report under its progress
// popup) stops it. Either function may be empty.
struct PlatformWriteStop {
    // Asked often while the content is made and written: true stops the
    // write, leaving no new file and the older file as it was.
    std::function<bool()> stop;
    // Asked once, when only steps that cannot be stopped are left (a
    // library's write of the whole file, sync, rename): false stops the
    // write as above; after true the write goes to its end, and stop is no
    // longer asked.
    std::function<bool()> commit;

    bool Stopped() const { return stop && stop(); }
    bool Committed() const { return !commit || commit(); }
};
// Removes the temporary files that saves into folder left behind when the
// process died ("<name>.tmp-XXXXXX", and "<name>.new-XXXXXX" where a save
// was killed as it made one by name), leaving those a live save holds. A
// save whose file is taken before it could lock it makes another. Returns
// how many were removed.
int PLATFORM_RemoveLeftoverTemporaries(const char *folder);
// The same for the one file at path: removes only its own temporary files
// ("<name>.tmp-XXXXXX" or "<name>.new-XXXXXX" beside it) that no live save
// holds. Returns how many were removed.
int PLATFORM_RemoveLeftoverTemporariesOf(const char *path);
// The same for every file in path's folder with path's extension (all the
// ".xlsx" files beside a workbook): files named apart, such as reports named
// by the minute, leave temporary files that a save of another name finds.
int PLATFORM_RemoveLeftoverTemporariesAlike(const char *path);
// Renames from to to unless to exists, atomically: 0, or -1 with errno set
// (EEXIST when to exists). Where the file system cannot rename that way, a
// hard link and an unlink do the same.
int PLATFORM_RenameNoReplace(const char *from, const char *to);
