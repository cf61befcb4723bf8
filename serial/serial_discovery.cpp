// Port discovery: which of COM1 ... COM9 are there, and what each is, asked
// of the platform without reading or writing any of them.
#include "serial.h"

#include <cstdio>
#include <cstring>

#include "comm_api.h"
#include "port_description.h"
#include "serial_tables.h"

int SerialListPorts(char names[][kSerialPortNameSize])
{
    int count = 0;
    for (int i = 1; i <= kSerialListedPortCount; ++i) {
        char name[kSerialPortNameSize];
        snprintf(name, sizeof name, "COM%d", i);
        // Access 0 asks only whether the device is there; it neither reads
        // nor writes it.
        HANDLE handle = CreateFileA(name, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (GetLastError() == 0) {
            memcpy(names[count], name, strlen(name) + 1);
            ++count;
        }
        CloseHandle(handle);
    }
    return count;
}

int SerialDescribePort(int port, SerialPortInfo* info)
{
    if (info == nullptr) return 0;
    memset(info, 0, sizeof *info);
    if (!IsTablePort(port)) return 0;
    return DescribeComPort(port + 1, info);
}
