// COM port number to device path, from the user's map file.
#pragma once

#include <string>

// Map file in use: $TVX_COMPORTS, else $XDG_CONFIG_HOME/tvxfmd/comports,
// else ~/.config/tvxfmd/comports. Empty when none can be named.
std::string COMPORTMAP_FilePath(void);
// One line of the map: "COM7 /dev/pts/3" or "7 /dev/pts/3"; '#' starts a
// comment. True with the number and path for a mapping line; false for
// blanks, comments and lines that name no valid port (1..255) or no path.
bool COMPORTMAP_ParseLine(const std::string &line, int *portNumber, std::string *device);
// Device for a port number as the map file says now (a later line wins);
// /dev/ttyS<n-1> when the file does not name it. Empty when out of range.
std::string COMPORTMAP_DeviceFor(int portNumber);
