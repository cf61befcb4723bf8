// The far ends of the tests' serial ports when a whole program runs against
// them: one pseudo-terminal pair per role, "echo" (sends back every byte it
// receives) or "silent" (takes what it receives and sends nothing). Prints
// each slave's path on its own line, then serves until its standard input
// closes.
//   pty_peer [--state DIR] echo silent
// With --state, it also keeps DIR/<n> (n = 0, 1, ... in argument order)
// holding how many open files of other processes there are on the slave, so
// that a test can see whether its port is still open. Each open and close
// of the slave (as inotify reports them) makes it count again, from /proc:
// inotify merges repeated events, so it cannot be counted on to count.
// It also appends every byte that pair n receives to DIR/<n>.received.
//
// Standard input takes one command a line, and each done command is
// answered with the line "done" on standard output, so that a test knows
// when it has taken effect:
//   send <n> <hex>   the far end of pair n sends these bytes
//   hold <n>         another program opens pair n's port and locks it
//   release <n>      and closes it again
//   reset <n>        the port as a device just plugged in has it: its
//                    first settings, and no one's exclusive mode
//   hangup <n>       the device is unplugged and plugged back at once: the
//                    kernel hangs up every open file of the port, as it
//                    does when a USB adapter goes, and the port opens again
//                    under the same name (needs the machine's root)
// Like a device, the far end never has the port open itself, so that no one
// mistakes it for a program using the port; while no one has, the master
// reports a hang-up, and it is not read until the next open.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct Pair {
    bool echo;
    int master;
    int slave;  // open, and locked, only between "hold" and "release"
    bool hungUp;  // no one has the slave open: nothing to read until an open
    std::string path;
    int watch;
    int record;  // DIR/<n>.received, or -1 without --state
    termios first;  // the settings the slave had before anyone opened it
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Open files of other processes on `path`.
long Holders(const std::string& path)
{
    long count = 0;
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    while (const dirent* process = readdir(proc)) {
        if (process->d_name[0] < '0' || process->d_name[0] > '9' || self == process->d_name) {
            continue;
        }
        const std::string fdDir = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (fds == nullptr) continue;
        while (const dirent* fd = readdir(fds)) {
            char target[256];
            const ssize_t n = readlink((fdDir + "/" + fd->d_name).c_str(), target, sizeof target);
            if (n > 0 && path.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
                ++count;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return count;
}

// Replaced whole, so that a reader never sees half a count.
bool WriteState(const std::string& dir, size_t index, const Pair& pair)
{
    const std::string path = dir + "/" + std::to_string(index);
    const std::string text = std::to_string(Holders(pair.path)) + "\n";
    FILE* f = fopen((path + ".new").c_str(), "w");
    if (f == nullptr) return false;
    const bool written = fputs(text.c_str(), f) >= 0;
    return fclose(f) == 0 && written && rename((path + ".new").c_str(), path.c_str()) == 0;
}

int OpenRecord(const std::string& dir, size_t index)
{
    const std::string path = dir + "/" + std::to_string(index) + ".received";
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
}

bool FromHex(const std::string& hex, std::string* bytes)
{
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const long value = strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) return false;
        bytes->push_back(static_cast<char>(value));
    }
    return true;
}

// The port as a device just plugged in has it. The master sets the slave's
// settings; the exclusive mode is the slave's own, and root may open the
// slave whatever it is.
bool Reset(const Pair& pair)
{
    const int slave = open(pair.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return false;
    const bool reset = ioctl(slave, TIOCNXCL) == 0 && tcsetattr(pair.master, TCSANOW, &pair.first) == 0;
    return close(slave) == 0 && reset;
}

// Every open file of the port hung up, as the kernel does when a USB
// adapter goes.
bool HangUp(const Pair& pair)
{
    const int slave = open(pair.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return false;
    const bool hungUp = ioctl(slave, TIOCVHANGUP) == 0;
    return close(slave) == 0 && hungUp;
}

// One command line of standard input; false when it cannot be carried out.
bool Command(const std::string& line, std::vector<Pair>& pairs)
{
    char verb[16] = {};
    unsigned index = 0;
    int used = 0;
    if (sscanf(line.c_str(), "%15s %u %n", verb, &index, &used) < 2 || index >= pairs.size()) {
        return false;
    }
    Pair& pair = pairs[index];
    const std::string rest = line.substr(static_cast<size_t>(used));
    if (strcmp(verb, "send") == 0) {
        std::string bytes;
        return FromHex(rest, &bytes) && WriteAll(pair.master, bytes.data(), bytes.size());
    }
    // An open and a lock of this process's own, as another terminal
    // program's would be.
    if (strcmp(verb, "hold") == 0) {
        if (pair.slave >= 0) return false;
        pair.slave = open(pair.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return pair.slave >= 0 && flock(pair.slave, LOCK_EX | LOCK_NB) == 0;
    }
    if (strcmp(verb, "reset") == 0) return Reset(pair);
    // A hung-up file can no longer take the terminal out of its exclusive
    // mode, which a pseudo-terminal, unlike a device that was unplugged,
    // keeps: the device plugged back in has its first state.
    if (strcmp(verb, "hangup") == 0) return HangUp(pair) && Reset(pair);
    if (strcmp(verb, "release") == 0) {
        if (pair.slave < 0) return false;
        const bool closed = close(pair.slave) == 0;
        pair.slave = -1;
        return closed;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Pair> pairs;
    std::string stateDir;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--state") == 0) {
        stateDir = argv[2];
        first = 3;
    }
    // Opens and closes of the slaves: they end a hang-up, and change the
    // count of holders.
    const int events = inotify_init1(IN_CLOEXEC);
    if (events < 0) {
        perror("pty_peer");
        return 1;
    }
    for (int i = first; i < argc; ++i) {
        const bool echo = strcmp(argv[i], "echo") == 0;
        if (!echo && strcmp(argv[i], "silent") != 0) {
            fprintf(stderr, "pty_peer: unknown role %s\n", argv[i]);
            return 2;
        }
        // Non-blocking: a hang-up that poll reported may be over by the time
        // of the read, which must then not wait for the slave to write.
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128];
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
            ptsname_r(master, name, sizeof name) != 0) {
            perror("pty_peer");
            return 1;
        }
        const int watch = inotify_add_watch(events, name, IN_OPEN | IN_CLOSE);
        if (watch < 0) {
            perror("pty_peer");
            return 1;
        }
        const int record = stateDir.empty() ? -1 : OpenRecord(stateDir, pairs.size());
        if (!stateDir.empty() && record < 0) {
            perror("pty_peer");
            return 1;
        }
        termios first;
        if (tcgetattr(master, &first) != 0) {
            perror("pty_peer");
            return 1;
        }
        pairs.push_back({echo, master, -1, false, name, watch, record, first});
        if (!stateDir.empty() && !WriteState(stateDir, pairs.size() - 1, pairs.back())) {
            perror("pty_peer");
            return 1;
        }
        printf("%s\n", name);
    }
    fflush(stdout);

    std::vector<pollfd> fds(pairs.size());
    fds.push_back({events, POLLIN, 0});
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    std::string commands;
    for (;;) {
        // A hung-up master would wake poll at once, again and again.
        for (size_t i = 0; i < pairs.size(); ++i) {
            fds[i] = {pairs[i].hungUp ? -1 : pairs[i].master, POLLIN, 0};
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds.back().revents) {
            char buf[1024];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) return 0;
            commands.append(buf, static_cast<size_t>(n));
            for (size_t end; (end = commands.find('\n')) != std::string::npos;) {
                const std::string line = commands.substr(0, end);
                commands.erase(0, end + 1);
                if (!Command(line, pairs)) {
                    fprintf(stderr, "pty_peer: cannot %s\n", line.c_str());
                    return 1;
                }
                printf("done\n");
                fflush(stdout);
            }
        }
        if (fds[pairs.size()].revents & POLLIN) {
            // One count per pair for the whole batch of events: each count
            // walks all of /proc, and the count only has to be right once
            // the batch is in.
            alignas(inotify_event) char buf[4096];
            const ssize_t n = read(events, buf, sizeof buf);
            std::vector<bool> changed(pairs.size(), false);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
                for (size_t i = 0; i < pairs.size(); ++i) {
                    if (pairs[i].watch == event->wd) changed[i] = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (!changed[i]) continue;
                pairs[i].hungUp = false;
                if (!stateDir.empty() && !WriteState(stateDir, i, pairs[i])) return 1;
            }
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(pairs[i].master, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                pairs[i].hungUp = true;
                continue;
            }
            if (n > 0 && pairs[i].record >= 0 &&
                !WriteAll(pairs[i].record, buf, static_cast<size_t>(n))) {
                return 1;
            }
            if (n > 0 && pairs[i].echo && !WriteAll(pairs[i].master, buf, static_cast<size_t>(n))) {
                return 1;
            }
        }
    }
}
