// Ports that others hold, on Linux: the lock files of terminal programs,
// the lock file of our own, who the description names, and reads that never
// wait whatever another program does to the port's settings.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "capture.h"
#include "comm_testing.h"
#include "descriptors.h"
#include "emulation.h"
#include "other_program.h"
#include "port_listing.h"
#include "pty_pair.h"
#include "serial.h"

namespace {

constexpr int kPort = 1;  // COM2

std::string ReadFile(const std::string& path)
{
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A process number that belonged to a process that has ended.
pid_t GonePid()
{
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// What a lock file of another program says, and where it lies.
struct ForeignLock {
    const char* name;
    // The lock's name in the lock folder, for the port's device.
    std::function<std::string(const std::string& device)> fileName;
    // Its content, given a live process and a gone one.
    std::function<std::string(pid_t live, pid_t gone)> content;
    bool held;
    // How long ago the lock was last written: the live process started
    // just now, so any age makes its number one that was reused.
    int ageSeconds = 0;
    // Whether another process keeps an flock on it, as Qt's holders do.
    bool flocked = false;
};

std::string NodeName(const std::string& device) { return "LCK.." + device.substr(device.rfind('/') + 1); }

std::string QtName(const std::string& device)
{
    std::string name = device;
    for (char& c : name) c = c == '/' ? '_' : c;
    return "LCK.." + name;
}

std::string Uucp(pid_t pid)
{
    char text[16];
    snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

class LockOfAnotherProgram : public testing::TestWithParam<ForeignLock> {
protected:
    void SetUp() override
    {
        pty_.AttachAs(kPort + 1);
        ASSERT_TRUE(live_.ok());
        path_ = TestLockFolder() + "/" + GetParam().fileName(pty_.slavePath());
        WriteFile(path_, GetParam().content(live_.pid(), GonePid()));
        if (GetParam().ageSeconds > 0) {
            const struct timespec then[2] = {{time(nullptr) - GetParam().ageSeconds, 0},
                                             {time(nullptr) - GetParam().ageSeconds, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), then, 0), 0);
        }
        if (GetParam().flocked) {
            flocker_ = std::make_unique<OtherProgram>(path_);
            ASSERT_TRUE(flocker_->HoldsFlockOn(path_));
        }
    }
    void TearDown() override
    {
        flocker_.reset();
        unlink(path_.c_str());
    }

    PtyPair pty_;
    SleepingProgram live_;
    std::unique_ptr<OtherProgram> flocker_;
    std::string path_;
};

TEST_P(LockOfAnotherProgram, KeepsThePortOutOfTheListAndUnopenedWhileItsHolderLives)
{
    const bool held = GetParam().held;
    EXPECT_EQ(Listing().Written(), held ? std::vector<std::string>{}
                                        : std::vector<std::string>{"COM2"});
    const SerialPortInfo info = Described(kPort);
    EXPECT_EQ(info.held, held ? 1 : 0);
    // A stale lock names no one, least of all a process that merely has its
    // number now; a held one names whoever keeps its flock.
    if (!held) {
        EXPECT_STREQ(info.holder, "");
    }
    if (flocker_) {
        EXPECT_EQ(std::string(info.holder), "flock (pid " + std::to_string(flocker_->pid()) + ")");
    }

    if (!held) SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    StdoutCapture out;
    const int result = SerialOpen(kPort, 9600);
    EXPECT_EQ(out.Finish(), held ? "unable to open comport\n" : "");
    EXPECT_EQ(result, held ? 1 : 0);
    if (result == 0) {
        // A stale lock is taken over: the port's lock is now ours.
        EXPECT_EQ(ReadFile(TestLockFolder() + "/" + NodeName(pty_.slavePath())).substr(0, 11),
                  Uucp(getpid()));
        SerialClose(kPort);
    }
    if (held) {
        EXPECT_TRUE(Exists(path_)) << "a live lock was removed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockOfAnotherProgram,
    testing::Values(
        ForeignLock{"LiveUucpLock", NodeName, [](pid_t live, pid_t) { return Uucp(live); }, true},
        ForeignLock{"LiveQtLockUnderTheFullPath", QtName,
                    [](pid_t live, pid_t) {
                        return std::to_string(live) + "\ncutecom\nhost\n";
                    },
                    true},
        ForeignLock{"StaleLockOfAGoneProcess", NodeName,
                    [](pid_t, pid_t gone) { return Uucp(gone); }, false},
        ForeignLock{"StaleQtLock", QtName,
                    [](pid_t, pid_t gone) { return std::to_string(gone) + "\napp\nhost\n"; },
                    false},
        ForeignLock{"UnparsableLock", NodeName, [](pid_t, pid_t) { return std::string("owner\n"); },
                    true},
        ForeignLock{"EmptyLock", NodeName, [](pid_t, pid_t) { return std::string(); }, true},
        ForeignLock{"BinaryLock", NodeName,
                    [](pid_t live, pid_t) {
                        return std::string(reinterpret_cast<const char*>(&live), sizeof live);
                    },
                    true},
        // A binary number whose first bytes are digits: read as text, it
        // would name a process past the highest number Linux gives, and so
        // one gone.
        ForeignLock{"BinaryLockWhoseBytesSpellDigits", NodeName,
                    [](pid_t, pid_t) { return std::string("4194305\0\0\0\0\0\0\0\0", 16); },
                    true},
        ForeignLock{"LockOlderThanTheProcessWithItsNumber", NodeName,
                    [](pid_t live, pid_t) { return Uucp(live); }, false, 3600},
        ForeignLock{"OldQtLockWhoseHolderKeepsItsFlock", NodeName,
                    [](pid_t live, pid_t) { return std::to_string(live) + "\ncutecom\nhost\n"; },
                    true, 3600, true},
        ForeignLock{"FlockedLockOfAGoneProcess", QtName,
                    [](pid_t, pid_t gone) { return Uucp(gone); }, true, 0, true}),
    [](const testing::TestParamInfo<ForeignLock>& info) { return std::string(info.param.name); });

class OwnLockFile : public testing::Test {
protected:
    void SetUp() override
    {
        pty_.AttachAs(kPort + 1);
        path_ = TestLockFolder() + "/" + NodeName(pty_.slavePath());
    }
    void TearDown() override { FailNextCommCall(CommCall::None); }

    PtyPair pty_;
    std::string path_;
};

TEST_F(OwnLockFile, MarksThePortWhileOpenInTheFormatPeersReadAndGoesAtClose)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    ASSERT_EQ(SerialOpen(kPort, 9600), 0);
    const std::string text = ReadFile(path_);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(text, Uucp(getpid()) + program_invocation_short_name + "\n" + host + "\n");
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    SerialClose(kPort);
    EXPECT_FALSE(Exists(path_));
}

TEST_F(OwnLockFile, GoesWithAFailedConfiguration)
{
    for (CommCall call : {CommCall::BuildCommDCB, CommCall::SetCommTimeouts}) {
        FailNextCommCall(call);
        StdoutCapture out;
        EXPECT_EQ(SerialOpen(kPort, 9600), 1);
        out.Finish();
        EXPECT_FALSE(Exists(path_));
    }
}

TEST_F(OwnLockFile, ALockFolderThatCannotBeWrittenLeavesTheOpenWorking)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    UseLockDirectory("/nonexistent/tessal-locks");
    const int fds = OpenDescriptorCount();
    EXPECT_EQ(SerialOpen(kPort, 9600), 0);
    SerialClose(kPort);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    UseLockDirectory(TestLockFolder().c_str());
}

// Whether a process other than this one may take an exclusive flock on the
// file, as Qt's check of a lock file's age does before it removes one.
bool AnotherProcessCanFlock(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(OwnLockFile, IsHeldWithAnFlockWhileThePortIsOpen)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    ASSERT_EQ(SerialOpen(kPort, 9600), 0);
    EXPECT_FALSE(AnotherProcessCanFlock(path_)) << "the open port's lock is free to take";
    // However old it looks, a lock held so is live: Qt takes one older than
    // 30 s for stale unless its holder keeps an flock on it.
    const struct timespec then[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), then, 0), 0);
    EXPECT_FALSE(AnotherProcessCanFlock(path_));
    const SerialPortInfo info = Described(kPort);
    EXPECT_EQ(info.held, 1);
    // The lock file goes with the close; a file of the same name made
    // afterwards is free to lock.
    SerialClose(kPort);
    EXPECT_FALSE(Exists(path_));
    WriteFile(path_, Uucp(GonePid()));
    EXPECT_TRUE(AnotherProcessCanFlock(path_));
    unlink(path_.c_str());
}

