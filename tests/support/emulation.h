// The terminal ioctls of the serial layer that the machine running the
// tests does not have. A Linux kernel has every one of them on every
// terminal; qemu's user-mode emulation, which runs the ARM builds' suites on
// this machine, answers some with ENOSYS (qemu 7.2: TCGETS2 and TCSETS2,
// through which the layer sets and checks every rate, TIOCGEXCL, and the
// tests' own TIOCVHANGUP). A
// case that needs one says so on its skip line; the ARM guest pass runs the
// layer on a real kernel.
#pragma once

#include <string>

// The names of the ioctls missing, comma-separated; empty on a real kernel
// (and on Windows, whose serial API has no ioctls). Looked at once, on a
// pseudo-terminal of its own.
#ifdef _WIN32
inline std::string LackedTtyIoctls() { return {}; }
#else
std::string LackedTtyIoctls();
#endif

// For the first line of a case (or of its fixture's SetUp) that opens a
// port or reads its settings back.
#define SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS()                                          \
    do {                                                                                   \
        const std::string lacked_ioctls_ = LackedTtyIoctls();                              \
        if (!lacked_ioctls_.empty()) {                                                     \
            GTEST_SKIP() << "qemu's user mode lacks the ioctl " << lacked_ioctls_          \
                         << " (the ARM guest pass runs this on the kernel)";               \
        }                                                                                  \
    } while (0)
