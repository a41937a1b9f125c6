// Internal to platform/: image files read by the path's bytes, as every
// other file is, so that a name that is not UTF-8 or a named pipe given as
// an image never stops the reader.
#pragma once

#include <string>

class QImage;

// The image in the regular file at path (at most 64 MB). A null image when
// it cannot be read, with the reason in *reason when given.
QImage PLATFORM_ReadImageFile(const char *path, std::string *reason);
