// What sysfs and the device node say about a serial device, for the port
// list's descriptions. Reads only sysfs and the node's attributes; opens no
// device.
#pragma once

#include <string>

// What the tty class entry ("/sys/class/tty/ttyUSB0") says the device is:
// the USB manufacturer and product ("FTDI FT232R USB UART"), or the UART
// type of an on-board port ("16550A UART"). Empty when it says nothing.
std::string DescribeTtyEntry(const std::string& sysfsEntry);

struct DeviceAccess {
    bool accessible;    // this process may open the node for reading and writing
    std::string group;  // the node's group, when membership would give access
};

// Checks the node with the rights an open for reading and writing needs,
// as this process's effective user and groups, without opening it.
DeviceAccess CheckDeviceAccess(const std::string& devicePath);
