#include "port_marks.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A signal handler may read these at any moment, so they are a fixed table
// of plain values, each slot published by its state.
enum : int { kFree = 0, kTaking = 1, kNoted = 2 };

struct Mark {
    std::atomic<int> state{kFree};
    std::atomic<int> ttyFd{-1};
    int lockFd = -1;
    char lockPath[PATH_MAX] = {};
};

// Far more than the sixteen ports the module can have open at once.
constexpr int kMarkCount = 64;
Mark marks[kMarkCount];

const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];

void UndoMark(Mark& mark)
{
    const int tty = mark.ttyFd.load();
    if (tty >= 0) ioctl(tty, TIOCNXCL);
    RemoveOwnLock(mark.lockPath, mark.lockFd);
}

// Safe in a signal handler: system calls on fixed memory only.
void UndoAll()
{
    for (Mark& mark : marks) {
        if (mark.state.load() == kNoted) UndoMark(mark);
    }
}

void UndoAllAndEnd(int signal)
{
    const int saved = errno;
    UndoAll();
    // Then as if this handler had never been there: the previous handling,
    // normally the end of the process with this signal's status, once this
    // handler returns and the signal is no longer blocked.
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        if (kEndingSignals[i] == signal) sigaction(signal, &previous[i], nullptr);
    }
    raise(signal);
    errno = saved;
}

// On the first lock, once for the process. A signal that the process
// ignores (nohup's SIGHUP) stays ignored.
void UndoWhenTheProcessEnds()
{
    static std::once_flag once;
    std::call_once(once, [] {
        atexit(UndoAll);
        for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
            if (sigaction(kEndingSignals[i], nullptr, &previous[i]) != 0) continue;
            if (previous[i].sa_handler == SIG_IGN) continue;
            struct sigaction ours;
            memset(&ours, 0, sizeof ours);
            ours.sa_handler = UndoAllAndEnd;
            sigfillset(&ours.sa_mask);
            sigaction(kEndingSignals[i], &ours, nullptr);
        }
    });
}

}  // namespace

int NoteLock(OwnLock* lock)
{
    UndoWhenTheProcessEnds();
    for (int i = 0; i < kMarkCount; ++i) {
        int expected = kFree;
        if (!marks[i].state.compare_exchange_strong(expected, kTaking)) continue;
        Mark& mark = marks[i];
        mark.ttyFd = -1;
        mark.lockFd = lock->fd;
        snprintf(mark.lockPath, sizeof mark.lockPath, "%s", lock->path.c_str());
        mark.state = kNoted;
        return i;
    }
    RemoveOwnLock(lock->path.c_str(), lock->fd);
    if (lock->fd >= 0) close(lock->fd);
    *lock = OwnLock{};
    return -1;
}

void NoteExclusiveMode(int mark, int fd)
{
    if (mark >= 0 && mark < kMarkCount) marks[mark].ttyFd = fd;
}

int CloseMarkedDevice(int mark, int fd)
{
    Mark* noted = mark >= 0 && mark < kMarkCount ? &marks[mark] : nullptr;
    if (noted != nullptr) {
        const int tty = noted->ttyFd.exchange(-1);
        if (tty >= 0) ioctl(tty, TIOCNXCL);
    }
    const int closed = fd >= 0 ? close(fd) : 0;
    const int closeError = errno;
    if (noted != nullptr) {
        // Removing a lock twice does nothing, so an ending signal may come
        // at any moment until the mark leaves the table.
        RemoveOwnLock(noted->lockPath, noted->lockFd);
        noted->state = kTaking;
        if (noted->lockFd >= 0) close(noted->lockFd);
        noted->lockFd = -1;
        noted->lockPath[0] = '\0';
        noted->state = kFree;
    }
    errno = closeError;
    return closed;
}
