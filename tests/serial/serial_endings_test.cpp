// Every way a process with an open port ends, and what it leaves outside
// itself: the lock file and the terminal's exclusive mode. Each row runs a
// program of its own, a child of this test that starts as the program does
// (the ending handlers installed, then the port opened), and is ended the
// row's way; a child that program forks ends without touching its parent's
// marks.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "EndingHandlers.h"
#include "capture.h"
#include "emulation.h"
#include "patience.h"
#include "port_listing.h"
#include "pty_pair.h"
#include "serial.h"

namespace {

constexpr int kPort = 2;       // COM3, the program's
constexpr int kChildPort = 4;  // COM5, the forked child's own

// What the program inherited for the signal before its start-up installed
// the ending handlers: a process started by exec can have only these two.
enum class Before { Default, Ignored };

// What ends whom.
enum class Ender {
    Exit,         // the program calls exit() with its port open
    Signal,       // the row's signal, sent to the program
    ChildExits,   // a forked child of the program calls exit()
    ChildCloses,  // a forked child closes the port it inherited, then exits
    ChildSignal,  // a forked child of the program gets the row's signal
};

// What is checked once the ending is over.
enum class Then { Nothing, StaleLock, TakenOver };

struct Ending {
    const char* name;
    Ender ender;
    int signal;
    Before before;
    // The program's own marks are still there once the ending is over.
    bool marksStay;
    // The program ends with it, with the signal's status (or exit code 0).
    bool programEnds;
    Then then = Then::Nothing;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

const Ending kEndings[] = {
    {"Exit", Ender::Exit, 0, Before::Default, false, true},
    {"Sigterm", Ender::Signal, SIGTERM, Before::Default, false, true},
    {"Sighup", Ender::Signal, SIGHUP, Before::Default, false, true},
    {"Sigint", Ender::Signal, SIGINT, Before::Default, false, true},
    // Nothing can catch it: the lock file stays, and counts for nothing.
    {"SigkillLeavesAStaleLock", Ender::Signal, SIGKILL, Before::Default, true, true,
     Then::StaleLock},
    {"SigkillLeavesALockTheNextOpenTakesOver", Ender::Signal, SIGKILL, Before::Default, true,
     true, Then::TakenOver},
    // nohup's SIGHUP stays ignored, and so the port stays marked.
    {"IgnoredSighup", Ender::Signal, SIGHUP, Before::Ignored, true, false},
    {"ForkedChildExits", Ender::ChildExits, 0, Before::Default, true, false},
    {"ForkedChildClosesTheInheritedPort", Ender::ChildCloses, 0, Before::Default, true, false},
    {"ForkedChildGetsSigterm", Ender::ChildSignal, SIGTERM, Before::Default, true, false},
};

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string LockOf(const PtyPair& pty)
{
    const std::string& device = pty.slavePath();
    return TestLockFolder() + "/LCK.." + device.substr(device.rfind('/') + 1);
}

// Whether the terminal is in exclusive mode: a plain user's open is refused,
// root's passes and may ask.
bool Exclusive(const std::string& device)
{
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY;
    int exclusive = 0;
    const bool set = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    close(fd);
    return set;
}

// How a process ended: "exit 0", "signal 15", or "running" when it had not
// within `timeoutMs`.
std::string HowItEnded(pid_t pid, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (got != pid) return "running";
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "ended oddly";
}

std::string Expected(int signal) { return signal ? "signal " + std::to_string(signal) : "exit 0"; }

// One line from a pipe; what came by then when none came in time.
std::string ReadLine(int fd)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

void Say(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());
}

// The program of one row, in a child of the test: it starts as the program
// does, says "held" once its port is open, then does what each line from
// the test asks.
[[noreturn]] void Program(const Ending& row, int in, int out)
{
    // A test started in the background of a shell may have inherited some
    // of them ignored.
    for (int s : {SIGTERM, SIGHUP, SIGINT}) signal(s, SIG_DFL);
    if (row.before == Before::Ignored) signal(row.signal, SIG_IGN);
    InstallEndingHandlers();
    if (SerialOpen(kPort, 9600) != 0) {
        Say(out, "not opened");
        _exit(3);
    }
    Say(out, "held");
    for (;;) {
        const std::string asked = ReadLine(in);
        if (asked == "exit") exit(0);
        if (asked == "fork") {
            int ready[2];
            if (pipe2(ready, O_CLOEXEC) != 0) _exit(5);
            const pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                // Its own port is its own, and goes with it.
                Say(ready[1], SerialOpen(kChildPort, 9600) == 0 ? "child held" : "child not opened");
                if (row.ender == Ender::ChildCloses) SerialClose(kPort);
                if (row.ender != Ender::ChildSignal) exit(0);
                for (;;) pause();
            }
            Say(out, ReadLine(ready[0]));
            close(ready[0]);
            close(ready[1]);
            Say(out, std::to_string(child));
            // The test ends the child; the program tells how it ended.
            Say(out, HowItEnded(child, kPatienceMs));
        }
    }
}

