#include "port_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "lock_files.h"
#include "spread_reads.h"

namespace {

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
    for (const Flock& f : snapshot.flocks()) {
        if (f.major == major(filesystem) && f.minor == minor(filesystem) && f.inode == inode) {
            return &f;
        }
    }
    return nullptr;
}

PortHolder Holder(long pid)
{
    PortHolder holder;
    holder.held = true;
    if (pid > 0) {
        holder.pid = pid;
        holder.program = ProcessName(pid);
    }
    return holder;
}

}  // namespace

const std::vector<Flock>& HolderSnapshot::flocks() const
{
    Take();
    return flocks_;
}

const std::vector<OpenDevice>& HolderSnapshot::openDevices() const
{
    Take();
    return openDevices_;
}

void HolderSnapshot::Take() const
{
    if (taken_) return;
    // The kernel makes a reader of its flocks wait for a grace period of
    // every processor (up to tens of milliseconds on a busy machine) for
    // next to no work, so that wait passes beside the look at the open
    // files rather than before it.
    ReadBeside([this] { flocks_ = ReadFlocks(); }, [this] { openDevices_ = ReadOpenDevices(); });
    taken_ = true;
}

HolderSnapshot TakeHolderSnapshot() { return HolderSnapshot(); }

PortHolder FindHolder(const HolderSnapshot& snapshot, const std::string& devicePath)
{
    struct stat node;
    if (stat(devicePath.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return {};
    if (const Flock* f = FlockOn(snapshot, node.st_dev, node.st_ino)) return Holder(f->pid);
    for (const OpenDevice& f : snapshot.openDevices()) {
        if (SameDevice(f, node) && !OnlyNamesTheNode(f.pid, f.fd)) return Holder(f.pid);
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
