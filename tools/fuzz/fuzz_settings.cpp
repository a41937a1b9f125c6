// Arbitrary bytes as "appdata.dat", loaded as start-up loads it: defaults,
// the file, the gain-table check, then the main window sized, placed and
// shown from it. A file the loader accepts must come back byte for byte from
// the shut-down save when nobody touched the window, but for a member
// diameter the loader bounds.
#include "tools/fuzz/FuzzStartUp.h"

#include <vector>

static const char kFile[] = "appdata.dat";
static const size_t kMemberDiameterOffset = 80;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzstart::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzstart::TrimLog();
    fuzzstart::WriteFile(kFile, data, size);
    APPSETTINGS_LoadSettings();
    fuzzstart::PlaceAndShowMainWindow();
    APPSETTINGS_GetGainValuesForMemberDiameter(gAppSettings.memberDiameter, nullptr);
    APPSETTINGS_GetReportLogoFilename();
    if (APPSETTINGS_SaveApplicationSettings() != 0)
        abort();
    // Taken whole: the right size and version, and a valid gain table (else
    // start-up puts the default table in and saves at once).
    const bool accepted = size >= APPSETTINGS_RECORD_SIZE && fuzzstart::LeU32(data) == APPSETTINGS_RECORD_SIZE &&
                          fuzzstart::LeU32(data + 4) == APPSETTINGS_RECORD_VERSION &&
                          fuzzstart::LeU32(data + 160) == FMD_GAIN_TABLE_MARKER;
    if (accepted) {
        // The one value the loader corrects: a member diameter outside the
        // gain table is brought within it.
        std::vector<uint8_t> expected(data, data + APPSETTINGS_RECORD_SIZE);
        const uint32_t stored = fuzzstart::LeU32(data + kMemberDiameterOffset);
        const uint32_t bounded = uint32_t(APPSETTINGS_BoundMemberDiameter(int32_t(stored)));
        for (int i = 0; i < 4; ++i)
            expected[kMemberDiameterOffset + i] = uint8_t(bounded >> (8 * i));
        fuzzstart::ExpectSavedAs(kFile, expected.data(), expected.size());
    }
    return 0;
}
