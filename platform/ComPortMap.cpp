// Reads the COM map file and the adapter folder at each look-up, so a changed
// map or a plugged adapter takes effect at the next open without a restart.
// Holds no state.
#include "platform/ComPortMap.h"

#include "platform/SerialPorts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Trim and ParseLine split on these, so a map line ending in "\r\n" still parses, because getline
// leaves the '\r' behind.
const char *const kWhitespace = " \t\r\n\v\f";
const char *const kDefaultAdapterFolder = "/dev/serial/by-id";
const char *const kLegacyPrefix = "ttyS";
// COM1 and COM2 stay the machine's own ports.
const int kLowestAdapterPort = 3;

// The device is kept as written in the map; it is resolved only when compared with adapter paths.
struct MapEntry
{
    int number;
    std::string device;
};

// All-whitespace or empty text gives an empty string, which ParseLine then rejects as a missing
// path.
std::string Trim(const std::string &text)
{
    size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

// "7" -> 7 when the text is 1..maxDigits digits; -1 otherwise.
int ParseDigits(const std::string &text, size_t start, size_t maxDigits)
{
    // Empty text, text longer than maxDigits, or any non-digit gives -1. For example, ("COM12", 3,
    // 3) gives 12 and ("COM", 3, 3) gives -1.
    if (start >= text.size() || text.size() - start > maxDigits)
        return -1;
    int number = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// "COM7", "com7" or "7" -> 7; 0 for anything else or out of range.
int ParsePortToken(const std::string &token)
{
    // The prefix test ignores case. Three digits at most, so "COM1000" fails before the range
    // check, and "COM0" fails the range check.
    size_t start = strncasecmp(token.c_str(), "COM", 3) == 0 ? 3 : 0;
    int number = ParseDigits(token, start, 3);
    return number >= 1 && number <= RS232_MAX_PORTS ? number : 0;
}

// Index n of a "ttyS<n>" name; -1 for other names.
int LegacyIndex(const std::string &name)
{
    // Names shorter than four characters also compare unequal. For example, "ttyS4" gives 4 and
    // "ttyUSB0" gives -1.
    if (name.compare(0, 4, kLegacyPrefix) != 0)
        return -1;
    return ParseDigits(name, 4, 4);
}

std::string EnvValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// A missing or unreadable file gives no entries. Entries stay in file order, which DeviceFor
// relies on when it scans backwards.
std::vector<MapEntry> ReadMap(void)
{
    std::vector<MapEntry> entries;
    std::string file = COMPORTMAP_FilePath();
    if (file.empty())
        return entries;
    std::ifstream in(file);
    std::string line;
    MapEntry entry;
    while (std::getline(in, line))
        if (COMPORTMAP_ParseLine(line, &entry.number, &entry.device))
            entries.push_back(entry);
    return entries;
}

// Following links lets a map entry and an adapter link that name the same device compare equal. On
// error the path is returned unchanged.
std::string Resolved(const std::string &path)
{
    std::error_code error;
    fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target.string();
}

// The adapter paths in name order, with the numbers they get by default.
std::vector<MapEntry> AdapterDefaults(const std::vector<MapEntry> &map)
{
    // For example, with a first number of 5, a map that uses 5 and 7, and unmapped adapters a, b
    // and c: a gets 6, b gets 8 and c gets 9. An iteration error keeps the adapters already found.
    std::vector<MapEntry> adapters;
    std::error_code error;
    fs::directory_iterator it(COMPORTMAP_AdapterFolder(), error);
    if (error)
        return adapters;
    std::set<std::string> mappedDevices;
    std::set<int> mappedNumbers;
    for (const MapEntry &entry : map) {
        mappedDevices.insert(Resolved(entry.device));
        mappedNumbers.insert(entry.number);
    }
    std::vector<std::string> paths;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::string path = it->path().string();
        if (!mappedDevices.count(Resolved(path)))
            paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    int number = COMPORTMAP_FirstAdapterPortNumber();
    for (const std::string &path : paths) {
        while (mappedNumbers.count(number))
            ++number;
        if (number > RS232_MAX_PORTS)
            break;
        adapters.push_back(MapEntry{number++, path});
    }
    return adapters;
}

std::string LegacyDevice(int portNumber)
{
    // COM1 maps to /dev/ttyS0.
    return "/dev/" + std::string(kLegacyPrefix) + std::to_string(portNumber - 1);
}

} // namespace

std::string COMPORTMAP_FilePath(void)
{
    // A non-empty TVX_COMPORTS is used even when that file does not exist; the lookup then falls
    // back to adapters and legacy ports.
    std::string named = EnvValue("TVX_COMPORTS");
    if (!named.empty())
        return named;
    std::string config = EnvValue("XDG_CONFIG_HOME");
    if (config.empty()) {
        std::string home = EnvValue("HOME");
        if (home.empty())
            return std::string();
        config = home + "/.config";
    }
    return config + "/tvxfmd/comports";
}

bool COMPORTMAP_ParseLine(const std::string &line, int *portNumber, std::string *device)
{
    // For "COM7  /dev/pts/3 # bench": the text before '#' is trimmed, the first whitespace ends
    // the token (7), and the rest trimmed is the path. Spaces inside the path are kept.
    std::string text = Trim(line.substr(0, line.find('#')));
    size_t gap = text.find_first_of(kWhitespace);
    if (gap == std::string::npos)
        return false;
    int number = ParsePortToken(text.substr(0, gap));
    std::string path = Trim(text.substr(gap));
    if (number == 0 || path.empty())
        return false;
    *portNumber = number;
    *device = path;
    return true;
}

std::string COMPORTMAP_AdapterFolder(void)
{
    std::string named = EnvValue("TVX_SERIAL_BY_ID");
    return named.empty() ? kDefaultAdapterFolder : named;
}

int COMPORTMAP_FirstAdapterPortNumber(void)
{
    // For example, with /dev/ttyS0 to /dev/ttyS3 present, highest is 3 and adapters start at COM5.
    // With none present, or /dev unreadable, the result is COM3.
    int highest = -1;
    std::error_code error;
    for (fs::directory_iterator it("/dev", error); !error && it != fs::directory_iterator(); it.increment(error))
        highest = std::max(highest, LegacyIndex(it->path().filename().string()));
    // ttyS<n> is COM<n+1>, so the adapters start at COM<n+2>.
    return std::max(highest + 2, kLowestAdapterPort);
}

std::string COMPORTMAP_DeviceFor(int portNumber)
{
    // The map file and the adapter folder are read again on each call.
    if (portNumber < 1 || portNumber > RS232_MAX_PORTS)
        return std::string();
    std::vector<MapEntry> map = ReadMap();
    for (auto it = map.rbegin(); it != map.rend(); ++it)
        if (it->number == portNumber)
            return it->device;
    for (const MapEntry &adapter : AdapterDefaults(map))
        if (adapter.number == portNumber)
            return adapter.device;
    return LegacyDevice(portNumber);
}

bool COMPORTMAP_DevicePresent(int portNumber)
{
    // stat follows links, so an adapter link whose target is gone counts as absent.
    std::string device = COMPORTMAP_DeviceFor(portNumber);
    struct stat info {};
    if (device.empty() || stat(device.c_str(), &info) != 0)
        return false;
    // A legacy port node exists whether or not a UART answers behind it; the
    // kernel reports type 0 for an empty one.
    std::string name = fs::path(Resolved(device)).filename().string();
    if (LegacyIndex(name) < 0)
        return true;
    std::ifstream type("/sys/class/tty/" + name + "/type");
    int kind = -1;
    // An unreadable or non-numeric type file counts as present. Only a type of 0 marks an empty
    // legacy port.
    return !(type >> kind) || kind != 0;
}
