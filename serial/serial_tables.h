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

// The last errors by which a read or a write says that the device itself has
// gone (unplugged, or hung up), so the port will never work again until it
// is opened afresh. Windows' serial drivers differ in which they give for a
// removed device: ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND, ERROR_GEN_FAILURE,
// ERROR_DEVICE_NOT_CONNECTED or ERROR_DEVICE_REMOVED; none of them can mean
// anything else on a handle that is open.
constexpr int kDeviceGoneErrorCount = 5;
extern const DWORD DeviceGoneErrorTable[kDeviceGoneErrorCount];