// Several programs of ours find the same stale lock at once: of them all,
// exactly one takes the port, its lock names it, and no one removes it.
TEST_F(OwnLockFile, OfOpenersRacingForAStaleLockExactlyOneHoldsThePort)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    constexpr int kOpeners = 8;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        WriteFile(path_, Uucp(GonePid()));
        int go[2], told[2], end[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(told), 0);
        ASSERT_EQ(pipe(end), 0);
        std::vector<pid_t> openers;
        for (int i = 0; i < kOpeners; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                close(go[1]);
                close(told[0]);
                close(end[1]);
                char c;
                (void)!read(go[0], &c, 1);  // every opener starts at once
                fflush(stdout);
                const int saved = dup(STDOUT_FILENO);
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);  // the refused say so
                const char result = SerialOpen(kPort, 9600) == 0 ? 'y' : 'n';
                fflush(stdout);
                dup2(saved, STDOUT_FILENO);
                (void)!write(told[1], &result, 1);
                (void)!read(end[0], &c, 1);
                if (result == 'y') SerialClose(kPort);
                _exit(0);
            }
            openers.push_back(child);
        }
        close(go[0]);
        close(told[1]);
        close(end[0]);
        close(go[1]);
        int held = 0;
        for (int i = 0; i < kOpeners; ++i) {
            char result = 0;
            ASSERT_EQ(read(told[0], &result, 1), 1);
            held += result == 'y';
        }
        EXPECT_EQ(held, 1) << "round " << round;
        const std::string lock = ReadFile(path_);
        const long named = strtol(lock.c_str(), nullptr, 10);
        EXPECT_NE(std::find(openers.begin(), openers.end(), named), openers.end())
            << "round " << round << ": the lock names " << named;
        close(end[1]);
        for (pid_t child : openers) waitpid(child, nullptr, 0);
        close(told[0]);
        EXPECT_FALSE(Exists(path_)) << "round " << round;
        if (HasFailure()) break;
    }
}

