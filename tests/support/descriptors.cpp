#include "descriptors.h"
#include "handle_count.h"

#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

int OpenDescriptorCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (const dirent* ent = readdir(dir)) {
        if (ent->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - 1;  // the listing's own descriptor
}

int DescriptorOpenOn(const std::string& path)
{
    int found = -1;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (const dirent* ent = readdir(dir)) {
        if (ent->d_name[0] == '.') continue;
        char target[256];
        std::string link = std::string("/proc/self/fd/") + ent->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) {
            found = atoi(ent->d_name);
        }
    }
    closedir(dir);
    return found;
}

int OpenHandleCount() { return OpenDescriptorCount(); }
