// What the loader fuzz targets share: the program's start-up around a file
// from the input. The application data live in a fresh folder in memory
// (/dev/shm when there is one), the user interface runs offscreen, and the
// main and status windows are loaded once for the whole run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/AppLog.h"
#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "core/AppStatus.h"
#include "platform/UserInterface.h"
#include "ui/MainPanelSetup.h"
#include "ui/MainWindow.h"
#include "MainWindowUI.h"

namespace fuzzstart {

// Once per process: folder, user interface, windows. Exits on failure.
inline void Start()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TZ", "UTC", 1);
    static char folder[] = "/dev/shm/tvxfuzz-XXXXXX";
    static char fallback[] = "/tmp/tvxfuzz-XXXXXX";
    const char *made = mkdtemp(folder);
    if (!made)
        made = mkdtemp(fallback);
    if (!made) {
        perror("mkdtemp");
        exit(1);
    }
    setenv("XDG_DATA_HOME", made, 1);
    if (InitCVIRTEEx(0, nullptr, nullptr) != 1) {
        fprintf(stderr, "no user interface\n");
        exit(1);
    }
    APPSETTINGS_Init();
    ghMainPanel = LoadPanel(0, "MainWindowUI.uir", MAINPANEL);
    ghStatusPanel = LoadPanel(0, "MainWindowUI.uir", STATUSPANEL);
    if (ghMainPanel <= 0 || ghStatusPanel <= 0 || !APPSETTINGS_GetLocalAppDataPath()[0]) {
        fprintf(stderr, "start-up failed\n");
        exit(1);
    }
    MAINPANELSETUP_SetControlColours();
}

inline std::string DataFile(const char *name) { return std::string(APPSETTINGS_GetLocalAppDataPath()) + "/" + name; }

inline void WriteFile(const char *name, const uint8_t *data, size_t size)
{
    FILE *f = fopen(DataFile(name).c_str(), "wb");
    if (!f || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
        perror(name);
        abort();
    }
}

inline std::vector<uint8_t> ReadFile(const char *name)
{
    std::vector<uint8_t> bytes;
    FILE *f = fopen(DataFile(name).c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

// The window as start-up places and shows it from the loaded settings.
inline void PlaceAndShowMainWindow()
{
    MAINPANELSETUP_ResizeMainPanel(gAppSettings.windowLeft, gAppSettings.windowTop, gAppSettings.windowWidth,
                                   gAppSettings.windowHeight);
    PLATFORM_PlacePanelOnScreen(ghMainPanel);
    if (DisplayPanel(ghMainPanel) < 0)
        abort();
    APPSETTINGS_NoteWindowPlacement();
    MAINPANEL_UpdateFromStatus();
    MAINPANEL_UpdateFMDTestSettings();
    ProcessDrawEvents();
}

// Each refused file adds a line to the log: start a new one now and then, so
// a long run does not fill the memory folder.
inline void TrimLog()
{
    static unsigned runs = 0;
    if (++runs % 4096 == 0)
        unlink(APPLOG_GetFilenameIncPath());
}

// Stops the run when the saved file is not the accepted input, byte for byte.
inline void ExpectSavedAs(const char *name, const uint8_t *data, size_t recordSize)
{
    const std::vector<uint8_t> saved = ReadFile(name);
    if (saved.size() != recordSize || memcmp(saved.data(), data, recordSize) != 0) {
        for (size_t i = 0; i < recordSize && i < saved.size(); ++i)
            if (saved[i] != data[i])
                fprintf(stderr, "%s: byte %zu saved as 0x%02X, read as 0x%02X\n", name, i, saved[i], data[i]);
        fprintf(stderr, "%s: saved %zu bytes, %zu expected\n", name, saved.size(), recordSize);
        abort();
    }
}

inline uint32_t LeU32(const uint8_t *b) { return b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

}  // namespace fuzzstart
