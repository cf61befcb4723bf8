// One record per handle that the POSIX layer has given out and not yet
// closed: the handle's slot and generation, the process that opened it, the
// device's descriptor, and what the open marks outside the process (its
// lock file, held with an flock, and the terminal's exclusive mode). The
// descriptors close with the process, but neither mark goes by itself.
//
// The records are a fixed table of plain values, so that a signal handler
// may read them at any moment, and each mark is noted before the step that
// makes it, so that at whatever moment the process ends, what it made is
// undone. Only the process that made a mark undoes it: a child after
// fork() holds copies of its parent's records, and its ending, or its
// closing of a port it inherited, leaves its parent's marks alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <sys/types.h>

#include "lock_files.h"

struct PortRecord {
    std::atomic<int> state{0};
    std::atomic<std::uintptr_t> generation{0};
    std::atomic<pid_t> owner{0};
    std::atomic<int> deviceFd{-1};
    // Set just before the device is put in exclusive mode.
    std::atomic<bool> exclusive{false};
    LockMark lock;
};

// A free record, empty and now this process's, for an open under way; null
// when every record is taken.
PortRecord* TakeRecord();

// The open succeeded: the record is open, under a handle that no record has
// had before (never 0, never all ones).
std::uintptr_t PublishRecord(PortRecord* record);

// The open record behind `handle`; null for anything else, such as a handle
// already closed.
PortRecord* FindRecord(std::uintptr_t handle);

// Takes the open record behind `handle` out of use, for CloseRecord; null
// when `handle` is not open.
PortRecord* TakeForClose(std::uintptr_t handle);

// Undoes the record's marks where this process made them (the exclusive
// mode first, while the device is still open), closes the device, removes
// the lock file and lets go of its flock, and frees the record. Returns
// close()'s result for the device, with its errno; 0 when there was none.
int CloseRecord(PortRecord* record);

// Undoes the marks of every record this process made, leaving the ports
// open. Safe in a signal handler: system calls on the fixed table only.
void ReleaseAllMarks();
