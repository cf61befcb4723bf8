// The shared window cases' ports on Windows: run_wine_tests.sh has mapped
// COM4 and COM7 to pseudo-terminal pairs whose far ends pty_peer plays.
// COM4's sends back every byte, so what the device sends is written through
// the window's open port, and what it received is read back from there; its
// counts of opens and closes tell whether anybody holds the port.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "frame_ports.h"
#include "serial.h"
#include "serial_tables.h"

namespace frame_test {

namespace {

constexpr int kCom4Port = 3;

bool WaitFor(bool (*done)(size_t), size_t count, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (done(count)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return done(count);
}

bool Holds(size_t count)
{
    DWORD errors = 0;
    COMSTAT status = {};
    return ClearCommError(PortHandleTable[kCom4Port], &errors, &status) && status.cbInQue >= count;
}

// "opens closes" of COM4's far end, as pty_peer keeps them.
bool OpensAndCloses(long* opens, long* closes)
{
    const char* dir = getenv("TESSAL_PEER_STATE");
    if (dir == nullptr) return false;
    // Wine's drive Z: is the Unix root.
    const std::string path = std::string("Z:") + dir + "/0";
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    const bool read = fscanf(f, "%ld %ld", opens, closes) == 2;
    fclose(f);
    return read;
}

bool NobodyHolds(size_t)
{
    long opens = 0, closes = 0;
    return OpensAndCloses(&opens, &closes) && opens == closes;
}

bool SomebodyHolds(size_t)
{
    long opens = 0, closes = 0;
    return OpensAndCloses(&opens, &closes) && opens > closes;
}

}  // namespace

struct FarEnd::Impl {};

FarEnd::FarEnd() = default;
FarEnd::~FarEnd() = default;

void FarEnd::Send(const std::string& bytes)
{
    SerialWrite(kCom4Port, reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<int>(bytes.size()));
}

bool FarEnd::PortHolds(size_t count) { return WaitFor(Holds, count, 2000); }

std::string FarEnd::Received(size_t count, int timeoutMs)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        unsigned char buf[512];
        const size_t want = std::min(sizeof buf, count - got.size());
        const int n = SerialRead(kCom4Port, buf, static_cast<int>(want));
        got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

// Opens and closes reach the far end a moment later, through Wine's server
// and the peer.
bool FarEnd::SeesPortOpen() { return WaitFor(SomebodyHolds, 0, 500); }
bool FarEnd::SeesPortClosed() { return WaitFor(NobodyHolds, 0, 500); }

void ResetTestPorts() {}

int OpenHandleCount()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}

const char kPlatformSuffix[] = "-Windows";

// The two images of the executable's icon resource.
std::vector<int> WindowIconSizes() { return {16, 32}; }

}  // namespace frame_test
