// What the serial cases that every platform runs (serial_shared_test.cpp)
// need of the platform: two present ports with far ends, other sets of
// present ports, holders of a port, a count of open handles, and a look at
// the line settings an open leaves. A case that a platform cannot set up is
// left out of its run, never imitated.
//
// On Linux the ports are pseudo-terminal pairs that the test attaches itself
// (serial_ports_posix.cpp); on Windows they are the pseudo-terminal pairs
// that run_wine_tests.sh maps to COM4 and COM7 (win/serial_ports_win.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serial_cases.h"

namespace serial_test {

// COM4's far end sends back every byte it receives; COM7's takes what it
// receives and sends nothing. No other COM port exists while Ports lives.
constexpr int kEchoPort = 3;    // COM4
constexpr int kSilentPort = 6;  // COM7

// What a platform keeps up while a case runs (ports attached, a port
// held); destroying it undoes it.
class Scope {
public:
    virtual ~Scope() = default;
};

class Ports {
public:
    Ports();
    ~Ports();
    Ports(const Ports&) = delete;
    Ports& operator=(const Ports&) = delete;

    // Checks that `port`, opened at `rate`, runs raw 8N1 without flow
    // control, with reads that never wait.
    void ExpectOpenedAt(int port, int rate) const;

    // COM7's far end: what it has taken since the last call (waiting until
    // `count` bytes came or the patience ran out), and bytes it sends.
    std::string SilentFarEndTook(size_t count);
    void SilentFarEndSends(const std::string& bytes);

    // `port`'s device goes and is back at once under the same name, as a USB
    // adapter unplugged and plugged back: every open file of it is hung up.
    void Replug(int port);

    // Holds `port`'s device as `holder` does, until the scope goes.
    std::unique_ptr<Scope> Hold(int port, Holder holder);

private:
    struct Far;
    std::unique_ptr<Far> far_;
};

// Whether this platform can watch and drive COM7's far end, hold a port as
// `holder` does, or have exactly the ports `coms` present.
bool CanDriveSilentFarEnd();
bool CanReplug();
bool CanHold(Holder holder);
bool CanPresent(const std::vector<int>& coms);

// Exactly the ports `coms` present, with far ends that take what they get,
// until the scope goes. Only for sets that CanPresent accepts.
std::unique_ptr<Scope> PresentOnly(const std::vector<int>& coms);

// Under Wine, prints one "[wine]" line naming where Wine answers otherwise
// than Windows and returns true; elsewhere returns false, and the caller
// checks what Windows and Linux both do.
bool WineDiffers(const std::string& difference);

}  // namespace serial_test
