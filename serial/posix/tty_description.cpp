#include "tty_description.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "serial_links.h"
#include "tty_sysfs.h"

namespace {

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

// On-board UARTs whose serial_core type says less than their driver: the
// names their boards' users know them by.
const char* PlatformUartName(const std::string& driver)
{
    static const struct {
        const char* driver;
        const char* name;
    } names[] = {
        // ARM's PrimeCell UART: a Raspberry Pi's ttyAMA*, and many boards'.
        {"uart-pl011", "PL011 UART"},
        // The Raspberry Pi's auxiliary UART (ttyS0 on Raspberry Pi OS's
        // kernel, ttyS1 on Debian's, which keeps empty 8250 slots before
        // it), which the 8250 driver runs as a 16550 whose rate follows the
        // VPU's clock.
        {"bcm2835-aux-uart", "mini UART"},
    };
    for (const auto& entry : names) {
        if (driver == entry.driver) return entry.name;
    }
    return nullptr;
}

std::string DescribeUart(const TtySysfsEntry& entry)
{
    if (const char* name = PlatformUartName(entry.driver)) return name;
    if (const char* name = UartName(entry.uartType)) return std::string(name) + " UART";
    return "UART type " + std::to_string(entry.uartType);
}

std::string UsbDeviceStrings(const std::string& deviceDir)
{
    const std::string manufacturer = SysfsAttribute(deviceDir + "/manufacturer");
    const std::string product = SysfsAttribute(deviceDir + "/product");
    if (manufacturer.empty()) return product;
    // Many products already start with their maker's name.
    if (product.empty() || product.rfind(manufacturer, 0) == 0) {
        return product.empty() ? manufacturer : product;
    }
    return manufacturer + " " + product;
}

// Whether more than one interface of the USB device carries a tty, as on a
// two-port adapter. (An ACM device has two interfaces but one tty.)
bool SeveralTtyInterfaces(const std::string& deviceDir)
{
    int withTty = 0;
    DIR* device = opendir(deviceDir.c_str());
    if (device == nullptr) return false;
    while (const dirent* ent = readdir(device)) {
        if (strchr(ent->d_name, ':') == nullptr) continue;
        DIR* interface = opendir((deviceDir + "/" + ent->d_name).c_str());
        if (interface == nullptr) continue;
        while (const dirent* inner = readdir(interface)) {
            if (strncmp(inner->d_name, "tty", 3) == 0) {
                ++withTty;
                break;
            }
        }
        closedir(interface);
    }
    closedir(device);
    return withTty > 1;
}

std::string DescribeUsb(const TtySysfsEntry& entry)
{
    const std::string device = UsbDeviceStrings(entry.usbDevice);
    if (entry.usbInterface.empty() || !SeveralTtyInterfaces(entry.usbDevice)) return device;
    // Only the interface can tell the ports of one adapter apart.
    const std::string port = SysfsAttribute(entry.usbInterface + "/interface");
    if (port.empty() || port == device) return device;
    return device.empty() ? port : device + " (" + port + ")";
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

std::string DescribeTtyEntry(const std::string& sysfsEntry, const std::string& devDir)
{
    if (sysfsEntry.empty()) return {};
    const TtySysfsEntry entry = ReadTtyEntry(sysfsEntry);
    if (entry.uartType == 0) return {};
    std::string description;
    if (entry.uartType > 0) {
        description = DescribeUart(entry);
    } else if (!entry.usbDevice.empty()) {
        description = DescribeUsb(entry);
    }
    // The names a board's documentation uses for its ports (serial0).
    std::string links;
    for (const std::string& link : SerialLinksTo(sysfsEntry.substr(sysfsEntry.rfind('/') + 1), devDir)) {
        links += (links.empty() ? "" : ", ") + devDir + "/" + link;
    }
    if (links.empty()) return description;
    return description.empty() ? links : description + " (" + links + ")";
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
