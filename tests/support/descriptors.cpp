#include "descriptors.h"
#include "handle_count.h"

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <thread>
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

namespace {

// The descriptor of the process whose /proc folder is `process` that has
// `path` open, or -1.
int OpenOn(const std::string& process, const std::string& path)
{
    int found = -1;
    const std::string fds = process + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return -1;
    while (const dirent* ent = readdir(dir)) {
        if (ent->d_name[0] == '.') continue;
        char target[256];
        std::string link = fds + "/" + ent->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) {
            found = atoi(ent->d_name);
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

int DescriptorOpenOn(const std::string& path) { return OpenOn("/proc/self", path); }

bool WaitForOpenBy(pid_t pid, const std::string& path, int timeoutMs)
{
    const std::string process = "/proc/" + std::to_string(pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (OpenOn(process, path) < 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int OpenHandleCount() { return OpenDescriptorCount(); }
