/*
 * Implements the Win32 serial calls with termios, ioctl and flock, a HANDLE being a Linux
 * descriptor in another form. CreateFileA turns a COM name into a device through ResolveComNumber
 * and returns either a query-only handle or an exclusively opened port. For an opened port,
 * BuildCommDCBA fills a DCB from text, SetCommState applies it, and SetCommTimeouts chooses
 * whether reads wait; ReadFile and WriteFile then move the bytes. The outcome of a call is kept
 * per thread in lastError for GetLastError. CloseHandle ends both kinds of handle.
 */
#include "comm_api.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "com_names.h"
#include "comm_testing.h"
#include "tty_speed.h"

namespace {

// Kept per thread, so a failure on a reading thread does not replace the error of a writing one.
// Succeed stores ERROR_SUCCESS here too, so a caller must fetch an error before its next call on
// the same thread.
thread_local DWORD lastError = ERROR_SUCCESS;
// The function whose next call on this thread is to fail; empty when none is armed. It must be
// armed on the thread that will make the call.
thread_local std::string failNext;

// Setting the last error and returning the failure value are one step at
// every failure site.
BOOL Fail(DWORD error)
{
    lastError = error;
    return FALSE;
}

// Several causes share one code. EBUSY is what open gives for a tty in exclusive mode, and
// EWOULDBLOCK what flock gives for a lock held elsewhere; both mean the port is in use, so they
// become ERROR_ACCESS_DENIED like a lack of permission.
DWORD FromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return ERROR_ACCESS_DENIED;
    case EBADF:
    case ENOTTY:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Must run before any other call that can change errno, such as close.
BOOL FailErrno() { return Fail(FromErrno(errno)); }

BOOL Succeed()
{
    lastError = ERROR_SUCCESS;
    return TRUE;
}

// Works once: a match clears the name, so the following call of that function runs normally. A
// call of a different function leaves it armed.
bool Injected(const char* function)
{
    if (failNext.empty() || failNext != function) return false;
    failNext.clear();
    return true;
}

// A handle is the descriptor plus one, so that the zeroed handle of a port
// never opened is no descriptor, and INVALID_HANDLE_VALUE is none either.
HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}

// Undoes HandleOf: descriptor 3 travels as handle 4 and comes back as 3. A value that is no
// descriptor gives -1, on which system calls fail with EBADF, and FromErrno turns that into
// ERROR_INVALID_HANDLE.
int FdOf(HANDLE handle)
{
    std::intptr_t value = reinterpret_cast<std::intptr_t>(handle) - 1;
    return (value < 0 || value > 0x7FFFFFFF) ? -1 : static_cast<int>(value);
}

// "COM3" or "\\.\COM3", any letter case; 0 for any other name.
int ComNumberOf(const char* name)
{
    if (name == nullptr) return 0;
    if (strncmp(name, "\\\\.\\", 4) == 0) name += 4;
    if (strncasecmp(name, "COM", 3) != 0) return 0;
    const char* digits = name + 3;
    // A leading 0 is refused, so "COM0" and "COM01" are not names. "COM12" gives 1, then 1 * 10 +
    // 2 = 12, and a third digit is refused. Numbers up to 99 pass here; ResolveComNumber applies
    // the real limit.
    if (digits[0] < '1' || digits[0] > '9') return 0;
    int number = digits[0] - '0';
    if (digits[1] != '\0') {
        if (digits[1] < '0' || digits[1] > '9' || digits[2] != '\0') return 0;
        number = number * 10 + (digits[1] - '0');
    }
    return number;
}

// Whether any process holds a lock on the node, as the kernel lists them.
// This tells a held port from a free one without opening the device.
bool NodeIsLocked(const struct stat& node)
{
    // If the list cannot be opened, the loop does not run and the node counts as unlocked.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // A lock line holds one word of the form major:minor:inode, as in "1: FLOCK ADVISORY WRITE
        // 812 00:06:345 0 EOF". At each colon the scan steps back to the start of the word around
        // it and parses from there. The colon of "1:" gives no full match; the first one in
        // "00:06:345" gives 0, 6 and 345.
        for (size_t pos = 0; (pos = line.find(':', pos)) != std::string::npos; ++pos) {
            size_t start = line.rfind(' ', pos);
            start = start == std::string::npos ? 0 : start + 1;
            unsigned maj = 0, min = 0;
            unsigned long ino = 0;
            char tail = 0;
            // The device numbers are hexadecimal and the inode decimal. They are compared with
            // st_dev, the file system holding the node, and not with st_rdev, because a lock
            // belongs to the inode. The fourth item must be the blank after the inode, which shows
            // that the whole number was read.
            if (sscanf(line.c_str() + start, "%x:%x:%lu%c", &maj, &min, &ino, &tail) == 4 &&
                tail == ' ' && maj == major(node.st_dev) && min == minor(node.st_dev) &&
                ino == node.st_ino) {
                return true;
            }
        }
    }
    return false;
}

