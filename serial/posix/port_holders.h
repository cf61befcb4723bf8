// Who else holds a serial device, seen without opening it: the kernel's
// list of flocks, UUCP-style lock files, and the open files of other
// processes (as far as /proc lets this user see them: as a plain user, the
// user's own processes).
#pragma once

#include <string>
#include <vector>

#include "proc_readers.h"

struct PortHolder {
    bool held = false;
    long pid = 0;         // 0 when only a lock file says so, without a live process number
    std::string program;  // the holding process's name, when there is one
};

// What /proc says at one moment about who holds which files. The moment is
// the first question that needs it, so that a look at ports of which none
// is present reads nothing of /proc, however busy the machine.
class HolderSnapshot {
public:
    const std::vector<Flock>& flocks() const;
    const std::vector<OpenDevice>& openDevices() const;

private:
    void Take() const;

    mutable bool taken_ = false;
    mutable std::vector<Flock> flocks_;
    mutable std::vector<OpenDevice> openDevices_;
};

// One reading of /proc, made when it is first asked. It looks no further
// than the links of other processes' open files for any file that is no
// device node, so a file system that has stopped answering (a dead network
// mount) cannot make it wait.
HolderSnapshot TakeHolderSnapshot();

// The holder of the device at `devicePath` as `snapshot` sees it, with the
// lock files there are for it now.
PortHolder FindHolder(const HolderSnapshot& snapshot, const std::string& devicePath);

// For an open: a fresh look.
PortHolder HolderForOpen(const std::string& devicePath);
