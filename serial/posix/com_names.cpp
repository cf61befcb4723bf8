#include "com_names.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <tuple>

#include "comm_testing.h"

namespace {

constexpr int kMaxComNumber = 16;
const char kTtyClassDir[] = "/sys/class/tty";

struct Candidate {
    int group;
    std::string prefix;
    long number;
    std::string name;
};

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Returns -1 for an entry that is no usable serial device.
int GroupOf(const std::string& entry, const std::string& name)
{
    if (!Exists(entry + "/device")) return -1;
    std::ifstream typeFile(entry + "/type");
    if (typeFile) {
        long type = -1;
        typeFile >> type;
        return type > 0 ? 0 : -1;
    }
    if (name.rfind("ttyACM", 0) == 0) return 1;
    if (name.rfind("ttyUSB", 0) == 0) return 2;
    return 3;
}

Candidate Split(int group, const std::string& name)
{
    size_t digits = name.size();
    while (digits > 0 && isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    long number = digits < name.size() ? strtol(name.c_str() + digits, nullptr, 10) : -1;
    return Candidate{group, name.substr(0, digits), number, name};
}

struct Overrides {
    std::mutex mutex;
    bool set[kMaxComNumber + 1] = {};
    std::string path[kMaxComNumber + 1];
};

Overrides& TheOverrides()
{
    static Overrides overrides;
    return overrides;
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
    if (DIR* dir = opendir(ttyClassDir.c_str())) {
        while (const dirent* ent = readdir(dir)) {
            std::string name = ent->d_name;
            if (name == "." || name == "..") continue;
            int group = GroupOf(ttyClassDir + "/" + name, name);
            if (group >= 0) found.push_back(Split(group, name));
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

void OverrideComDevice(int comNumber, const char* path)
{
    if (comNumber < 1 || comNumber > kMaxComNumber) return;
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.set[comNumber] = path != nullptr;
    o.path[comNumber] = path ? path : "";
}

bool ResolveComNumber(int comNumber, ComTarget* target)
{
    if (comNumber < 1 || comNumber > kMaxComNumber) return false;
    {
        Overrides& o = TheOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (o.set[comNumber]) {
            *target = ComTarget{o.path[comNumber], ""};
            return true;
        }
    }
    const std::vector<std::string>& devices = DefaultDevices();
    if (static_cast<size_t>(comNumber) > devices.size()) return false;
    const std::string& name = devices[comNumber - 1];
    *target = ComTarget{"/dev/" + name, std::string(kTtyClassDir) + "/" + name};
    return true;
}
