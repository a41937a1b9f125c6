// Default file names offered for reports.
#pragma once

#include <cstddef>
#include <ctime>

// The survey's file name (a field of fieldWidth bytes, possibly without a
// terminator) without its last 4 characters, then the local time as
// "_%d%m%y_%H%M", then extension (".pdf"); "*" + extension when the name has
// 5 characters or fewer. Bounded by size.
void REPORTFILENAME_ForSurvey(const char *surveyFileName, size_t fieldWidth, time_t now, const char *extension,
                              char *out, size_t size);
