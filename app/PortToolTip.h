// The port list's tooltip: which device each listed COM name stands for,
// what the device is, and whether this user may open it.
#pragma once

#include <wx/string.h>

#include "serial.h"

// One line per listed port, in list order; with none listed, where the
// naming is explained. Empty on a platform that describes no ports.
wxString PortToolTip(const char names[][kSerialPortNameSize], int count);

// The line of one port, its parts joined by em dashes: "COM2: /dev/ttyUSB0",
// what the device is, and when this user may not open it, the remedy.
wxString PortToolTipLine(const char* name, const SerialPortInfo& info);
