// The serial module's process-wide tables, visible to the module's own tests
// so that they can check which of them an operation touched. Nothing outside
// the module writes them.
#pragma once

#include "comm_api.h"
#include "serial.h"

constexpr int kPortNameSlotSize = 10;

// Whether `port` names an entry of the tables; negative numbers, taken as
// unsigned, are far out of range too.
inline bool IsTablePort(int port)
{
    return static_cast<unsigned>(port) < static_cast<unsigned>(kSerialPortCount);
}
constexpr int kModeBufferSize = 64;

extern const char PortNameTable[kSerialPortCount * kPortNameSlotSize];
extern HANDLE PortHandleTable[kSerialPortCount];
extern char ModeBuffer[kModeBufferSize];

struct BaudMode {
    int baud;
    const char* mode;
};
constexpr int kBaudModeCount = 15;
extern const BaudMode BaudModeTable[kBaudModeCount];
