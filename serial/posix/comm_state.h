// Bookkeeping that every file of the POSIX layer shares: the calling
// thread's last error, the table of open handles (each with its descriptor
// and the marks its open made), and the points where the test build plugs
// in.
// Internal to the layer.
#pragma once

#include <string>

#include "comm_api.h"

namespace comm {

// Each sets the calling thread's last error and returns the value the API
// call reports, so that a failure site is one statement.
BOOL Succeed();
BOOL Fail(DWORD error);
BOOL FailErrno();
HANDLE FailHandle(DWORD error);
HANDLE FailHandleErrno();
// A successful open: last error 0 and a new handle for `fd`, and for the
// marks that the open made (port_marks.h; -1 for none).
HANDLE Opened(int fd, int mark = -1);

DWORD FromErrno(int err);
// The same for a read or a write, where losing the device is its own error.
DWORD FromIoErrno(int err);

// The descriptor behind a handle that is open now; -1 for the zeroed handle
// of a port never opened, for INVALID_HANDLE_VALUE, for a handle already
// closed, and for anything else that is no handle.
int FdOf(HANDLE handle);

// Takes an open handle out of the table, giving its descriptor and marks to
// the caller to close and undo; false when `handle` is not open.
bool Release(HANDLE handle, int* fd, int* mark);

// Layer calls that a test can make fail; no real tty fails them.
enum class Call { None, BuildCommDCB, SetCommTimeouts };

// Test hooks install these; the program never does, so both stay null and
// the layer behaves as if they did not exist.
struct TestHooks {
    // Gives the path COMn reaches instead of the COM-name rule's device.
    bool (*comDevice)(int comNumber, std::string* path);
    // Whether `call` is to fail now, once.
    bool (*failNow)(Call call);
    // Gives the folder of lock files to use instead of the system's.
    bool (*lockDirectory)(std::string* path);
};
void InstallTestHooks(const TestHooks& hooks);

bool OverriddenComDevice(int comNumber, std::string* path);
bool InjectedFailure(Call call);

// Where programs put their UUCP-style lock files: /run/lock (which
// /var/lock points at), unless a test says otherwise.
std::string LockDirectory();

}  // namespace comm