// Serves an open that asks for no access. The descriptor behind the returned handle can be neither
// read nor written, but the caller still has to close it.
HANDLE QueryPort(const ComTarget& target)
{
    if (!target.sysfsEntry.empty()) {
        struct stat entry;
        if (stat(target.sysfsEntry.c_str(), &entry) != 0) {
            lastError = ERROR_FILE_NOT_FOUND;
            return INVALID_HANDLE_VALUE;
        }
    }
    // O_PATH names the node without calling the driver's open, so DTR stays
    // where it is.
    int fd = open(target.devicePath.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        FailErrno();
        return INVALID_HANDLE_VALUE;
    }
    struct stat node;
    // The error is worked out before close runs, since close may change errno.
    DWORD error = ERROR_SUCCESS;
    if (fstat(fd, &node) != 0) {
        error = FromErrno(errno);
    } else if (!S_ISCHR(node.st_mode)) {
        error = ERROR_FILE_NOT_FOUND;
    } else if (NodeIsLocked(node)) {
        error = ERROR_ACCESS_DENIED;
    }
    if (error != ERROR_SUCCESS) {
        close(fd);
        lastError = error;
        return INVALID_HANDLE_VALUE;
    }
    lastError = ERROR_SUCCESS;
    return HandleOf(fd);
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
        // Has to come before TIOCEXCL below, or it would find the mark this call sets itself. When
        // the ioctl fails the check is skipped and flock decides.
        if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) return ERROR_ACCESS_DENIED;
    }
    // The lock comes before the exclusive mode, so an opener that loses the race leaves without
    // having changed the tty. LOCK_NB turns a held lock into an immediate EWOULDBLOCK instead of a
    // wait.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return FromErrno(errno);
    if (tty && ioctl(fd, TIOCEXCL) != 0) return FromErrno(errno);
    // Opened without waiting for carrier; from here on writes block.
    int flags = fcntl(fd, F_GETFL);
    // Removes O_NONBLOCK alone and writes the other flags back as read. From then on VMIN and
    // VTIME decide how long a read on a tty waits.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return FromErrno(errno);
    return ERROR_SUCCESS;
}

