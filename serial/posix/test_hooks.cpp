#include "test_hooks.h"

#include <atomic>

namespace hooks {

namespace {

std::atomic<bool (*)(int, std::string*)> comDeviceHook{nullptr};
std::atomic<bool (*)(Call)> failNowHook{nullptr};
std::atomic<bool (*)(std::string*)> lockDirectoryHook{nullptr};

}  // namespace

void Install(const TestHooks& hooks)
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

bool OverriddenLockDirectory(std::string* path)
{
    auto hook = lockDirectoryHook.load();
    return hook != nullptr && hook(path);
}

}  // namespace hooks
