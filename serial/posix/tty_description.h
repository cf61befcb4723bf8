// What sysfs and the device node say about a serial device, for the port
// list's descriptions. Reads only sysfs, the node's attributes and the links
// to it; opens no device.
#pragma once

#include <string>

// What the tty class entry ("/sys/class/tty/ttyUSB0") says the device is:
// the USB manufacturer and product ("FTDI FT232R USB UART"), or what an
// on-board port is, by its driver where that says more ("PL011 UART", the
// Raspberry Pi's "mini UART") or else by its UART type ("16550A UART");
// followed by the board's links to it in `devDir`, when there are any
// ("mini UART (/dev/serial0)"). Empty when it says nothing.
std::string DescribeTtyEntry(const std::string& sysfsEntry, const std::string& devDir = "/dev");

struct DeviceAccess {
    bool accessible;    // this process may open the node for reading and writing
    std::string group;  // the node's group, when membership would give access
};

// Checks the node with the rights an open for reading and writing needs,
// as this process's effective user and groups, without opening it.
DeviceAccess CheckDeviceAccess(const std::string& devicePath);
