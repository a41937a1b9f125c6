// Splitting a path ('/' separated) into its folder and file name.
#pragma once

// The folder part of a path (text before the last '/'), in a module buffer
// that the next call overwrites. Empty for a path of fewer than 4
// characters, for a path without '/' after its first character, and when the
// part would not fit the 260-byte buffer.
const char *MYFILEUTILS_ExtractPath(const char *path);
// The file-name part (text after the last '/'); empty in the same cases, and
// for a path that ends in '/'. Module buffer, overwritten by the next call.
const char *MYFILEUTILS_ExtractFilename(const char *path);
