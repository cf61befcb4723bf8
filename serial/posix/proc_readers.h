// What /proc says about the machine's processes: the holder scan (the
// kernel's list of flocks and the device nodes other processes have open),
// and a process's name and start. Every reader of /proc in the layer is here, so that what the
// layer may look at in another process is in one place: the link of an
// open file, and nothing behind a link that does not lead into /dev.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// One held flock of /proc/locks.
struct Flock {
    unsigned major, minor;  // the file system of the locked file
    unsigned long inode;
    long pid;
};

// One character device that another process has open.
struct OpenDevice {
    dev_t device;      // the device the node stands for
    dev_t filesystem;  // where the node is
    long pid;
    int fd;
};

// What /proc says at one moment about who holds which files.
struct HolderScan {
    std::vector<Flock> flocks;             // held now; waiters hold nothing and are left out
    std::vector<OpenDevice> openDevices;   // in the order of /proc
};

// Reads the kernel's list of flocks and every character device that another
// process has open, found by following each /proc/PID/fd link: nothing is
// opened, and a link that does not lead into /dev is not followed, so a
// file system that has stopped answering (a dead network mount) cannot make
// it wait. The processes are read on as many threads as there are
// processors to run them, with the list of flocks beside them. False, with
// `scan` left empty, when memory ran out on the way: then the scan says
// nothing of who holds what.
bool ScanHolders(HolderScan* scan) noexcept;

// Whether the descriptor was opened with O_PATH, which only names a node
// (as another Tessal's probe does for a moment) and does not use it.
bool OnlyNamesTheNode(long pid, int fd);

// The process's name as the kernel keeps it; empty when it has gone.
std::string ProcessName(long pid);

// When the process started, in seconds since the epoch; -1 when /proc does
// not say.
double ProcessStartTime(long pid);
