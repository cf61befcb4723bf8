// Windows users know their COM names from the system's own device list, so
// the ports go undescribed.
#include "port_description.h"

int DescribeComPort(int, SerialPortInfo*) { return -1; }
