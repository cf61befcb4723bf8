#include "serial_links.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

bool IsSerialLinkName(const char* name)
{
    if (strncmp(name, "serial", 6) != 0 || name[6] == '\0') return false;
    for (const char* c = name + 6; *c != '\0'; ++c) {
        if (!isdigit(static_cast<unsigned char>(*c))) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> SerialLinksTo(const std::string& ttyName, const std::string& devDir)
{
    std::vector<std::string> links;
    DIR* dir = opendir(devDir.c_str());
    if (dir == nullptr) return links;
    while (const dirent* ent = readdir(dir)) {
        if (!IsSerialLinkName(ent->d_name)) continue;
        char target[PATH_MAX];
        const ssize_t length =
            readlink((devDir + "/" + ent->d_name).c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        // udev writes the link relative ("ttyS0"); an absolute one names
        // the node by its path in the same folder.
        const std::string pointsAt = target;
        if (pointsAt == ttyName || pointsAt == devDir + "/" + ttyName) links.push_back(ent->d_name);
    }
    closedir(dir);
    std::sort(links.begin(), links.end());
    return links;
}
