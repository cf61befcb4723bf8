// Bookkeeping that every file of the comm layer shares: the calling
// thread's last error, and the handles, each of which stands for one of
// port_records.h's records.
// Internal to the layer.
#pragma once

#include "comm_api.h"
#include "port_records.h"

namespace comm {

// Each sets the calling thread's last error and returns the value the API
// call reports, so that a failure site is one statement.
BOOL Succeed();
BOOL Fail(DWORD error);
BOOL FailErrno();
HANDLE FailHandle(DWORD error);
// A successful open: last error 0 and the handle of `record`, now open.
HANDLE Opened(PortRecord* record);

DWORD FromErrno(int err);
// The same for a read or a write, where losing the device is its own error.
DWORD FromIoErrno(int err);

// The descriptor behind a handle that is open now; -1 for the zeroed handle
// of a port never opened, for INVALID_HANDLE_VALUE, for a handle already
// closed, and for anything else that is no handle.
int FdOf(HANDLE handle);

// The open record behind `handle`, taken out of use for CloseRecord; null
// when `handle` is not open.
PortRecord* TakeForClose(HANDLE handle);

}  // namespace comm
