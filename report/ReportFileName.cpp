// Builds the default file names that the report commands offer.
#include "report/ReportFileName.h"

#include <cstdio>
#include <cstring>

void REPORTFILENAME_ForSurvey(const char *surveyFileName, size_t fieldWidth, time_t now, const char *extension,
                              char *out, size_t size)
{
    if (!out || size == 0)
        return;
    const size_t length = surveyFileName ? strnlen(surveyFileName, fieldWidth) : 0;
    if (length <= 5) {
        snprintf(out, size, "*%s", extension);
        return;
    }
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "_%d%m%y_%H%M", &local);
    // A long name gives way to the time and the extension.
    const size_t tail = strlen(stamp) + strlen(extension);
    size_t stem = length - 4;
    if (stem + tail + 1 > size)
        stem = size > tail + 1 ? size - tail - 1 : 0;
    snprintf(out, size, "%.*s%s%s", int(stem), surveyFileName, stamp, extension);
}
