// Discovery on Linux: the device each COM number stands for, whether it is
// there, what sysfs says it is, whether this user may open it, and who else
// holds it, all without opening the device.
#include "port_survey.h"

#include <cstdio>
#include <cstring>

#include "com_names.h"
#include "port_holders.h"
#include "port_presence.h"
#include "tty_description.h"

namespace {

void Describe(const ComTarget& target, const PortHolder& holder, SerialPortInfo* info)
{
    const DeviceAccess access = CheckDeviceAccess(target.devicePath);
    snprintf(info->device, sizeof info->device, "%s", target.devicePath.c_str());
    snprintf(info->description, sizeof info->description, "%s",
             DescribeTtyEntry(target.sysfsEntry).c_str());
    info->accessible = access.accessible ? 1 : 0;
    snprintf(info->group, sizeof info->group, "%s", access.group.c_str());
    info->held = holder.held ? 1 : 0;
    if (holder.pid > 0) {
        snprintf(info->holder, sizeof info->holder, "%s (pid %ld)",
                 holder.program.empty() ? "a program" : holder.program.c_str(), holder.pid);
    }
}

}  // namespace

void SurveyComPorts(SerialPortSurvey* survey)
{
    const HolderScanMemo holders;
    for (int i = 1; i <= kSerialListedPortCount; ++i) {
        ComTarget target;
        if (!ResolveComNumber(i, &target)) continue;
        const PortHolder holder = FindHolder(holders, target.devicePath);
        Describe(target, holder, &survey->ports[i - 1]);
        survey->described[i - 1] = 1;
        if (PresenceOf(target, holder) != Presence::Free) continue;
        snprintf(survey->names[survey->count], kSerialPortNameSize, "COM%d", i);
        ++survey->count;
    }
}