class Endings : public testing::TestWithParam<Ending> {
protected:
    void SetUp() override
    {
        // The program opens its port as the window does, which sets the
        // rate through ioctls that an emulator may lack.
        SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
        pty_.AttachAs(kPort + 1);
        childPty_.AttachAs(kChildPort + 1);
        ASSERT_EQ(pipe2(toProgram_, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(fromProgram_, O_CLOEXEC), 0);
        fflush(stdout);
        program_ = fork();
        ASSERT_GE(program_, 0);
        if (program_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(toProgram_[1]);
            close(fromProgram_[0]);
            Program(GetParam(), toProgram_[0], fromProgram_[1]);
        }
        close(toProgram_[0]);
        close(fromProgram_[1]);
    }
    void TearDown() override
    {
        if (program_ > 0 && HowItEnded(program_, 0) == "running") {
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
        }
        close(toProgram_[1]);
        close(fromProgram_[0]);
        unlink(LockOf(pty_).c_str());
        unlink(LockOf(childPty_).c_str());
    }

    void Ask(const std::string& line) { Say(toProgram_[1], line); }
    std::string Answer() { return ReadLine(fromProgram_[0]); }

    // The port's marks, as every other program may see them.
    void ExpectMarked(const PtyPair& pty, bool marked, const char* when)
    {
        EXPECT_EQ(Exists(LockOf(pty)), marked) << "the lock file " << when;
        EXPECT_EQ(Exclusive(pty.slavePath()), marked) << "the exclusive mode " << when;
    }

    PtyPair pty_;
    PtyPair childPty_;
    int toProgram_[2] = {-1, -1};
    int fromProgram_[2] = {-1, -1};
    pid_t program_ = -1;
};

TEST_P(Endings, UndoOnlyTheEndingProcesssMarksAndEndItAsTheSignalWould)
{
    const Ending& row = GetParam();
    if (row.then == Then::TakenOver && geteuid() != 0) {
        // A pseudo-terminal's exclusive mode outlives its holder until the
        // far end resets it, and only root opens the port to do so.
        GTEST_SKIP() << "taking over after SIGKILL needs root to reset the pseudo-terminal";
    }
    ASSERT_EQ(Answer(), "held");
    ExpectMarked(pty_, true, "while the port is open");

    switch (row.ender) {
    case Ender::Exit:
        Ask("exit");
        break;
    case Ender::Signal:
        ASSERT_EQ(kill(program_, row.signal), 0);
        break;
    case Ender::ChildExits:
    case Ender::ChildCloses:
    case Ender::ChildSignal: {
        Ask("fork");
        EXPECT_EQ(Answer(), "child held");
        const pid_t child = static_cast<pid_t>(atol(Answer().c_str()));
        ASSERT_GT(child, 0);
        if (row.ender == Ender::ChildSignal) {
            ExpectMarked(childPty_, true, "while the child's own port is open");
            ASSERT_EQ(kill(child, row.signal), 0);
        }
        EXPECT_EQ(Answer(), Expected(row.signal)) << "how the child ended";
        ExpectMarked(childPty_, false, "of the child's own port once it ended");
        break;
    }
    }

    EXPECT_EQ(HowItEnded(program_, row.programEnds ? kPatienceMs : kQuietMs),
              row.programEnds ? Expected(row.signal) : "running");
    ExpectMarked(pty_, row.marksStay, "after the ending");

    if (!row.programEnds) {
        Ask("exit");
        EXPECT_EQ(HowItEnded(program_, kPatienceMs), "exit 0");
        ExpectMarked(pty_, false, "once the program exited after all");
    }

    if (row.then == Then::StaleLock) {
        EXPECT_EQ(Listing().Written(), (std::vector<std::string>{"COM3", "COM5"}));
        const SerialPortInfo info = Described(kPort);
        EXPECT_EQ(info.held, 0) << info.holder;
    }
    if (row.then == Then::TakenOver) {
        // The far end resets the port, as a device just plugged in has it.
        const int fd = open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ioctl(fd, TIOCNXCL), 0);
        close(fd);
        StdoutCapture out;
        ASSERT_EQ(SerialOpen(kPort, 9600), 0);
        EXPECT_EQ(out.Finish(), "");
        FILE* lock = fopen(LockOf(pty_).c_str(), "r");
        ASSERT_NE(lock, nullptr);
        long named = 0;
        EXPECT_EQ(fscanf(lock, "%ld", &named), 1);
        fclose(lock);
        EXPECT_EQ(named, static_cast<long>(getpid())) << "the lock names the new holder";
        SerialClose(kPort);
        EXPECT_FALSE(Exists(LockOf(pty_)));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Endings, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
