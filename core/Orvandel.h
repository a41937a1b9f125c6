// The user's local application-data folder and documents folder.
//
// Both queries may run on any thread. A folder text has no trailing '/'.
#pragma once

#include <cstddef>

// Start-up hook kept for the start sequence; there is nothing to load.
// Always 0.
int ORVANDEL_Init(void);
// dst = local application-data folder + "/" + subFolder: 0. 1 when the folder
// is not known or the result does not fit dstSize; dst is then unchanged.
// The folder is $XDG_DATA_HOME when absolute, else <home>/.local/share.
int ORVANDEL_GetLocalAppDataPath(char *dst, std::size_t dstSize, const char *subFolder);
// dst = documents folder: 0. 1 when not known or it does not fit; dst is then
// unchanged. The folder is $XDG_DOCUMENTS_DIR when absolute, else the
// XDG_DOCUMENTS_DIR entry of user-dirs.dirs, else the home folder.
int ORVANDEL_GetMyDocumentsPath(char *dst, std::size_t dstSize);
