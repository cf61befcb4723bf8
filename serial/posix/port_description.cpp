// Port descriptions on Linux: the device each COM number stands for, what
// sysfs says it is, whether this user may open it, and who else holds it.
#include "port_description.h"

#include <cstdio>

#include "com_names.h"
#include "port_holders.h"
#include "tty_description.h"

int DescribeComPort(int comNumber, SerialPortInfo* info)
{
    NoteLook(Look::Description, comNumber);
    ComTarget target;
    if (!ResolveComNumber(comNumber, &target)) return 0;
    const DeviceAccess access = CheckDeviceAccess(target.devicePath);
    snprintf(info->device, sizeof info->device, "%s", target.devicePath.c_str());
    snprintf(info->description, sizeof info->description, "%s",
             DescribeTtyEntry(target.sysfsEntry).c_str());
    info->accessible = access.accessible ? 1 : 0;
    snprintf(info->group, sizeof info->group, "%s", access.group.c_str());
    const PortHolder holder = HolderInRound(Look::Description, target.devicePath);
    info->held = holder.held ? 1 : 0;
    if (holder.pid > 0) {
        snprintf(info->holder, sizeof info->holder, "%s (pid %ld)",
                 holder.program.empty() ? "a program" : holder.program.c_str(), holder.pid);
    }
    return 1;
}
