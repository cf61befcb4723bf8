// Reading, writing and the modem lines of an open port.
#include "comm_api.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "comm_state.h"

using namespace comm;

namespace {

bool HungUp(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace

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
        if (errno == EAGAIN) return Succeed();
        return Fail(FromIoErrno(errno));
    }
    // A tty that was hung up, as when its device is unplugged, reads as
    // empty for ever; only poll tells that from a quiet line.
    if (got == 0 && toRead > 0 && HungUp(fd)) return Fail(ERROR_DEVICE_NOT_CONNECTED);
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
        ssize_t n = ::write(fd, bytes + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p = {fd, POLLOUT, 0};
                poll(&p, 1, -1);
                continue;
            }
            if (written != nullptr) *written = done;
            return Fail(FromIoErrno(errno));
        }
        done += static_cast<DWORD>(n);
    } while (done < toWrite);
    if (written != nullptr) *written = done;
    return Succeed();
}

BOOL GetCommModemStatus(HANDLE file, DWORD* status)
{
    if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *status = 0;
    int lines = 0;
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
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
    return ioctl(fd, request, &line) == 0 ? Succeed() : FailErrno();
}
