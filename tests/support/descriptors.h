// What a process has open: for tests that check no descriptor leaks, and
// for those that wait for another process to open a port.
#pragma once

#include <string>
#include <sys/types.h>

#include "patience.h"

// Number of descriptors this process has open.
int OpenDescriptorCount();

// The descriptor of this process that has `path` open, or -1.
int DescriptorOpenOn(const std::string& path);

// Waits until process `pid` has `path` open. False when it did not in time.
bool WaitForOpenBy(pid_t pid, const std::string& path, int timeoutMs = kPatienceMs);
