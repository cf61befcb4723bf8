#include "comm_testing.h"

#include <mutex>
#include <string>

namespace {

struct Overrides {
    std::mutex mutex;
    bool set[kHighestComNumber + 1] = {};
    std::string path[kHighestComNumber + 1];
};

Overrides& TheOverrides()
{
    static Overrides overrides;
    return overrides;
}

thread_local CommCall failNext = CommCall::None;

std::mutex lockDirMutex;
std::string lockDir;

bool LockDir(std::string* path)
{
    std::lock_guard<std::mutex> lock(lockDirMutex);
    if (lockDir.empty()) return false;
    *path = lockDir;
    return true;
}

bool OverriddenPath(int comNumber, std::string* path)
{
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (!o.set[comNumber]) return false;
    *path = o.path[comNumber];
    return true;
}

bool FailsNow(CommCall call)
{
    if (call == CommCall::None || failNext != call) return false;
    failNext = CommCall::None;
    return true;
}

// The layer asks the hooks only once one of them is in use.
void InstallHooks()
{
    static std::once_flag once;
    std::call_once(once, [] { hooks::Install({OverriddenPath, FailsNow, LockDir}); });
}

}  // namespace

void OverrideComDevice(int comNumber, const char* path)
{
    InstallHooks();
    if (comNumber < 1 || comNumber > kHighestComNumber) return;
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.set[comNumber] = path != nullptr;
    o.path[comNumber] = path ? path : "";
}

void FailNextCommCall(CommCall call)
{
    InstallHooks();
    failNext = call;
}

void UseLockDirectory(const char* path)
{
    InstallHooks();
    std::lock_guard<std::mutex> lock(lockDirMutex);
    lockDir = path ? path : "";
}
