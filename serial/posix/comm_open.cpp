// Opening and closing ports: exclusive use for reads and writes, and the
// query-only probe that discovery makes without opening the device.
#include "comm_api.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "com_names.h"
#include "comm_state.h"

using namespace comm;

namespace {

// "COM3" or "\\.\COM3", any letter case; 0 for any other name.
int ComNumberOf(const char* name)
{
    if (name == nullptr) return 0;
    if (strncmp(name, "\\\\.\\", 4) == 0) name += 4;
    if (strncasecmp(name, "COM", 3) != 0) return 0;
    const char* digits = name + 3;
    if (digits[0] < '1' || digits[0] > '9') return 0;
    int number = digits[0] - '0';
    if (digits[1] != '\0') {
        if (digits[1] < '0' || digits[1] > '9' || digits[2] != '\0') return 0;
        number = number * 10 + (digits[1] - '0');
    }
    return number;
}

// Whether any process holds a lock on the node, as the kernel lists them.
// This tells a locked port from a free one without opening the device.
bool NodeIsLocked(const struct stat& node)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        for (size_t pos = 0; (pos = line.find(':', pos)) != std::string::npos; ++pos) {
            size_t start = line.rfind(' ', pos);
            start = start == std::string::npos ? 0 : start + 1;
            unsigned maj = 0, min = 0;
            unsigned long ino = 0;
            char tail = 0;
            if (sscanf(line.c_str() + start, "%x:%x:%lu%c", &maj, &min, &ino, &tail) == 4 &&
                tail == ' ' && maj == major(node.st_dev) && min == minor(node.st_dev) &&
                ino == node.st_ino) {
                return true;
            }
        }
    }
    return false;
}

// The handle for `fd` when checking it found no `error`; otherwise the
// descriptor is closed and the open fails with that error.
HANDLE HandleUnless(DWORD error, int fd)
{
    if (error == ERROR_SUCCESS) return Opened(fd);
    close(fd);
    return FailHandle(error);
}

// Why the node behind `fd` cannot serve as a port, or ERROR_SUCCESS.
DWORD QueryNode(int fd)
{
    struct stat node;
    if (fstat(fd, &node) != 0) return FromErrno(errno);
    if (!S_ISCHR(node.st_mode)) return ERROR_FILE_NOT_FOUND;
    if (NodeIsLocked(node)) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

HANDLE QueryPort(const ComTarget& target)
{
    if (!target.sysfsEntry.empty()) {
        struct stat entry;
        if (stat(target.sysfsEntry.c_str(), &entry) != 0) return FailHandle(ERROR_FILE_NOT_FOUND);
    }
    // O_PATH names the node without calling the driver's open, so DTR stays
    // where it is.
    int fd = open(target.devicePath.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return FailHandleErrno();
    return HandleUnless(QueryNode(fd), fd);
}

// The checks that make an open exclusive, in order; each failure leaves the
// descriptor for the caller to close.
DWORD TakeExclusive(int fd)
{
    struct stat node;
    if (fstat(fd, &node) != 0) return FromErrno(errno);
    if (!S_ISCHR(node.st_mode)) return ERROR_FILE_NOT_FOUND;
    const bool tty = isatty(fd) == 1;
    if (tty) {
        // Root passes through another holder's exclusive mode; refuse
        // anyway, as sharing a port garbles both users' data.
        int exclusive = 0;
        if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) return ERROR_ACCESS_DENIED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return FromErrno(errno);
    if (tty && ioctl(fd, TIOCEXCL) != 0) return FromErrno(errno);
    // Opened without waiting for carrier; from here on writes block.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return FromErrno(errno);
    return ERROR_SUCCESS;
}

HANDLE OpenPort(const ComTarget& target)
{
    int fd;
    do {
        fd = open(target.devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FailHandleErrno();
    return HandleUnless(TakeExclusive(fd), fd);
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD /*shareMode*/,
                   LPSECURITY_ATTRIBUTES /*security*/, DWORD creation, DWORD flags,
                   HANDLE /*templateFile*/)
{
    if (creation != OPEN_EXISTING || flags != 0 ||
        (access != 0 && access != (GENERIC_READ | GENERIC_WRITE))) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    ComTarget target;
    if (!ResolveComNumber(ComNumberOf(name), &target)) return FailHandle(ERROR_FILE_NOT_FOUND);
    return access == 0 ? QueryPort(target) : OpenPort(target);
}

BOOL CloseHandle(HANDLE object)
{
    int fd = FdOf(object);
    if (fd < 0) return Fail(ERROR_INVALID_HANDLE);
    // Leave the tty's exclusive mode so that others may open it; the flock
    // goes with the descriptor. Neither applies to a query handle.
    if (isatty(fd) == 1) ioctl(fd, TIOCNXCL);
    if (close(fd) != 0 && errno != EINTR) return FailErrno();
    return Succeed();
}
