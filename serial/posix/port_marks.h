// What an open port marks outside this process: its lock file (with the
// flock held on it) and the terminal's exclusive mode. The descriptors
// close with the process, but neither mark goes by itself, so each is noted
// here the moment it is made and undone when the port closes, when the
// process exits, and when SIGTERM, SIGHUP or SIGINT ends it (which then
// still ends it with that signal). Only what no process can catch, SIGKILL
// or a crash, leaves a lock file, which its dead process number then marks
// as stale.
#pragma once

#include "lock_files.h"

// Notes a lock just made; returns the mark's number, or -1 when no more
// marks can be noted (the lock is then removed again).
int NoteLock(OwnLock* lock);

// Notes that the device `fd` of mark `mark` is now in exclusive mode.
void NoteExclusiveMode(int mark, int fd);

// Closes the device `fd` with its marks: leaves exclusive mode, closes the
// device (none when `fd` is -1), then removes the lock file and lets go of
// its flock. Returns close()'s result, with errno.
int CloseMarkedDevice(int mark, int fd);
