// Opening and closing ports: exclusive use for reads and writes, with every
// mark of ownership other programs look for, and the query-only probe that
// discovery makes without opening the device.
#include "comm_api.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "com_names.h"
#include "comm_state.h"
#include "lock_files.h"
#include "port_holders.h"
#include "tty_raw.h"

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

// The handle for `fd` when checking it found no `error`; otherwise the
// descriptor is closed and the open fails with that error.
HANDLE HandleUnless(DWORD error, int fd)
{
    if (error == ERROR_SUCCESS) return Opened(fd);
    close(fd);
    return FailHandle(error);
}

// Why the node behind `fd` cannot serve as a port, or ERROR_SUCCESS.
DWORD QueryNode(int fd, const ComTarget& target)
{
    struct stat node;
    if (fstat(fd, &node) != 0) return FromErrno(errno);
    if (!S_ISCHR(node.st_mode)) return ERROR_FILE_NOT_FOUND;
    if (HolderInRound(Look::Probe, target.devicePath).held) return ERROR_ACCESS_DENIED;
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
    return HandleUnless(QueryNode(fd, target), fd);
}

// The checks that make an open exclusive, in order, and then at once raw
// mode: until then the driver's defaults echo back to the device whatever
// arrives, and a device that talks first has its backlog arrive the moment
// the open starts the port. Each failure leaves the descriptor for the caller
// to close.
DWORD TakeExclusive(int fd)
{
    struct stat node;
    if (fstat(fd, &node) != 0) return FromErrno(errno);
    if (!S_ISCHR(node.st_mode)) return ERROR_FILE_NOT_FOUND;
    // A device with terminal settings is a tty; they are the ones raw mode
    // starts from, read once.
    struct termios settings;
    const bool tty = tcgetattr(fd, &settings) == 0;
    if (tty) {
        // Root passes through another holder's exclusive mode; refuse
        // anyway, as sharing a port garbles both users' data.
        int exclusive = 0;
        if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) return ERROR_ACCESS_DENIED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return FromErrno(errno);
    if (tty) {
        const int err = EnterRawMode(fd, settings);
        if (err != 0) return FromErrno(err);
        // The terminal's exclusive mode: the mark that screen and other
        // programs look for.
        if (ioctl(fd, TIOCEXCL) != 0) return FromErrno(errno);
    }
    // The descriptor stays non-blocking, so that a read never waits whatever
    // another program does to the port's settings; WriteFile waits for the
    // driver itself.
    return ERROR_SUCCESS;
}

HANDLE OpenPort(const ComTarget& target)
{
    // Every holder that can be seen without opening the device, before
    // anything touches it: opening a tty raises DTR. Our own lock file is
    // the one mark that needs no open device, so it is made first too, and
    // the open then has only a few calls to make before raw mode.
    if (HolderForOpen(target.devicePath).held) return FailHandle(ERROR_ACCESS_DENIED);
    std::string lockFile;
    if (!MakeLockFile(target.devicePath, &lockFile)) return FailHandle(ERROR_ACCESS_DENIED);
    int fd;
    do {
        fd = open(target.devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const DWORD error = fd < 0 ? FromErrno(errno) : TakeExclusive(fd);
    if (error == ERROR_SUCCESS) return Opened(fd, lockFile);
    if (fd >= 0) close(fd);
    RemoveLockFile(lockFile);
    return FailHandle(error);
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
    const int comNumber = ComNumberOf(name);
    if (access == 0) NoteLook(Look::Probe, comNumber);
    ComTarget target;
    if (!ResolveComNumber(comNumber, &target)) return FailHandle(ERROR_FILE_NOT_FOUND);
    return access == 0 ? QueryPort(target) : OpenPort(target);
}

BOOL CloseHandle(HANDLE object)
{
    int fd = -1;
    std::string lockFile;
    if (!Release(object, &fd, &lockFile)) return Fail(ERROR_INVALID_HANDLE);
    // Leave the tty's exclusive mode so that others may open it; the flock
    // goes with the descriptor, the lock file once the device is closed.
    // None of them applies to a query handle.
    if (isatty(fd) == 1) ioctl(fd, TIOCNXCL);
    const int closed = close(fd);
    const int closeError = errno;
    RemoveLockFile(lockFile);
    if (closed != 0 && closeError != EINTR) return Fail(FromErrno(closeError));
    return Succeed();
}