TEST(PortHolder, TheDescriptionNamesTheProgramThatHasThePortOpen)
{
    PtyPair pty;
    pty.AttachAs(kPort + 1);
    SleepingProgram sleeper(pty.slavePath());
    ASSERT_TRUE(sleeper.ok());
    EXPECT_EQ(Listing().Written(), std::vector<std::string>{});
    const SerialPortInfo info = Described(kPort);
    EXPECT_EQ(info.held, 1);
    EXPECT_EQ(std::string(info.holder), "sleep (pid " + std::to_string(sleeper.pid()) + ")");
    EXPECT_STREQ(info.device, pty.slavePath().c_str());
}

TEST(PortHolder, AFreePortIsNotHeld)
{
    PtyPair pty;
    pty.AttachAs(kPort + 1);
    const SerialPortInfo info = Described(kPort);
    EXPECT_EQ(info.held, 0);
    EXPECT_STREQ(info.holder, "");
}

// Another program that shares the port's terminal may set it to wait for a
// byte (minicom, screen and socat do); a read of ours still returns at once.
TEST(SerialRead, NeverWaitsWhenAnotherProgramMakesTheTerminalWait)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    PtyPair pty;
    pty.AttachAs(kPort + 1);
    ASSERT_EQ(SerialOpen(kPort, 9600), 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(pty.master(), &t), 0);  // the master sets the slave's settings
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &t), 0);

    auto read = std::async(std::launch::async, [] {
        unsigned char buf[64];
        return SerialRead(kPort, buf, sizeof buf);
    });
    const bool returned = read.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
    if (!returned) pty.Write("x");  // lets the waiting read go, so the case can end
    EXPECT_TRUE(returned) << "a read waited for a byte";
    EXPECT_EQ(read.get(), returned ? 0 : 1);
    SerialClose(kPort);
}


// The one holder that only an open can see is another program's exclusive
// mode (root passes it): the open that finds it leaves the holder's settings
// exactly as the holder made them.
TEST(SerialOpen, RefusedByAnExclusiveHolderLeavesItsSettingsAlone)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    PtyPair pty;
    pty.AttachAs(kPort + 1);
    const int holder = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct termios set = {};
    ASSERT_EQ(tcgetattr(holder, &set), 0);
    set.c_lflag |= ECHO | ICANON;
    set.c_iflag |= ICRNL;
    ASSERT_EQ(cfsetspeed(&set, B1200), 0);
    ASSERT_EQ(tcsetattr(holder, TCSANOW, &set), 0);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    struct termios before = {};
    ASSERT_EQ(tcgetattr(holder, &before), 0);

    StdoutCapture out;
    EXPECT_EQ(SerialOpen(kPort, 9600), 1);
    EXPECT_EQ(out.Finish(), "unable to open comport\n");
    struct termios after = {};
    ASSERT_EQ(tcgetattr(holder, &after), 0);
    EXPECT_TRUE(after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
                after.c_cflag == before.c_cflag && after.c_lflag == before.c_lflag &&
                memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0)
        << "the holder's settings changed";
    ioctl(holder, TIOCNXCL);
    close(holder);
}

}  // namespace
