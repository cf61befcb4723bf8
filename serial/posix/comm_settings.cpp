// Line settings: the mode-string parser, and the termios state that a device
// control block and the time-outs stand for.
#include "comm_api.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "comm_state.h"
#include "tty_speed.h"

using namespace comm;

namespace {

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

bool ParseField(const char* key, const char* value, DCB* dcb)
{
    char* end = nullptr;
    if (strcasecmp(key, "baud") == 0) {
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
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY) return false;
    if (dcb.StopBits > TWOSTOPBITS || dcb.BaudRate == 0) return false;
    // Termios has one "more stop bits" flag: 1.5 stop bits with 5 data bits,
    // 2 with any other size.
    const bool fiveBits = dcb.ByteSize == 5;
    if ((dcb.StopBits == ONE5STOPBITS && !fiveBits) || (dcb.StopBits == TWOSTOPBITS && fiveBits)) {
        return false;
    }
    if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE) return false;
    if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity) return false;

    t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                    IXANY | INPCK | IUCLC | IMAXBEL);
    t->c_oflag &= ~OPOST;
    t->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t->c_cflag |= CREAD | CLOCAL | sizes[dcb.ByteSize - 5];
    if (dcb.StopBits != ONESTOPBIT) t->c_cflag |= CSTOPB;
    switch (dcb.Parity) {
    case ODDPARITY: t->c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t->c_cflag |= PARENB; break;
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

BOOL BuildCommDCBA(LPCSTR mode, LPDCB dcb)
{
    if (InjectedFailure(Call::BuildCommDCB)) return Fail(ERROR_GEN_FAILURE);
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
        if (eq == std::string::npos || eq == 0 || eq + 1 == field.size()) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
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

    if (!SetModemLine(fd, dcb->fDtrControl == DTR_CONTROL_ENABLE, TIOCM_DTR) ||
        !SetModemLine(fd, dcb->fRtsControl != RTS_CONTROL_DISABLE, TIOCM_RTS)) {
        return FailErrno();
    }
    return Succeed();
}

BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts)
{
    if (InjectedFailure(Call::SetCommTimeouts)) return Fail(ERROR_GEN_FAILURE);
    if (timeouts == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const COMMTIMEOUTS& to = *timeouts;
    const bool totalsZero = to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0;
    const bool writesZero = to.WriteTotalTimeoutMultiplier == 0 && to.WriteTotalTimeoutConstant == 0;
    cc_t minimum;
    if (totalsZero && to.ReadIntervalTimeout == MAXDWORD) {
        minimum = 0;
    } else if (totalsZero && to.ReadIntervalTimeout == 0) {
        minimum = 1;
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!writesZero) return Fail(ERROR_INVALID_PARAMETER);

    int fd = FdOf(file);
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return FailErrno();
    t.c_cc[VMIN] = minimum;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return FailErrno();
    return Succeed();
}
