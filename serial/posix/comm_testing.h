// Test hooks of the POSIX serial layer. The program itself never calls them.
#pragma once

// Makes COMn (1-16) resolve to `path` instead of the device the COM-name rule
// gives it; nullptr restores the rule. A query-only open counts an
// overridden port as present when `path` exists and is a character device.
void OverrideComDevice(int comNumber, const char* path);

// Makes the next call, on this thread, of the named layer function
// ("BuildCommDCBA" or "SetCommTimeouts") fail with ERROR_GEN_FAILURE, for
// the failure paths that no real tty takes. nullptr cancels it.
void FailNextCommCall(const char* function);
