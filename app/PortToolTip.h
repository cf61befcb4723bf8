// The port list's tooltip: which device each listed COM name stands for,
// what the device is, and whether this user may open it; and which present
// ports another program holds, and who.
#pragma once

#include <wx/string.h>

#include "serial.h"

// One line per listed port and per port left out because another program
// holds it, in COM order; with neither, where the naming is explained.
// Empty on a platform that describes no ports.
wxString PortToolTip(const SerialPortSurvey& survey);

// The line of one port, its parts joined by em dashes: "COM2: /dev/ttyUSB0",
// what the device is, and who holds it, or when this user may not open it,
// the remedy.
wxString PortToolTipLine(const char* name, const SerialPortInfo& info);
