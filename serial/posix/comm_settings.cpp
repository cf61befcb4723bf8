// Line settings: the mode string, and the termios state that a device
// control block and the time-outs stand for.
#include "comm_api.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>

#include "comm_state.h"
#include "test_hooks.h"
#include "tty_raw.h"
#include "tty_speed.h"

using namespace comm;

namespace {

// The rates of the module's table that termios has a constant for; the
// others go through the kernel's arbitrary-rate call.
speed_t SpeedConstant(DWORD rate)
{
    static const struct {
        DWORD rate;
        speed_t constant;
    } table[] = {
        {110, B110},     {300, B300},       {600, B600},         {1200, B1200},
        {2400, B2400},   {4800, B4800},     {9600, B9600},       {19200, B19200},
        {38400, B38400}, {57600, B57600},   {115200, B115200},   {500000, B500000},
        {1000000, B1000000},
    };
    for (const auto& entry : table) {
        if (entry.rate == rate) return entry.constant;
    }
    return B0;
}

// The one framing the module asks for: 8 data bits, no parity, 1 stop bit,
// DTR and RTS raised, no flow control.
bool IsModuleFraming(const DCB& dcb)
{
    return dcb.BaudRate != 0 && dcb.ByteSize == 8 && dcb.Parity == NOPARITY &&
           dcb.StopBits == ONESTOPBIT && dcb.fDtrControl == DTR_CONTROL_ENABLE &&
           dcb.fRtsControl == RTS_CONTROL_ENABLE && !dcb.fOutxCtsFlow && !dcb.fOutxDsrFlow &&
           !dcb.fDsrSensitivity && !dcb.fOutX && !dcb.fInX;
}

// Pseudo-terminals have no modem lines; their refusal is no failure.
bool SetModemLine(int fd, int line)
{
    if (ioctl(fd, TIOCMBIS, &line) == 0) return true;
    return errno == ENOTTY || errno == EINVAL;
}

}  // namespace

BOOL BuildCommDCBA(LPCSTR mode, LPDCB dcb)
{
    if (hooks::InjectedFailure(hooks::Call::BuildCommDCB)) return Fail(ERROR_GEN_FAILURE);
    if (mode == nullptr || dcb == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    static const char kPrefix[] = "baud=";
    static const char kFraming[] = " data=8 parity=N stop=1 dtr=on rts=on";
    if (strncmp(mode, kPrefix, sizeof kPrefix - 1) != 0) return Fail(ERROR_INVALID_PARAMETER);
    const char* digits = mode + sizeof kPrefix - 1;
    if (*digits < '1' || *digits > '9') return Fail(ERROR_INVALID_PARAMETER);
    char* end = nullptr;
    errno = 0;
    const unsigned long rate = strtoul(digits, &end, 10);
    if (errno != 0 || rate > MAXDWORD || strcmp(end, kFraming) != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    dcb->BaudRate = static_cast<DWORD>(rate);
    dcb->ByteSize = 8;
    dcb->Parity = NOPARITY;
    dcb->fParity = 0;
    dcb->StopBits = ONESTOPBIT;
    dcb->fDtrControl = DTR_CONTROL_ENABLE;
    dcb->fRtsControl = RTS_CONTROL_ENABLE;
    dcb->fBinary = 1;
    return Succeed();
}

BOOL SetCommState(HANDLE file, LPDCB dcb)
{
    if (dcb == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    int fd = FdOf(file);
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return FailErrno();
    if (!IsModuleFraming(*dcb)) return Fail(ERROR_INVALID_PARAMETER);
    MakeRaw8N1(&t);

    const speed_t constant = SpeedConstant(dcb->BaudRate);
    if (constant != B0 && (cfsetispeed(&t, constant) != 0 || cfsetospeed(&t, constant) != 0)) {
        return FailErrno();
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) return FailErrno();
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
    const double off = static_cast<double>(actual) / dcb->BaudRate - 1.0;
    if ((now.c_cflag & framing) != (t.c_cflag & framing) || off > 0.03 || off < -0.03) {
        return Fail(ERROR_INVALID_PARAMETER);
    }

    if (!SetModemLine(fd, TIOCM_DTR) || !SetModemLine(fd, TIOCM_RTS)) {
        return FailErrno();
    }
    return Succeed();
}

BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts)
{
    if (hooks::InjectedFailure(hooks::Call::SetCommTimeouts)) return Fail(ERROR_GEN_FAILURE);
    if (timeouts == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const COMMTIMEOUTS& to = *timeouts;
    if (to.ReadIntervalTimeout != MAXDWORD || to.ReadTotalTimeoutMultiplier != 0 ||
        to.ReadTotalTimeoutConstant != 0 || to.WriteTotalTimeoutMultiplier != 0 ||
        to.WriteTotalTimeoutConstant != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    int fd = FdOf(file);
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return FailErrno();
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return FailErrno();
    return Succeed();
}
