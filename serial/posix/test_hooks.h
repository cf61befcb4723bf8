// The points where the test build plugs into the POSIX layer, owned by its
// lowest files, so that every file of the layer may ask them. The program
// installs none: each hook stays null, and the layer behaves as if it did
// not exist. comm_testing.h is what the tests call to install them.
#pragma once

#include <string>

namespace hooks {

// Layer calls that a test can make fail; no real tty fails them.
enum class Call { None, BuildCommDCB, SetCommTimeouts };

struct TestHooks {
    // Gives the path COMn reaches instead of the COM-name rule's device.
    bool (*comDevice)(int comNumber, std::string* path);
    // Whether `call` is to fail now, once.
    bool (*failNow)(Call call);
    // Gives the folder of lock files to use instead of the system's.
    bool (*lockDirectory)(std::string* path);
};
void Install(const TestHooks& hooks);

// What the installed hooks say; false when none is installed.
bool OverriddenComDevice(int comNumber, std::string* path);
bool InjectedFailure(Call call);
bool OverriddenLockDirectory(std::string* path);

}  // namespace hooks
