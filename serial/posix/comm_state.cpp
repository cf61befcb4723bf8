#include "comm_state.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

namespace comm {

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;
std::atomic<bool (*)(int, std::string*)> comDeviceHook{nullptr};
std::atomic<bool (*)(Call)> failNowHook{nullptr};
std::atomic<bool (*)(std::string*)> lockDirectoryHook{nullptr};

// A handle is a serial number, never given twice while the process runs:
// the module keeps a closed handle's value in its table, and a descriptor
// number would by then stand for whatever the process opened next. Zero, the
// handle of a port never opened, and INVALID_HANDLE_VALUE are never given.
struct OpenHandle {
    int fd;
    int mark;
};

struct HandleTable {
    std::mutex mutex;
    std::uintptr_t lastGiven = 0;
    std::map<std::uintptr_t, OpenHandle> open;
};

HandleTable& TheHandles()
{
    static HandleTable handles;
    return handles;
}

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

HANDLE FailHandleErrno() { return FailHandle(FromErrno(errno)); }

HANDLE Opened(int fd, int mark)
{
    HandleTable& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    const std::uintptr_t key = ++handles.lastGiven;
    handles.open.emplace(key, OpenHandle{fd, mark});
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
    HandleTable& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    auto it = handles.open.find(KeyOf(handle));
    return it == handles.open.end() ? -1 : it->second.fd;
}

bool Release(HANDLE handle, int* fd, int* mark)
{
    HandleTable& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    auto it = handles.open.find(KeyOf(handle));
    if (it == handles.open.end()) return false;
    *fd = it->second.fd;
    *mark = it->second.mark;
    handles.open.erase(it);
    return true;
}

void InstallTestHooks(const TestHooks& hooks)
{
    comDeviceHook = hooks.comDevice;
    failNowHook = hooks.failNow;
    lockDirectoryHook = hooks.lockDirectory;
}

bool OverriddenComDevice(int comNumber, std::string* path)
{
    auto hook = comDeviceHook.load();
    return hook != nullptr && hook(comNumber, path);
}

bool InjectedFailure(Call call)
{
    auto hook = failNowHook.load();
    return hook != nullptr && hook(call);
}

std::string LockDirectory()
{
    std::string path;
    auto hook = lockDirectoryHook.load();
    if (hook != nullptr && hook(&path)) return path;
    return "/run/lock";
}

}  // namespace comm

DWORD GetLastError() { return comm::lastError; }
