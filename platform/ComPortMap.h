// COM port number to device path: the user's map file first, then USB serial
// adapters, then the legacy serial ports.
#pragma once

#include <string>

// Map file in use: $TVX_COMPORTS, else $XDG_CONFIG_HOME/tvxfmd/comports,
// else ~/.config/tvxfmd/comports. Empty when none can be named.
std::string COMPORTMAP_FilePath(void);
// One line of the map: "COM7 /dev/pts/3" or "7 /dev/pts/3"; '#' starts a
// comment. True with the number and path for a mapping line; false for
// blanks, comments and lines that name no valid port (1..255) or no path.
bool COMPORTMAP_ParseLine(const std::string &line, int *portNumber, std::string *device);
// Folder of the stable USB serial adapter names: $TVX_SERIAL_BY_ID, else
// /dev/serial/by-id.
std::string COMPORTMAP_AdapterFolder(void);
// First COM number given to USB serial adapters: the one after the highest
// /dev/ttyS<n> present, and never below COM3.
int COMPORTMAP_FirstAdapterPortNumber(void);
// Device for a port number now: the map file's (a later line wins); else the
// USB adapter that has it by default (adapters the map does not name, in the
// order of their names in the adapter folder, numbered from the first
// adapter number, skipping numbers the map uses); else /dev/ttyS<n-1>.
// Empty when out of range.
std::string COMPORTMAP_DeviceFor(int portNumber);
// False when the number's device is not there: no such file, or a legacy
// serial port with no hardware behind it.
bool COMPORTMAP_DevicePresent(int portNumber);
