// What the window's cases that every platform runs (frame_shared_test.cpp,
// frame_layout_test.cpp) need of the platform: COM4 with a far end the test
// plays, COM7 beside it, and the platform's own answers.
//
// On Linux both are pseudo-terminal pairs attached by the test
// (frame_ports_posix.cpp). On Windows they are the pairs that
// run_wine_tests.sh maps to COM4 and COM7, whose far ends pty_peer plays
// (tests/win/frame_ports_win.cpp): COM4's sends back what it receives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "patience.h"

namespace frame_test {

// COM4, as a device on the far end of the line sees it. COM7 is present too
// while it lives; no other COM port is.
class FarEnd {
public:
    FarEnd();
    ~FarEnd();
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    // Sends bytes to the port, as the device does. On Windows they go out
    // through the window's open port and the far end sends them back, so the
    // window must be connected to COM4.
    void Send(const std::string& bytes);
    // Whether the port holds at least `count` received bytes within two
    // seconds, not yet read.
    bool PortHolds(size_t count);
    // What the device received, until `count` bytes came or `timeoutMs`
    // passed.
    std::string Received(size_t count, int timeoutMs = kPatienceMs);
    // Whether the device sees its port open (by anybody), or open by nobody,
    // within half a second.
    bool SeesPortOpen();
    bool SeesPortClosed();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Points every COM port of the test back at what the platform starts with.
void ResetTestPorts();

// The platform part of the build information, "-Linux" or "-Windows".
extern const char kPlatformSuffix[];

// The sizes of the icons the window carries.
std::vector<int> WindowIconSizes();

}  // namespace frame_test
