// Which Linux device each COM number reaches.
#pragma once

#include <string>
#include <vector>

// The serial devices under a sysfs tty class folder ("/sys/class/tty"), in
// COM order: on-board UARTs (entries with a UART type), then ttyACM*, then
// ttyUSB*, then any other tty with a device behind it; by name and number
// within each group. Entries with no device (virtual consoles, ptmx) and
// UART slots whose type is 0 (no hardware behind the placeholder) are left
// out.
std::vector<std::string> ListSerialDevices(const std::string& ttyClassDir);

// The COM numbers the rule gives devices: COM1 ... COM16.
constexpr int kHighestComNumber = 16;

struct ComTarget {
    std::string devicePath;   // what to open, e.g. "/dev/ttyUSB0"
    std::string sysfsEntry;   // its registry entry; empty for an override
};

// The device COMn (1-16) reaches now. False when no device has that number.
bool ResolveComNumber(int comNumber, ComTarget* target);

// Whether the device is there now: its sysfs entry, when it has one, and a
// character device node at its path. Opens nothing.
bool NodePresent(const ComTarget& target);
