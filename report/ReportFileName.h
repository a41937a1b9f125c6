// Default file names offered for reports.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

// The survey's file name (a Latin-1 field of fieldWidth bytes, possibly
// without a terminator) as the file system spells it: the name of the
// survey's file (the last part of path) when the field shows that name,
// else the field's text in UTF-8.
std::string REPORTFILENAME_SurveyFileName(const char *fileNameField, size_t fieldWidth, const char *path);

// The survey's file name (UTF-8, of at most fieldWidth bytes, possibly
// without a terminator) without its last 4 characters, then the local time
// as "_%d%m%y_%H%M", then extension (".pdf"); "*" + extension when the name
// has 5 characters or fewer. Bounded by size, never cutting a character.
void REPORTFILENAME_ForSurvey(const char *surveyFileName, size_t fieldWidth, time_t now, const char *extension,
                              char *out, size_t size);
