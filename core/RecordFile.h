// Whole-record files in the application-data folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ResultCode.h"

// Writes the bytes as the whole file, through a temporary file, so the old
// file survives any failure. A null path (the folder is not known) writes
// nothing. On failure logs "<logPrefix> fopen" or "<logPrefix> fwrite",
// returns ERROR__FILE_OPEN or ERROR__FILE_WRITE and leaves errno telling why.
ResultCode RECORDFILE_WriteWhole(const char *path, const uint8_t *bytes, size_t size, const char *logPrefix);
