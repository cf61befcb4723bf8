// UUCP-style lock files, the mark that terminal programs put on a port they
// use: "LCK..<name>" in the lock folder, whose first line is the holder's
// process number. Reads and writes only the lock folder and /dev/serial;
// never opens a device.
#pragma once

#include <atomic>
#include <climits>
#include <string>
#include <sys/types.h>
#include <vector>

// The lock file names that may mark the node at `devicePath`: "LCK..<name>"
// for the node's own name, for every /dev/serial/by-id and by-path link to
// it and for a Raspberry Pi's /dev/serial0 and serial1 links, and the names
// Qt programs make of those full paths, with "/" turned to "_"
// ("/dev/ttyUSB0" gives "LCK.._dev_ttyUSB0").
std::vector<std::string> LockFileNames(const std::string& devicePath);

// One lock file that marks a device, as found in the lock folder.
struct LockFile {
    long pid = 0;          // the number on its first line; 0 when it has none to read
    bool ownerLive = true; // that process is running and was already when the lock was written
    dev_t filesystem = 0;  // where the file is, for matching the kernel's list of flocks
    ino_t inode = 0;
};

// The lock files there are for the device. One whose process has gone, or
// whose number now belongs to a process started after the lock was last
// written, has ownerLive false; whether it is stale also depends on
// whether someone holds an flock on it, which the caller knows.
std::vector<LockFile> FindLockFiles(const std::string& devicePath);

// This process's own lock file on a device, in fixed memory that a signal
// handler may read at any moment: the descriptor that holds its flock, the
// lock's name, and the name it is first written under. Both names are noted
// before the descriptor, and the descriptor before the file is linked into
// place, so that an undo at any moment removes whatever of it was made and
// nothing of another's.
struct LockMark {
    std::atomic<int> fd{-1};  // -1 while there is no file of ours to undo
    char path[PATH_MAX];
    char temp[PATH_MAX];
};

// Makes this process's lock file for the device, "LCK..<node name>", whole
// and at once, taking over a stale one, and notes it in `mark` (empty
// before) as it goes. False when a live lock of another is there. When the
// lock folder cannot be written it makes none, leaves `mark` empty and
// returns true: the flock on the device and the terminal's exclusive mode
// still keep others out.
bool MakeLockFile(const std::string& devicePath, LockMark* mark);

// Removes the lock file, and its first name should the process end before
// it was linked, where they still name the file the mark holds. Safe in a
// signal handler, and at any moment of MakeLockFile; a second call finds
// nothing more to remove.
void RemoveLockFile(const LockMark& mark);

// Removes it and lets go of its flock; the mark is empty afterwards.
void DropLockFile(LockMark* mark);
