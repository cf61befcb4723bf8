#include "comm_state.h"

#include <cerrno>
#include <cstdint>

namespace comm {

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

std::uintptr_t KeyOf(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

BOOL Succeed()
{
    lastError = ERROR_SUCCESS;
    return TRUE;
}

BOOL Fail(DWORD error)
{
    lastError = error;
    return FALSE;
}

BOOL FailErrno() { return Fail(FromErrno(errno)); }

HANDLE FailHandle(DWORD error)
{
    lastError = error;
    return INVALID_HANDLE_VALUE;
}

// A handle is its record's slot and generation, never given twice while
// the process runs: the module keeps a closed handle's value in its table,
// and a descriptor number would by then stand for whatever the process
// opened next.
HANDLE Opened(PortRecord* record)
{
    const std::uintptr_t key = PublishRecord(record);
    lastError = ERROR_SUCCESS;
    return reinterpret_cast<HANDLE>(key);
}

DWORD FromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return ERROR_ACCESS_DENIED;
    case EBADF:
    case ENOTTY:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

DWORD FromIoErrno(int err)
{
    switch (err) {
    // The tty was hung up, its far end closed, or the device unplugged.
    case EIO:
    case ENXIO:
    case ENODEV:
        return ERROR_DEVICE_NOT_CONNECTED;
    default:
        return FromErrno(err);
    }
}

int FdOf(HANDLE handle)
{
    const PortRecord* record = FindRecord(KeyOf(handle));
    return record == nullptr ? -1 : record->deviceFd.load();
}

PortRecord* TakeForClose(HANDLE handle) { return ::TakeForClose(KeyOf(handle)); }

}  // namespace comm

DWORD GetLastError() { return comm::lastError; }
