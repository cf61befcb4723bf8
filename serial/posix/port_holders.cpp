#include "port_holders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "lock_files.h"

namespace {

// The held locks of /proc/locks: "1: FLOCK ADVISORY WRITE 1234 00:05:87 0 EOF".
// Waiters ("1: -> FLOCK ...") hold nothing.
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

// Only a node under /dev can be a port. Reading a link asks nothing of the
// file system the file is on, where looking at the file itself would wait
// for that file system to answer.
bool MayBeDevice(int procFdDir, const char* fd)
{
    char target[16];
    const ssize_t n = readlinkat(procFdDir, fd, target, sizeof target);
    return n >= 5 && strncmp(target, "/dev/", 5) == 0;
}

// Every character device that another process has open, by following each
// /proc/PID/fd link to its node's attributes: nothing is opened.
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

// An O_PATH descriptor only names the node (as another Tessal's probe
// does for a moment); it does not use the port.
bool OnlyNames(const OpenDevice& file)
{
    std::ifstream info("/proc/" + std::to_string(file.pid) + "/fdinfo/" + std::to_string(file.fd));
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

// Each instance of the pseudo-terminal file system (a container's, a
// sandbox's) numbers its terminals from 0 again, so the number of a
// pseudo-terminal names it only together with its file system.
bool SameDevice(const OpenDevice& file, const struct stat& node)
{
    if (file.device != node.st_rdev) return false;
    const unsigned kind = major(node.st_rdev);
    const bool pseudoTerminal = kind >= 136 && kind <= 143;
    return !pseudoTerminal || file.filesystem == node.st_dev;
}

const Flock* FlockOn(const HolderSnapshot& snapshot, dev_t filesystem, ino_t inode)
{
    for (const Flock& f : snapshot.flocks) {
        if (f.major == major(filesystem) && f.minor == minor(filesystem) && f.inode == inode) {
            return &f;
        }
    }
    return nullptr;
}

std::string ProgramOf(long pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

PortHolder Holder(long pid)
{
    PortHolder holder;
    holder.held = true;
    if (pid > 0) {
        holder.pid = pid;
        holder.program = ProgramOf(pid);
    }
    return holder;
}

}  // namespace

HolderSnapshot TakeHolderSnapshot() { return HolderSnapshot{ReadFlocks(), ReadOpenDevices()}; }

PortHolder FindHolder(const HolderSnapshot& snapshot, const std::string& devicePath)
{
    struct stat node;
    if (stat(devicePath.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return {};
    if (const Flock* f = FlockOn(snapshot, node.st_dev, node.st_ino)) return Holder(f->pid);
    for (const OpenDevice& f : snapshot.openDevices) {
        if (SameDevice(f, node) && !OnlyNames(f)) return Holder(f.pid);
    }
    // A lock is live while the process it names is the one that wrote it,
    // or whatever it names while its holder keeps an flock on it; then the
    // flock's process is the one to name.
    for (const LockFile& lock : FindLockFiles(devicePath)) {
        if (const Flock* f = FlockOn(snapshot, lock.filesystem, lock.inode)) return Holder(f->pid);
        if (lock.ownerLive) return Holder(lock.pid);
    }
    return {};
}

PortHolder HolderForOpen(const std::string& devicePath)
{
    return FindHolder(TakeHolderSnapshot(), devicePath);
}
