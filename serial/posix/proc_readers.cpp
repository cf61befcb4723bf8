#include "proc_readers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "spread_reads.h"

namespace {

// The longest link under /dev that is looked at once per process; a longer
// one (none of the kernel's tty names is) is looked at for each descriptor.
constexpr size_t kLinkSize = 64;

// What one process's descriptors under /dev lead to. Most of them lead to
// the same few nodes (its standard streams and spares on /dev/null), and the
// descriptors of one process whose links read the same lead to one node, so
// that node is looked at once. (Only a node mounted over, between two opens
// of its path, would differ; nothing a program holds as a port is.)
class NodesSeen {
public:
    struct Node {
        bool character;
        dev_t device, filesystem;
    };
    const Node* Find(const char* link) const
    {
        for (const auto& [seen, node] : seen_) {
            if (seen == link) return &node;
        }
        return nullptr;
    }
    void Add(const char* link, const Node& node) { seen_.emplace_back(link, node); }

private:
    std::vector<std::pair<std::string, Node>> seen_;
};

bool NamesAGoneNode(const char* link, size_t length)
{
    static const char kGone[] = " (deleted)";
    const size_t gone = sizeof kGone - 1;
    return length >= gone && memcmp(link + length - gone, kGone, gone) == 0;
}

// A thread costs about what reading a few dozen processes of a desktop's
// does (a few hundred descriptors), so a look takes one more for each
// such share.
constexpr size_t kProcessesPerThread = 32;

// A folder being read, closed however the reading ends (memory running out
// on the way too).
struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};
using Folder = std::unique_ptr<DIR, FolderCloser>;

// Every process but this one, in the order /proc lists them.
std::vector<long> OtherProcesses()
{
    std::vector<long> pids;
    const long self = getpid();
    const Folder proc(opendir("/proc"));
    if (proc == nullptr) return pids;
    while (const dirent* process = readdir(proc.get())) {
        if (process->d_name[0] < '1' || process->d_name[0] > '9') continue;
        const long pid = strtol(process->d_name, nullptr, 10);
        if (pid != self) pids.push_back(pid);
    }
    return pids;
}

void ReadProcessDevices(long pid, std::vector<OpenDevice>* devices)
{
    char fdDir[32];
    snprintf(fdDir, sizeof fdDir, "/proc/%ld/fd", pid);
    const Folder fds(opendir(fdDir));
    if (fds == nullptr) return;  // another user's, or gone
    const int at = dirfd(fds.get());
    NodesSeen seen;
    char link[kLinkSize];
    while (const dirent* fd = readdir(fds.get())) {
        if (fd->d_name[0] == '.') continue;
        // Only a node under /dev can be a port. Reading a link asks nothing
        // of the file system the file is on, where looking at the file
        // itself would wait for that file system to answer.
        const ssize_t n = readlinkat(at, fd->d_name, link, sizeof link - 1);
        if (n < 5 || strncmp(link, "/dev/", 5) != 0) continue;
        link[n] = '\0';
        // A link the buffer cut short is no name to go by, and neither is
        // the old name of a node that has gone, which a new one may have.
        const bool whole = static_cast<size_t>(n) < sizeof link - 1 && !NamesAGoneNode(link, n);
        const NodesSeen::Node* node = whole ? seen.Find(link) : nullptr;
        NodesSeen::Node looked{};
        if (node == nullptr) {
            struct stat file;
            if (fstatat(at, fd->d_name, &file, 0) != 0) continue;  // closed meanwhile
            looked = {S_ISCHR(file.st_mode), file.st_rdev, file.st_dev};
            if (whole) seen.Add(link, looked);
            node = &looked;
        }
        if (node->character) devices->push_back({node->device, node->filesystem, pid, atoi(fd->d_name)});
    }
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

// The lines read "1: FLOCK ADVISORY WRITE 1234 00:05:87 0 EOF"; a waiter's
// read "1: -> FLOCK ...". False when the list may have been cut short: the
// stream swallows memory running out in a line's read, and says so only in
// its state.
bool ReadFlocks(std::vector<Flock>* flocks)
{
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
            flocks->push_back(entry);
        }
    }
    return !locks.bad();
}

}  // namespace

bool ScanHolders(HolderScan* scan) noexcept
{
    *scan = HolderScan();
    try {
        const std::vector<long> pids = OtherProcesses();
        // A process at a time, so that the threads share out a machine whose
        // open files are in a few processes (a browser holds thousands) as
        // evenly as one of many small ones. Each process's finds are kept
        // apart, so that together they come in the order of /proc, whichever
        // thread read them.
        std::vector<std::vector<OpenDevice>> found(pids.size());
        std::atomic<bool> failed{false};
        // Piece 0 is the list of flocks, and the first to be taken: the kernel
        // makes its reader wait for a grace period of every processor (up to
        // tens of milliseconds on a busy machine) for next to no work, so it
        // waits on a thread that costs no processor beside those reading the
        // open files, and then helps them.
        const size_t threads = 1 + ReaderThreads(pids.size(), kProcessesPerThread);
        SpreadReads(1 + pids.size(), threads, failed, [&](size_t part) noexcept {
            try {
                if (part == 0) {
                    if (!ReadFlocks(&scan->flocks)) failed = true;
                } else {
                    ReadProcessDevices(pids[part - 1], &found[part - 1]);
                }
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        });
        if (!failed) {
            size_t total = 0;
            for (const std::vector<OpenDevice>& devices : found) total += devices.size();
            scan->openDevices.reserve(total);
            for (const std::vector<OpenDevice>& part : found) {
                scan->openDevices.insert(scan->openDevices.end(), part.begin(), part.end());
            }
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    *scan = HolderScan();
    return false;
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
