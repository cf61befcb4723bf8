// The shared window cases' ports on Windows: run_wine_tests.sh has mapped
// COM4 and COM7 to pseudo-terminal pairs whose far ends pty_peer plays.
// COM4's sends back every byte, so what the device sends is written through
// the window's open port, and what it received is read back from there; its
// count of who holds its port open tells whether the window does.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "frame_ports.h"
#include "port_read.h"
#include "serial.h"
#include "serial_tables.h"

namespace frame_test {

namespace {

constexpr int kCom4Port = 3;

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return done();
}

// How many open files COM4's far end sees on its port, as pty_peer keeps
// the count; -1 when there is none to read.
long Holders()
{
    const char* dir = getenv("TESSAL_PEER_STATE");
    if (dir == nullptr) return -1;
    // Wine's drive Z: is the Unix root.
    const std::string path = std::string("Z:") + dir + "/0";
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) return -1;
    long holders = -1;
    if (fscanf(f, "%ld", &holders) != 1) holders = -1;
    fclose(f);
    return holders;
}

// Others than this test may hold the far end too (Wine's server sometimes
// keeps a device open after a process has gone), so what counts is how many
// holders there are beyond those when the test began.
long baseline = 0;



}  // namespace

struct FarEnd::Impl {};

FarEnd::FarEnd()
{
    // Settled: a close of the test before may still be on its way.
    long now = Holders();
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const long then = now;
        now = Holders();
        if (now == then) break;
    }
    baseline = now;
}

FarEnd::~FarEnd() = default;

void FarEnd::Send(const std::string& bytes)
{
    SerialWrite(kCom4Port, reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<int>(bytes.size()));
}

bool FarEnd::PortHolds(size_t count)
{
    return WaitFor(
        [count] {
            DWORD errors = 0;
            COMSTAT status = {};
            return ClearCommError(PortHandleTable[kCom4Port], &errors, &status) &&
                   status.cbInQue >= count;
        },
        kPatienceMs);
}

std::string FarEnd::Received(size_t count, int timeoutMs)
{
    return ReadFromPort(kCom4Port, count, timeoutMs);
}

// Opens and closes reach the far end a moment later, through Wine's server
// and the peer. A close of a test before this one can still arrive after
// the baseline settled, on a loaded machine, and take the count below it:
// closed is no more holders than there were at the start.
bool FarEnd::SeesPortOpen() { return WaitFor([] { return Holders() > baseline; }, kPatienceMs); }
bool FarEnd::SeesPortClosed() { return WaitFor([] { return Holders() <= baseline; }, kPatienceMs); }

void ResetTestPorts() {}

const char kPlatformSuffix[] = "-Windows";

// The two images of the executable's icon resource.
std::vector<int> WindowIconSizes() { return {16, 32}; }

}  // namespace frame_test
