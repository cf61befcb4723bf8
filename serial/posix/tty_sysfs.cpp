#include "tty_sysfs.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

long UartType(const std::string& sysfsEntry)
{
    std::ifstream file(sysfsEntry + "/type");
    if (!file) return -1;
    long type = 0;
    if (!(file >> type) || type < 0) return 0;
    return type;
}

// Climbs from the device the tty class entry points at to the first folder
// that is a USB device. Stopping there, and not at the first folder with
// strings, keeps a device that has no strings of its own from being named
// after its hub or host controller.
void FindUsbDevice(const std::string& deviceLink, TtySysfsEntry* entry)
{
    char resolved[PATH_MAX];
    if (realpath(deviceLink.c_str(), resolved) == nullptr) return;
    std::string below;
    for (std::string dir = resolved; dir.size() > 1; dir = dir.substr(0, dir.rfind('/'))) {
        if (Exists(dir + "/idVendor")) {
            entry->usbDevice = dir;
            entry->usbInterface = below;
            return;
        }
        below = dir;
    }
}

// The last part of where a link points; empty when there is no link.
std::string LinkName(const std::string& link)
{
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    target[length] = '\0';
    const char* slash = strrchr(target, '/');
    return slash ? slash + 1 : target;
}

}  // namespace

TtySysfsEntry ReadTtyEntry(const std::string& sysfsEntry)
{
    TtySysfsEntry entry;
    const std::string deviceLink = sysfsEntry + "/device";
    entry.hasDevice = Exists(deviceLink);
    if (!entry.hasDevice) return entry;
    entry.uartType = UartType(sysfsEntry);
    if (entry.uartType < 0) FindUsbDevice(deviceLink, &entry);
    entry.driver = LinkName(deviceLink + "/driver");
    return entry;
}

std::string SysfsAttribute(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}
