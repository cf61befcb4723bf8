// The kernel's termios2 is declared in <asm/termbits.h>, which clashes with
// <termios.h>: this file includes only the kernel's headers, as the layer's
// own termios2 file does.
#include "emulation.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::string Probe()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return {};
    std::string lacked;
    const char* slave = (grantpt(master) == 0 && unlockpt(master) == 0) ? ptsname(master) : nullptr;
    const int fd = slave ? open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd >= 0) {
        struct termios2 settings = {};
        int exclusive = 0;
        const bool noGet = ioctl(fd, TCGETS2, &settings) != 0 && errno == ENOSYS;
        // Sets back what was read, on this probe's own terminal.
        const bool noSet = ioctl(fd, TCSETS2, &settings) != 0 && errno == ENOSYS;
        const bool noExclusiveQuery = ioctl(fd, TIOCGEXCL, &exclusive) != 0 && errno == ENOSYS;
        // Last: where it works (as root) it hangs up the probe's terminal.
        const bool noHangUp = ioctl(fd, TIOCVHANGUP) != 0 && errno == ENOSYS;
        const struct {
            const char* name;
            bool missing;
        } probes[] = {{"TCGETS2", noGet},
                      {"TCSETS2", noSet},
                      {"TIOCGEXCL", noExclusiveQuery},
                      {"TIOCVHANGUP", noHangUp}};
        for (const auto& probe : probes) {
            if (!probe.missing) continue;
            if (!lacked.empty()) lacked += ", ";
            lacked += probe.name;
        }
        close(fd);
    }
    close(master);
    return lacked;
}

}  // namespace

std::string LackedTtyIoctls()
{
    static const std::string lacked = Probe();
    return lacked;
}
