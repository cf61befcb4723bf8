#include "EndingHandlers.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "serial.h"

namespace {

const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

void ReleaseAtExit() { SerialReleaseMarks(); }

void ReleaseThenEnd(int signal)
{
    const int saved = errno;
    SerialReleaseMarks();
    // The default, as if this handler had never been there: the end of the
    // process with this signal's status, once the handler returns and the
    // signal is no longer blocked.
    struct sigaction byDefault;
    memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
    errno = saved;
}

}  // namespace

void InstallEndingHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        atexit(ReleaseAtExit);
        for (int signal : kEndingSignals) {
            // A program started under nohup must outlive its terminal, and
            // so keeps its ports' lock files and exclusive mode as they are.
            struct sigaction inherited;
            if (sigaction(signal, nullptr, &inherited) != 0) continue;
            if (!(inherited.sa_flags & SA_SIGINFO) && inherited.sa_handler == SIG_IGN) continue;
            struct sigaction ours;
            memset(&ours, 0, sizeof ours);
            ours.sa_handler = ReleaseThenEnd;
            // No other termination signal's handler runs halfway through
            // this one.
            sigfillset(&ours.sa_mask);
            sigaction(signal, &ours, nullptr);
        }
    });
}
