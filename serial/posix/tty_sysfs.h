// The one reader of a tty's sysfs class entry ("/sys/class/tty/ttyUSB0"),
// for both the COM-name rule and the port descriptions, so that the two
// never disagree about what a tty is. Reads sysfs only; opens no device.
#pragma once

#include <string>

struct TtySysfsEntry {
    // A "device" link: hardware is behind the tty (virtual consoles and
    // ptmx have none).
    bool hasDevice = false;
    // serial_core's UART type from the entry's "type" attribute; -1 when the
    // tty is no UART port, 0 for a slot with no UART behind it (also when the
    // attribute cannot be read as a number).
    long uartType = -1;
    // For a tty on USB: the USB device (the nearest folder above the tty
    // that has an idVendor attribute, never one further up) and the
    // interface of that device the tty hangs below. Empty otherwise.
    std::string usbDevice;
    std::string usbInterface;
    // The driver bound to the device behind the tty ("uart-pl011",
    // "bcm2835-aux-uart", "serial8250"): the last part of its "driver" link.
    std::string driver;
};

TtySysfsEntry ReadTtyEntry(const std::string& sysfsEntry);

// The first line of a sysfs attribute without trailing blanks; empty when
// the attribute is missing or says nothing.
std::string SysfsAttribute(const std::string& path);
