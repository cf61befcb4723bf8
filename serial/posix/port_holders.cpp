#include "port_holders.h"

#include <new>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "lock_files.h"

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

const Flock* FlockOn(const HolderScan& scan, dev_t filesystem, ino_t inode)
{
    for (const Flock& f : scan.flocks) {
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

// A holder that is there, as far as anyone can tell, but not known.
PortHolder NotKnown()
{
    PortHolder holder;
    holder.held = true;
    return holder;
}

PortHolder HolderOf(const HolderScan& scan, const struct stat& node, const std::string& devicePath)
{
    if (const Flock* f = FlockOn(scan, node.st_dev, node.st_ino)) return Holder(f->pid);
    for (const OpenDevice& f : scan.openDevices) {
        if (SameDevice(f, node) && !OnlyNamesTheNode(f.pid, f.fd)) return Holder(f.pid);
    }
    // A lock is live while the process it names is the one that wrote it,
    // or whatever it names while its holder keeps an flock on it; then the
    // flock's process is the one to name.
    for (const LockFile& lock : FindLockFiles(devicePath)) {
        if (const Flock* f = FlockOn(scan, lock.filesystem, lock.inode)) return Holder(f->pid);
        if (lock.ownerLive) return Holder(lock.pid);
    }
    return {};
}

}  // namespace

const HolderScan* HolderScanMemo::scan() const noexcept
{
    if (!made_) {
        whole_ = ScanHolders(&scan_);
        made_ = true;
    }
    return whole_ ? &scan_ : nullptr;
}

PortHolder FindHolder(const HolderScanMemo& holders, const std::string& devicePath) noexcept
{
    try {
        // A device that is not there has no holder, and needs no scan.
        struct stat node;
        if (stat(devicePath.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return {};
        const HolderScan* scan = holders.scan();
        return scan != nullptr ? HolderOf(*scan, node, devicePath) : NotKnown();
    } catch (const std::bad_alloc&) {
        return NotKnown();
    }
}

PortHolder HolderForOpen(const std::string& devicePath) noexcept
{
    return FindHolder(HolderScanMemo(), devicePath);
}
