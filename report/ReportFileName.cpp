// Builds the default file names that the report commands offer.
#include "report/ReportFileName.h"

#include <cstdio>
#include <cstring>

#include "platform/Files.h"

namespace {

// A UTF-8 continuation byte has the form 10xxxxxx, so counting the bytes where this is false
// counts characters; walking back to a byte where it is false reaches the start of a character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// The field is cut at fieldWidth bytes and compared with the display text of the last path part;
// when they match, the file system's own spelling is returned. Otherwise each byte is read as
// Latin-1.
std::string REPORTFILENAME_SurveyFileName(const char *fileNameField, size_t fieldWidth, const char *path)
{
    const std::string shown = fileNameField ? std::string(fileNameField, strnlen(fileNameField, fieldWidth)) : "";
    if (path && *path) {
        const char *slash = strrchr(path, '/');
        const char *name = slash ? slash + 1 : path;
        if (PLATFORM_PathDisplayText(name) == shown)
            return name;
    }
    std::string name;
    // Bytes below 0x80 are copied; any other byte becomes two bytes, e.g. 0xE9 gives 0xC3 (0xC0 |
    // 3) and 0xA9 (0x80 | 0x29).
    for (unsigned char c : shown) {
        if (c < 0x80) {
            name += char(c);
        } else {
            name += char(0xC0 | c >> 6);
            name += char(0x80 | (c & 0x3F));
        }
    }
    return name;
}

void REPORTFILENAME_ForSurvey(const char *surveyFileName, size_t fieldWidth, time_t now, const char *extension,
                              char *out, size_t size)
{
    if (!out || size == 0)
        return;
    const size_t length = surveyFileName ? strnlen(surveyFileName, fieldWidth) : 0;
    size_t characters = 0;
    for (size_t i = 0; i < length; ++i)
        characters += !IsContinuation(surveyFileName[i]);
    // Example: "a.csf" has 5 characters and gives "*.pdf".
    if (characters <= 5) {
        snprintf(out, size, "*%s", extension);
        return;
    }
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    // The stamp is always 12 characters: "_", six digits, "_", four digits.
    strftime(stamp, sizeof stamp, "_%d%m%y_%H%M", &local);
    // Without the last 4 characters (".csf"); a long name gives way to the
    // time and the extension.
    size_t stem = length;
    // Only lead bytes are counted, so a multi-byte character among the last 4 is dropped whole.
    for (int dropped = 0; dropped < 4 && stem > 0;) {
        --stem;
        dropped += !IsContinuation(surveyFileName[stem]);
    }
    const size_t tail = strlen(stamp) + strlen(extension);
    // Example: size 20 and tail 16 (12 + ".pdf") leave a stem of 3 bytes. When size is tail + 1 or
    // less, the stem is 0 and snprintf cuts the stamp or the extension instead.
    if (stem + tail + 1 > size)
        stem = size > tail + 1 ? size - tail - 1 : 0;
    // A stem that ends inside a character moves back to that character's lead byte, dropping the
    // whole character.
    while (stem > 0 && stem < length && IsContinuation(surveyFileName[stem]))
        --stem;
    snprintf(out, size, "%.*s%s%s", int(stem), surveyFileName, stamp, extension);
}
