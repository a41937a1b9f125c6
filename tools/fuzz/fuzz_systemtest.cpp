// Arbitrary bytes as "SystemTestResults.dat", loaded as start-up loads it,
// with the main window shown; then used as the program uses it: its
// validity for the instrument it names, the status lines and the result
// display with its A-scan. A file the loader accepts must come back byte for
// byte when saved.
#include "core/SystemTest.h"
#include "tools/fuzz/FuzzStartUp.h"

static const char kFile[] = "SystemTestResults.dat";

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzstart::Start();
    APPSETTINGS_LoadSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzstart::TrimLog();
    fuzzstart::WriteFile(kFile, data, size);
    const bool accepted = SYSTEMTEST_LoadTestResults() == 0;
    fuzzstart::PlaceAndShowMainWindow();

    const SystemTestRecord *record = SYSTEMTEST_GetResults();
    gAppStatus.flags |= APPSTATUS_FLAG__CONNECTED;
    SYSTEMTEST_UpdateSystemTestStatus(record->serialNumber);
    MAINPANEL_UpdateFromStatus();
    MAINPANEL_DisplaySystemTestResults(record);
    gAppStatus.flags &= ~APPSTATUS_FLAG__CONNECTED;
    ProcessDrawEvents();

    if (SYSTEMTEST_SaveToFile() != 0)
        abort();
    if (accepted)
        fuzzstart::ExpectSavedAs(kFile, data, SYSTEMTEST_RECORD_SIZE);
    return 0;
}
