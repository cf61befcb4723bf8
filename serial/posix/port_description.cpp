// Port descriptions on Linux: the device each COM number stands for, what
// sysfs says it is, and whether this user may open it.
#include "port_description.h"

#include <cstdio>

#include "com_names.h"
#include "tty_description.h"

int DescribeComPort(int comNumber, SerialPortInfo* info)
{
    ComTarget target;
    if (!ResolveComNumber(comNumber, &target)) return 0;
    const DeviceAccess access = CheckDeviceAccess(target.devicePath);
    snprintf(info->device, sizeof info->device, "%s", target.devicePath.c_str());
    snprintf(info->description, sizeof info->description, "%s",
             DescribeTtyEntry(target.sysfsEntry).c_str());
    info->accessible = access.accessible ? 1 : 0;
    snprintf(info->group, sizeof info->group, "%s", access.group.c_str());
    return 1;
}
