// Who else holds a serial device, seen without opening it: the kernel's
// list of flocks, UUCP-style lock files, and the open files of other
// processes (as far as /proc lets this user see them: as a plain user, the
// user's own processes).
#pragma once

#include <string>
#include <sys/types.h>

struct PortHolder {
    bool held = false;
    long pid = 0;         // 0 when only a lock file says so, without a live process number
    std::string program;  // the holding process's name, when there is one
};

// Discovery probes COM1 ... COM9 in ascending order, and the port list's
// tooltip describes them in the same order: each is one round of looks,
// sharing one reading of /proc taken at the first holder looked for, so that
// a round costs one scan however many ports it finds. A look at a COM number
// no higher than the last of its kind starts a new round, as does one more
// than a second after the round began.
enum class Look { Probe, Description };

// Every look, at a present port or not, so that rounds are told apart.
void NoteLook(Look kind, int comNumber);

// The holder of a present port, as the current round of `kind` sees it.
PortHolder HolderInRound(Look kind, const std::string& devicePath);

// For an open: a fresh look.
PortHolder HolderForOpen(const std::string& devicePath);
