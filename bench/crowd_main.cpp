// A crowd of processes for the benchmarks run from the shell
// (bench/holder_startup.sh): made, then kept until standard input closes or
// a SIGTERM, SIGINT or SIGHUP comes. Each member also ends when this
// process ends in any other way, SIGKILL too.
//
//   crowd <processes> <files each> <folder>
//   crowd --count
//
// Prints "ready <processes> <files each>" once every member holds its
// files; the regular files lie in a folder of the crowd's own under
// <folder>, which goes with the crowd. With --count, prints how many
// processes this user sees and how many open files among them, as
// "<processes> <files>".
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

#include "crowd.h"

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--count") == 0) {
        const MachineCount count = CountMachine();
        printf("%ld %ld\n", count.processes, count.openFiles);
        return 0;
    }
    if (argc != 4) {
        fprintf(stderr, "usage: crowd <processes> <files each> <folder> | crowd --count\n");
        return 2;
    }
    const int processes = atoi(argv[1]);
    const int filesEach = atoi(argv[2]);
    // The ending signals wait until ppoll lets them in, so that one that
    // comes at any moment ends the crowd here rather than this process alone.
    sigset_t ending, waiting;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    sigprocmask(SIG_BLOCK, &ending, &waiting);
    struct sigaction noted {};
    noted.sa_handler = [](int) {};
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &noted, nullptr);
    try {
        Crowd crowd(processes, filesEach, argv[3]);
        printf("ready %d %d\n", processes, filesEach);
        fflush(stdout);
        pollfd input{STDIN_FILENO, POLLIN, 0};
        char buffer[256];
        for (;;) {
            const int n = ppoll(&input, 1, nullptr, &waiting);
            if (n < 0 && errno == EINTR) break;  // an ending signal
            if (n < 0) break;
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "crowd: %s\n", e.what());
        return 1;
    }
    return 0;
}
