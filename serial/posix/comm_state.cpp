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

struct LockFiles {
    std::mutex mutex;
    std::map<int, std::string> byDescriptor;
};

LockFiles& TheLockFiles()
{
    static LockFiles files;
    return files;
}

// A handle is the descriptor plus one, so that the zeroed handle of a port
// never opened is no descriptor, and INVALID_HANDLE_VALUE is none either.
HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}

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

HANDLE Opened(int fd)
{
    lastError = ERROR_SUCCESS;
    return HandleOf(fd);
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

int FdOf(HANDLE handle)
{
    std::intptr_t value = reinterpret_cast<std::intptr_t>(handle) - 1;
    return (value < 0 || value > 0x7FFFFFFF) ? -1 : static_cast<int>(value);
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

void RememberLockFile(int fd, const std::string& path)
{
    LockFiles& files = TheLockFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    files.byDescriptor[fd] = path;
}

std::string ForgetLockFile(int fd)
{
    LockFiles& files = TheLockFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    auto it = files.byDescriptor.find(fd);
    if (it == files.byDescriptor.end()) return {};
    std::string path = it->second;
    files.byDescriptor.erase(it);
    return path;
}

}  // namespace comm

DWORD GetLastError() { return comm::lastError; }
