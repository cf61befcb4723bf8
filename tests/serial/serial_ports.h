// What the serial cases that every platform runs (serial_shared_test.cpp)
// need of the platform: two present ports with far ends, a count of open
// handles, and a look at the line settings an open leaves.
//
// On Linux the ports are pseudo-terminal pairs that the test attaches itself
// (serial_ports_posix.cpp); on Windows they are the pseudo-terminal pairs
// that run_wine_tests.sh maps to COM4 and COM7 (win/serial_ports_win.cpp).
#pragma once

#include <memory>
#include <string>

namespace serial_test {

// COM4's far end sends back every byte it receives; COM7's takes what it
// receives and sends nothing. No other COM port exists while Ports lives.
constexpr int kEchoPort = 3;    // COM4
constexpr int kSilentPort = 6;  // COM7

class Ports {
public:
    Ports();
    ~Ports();
    Ports(const Ports&) = delete;
    Ports& operator=(const Ports&) = delete;

    // Checks that `port`, opened at `rate`, runs raw 8N1 without flow
    // control, with reads that never wait.
    void ExpectOpenedAt(int port, int rate) const;

private:
    struct Far;
    std::unique_ptr<Far> far_;
};

// Under Wine, prints one "[wine]" line naming where Wine answers otherwise
// than Windows and returns true; elsewhere returns false, and the caller
// checks what Windows and Linux both do.
bool WineDiffers(const std::string& difference);

}  // namespace serial_test
