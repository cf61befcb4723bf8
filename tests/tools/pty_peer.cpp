// The far ends of the Windows tests' serial ports: one pseudo-terminal pair
// per role, "echo" (sends back every byte it receives) or "silent" (takes
// what it receives and sends nothing). Prints each slave's path on its own
// line, then serves until its standard input closes.
//   pty_peer echo silent
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Pair {
    bool echo;
    int master;
    int slave;  // held open so that the master sees no hang-up between opens
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Pair> pairs;
    for (int i = 1; i < argc; ++i) {
        const bool echo = strcmp(argv[i], "echo") == 0;
        if (!echo && strcmp(argv[i], "silent") != 0) {
            fprintf(stderr, "pty_peer: unknown role %s\n", argv[i]);
            return 2;
        }
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
            ptsname_r(master, name, sizeof name) != 0) {
            perror("pty_peer");
            return 1;
        }
        int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) {
            perror("pty_peer");
            return 1;
        }
        pairs.push_back({echo, master, slave});
        printf("%s\n", name);
    }
    fflush(stdout);

    std::vector<pollfd> fds;
    for (const Pair& p : pairs) fds.push_back({p.master, POLLIN, 0});
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds.back().revents) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0) return 0;
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            char buf[4096];
            ssize_t n = read(pairs[i].master, buf, sizeof buf);
            if (n > 0 && pairs[i].echo && !WriteAll(pairs[i].master, buf, static_cast<size_t>(n))) {
                return 1;
            }
        }
    }
}
