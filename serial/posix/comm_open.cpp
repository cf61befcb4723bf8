// Opening and closing ports: exclusive use for reads and writes, with every
// mark of ownership other programs look for.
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
#include "port_records.h"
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

// The checks that make an open exclusive, in order, and then at once raw
// mode: until then the driver's defaults echo back to the device whatever
// arrives, and a device that talks first has its backlog arrive the moment
// the open starts the port. Each failure leaves the descriptor for the caller
// to close, and the record with what it must undo.
DWORD TakeExclusive(int fd, PortRecord* record)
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
        record->exclusive = true;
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
    PortRecord* record = TakeRecord();
    if (record == nullptr) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
    if (!MakeLockFile(target.devicePath, &record->lock)) {
        CloseRecord(record);
        return FailHandle(ERROR_ACCESS_DENIED);
    }
    int fd;
    do {
        fd = open(target.devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    record->deviceFd = fd;
    const DWORD error = fd < 0 ? FromErrno(errno) : TakeExclusive(fd, record);
    if (error == ERROR_SUCCESS) return Opened(record);
    CloseRecord(record);
    return FailHandle(error);
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD /*shareMode*/,
                   LPSECURITY_ATTRIBUTES /*security*/, DWORD creation, DWORD flags,
                   HANDLE /*templateFile*/)
{
    if (creation != OPEN_EXISTING || flags != 0 || access != (GENERIC_READ | GENERIC_WRITE)) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    ComTarget target;
    if (!ResolveComNumber(ComNumberOf(name), &target)) return FailHandle(ERROR_FILE_NOT_FOUND);
    return OpenPort(target);
}

BOOL CloseHandle(HANDLE object)
{
    PortRecord* record = TakeForClose(object);
    if (record == nullptr) return Fail(ERROR_INVALID_HANDLE);
    // The flock goes with the descriptor; the exclusive mode and the lock
    // file with the record's marks.
    if (CloseRecord(record) != 0 && errno != EINTR) return FailErrno();
    return Succeed();
}
