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

// The holder scan, made at the first question that needs it and kept for
// the questions after it: a memo, so that a look at ports of which none is
// present reads nothing of /proc, however busy the machine, and a look at
// many reads it once. One thread's.
class HolderScanMemo {
public:
    // Null when the scan ran out of memory, and then says nothing.
    const HolderScan* scan() const noexcept;

private:
    mutable bool made_ = false, whole_ = false;
    mutable HolderScan scan_;
};

// The holder of the device at `devicePath` as `holders` sees it, with the
// lock files there are for it now. Where memory runs out on the way, the
// holder cannot be known, and the device counts as held by a program not
// named: neither listed nor opened, as it would not be if another program
// were seen to hold it.
PortHolder FindHolder(const HolderScanMemo& holders, const std::string& devicePath) noexcept;

// For an open: a fresh look.
PortHolder HolderForOpen(const std::string& devicePath) noexcept;