HANDLE OpenPort(const ComTarget& target, DWORD access)
{
    int mode;
    // The access must equal one of three exact combinations; any additional bit is refused.
    if (access == (GENERIC_READ | GENERIC_WRITE)) {
        mode = O_RDWR;
    } else if (access == GENERIC_READ) {
        mode = O_RDONLY;
    } else if (access == GENERIC_WRITE) {
        mode = O_WRONLY;
    } else {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the port from
        // becoming the controlling terminal. O_CLOEXEC keeps the descriptor, and the flock that
        // lives with it, out of programs started by exec.
        fd = open(target.devicePath.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FailErrno();
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = TakeExclusive(fd);
    if (error != ERROR_SUCCESS) {
        close(fd);
        lastError = error;
        return INVALID_HANDLE_VALUE;
    }
    lastError = ERROR_SUCCESS;
    return HandleOf(fd);
}

// B0 doubles as the answer for a rate without a constant. SetCommState can rely on that because
// ApplyDcb has already refused a rate of 0.
speed_t SpeedConstant(DWORD rate)
{
    static const struct {
        DWORD rate;
        speed_t constant;
    } table[] = {
        {50, B50},       {75, B75},         {110, B110},       {134, B134},
        {150, B150},     {200, B200},       {300, B300},       {600, B600},
        {1200, B1200},   {1800, B1800},     {2400, B2400},     {4800, B4800},
        {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
        {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& entry : table) {
        if (entry.rate == rate) return entry.constant;
    }
    return B0;
}

bool ParseSwitch(const char* value, bool* on)
{
    if (strcasecmp(value, "on") == 0) {
        *on = true;
    } else if (strcasecmp(value, "off") == 0) {
        *on = false;
    } else {
        return false;
    }
    return true;
}

// Changes just the fields its key governs. An unknown key or a malformed value returns false, and
// BuildCommDCBA then gives up its whole copy.
bool ParseField(const char* key, const char* value, DCB* dcb)
{
    char* end = nullptr;
    if (strcasecmp(key, "baud") == 0) {
        // strtoul accepts leading blanks and a sign, and would turn "-1" into a huge number, so
        // the first character must be a digit.
        if (value[0] < '0' || value[0] > '9') return false;
        errno = 0;
        unsigned long rate = strtoul(value, &end, 10);
        if (*end != '\0' || errno != 0 || rate == 0 || rate > MAXDWORD) return false;
        dcb->BaudRate = static_cast<DWORD>(rate);
    } else if (strcasecmp(key, "data") == 0) {
        if (value[0] < '5' || value[0] > '8' || value[1] != '\0') return false;
        dcb->ByteSize = static_cast<BYTE>(value[0] - '0');
    } else if (strcasecmp(key, "parity") == 0) {
        static const char letters[] = "noems";  // in the order of the constants
        // The length test also keeps an empty value from strchr, which would match the terminating
        // NUL at index 5. For "E" the index is 2, which is EVENPARITY.
        const char* at = value[0] && !value[1] ? strchr(letters, tolower(value[0])) : nullptr;
        if (at == nullptr) return false;
        dcb->Parity = static_cast<BYTE>(at - letters);
        dcb->fParity = dcb->Parity != NOPARITY;
    } else if (strcasecmp(key, "stop") == 0) {
        if (strcmp(value, "1") == 0) {
            dcb->StopBits = ONESTOPBIT;
        } else if (strcmp(value, "1.5") == 0) {
            dcb->StopBits = ONE5STOPBITS;
        } else if (strcmp(value, "2") == 0) {
            dcb->StopBits = TWOSTOPBITS;
        } else {
            return false;
        }
    } else if (strcasecmp(key, "dtr") == 0) {
        bool on;
        if (!ParseSwitch(value, &on)) return false;
        dcb->fDtrControl = on ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    } else if (strcasecmp(key, "rts") == 0) {
        bool on;
        if (strcasecmp(value, "hs") == 0) {
            dcb->fRtsControl = RTS_CONTROL_HANDSHAKE;
        } else if (ParseSwitch(value, &on)) {
            dcb->fRtsControl = on ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
        } else {
            return false;
        }
    } else {
        return false;
    }
    return true;
}

// Raw mode with the framing and flow control of the DCB; false for a DCB
// that termios cannot express.
bool ApplyDcb(const DCB& dcb, struct termios* t)
{
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // These limits also guard the index into sizes: 5 to 8 data bits become 0 to 3. Every refusal
    // comes before the first change to *t.
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY) return false;
    if (dcb.StopBits > TWOSTOPBITS || dcb.BaudRate == 0) return false;
    // Termios has one "more stop bits" flag: 1.5 stop bits with 5 data bits,
    // 2 with any other size.
    const bool fiveBits = dcb.ByteSize == 5;
    if ((dcb.StopBits == ONE5STOPBITS && !fiveBits) || (dcb.StopBits == TWOSTOPBITS && fiveBits)) {
        return false;
    }
    // These handshakes have no counterpart among the flags set below, so they are refused rather
    // than silently dropped.
    if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE) return false;
    if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity) return false;

    t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                    IXANY | INPCK | IUCLC | IMAXBEL);
    t->c_oflag &= ~OPOST;
    t->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // *t starts with the port's present settings, so the old bits must go before new ones are ORed
    // in. On Linux, a leftover CS6 joined with CS7 would read as CS8.
    t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL makes the port ignore carrier, so a device that never raises it can still be used;
    // CREAD enables the receiver.
    t->c_cflag |= CREAD | CLOCAL | sizes[dcb.ByteSize - 5];
    if (dcb.StopBits != ONESTOPBIT) t->c_cflag |= CSTOPB;
    switch (dcb.Parity) {
    case ODDPARITY: t->c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t->c_cflag |= PARENB; break;
    // CMSPAR holds the parity bit constant: with PARODD it is 1 (mark), without it 0 (space).
    case MARKPARITY: t->c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t->c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (dcb.Parity != NOPARITY && dcb.fParity) t->c_iflag |= INPCK;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t->c_cflag |= CRTSCTS;
    if (dcb.fOutX) t->c_iflag |= IXON;
    if (dcb.fInX) t->c_iflag |= IXOFF;
    return true;
}

// Pseudo-terminals have no modem lines; their refusal is no failure.
bool SetModemLine(int fd, bool on, int line)
{
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    return errno == ENOTTY || errno == EINVAL;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD /*shareMode*/,
                   LPSECURITY_ATTRIBUTES /*security*/, DWORD creation, DWORD flags,
                   HANDLE /*templateFile*/)
{
    // Only existing devices and blocking calls are supported; ReadFile and WriteFile likewise
    // refuse an OVERLAPPED.
    if (creation != OPEN_EXISTING || (flags & FILE_FLAG_OVERLAPPED)) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    ComTarget target;
    // A name that is no COM name arrives as 0, which ResolveComNumber refuses, so bad names and
    // unassigned numbers end in the same error.
    if (!ResolveComNumber(ComNumberOf(name), &target)) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    return access == 0 ? QueryPort(target) : OpenPort(target, access);
}

// Reads blank-separated fields such as "baud=9600 data=8 parity=n stop=1". Settings not named keep
// what the caller's DCB held. The work is done on a copy, so a bad field leaves *dcb as it was.
BOOL BuildCommDCBA(LPCSTR mode, LPDCB dcb)
{
    if (Injected("BuildCommDCBA")) return Fail(ERROR_GEN_FAILURE);
    if (mode == nullptr || dcb == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    DCB parsed = *dcb;
    std::string text = mode;
    size_t pos = 0;
    bool any = false;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string field = text.substr(pos, end - pos);
        size_t eq = field.find('=');
        // Key and value must both be present: "baud", "=8" and "baud=" all fail.
        if (eq == std::string::npos || eq == 0 || eq + 1 == field.size()) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        // Overwriting the equals sign splits the field in place into two C strings. In "baud=9600"
        // it stands at 4, so the key ends there and the value starts at 5.
        field[eq] = '\0';
        if (!ParseField(field.c_str(), field.c_str() + eq + 1, &parsed)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        any = true;
        pos = end;
    }
    if (!any) return Fail(ERROR_INVALID_PARAMETER);
    parsed.fBinary = 1;
    *dcb = parsed;
    return Succeed();
}

BOOL SetCommState(HANDLE file, LPDCB dcb)
{
    if (dcb == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    int fd = FdOf(file);
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return FailErrno();
    if (!ApplyDcb(*dcb, &t)) return Fail(ERROR_INVALID_PARAMETER);

    const speed_t constant = SpeedConstant(dcb->BaudRate);
    if (constant != B0 && (cfsetispeed(&t, constant) != 0 || cfsetospeed(&t, constant) != 0)) {
        return FailErrno();
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) return FailErrno();
    // For a rate without a constant, t still carries the speed read from the port, and tcsetattr
    // has just written that back. The wanted rate must therefore be set after it.
    if (constant == B0) {
        int err = SetTtySpeed(fd, dcb->BaudRate);
        if (err != 0) return Fail(FromErrno(err));
    }
    // The driver settles on the nearest rate it can make, and tcsetattr
    // succeeds when any part of the request took: check what took.
    struct termios now;
    unsigned actual = 0;
    if (tcgetattr(fd, &now) != 0) return FailErrno();
    int err = GetTtySpeed(fd, &actual);
    if (err != 0) return Fail(FromErrno(err));
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    // The rate may be off by 3 percent either way. For 115200, an actual 117647 is off by about
    // 0.021 and passes; for 250000, an actual 230400 is off by about -0.078 and fails.
    const double off = static_cast<double>(actual) / dcb->BaudRate - 1.0;
    if ((now.c_cflag & framing) != (t.c_cflag & framing) || off > 0.03 || off < -0.03) {
        return Fail(ERROR_INVALID_PARAMETER);
    }

    // Every RTS mode except disable raises the line, handshake included.
    if (!SetModemLine(fd, dcb->fDtrControl == DTR_CONTROL_ENABLE, TIOCM_DTR) ||
        !SetModemLine(fd, dcb->fRtsControl != RTS_CONTROL_DISABLE, TIOCM_RTS)) {
        return FailErrno();
    }
    return Succeed();
}

BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts)
{
    if (Injected("SetCommTimeouts")) return Fail(ERROR_GEN_FAILURE);
    if (timeouts == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const COMMTIMEOUTS& to = *timeouts;
    const bool totalsZero = to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0;
    const bool writesZero = to.WriteTotalTimeoutMultiplier == 0 && to.WriteTotalTimeoutConstant == 0;
    cc_t minimum;
    // MAXDWORD with zero totals asks for reads that return at once with whatever has arrived,
    // which is VMIN 0 with VTIME 0.
    if (totalsZero && to.ReadIntervalTimeout == MAXDWORD) {
        minimum = 0;
    } else if (totalsZero && to.ReadIntervalTimeout == 0) {
        // All zeros mean no timeout: with VMIN 1 a read waits for at least one byte.
        minimum = 1;
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // WriteFile waits without limit, so a write timeout is refused.
    if (!writesZero) return Fail(ERROR_INVALID_PARAMETER);

    int fd = FdOf(file);
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return FailErrno();
    // VMIN and VTIME take effect only outside canonical mode, which SetCommState turns off through
    // ApplyDcb. The settings were read first, so the framing stays as it was.
    t.c_cc[VMIN] = minimum;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return FailErrno();
    return Succeed();
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, LPOVERLAPPED overlapped)
{
    if (read != nullptr) *read = 0;
    if (overlapped != nullptr || (buffer == nullptr && toRead > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    int fd = FdOf(file);
    ssize_t got;
    do {
        got = ::read(fd, buffer, toRead);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Nothing waiting on a non-blocking descriptor counts as success, with the count of 0
        // already stored above.
        if (errno == EAGAIN) return Succeed();
        return FailErrno();
    }
    if (read != nullptr) *read = static_cast<DWORD>(got);
    return Succeed();
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written,
               LPOVERLAPPED overlapped)
{
    if (written != nullptr) *written = 0;
    if (overlapped != nullptr || (buffer == nullptr && toWrite > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    int fd = FdOf(file);
    const char* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    // An empty write still reaches the driver, so a bad handle is reported.
    do {
        // The driver may take part of the data: if 4 of 10 bytes go, the next pass offers the
        // remaining 6 from offset 4.
        ssize_t n = ::write(fd, bytes + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full queue on a non-blocking descriptor is waited out in poll, without a time
            // limit, instead of spinning.
            if (errno == EAGAIN) {
                pollfd p = {fd, POLLOUT, 0};
                poll(&p, 1, -1);
                continue;
            }
            // Even on failure the caller learns how many bytes the driver had already taken.
            if (written != nullptr) *written = done;
            return FailErrno();
        }
        done += static_cast<DWORD>(n);
    } while (done < toWrite);
    if (written != nullptr) *written = done;
    return Succeed();
}

BOOL CloseHandle(HANDLE object)
{
    int fd = FdOf(object);
    if (fd < 0) return Fail(ERROR_INVALID_HANDLE);
    // Leave the tty's exclusive mode so that others may open it; the flock
    // goes with the descriptor. Neither applies to a query handle.
    if (isatty(fd) == 1) ioctl(fd, TIOCNXCL);
    // Linux releases the descriptor even when close is interrupted, so EINTR counts as closed.
    // Repeating the close could hit a descriptor another thread has just been given.
    if (close(fd) != 0 && errno != EINTR) return FailErrno();
    return Succeed();
}

BOOL GetCommModemStatus(HANDLE file, DWORD* status)
{
    if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *status = 0;
    int lines = 0;
    // A device without modem lines fails here, with *status already set to 0.
    if (ioctl(FdOf(file), TIOCMGET, &lines) != 0) return FailErrno();
    if (lines & TIOCM_CTS) *status |= MS_CTS_ON;
    if (lines & TIOCM_DSR) *status |= MS_DSR_ON;
    if (lines & TIOCM_RNG) *status |= MS_RING_ON;
    if (lines & TIOCM_CAR) *status |= MS_RLSD_ON;
    return Succeed();
}

BOOL EscapeCommFunction(HANDLE file, DWORD function)
{
    int fd = FdOf(file);
    int line = 0;
    unsigned long request = 0;
    switch (function) {
    case SETDTR: request = TIOCMBIS; line = TIOCM_DTR; break;
    case CLRDTR: request = TIOCMBIC; line = TIOCM_DTR; break;
    case SETRTS: request = TIOCMBIS; line = TIOCM_RTS; break;
    case CLRRTS: request = TIOCMBIC; line = TIOCM_RTS; break;
    case SETBREAK: request = TIOCSBRK; break;
    case CLRBREAK: request = TIOCCBRK; break;
    case SETXOFF: return tcflow(fd, TCOOFF) == 0 ? Succeed() : FailErrno();
    case SETXON: return tcflow(fd, TCOON) == 0 ? Succeed() : FailErrno();
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
    // The break requests leave line at 0 and take no argument; the DTR and RTS requests need a
    // pointer to the line's bit.
    int rc = line ? ioctl(fd, request, &line) : ioctl(fd, request);
    return rc == 0 ? Succeed() : FailErrno();
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

// Arms Injected for the calling thread and replaces a name armed before; null or an empty name
// disarms it. BuildCommDCBA and SetCommTimeouts are the calls that look at it, and they then fail
// with ERROR_GEN_FAILURE before checking their arguments.
void FailNextCommCall(const char* function) { failNext = function ? function : ""; }
