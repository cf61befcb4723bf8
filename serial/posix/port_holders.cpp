#include "port_holders.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "lock_files.h"

namespace {

struct Flock {
    unsigned major, minor;
    unsigned long inode;
    long pid;
};

struct OpenFile {
    dev_t device;      // the device the node stands for
    dev_t filesystem;  // where the node is
    long pid;
    int fd;
};

// What /proc says at one moment.
struct Snapshot {
    std::vector<Flock> flocks;
    std::vector<OpenFile> openFiles;
};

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

// Every character device that another process has open, by following each
// /proc/PID/fd link to its node's attributes: nothing is opened.
std::vector<OpenFile> ReadOpenFiles()
{
    std::vector<OpenFile> files;
    const long self = getpid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return files;
    while (const dirent* process = readdir(proc)) {
        if (process->d_name[0] < '1' || process->d_name[0] > '9') continue;
        const long pid = strtol(process->d_name, nullptr, 10);
        if (pid == self) continue;
        const std::string fdDir = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (fds == nullptr) continue;  // another user's, or gone
        const int at = dirfd(fds);
        while (const dirent* fd = readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            struct stat node;
            if (fstatat(at, fd->d_name, &node, 0) == 0 && S_ISCHR(node.st_mode)) {
                files.push_back({node.st_rdev, node.st_dev, pid, atoi(fd->d_name)});
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return files;
}

std::shared_ptr<const Snapshot> TakeSnapshot()
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->flocks = ReadFlocks();
    snapshot->openFiles = ReadOpenFiles();
    return snapshot;
}

// An O_PATH descriptor only names the node (as another Tessal's discovery
// does for a moment); it does not use the port.
bool OnlyNames(const OpenFile& file)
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
bool SameDevice(const OpenFile& file, const struct stat& node)
{
    if (file.device != node.st_rdev) return false;
    const unsigned kind = major(node.st_rdev);
    const bool pseudoTerminal = kind >= 136 && kind <= 143;
    return !pseudoTerminal || file.filesystem == node.st_dev;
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

PortHolder Find(const Snapshot& snapshot, const std::string& devicePath)
{
    struct stat node;
    if (stat(devicePath.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return {};
    for (const Flock& f : snapshot.flocks) {
        if (f.major == major(node.st_dev) && f.minor == minor(node.st_dev) && f.inode == node.st_ino) {
            return Holder(f.pid);
        }
    }
    for (const OpenFile& f : snapshot.openFiles) {
        if (SameDevice(f, node) && !OnlyNames(f)) return Holder(f.pid);
    }
    const LockHolder lock = FindLockHolder(devicePath);
    if (lock.held) return Holder(lock.pid);
    return {};
}

// The reading a round shares, one per kind of look.
struct Round {
    std::shared_ptr<const Snapshot> snapshot;  // taken at the round's first holder look
    std::chrono::steady_clock::time_point startedAt;
    int lastCom = 0;
};

struct Rounds {
    std::mutex mutex;
    Round rounds[2];
};

Rounds& TheRounds()
{
    static Rounds rounds;
    return rounds;
}

constexpr std::chrono::seconds kRoundLength{1};

}  // namespace

void NoteLook(Look kind, int comNumber)
{
    Rounds& all = TheRounds();
    std::lock_guard<std::mutex> lock(all.mutex);
    Round& round = all.rounds[static_cast<int>(kind)];
    const auto now = std::chrono::steady_clock::now();
    if (comNumber <= round.lastCom || now - round.startedAt > kRoundLength) {
        round.snapshot.reset();
        round.startedAt = now;
    }
    round.lastCom = comNumber;
}

PortHolder HolderInRound(Look kind, const std::string& devicePath)
{
    Rounds& all = TheRounds();
    std::shared_ptr<const Snapshot> snapshot;
    {
        std::lock_guard<std::mutex> lock(all.mutex);
        Round& round = all.rounds[static_cast<int>(kind)];
        if (!round.snapshot) round.snapshot = TakeSnapshot();
        snapshot = round.snapshot;
    }
    return Find(*snapshot, devicePath);
}

PortHolder HolderForOpen(const std::string& devicePath)
{
    return Find(*TakeSnapshot(), devicePath);
}
