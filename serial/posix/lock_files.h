// UUCP-style lock files, the mark that terminal programs put on a port they
// use: "LCK..<name>" in the lock folder, whose first line is the holder's
// process number. Reads and writes only the lock folder and /dev/serial;
// never opens a device.
#pragma once

#include <string>
#include <vector>

// The lock file names that may mark the node at `devicePath`: "LCK..<name>"
// for the node's own name and for every /dev/serial/by-id and by-path link
// to it, and the names Qt programs make of those full paths, with "/" turned
// to "_" ("/dev/ttyUSB0" gives "LCK.._dev_ttyUSB0").
std::vector<std::string> LockFileNames(const std::string& devicePath);

struct LockHolder {
    bool held = false;
    long pid = 0;  // 0 when the lock names no process number this can read
};

// The live lock on the device, if any. A lock whose process no longer exists
// is stale and does not count; one that cannot be read as a process number
// counts as held.
LockHolder FindLockHolder(const std::string& devicePath);

// Makes this process's own lock file for the device, "LCK..<node name>",
// taking over a stale one, and gives its path in `made`. False when a live
// lock of another is there. When the lock folder cannot be written, it
// makes none, gives an empty path and returns true: the flock and the
// terminal's exclusive mode still keep others out.
bool MakeLockFile(const std::string& devicePath, std::string* made);

void RemoveLockFile(const std::string& path);
