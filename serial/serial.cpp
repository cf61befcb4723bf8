// The serial module's ports: fixed tables and argument checks, with every
// device operation handed to the platform's serial communications API.
#include "serial.h"

#include <cstdio>
#include <cstring>

#include "port_state.h"
#include "serial_tables.h"

// Each path sits in its own NUL-padded 10-byte slot, and every one carries
// the device prefix so that COM10 and above open like COM1.
const char PortNameTable[kSerialPortCount * kPortNameSlotSize] =
    "\\\\.\\COM1\0\0"
    "\\\\.\\COM2\0\0"
    "\\\\.\\COM3\0\0"
    "\\\\.\\COM4\0\0"
    "\\\\.\\COM5\0\0"
    "\\\\.\\COM6\0\0"
    "\\\\.\\COM7\0\0"
    "\\\\.\\COM8\0\0"
    "\\\\.\\COM9\0\0"
    "\\\\.\\COM10\0"
    "\\\\.\\COM11\0"
    "\\\\.\\COM12\0"
    "\\\\.\\COM13\0"
    "\\\\.\\COM14\0"
    "\\\\.\\COM15\0"
    "\\\\.\\COM16";

HANDLE PortHandleTable[kSerialPortCount];
char ModeBuffer[kModeBufferSize];

const BaudMode BaudModeTable[kBaudModeCount] = {
    {110, "baud=110 data=8 parity=N stop=1 dtr=on rts=on"},
    {300, "baud=300 data=8 parity=N stop=1 dtr=on rts=on"},
    {600, "baud=600 data=8 parity=N stop=1 dtr=on rts=on"},
    {1200, "baud=1200 data=8 parity=N stop=1 dtr=on rts=on"},
    {2400, "baud=2400 data=8 parity=N stop=1 dtr=on rts=on"},
    {4800, "baud=4800 data=8 parity=N stop=1 dtr=on rts=on"},
    {9600, "baud=9600 data=8 parity=N stop=1 dtr=on rts=on"},
    {19200, "baud=19200 data=8 parity=N stop=1 dtr=on rts=on"},
    {38400, "baud=38400 data=8 parity=N stop=1 dtr=on rts=on"},
    {57600, "baud=57600 data=8 parity=N stop=1 dtr=on rts=on"},
    {115200, "baud=115200 data=8 parity=N stop=1 dtr=on rts=on"},
    {128000, "baud=128000 data=8 parity=N stop=1 dtr=on rts=on"},
    {256000, "baud=256000 data=8 parity=N stop=1 dtr=on rts=on"},
    {500000, "baud=500000 data=8 parity=N stop=1 dtr=on rts=on"},
    {1000000, "baud=1000000 data=8 parity=N stop=1 dtr=on rts=on"},
};

const DWORD DeviceGoneErrorTable[kDeviceGoneErrorCount] = {
    ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND, ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED,
    ERROR_DEVICE_REMOVED,
};

namespace {

const char* FindMode(int baud)
{
    for (const BaudMode& entry : BaudModeTable) {
        if (entry.baud == baud) return entry.mode;
    }
    return nullptr;
}

// One diagnostic line, on its way before the call that wrote it returns,
// so that a log of a running program shows it: standard output is fully
// buffered when it goes to a file or a pipe.
void Say(const char* line)
{
    puts(line);
    fflush(stdout);
}

// Configuration failed after the device was opened: the handle is released,
// but its table entry keeps the stale value, as callers of the table expect.
int FailConfigured(HANDLE handle, const char* line)
{
    Say(line);
    CloseHandle(handle);
    return 1;
}

// After a failed read or write: when the device has gone, the dead handle is
// closed at once, so that the system may give the device its old name when it
// comes back, and the port counts as closed.
void CloseIfGone(int port)
{
    const DWORD error = GetLastError();
    for (DWORD gone : DeviceGoneErrorTable) {
        if (error != gone) continue;
        CloseHandle(PortHandleTable[port]);
        NotePortOpen(port, false);
        Say("comport lost");
        return;
    }
}

int ModemLineOn(int port, DWORD bit)
{
    // Zero unless the device answers, so a device without modem lines reads
    // as all lines off instead of as whatever the stack held.
    DWORD status = 0;
    GetCommModemStatus(PortHandleTable[port], &status);
    return (status & bit) ? 1 : 0;
}

}  // namespace

int SerialOpen(int port, int baud)
{
    if (!IsTablePort(port)) {
        Say("illegal comport number");
        return 1;
    }
    const char* mode = FindMode(baud);
    if (mode == nullptr) {
        Say("invalid baudrate");
        return 1;
    }
    memcpy(ModeBuffer, mode, strlen(mode) + 1);

    HANDLE handle = CreateFileA(&PortNameTable[port * kPortNameSlotSize],
                                GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    PortHandleTable[port] = handle;
    if (handle == INVALID_HANDLE_VALUE) {
        Say("unable to open comport");
        return 1;
    }

    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!BuildCommDCBA(ModeBuffer, &dcb)) {
        return FailConfigured(handle, "unable to set comport dcb settings");
    }
    if (!SetCommState(handle, &dcb)) {
        return FailConfigured(handle, "unable to set comport cfg settings");
    }

    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(handle, &timeouts)) {
        return FailConfigured(handle, "unable to set comport time-out settings");
    }
    NotePortOpen(port, true);
    return 0;
}

int SerialIsOpen(int port)
{
    return IsTablePort(port) && PortOpenNow(port, PortHandleTable[port]) ? 1 : 0;
}

int SerialRead(int port, unsigned char* buffer, int size)
{
    // A negative size would reach the platform as a huge unsigned count.
    if (size <= 0) return 0;
    DWORD got = 0;
    if (!ReadFile(PortHandleTable[port], buffer, static_cast<DWORD>(size), &got,
                  nullptr)) {
        CloseIfGone(port);
        return 0;
    }
    return static_cast<int>(got);
}

int SerialWriteByte(int port, unsigned char byte)
{
    DWORD written = 0;
    if (!WriteFile(PortHandleTable[port], &byte, 1, &written, nullptr)) CloseIfGone(port);
    return 0;
}

int SerialWrite(int port, const unsigned char* buffer, int count)
{
    if (count < 0) return -1;
    DWORD written = 0;
    if (!WriteFile(PortHandleTable[port], buffer, static_cast<DWORD>(count),
                   &written, nullptr)) {
        CloseIfGone(port);
        return -1;
    }
    return static_cast<int>(written);
}

int SerialWriteText(int port, const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        SerialWriteByte(port, static_cast<unsigned char>(*p));
    }
    return 0;
}

void SerialClose(int port)
{
    CloseHandle(PortHandleTable[port]);
    NotePortOpen(port, false);
}

int SerialDcdOn(int port) { return ModemLineOn(port, MS_RLSD_ON); }
int SerialCtsOn(int port) { return ModemLineOn(port, MS_CTS_ON); }
int SerialDsrOn(int port) { return ModemLineOn(port, MS_DSR_ON); }

void SerialSetDtr(int port) { EscapeCommFunction(PortHandleTable[port], SETDTR); }
void SerialClearDtr(int port) { EscapeCommFunction(PortHandleTable[port], CLRDTR); }
void SerialSetRts(int port) { EscapeCommFunction(PortHandleTable[port], SETRTS); }
void SerialClearRts(int port) { EscapeCommFunction(PortHandleTable[port], CLRRTS); }
