#include "EndingHandlers.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "serial.h"

namespace {

const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// What each signal had before; read by the handler, written once before it
// is installed.
struct sigaction earlier[kEndingCount];

void ReleaseAtExit() { SerialReleaseMarks(); }

void ReleaseThenAsBefore(int signal, siginfo_t* info, void* context)
{
    const int saved = errno;
    SerialReleaseMarks();
    int i = 0;
    while (i < kEndingCount && kEndingSignals[i] != signal) ++i;
    if (i == kEndingCount) return;
    const struct sigaction before = earlier[i];
    if (before.sa_flags & SA_RESETHAND) {
        // A handler for one time only: the kernel would have put the
        // default back before calling it.
        earlier[i].sa_handler = SIG_DFL;
        earlier[i].sa_flags = 0;
    }
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler == SIG_DFL) {
        // The default, as if this handler had never been there: the end of
        // the process with this signal's status, once the handler returns
        // and the signal is no longer blocked.
        sigaction(signal, &before, nullptr);
        raise(signal);
    } else if (before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
    }
    errno = saved;
}

}  // namespace

void InstallEndingHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        atexit(ReleaseAtExit);
        for (int i = 0; i < kEndingCount; ++i) {
            if (sigaction(kEndingSignals[i], nullptr, &earlier[i]) != 0) continue;
            const bool ignored =
                !(earlier[i].sa_flags & SA_SIGINFO) && earlier[i].sa_handler == SIG_IGN;
            if (ignored) continue;
            struct sigaction ours;
            memset(&ours, 0, sizeof ours);
            ours.sa_sigaction = ReleaseThenAsBefore;
            // An earlier handler that lets the process go on gets the
            // restarting of interrupted calls it asked for.
            ours.sa_flags = SA_SIGINFO | (earlier[i].sa_flags & SA_RESTART);
            sigfillset(&ours.sa_mask);
            sigaction(kEndingSignals[i], &ours, nullptr);
        }
    });
}
