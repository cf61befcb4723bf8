#include "tty_description.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The first line of a sysfs attribute, without trailing blanks; empty when
// there is none.
std::string Attribute(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// The kernel's names for the UART types of serial_core, by type number.
const char* UartName(long type)
{
    static const char* const names[] = {
        nullptr,   "8250",    "16450",   "16550",     "16550A",  "Cirrus",
        "ST16650", "ST16650V2", "TI16750", "Startech", "16C950/954", "ST16654",
        "XR16850", "RSA",
    };
    if (type > 0 && type < static_cast<long>(sizeof names / sizeof names[0])) return names[type];
    return nullptr;
}

std::string UsbStrings(const std::string& deviceDir)
{
    // The tty hangs below its USB interface, which hangs below the USB device
    // that carries the strings: a few levels up at most.
    char resolved[PATH_MAX];
    if (realpath(deviceDir.c_str(), resolved) == nullptr) return {};
    std::string dir = resolved;
    for (int level = 0; level < 4 && dir.size() > 1; ++level) {
        const std::string manufacturer = Attribute(dir + "/manufacturer");
        const std::string product = Attribute(dir + "/product");
        if (!manufacturer.empty() || !product.empty()) {
            if (manufacturer.empty()) return product;
            // Many products already start with their maker's name.
            if (product.empty() || product.rfind(manufacturer, 0) == 0) {
                return product.empty() ? manufacturer : product;
            }
            return manufacturer + " " + product;
        }
        dir = dir.substr(0, dir.rfind('/'));
    }
    return {};
}

std::string GroupName(gid_t gid)
{
    std::vector<char> buffer(1024);
    group entry;
    group* found = nullptr;
    while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < 65536) {
        buffer.resize(buffer.size() * 2);
    }
    return found ? found->gr_name : std::to_string(gid);
}

}  // namespace

std::string DescribeTtyEntry(const std::string& sysfsEntry)
{
    if (sysfsEntry.empty()) return {};
    const std::string type = Attribute(sysfsEntry + "/type");
    if (!type.empty()) {
        char* end = nullptr;
        const long number = strtol(type.c_str(), &end, 10);
        if (end == type.c_str() || number <= 0) return {};
        if (const char* name = UartName(number)) return std::string(name) + " UART";
        return "UART type " + std::to_string(number);
    }
    return UsbStrings(sysfsEntry + "/device");
}

DeviceAccess CheckDeviceAccess(const std::string& devicePath)
{
    if (faccessat(AT_FDCWD, devicePath.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return {true, ""};
    struct stat node;
    // Joining the group helps only when the group may read and write.
    if (stat(devicePath.c_str(), &node) != 0 || (node.st_mode & (S_IRGRP | S_IWGRP)) !=
                                                    (S_IRGRP | S_IWGRP)) {
        return {false, ""};
    }
    return {false, GroupName(node.st_gid)};
}
