// The platform's part of SerialDescribePort: one file per system.
#pragma once

#include "serial.h"

// Fills the zeroed `info` for COMn; the results of SerialDescribePort.
int DescribeComPort(int comNumber, SerialPortInfo* info);
