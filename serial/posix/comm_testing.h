// Test hooks of the POSIX serial layer. They are built into the tests only
// (the tessal_serial_testing library); the program holds none of them.
#pragma once

#include "com_names.h"
#include "test_hooks.h"

// Makes COMn (1-16) resolve to `path` instead of the device the COM-name rule
// gives it; nullptr restores the rule. Discovery counts an overridden port
// as present when `path` exists and is a character device.
void OverrideComDevice(int comNumber, const char* path);

// The layer calls FailNextCommCall can make fail.
using CommCall = hooks::Call;

// Makes the next call of `call` on this thread fail with ERROR_GEN_FAILURE,
// for the failure paths that no real tty takes. CommCall::None cancels it.
void FailNextCommCall(CommCall call);

// Makes the layer look for and make lock files in `path` instead of
// /run/lock; nullptr restores /run/lock.
void UseLockDirectory(const char* path);
