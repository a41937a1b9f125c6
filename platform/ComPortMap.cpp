// Reads the COM map file at each look-up, so a changed map takes effect at the
// next open without a restart. Holds no state.
#include "platform/ComPortMap.h"

#include "platform/SerialPorts.h"

#include <cstdlib>
#include <fstream>
#include <strings.h>

namespace {

const char *const kWhitespace = " \t\r\n\v\f";

std::string Trim(const std::string &text)
{
    size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

// "COM7", "com7" or "7" -> 7; 0 for anything else or out of range.
int ParsePortToken(const std::string &token)
{
    size_t start = strncasecmp(token.c_str(), "COM", 3) == 0 ? 3 : 0;
    if (start >= token.size() || token.size() - start > 3)
        return 0;
    int number = 0;
    for (size_t i = start; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return 0;
        number = number * 10 + (token[i] - '0');
    }
    return number >= 1 && number <= RS232_MAX_PORTS ? number : 0;
}

std::string EnvValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::string COMPORTMAP_FilePath(void)
{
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

std::string COMPORTMAP_DeviceFor(int portNumber)
{
    if (portNumber < 1 || portNumber > RS232_MAX_PORTS)
        return std::string();
    std::string device = "/dev/ttyS" + std::to_string(portNumber - 1);
    std::string file = COMPORTMAP_FilePath();
    if (file.empty())
        return device;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        int number = 0;
        std::string path;
        if (COMPORTMAP_ParseLine(line, &number, &path) && number == portNumber)
            device = path;
    }
    return device;
}
