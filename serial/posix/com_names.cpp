// The COM-name rule: which Linux device each COM number stands for.
#include "com_names.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <tuple>

#include "test_hooks.h"
#include "tty_sysfs.h"

namespace {

// Serves both as the folder scanned for devices and as the base of the sysfs path that NodePresent
// checks later.
const char kTtyClassDir[] = "/sys/class/tty";

// The groups in the order they take COM numbers.
enum class DeviceGroup { Uart, UsbAcm, UsbSerial, Other, NotSerial };

// Sort key of one device. The number is kept apart from the prefix so that ttyUSB2 comes before
// ttyUSB10, which plain text order would reverse.
struct Candidate {
    DeviceGroup group;
    std::string prefix;
    long number;
    std::string name;
};

DeviceGroup GroupOf(const std::string& entryDir, const std::string& name)
{
    const TtySysfsEntry entry = ReadTtyEntry(entryDir);
    if (!entry.hasDevice) return DeviceGroup::NotSerial;
    // A UART type settles the matter before the name is looked at: 0 marks an empty slot, above 0
    // a real port. Only entries with a negative type go on to the name tests.
    if (entry.uartType >= 0) return entry.uartType > 0 ? DeviceGroup::Uart : DeviceGroup::NotSerial;
    if (name.rfind("ttyACM", 0) == 0) return DeviceGroup::UsbAcm;
    if (name.rfind("ttyUSB", 0) == 0) return DeviceGroup::UsbSerial;
    return DeviceGroup::Other;
}

Candidate Split(DeviceGroup group, const std::string& name)
{
    size_t digits = name.size();
    while (digits > 0 && isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    // A name without trailing digits gets -1, so it sorts ahead of number 0 of the same prefix.
    long number = digits < name.size() ? strtol(name.c_str() + digits, nullptr, 10) : -1;
    return Candidate{group, name.substr(0, digits), number, name};
}

// Decided once, at first use, so that a COM number keeps meaning the same
// device for the life of the process even when adapters come and go.
const std::vector<std::string>& DefaultDevices()
{
    static const std::vector<std::string> devices = ListSerialDevices(kTtyClassDir);
    return devices;
}

}  // namespace

std::vector<std::string> ListSerialDevices(const std::string& ttyClassDir)
{
    std::vector<Candidate> found;
    // If the folder cannot be opened the list stays empty, and then only overridden COM numbers
    // resolve.
    if (DIR* dir = opendir(ttyClassDir.c_str())) {
        while (const dirent* ent = readdir(dir)) {
            std::string name = ent->d_name;
            if (name == "." || name == "..") continue;
            const DeviceGroup group = GroupOf(ttyClassDir + "/" + name, name);
            if (group != DeviceGroup::NotSerial) found.push_back(Split(group, name));
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.group, a.prefix, a.number, a.name) <
               std::tie(b.group, b.prefix, b.number, b.name);
    });
    std::vector<std::string> names;
    for (const Candidate& c : found) names.push_back(c.name);
    return names;
}

bool ResolveComNumber(int comNumber, ComTarget* target)
{
    if (comNumber < 1 || comNumber > kHighestComNumber) return false;
    std::string overridden;
    // An override wins over the scanned list and does not trigger the scan. It has no sysfs entry,
    // so NodePresent checks just its node.
    if (hooks::OverriddenComDevice(comNumber, &overridden)) {
        *target = ComTarget{overridden, ""};
        return true;
    }
    const std::vector<std::string>& devices = DefaultDevices();
    if (static_cast<size_t>(comNumber) > devices.size()) return false;
    // COM numbers count from 1 and the list from 0: COM3 is devices[2].
    const std::string& name = devices[comNumber - 1];
    *target = ComTarget{"/dev/" + name, std::string(kTtyClassDir) + "/" + name};
    return true;
}

bool NodePresent(const ComTarget& target)
{
    struct stat node;
    // The list is fixed at first use, so a device in it may have been unplugged since; its sysfs
    // entry is then gone.
    if (!target.sysfsEntry.empty() && stat(target.sysfsEntry.c_str(), &node) != 0) return false;
    return stat(target.devicePath.c_str(), &node) == 0 && S_ISCHR(node.st_mode);
}
