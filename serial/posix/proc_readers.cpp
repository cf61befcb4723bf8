#include "proc_readers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a node under /dev can be a port. Reading a link asks nothing of the
// file system the file is on, where looking at the file itself would wait
// for that file system to answer.
bool MayBeDevice(int procFdDir, const char* fd)
{
    char target[16];
    const ssize_t n = readlinkat(procFdDir, fd, target, sizeof target);
    return n >= 5 && strncmp(target, "/dev/", 5) == 0;
}

double BootTime()
{
    static const double boot = [] {
        std::ifstream stat("/proc/stat");
        std::string key;
        double seconds = -1;
        while (stat >> key) {
            if (key == "btime" && (stat >> seconds)) break;
            stat.ignore(4096, '\n');
        }
        return seconds;
    }();
    return boot;
}

}  // namespace

// The lines read "1: FLOCK ADVISORY WRITE 1234 00:05:87 0 EOF"; a waiter's
// read "1: -> FLOCK ...".
std::vector<Flock> ReadFlocks()
{
    std::vector<Flock> flocks;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string id, kind, mode, access, file;
        long pid = 0;
        if (!(fields >> id >> kind) || kind == "->") continue;
        if (!(fields >> mode >> access >> pid >> file)) continue;
        Flock entry{0, 0, 0, pid};
        char tail = 0;
        if (sscanf(file.c_str(), "%x:%x:%lu%c", &entry.major, &entry.minor, &entry.inode, &tail) ==
            3) {
            flocks.push_back(entry);
        }
    }
    return flocks;
}

std::vector<OpenDevice> ReadOpenDevices()
{
    std::vector<OpenDevice> devices;
    const long self = getpid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return devices;
    while (const dirent* process = readdir(proc)) {
        if (process->d_name[0] < '1' || process->d_name[0] > '9') continue;
        const long pid = strtol(process->d_name, nullptr, 10);
        if (pid == self) continue;
        const std::string fdDir = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (fds == nullptr) continue;  // another user's, or gone
        const int at = dirfd(fds);
        while (const dirent* fd = readdir(fds)) {
            if (fd->d_name[0] == '.' || !MayBeDevice(at, fd->d_name)) continue;
            struct stat node;
            if (fstatat(at, fd->d_name, &node, 0) == 0 && S_ISCHR(node.st_mode)) {
                devices.push_back({node.st_rdev, node.st_dev, pid, atoi(fd->d_name)});
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return devices;
}

bool OnlyNamesTheNode(long pid, int fd)
{
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    std::string key;
    while (info >> key) {
        if (key == "flags:") {
            std::string octal;
            info >> octal;
            return (strtoul(octal.c_str(), nullptr, 8) & O_PATH) != 0;
        }
    }
    return false;
}

std::string ProcessName(long pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

double ProcessStartTime(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || BootTime() < 0) return -1;
    // The name in parentheses may hold spaces; the start time is the 20th
    // field after it.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    const char* at = line.c_str() + close + 1;
    for (int field = 0; field < 19 && *at != '\0'; ++field) {
        while (*at == ' ') ++at;
        while (*at != ' ' && *at != '\0') ++at;
    }
    char* end = nullptr;
    const unsigned long long ticks = strtoull(at, &end, 10);
    if (end == at) return -1;
    return BootTime() + static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
