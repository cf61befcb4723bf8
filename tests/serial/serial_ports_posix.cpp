// The shared serial cases' ports on Linux: pseudo-terminal pairs that the
// test attaches itself (COM4 and COM7, or any other set), a thread that
// plays COM4's echoing far end, and real holders of a port's device.
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "comm_api.h"
#include "comm_testing.h"
#include "descriptors.h"
#include "other_program.h"
#include "pty_pair.h"
#include "serial_ports.h"
#include "tty_speed.h"

namespace serial_test {

struct Ports::Far {
    PtyPair echo;
    PtyPair silent;
    std::atomic<bool> stop{false};
    std::thread echoing;

    void Echo()
    {
        while (!stop) {
            pollfd p = {echo.master(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(echo.master(), buf, sizeof buf);
            if (n > 0) echo.Write(std::string(buf, static_cast<size_t>(n)));
        }
    }
};

Ports::Ports() : far_(std::make_unique<Far>())
{
    DetachAllComPorts();
    far_->echo.AttachAs(kEchoPort + 1);
    far_->silent.AttachAs(kSilentPort + 1);
    far_->echoing = std::thread([this] { far_->Echo(); });
}

Ports::~Ports()
{
    far_->stop = true;
    far_->echoing.join();
}

void Ports::ExpectOpenedAt(int port, int rate) const
{
    const PtyPair& pair = port == kEchoPort ? far_->echo : far_->silent;
    const int fd = DescriptorOpenOn(pair.slavePath());
    ASSERT_GE(fd, 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    unsigned speed = 0;
    ASSERT_EQ(GetTtySpeed(fd, &speed), 0);
    EXPECT_EQ(speed, static_cast<unsigned>(rate));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

std::string Ports::SilentFarEndTook(size_t count) { return far_->silent.Read(count); }

void Ports::SilentFarEndSends(const std::string& bytes) { far_->silent.Write(bytes); }

namespace {

// A COM number that discovery never lists, for a second name of a device.
constexpr int kSecondName = 12;

class SecondHandle : public Scope {
public:
    explicit SecondHandle(const std::string& device)
    {
        OverrideComDevice(kSecondName, device.c_str());
        const std::string name = "\\\\.\\COM" + std::to_string(kSecondName);
        handle_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
    }
    ~SecondHandle() override
    {
        CloseHandle(handle_);
        DetachComPort(kSecondName);
    }

private:
    HANDLE handle_;
};

class FlockOfAnotherProcess : public Scope {
public:
    FlockOfAnotherProcess(const std::string& device, int comNumber) : other_(device)
    {
        EXPECT_TRUE(other_.Holds(comNumber));
    }
    ~FlockOfAnotherProcess() override { other_.Release(); }

private:
    OtherProgram other_;
};

class ExclusiveTerminal : public Scope {
public:
    explicit ExclusiveTerminal(const std::string& device)
        : fd_(open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(ioctl(fd_, TIOCEXCL), 0);
    }
    ~ExclusiveTerminal() override
    {
        ioctl(fd_, TIOCNXCL);
        close(fd_);
    }

private:
    int fd_;
};

// Another process with the device open and no mark on it, as `cat` has.
class OpenInAnotherProcess : public Scope {
public:
    explicit OpenInAnotherProcess(const std::string& device) : program_(device)
    {
        EXPECT_TRUE(program_.ok());
    }

private:
    SleepingProgram program_;
};

// Another process that marks the port with a lock file only, as a UUCP
// program does before it opens the device.
class LockFileOfAnotherProcess : public Scope {
public:
    explicit LockFileOfAnotherProcess(const std::string& device)
        : path_(TestLockFolder() + "/LCK.." + device.substr(device.rfind('/') + 1))
    {
        EXPECT_TRUE(program_.ok());
        FILE* f = fopen(path_.c_str(), "w");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            fprintf(f, "%10d\n", static_cast<int>(program_.pid()));
            fclose(f);
        }
    }
    ~LockFileOfAnotherProcess() override { unlink(path_.c_str()); }

private:
    SleepingProgram program_;
    std::string path_;
};

class Attached : public Scope {
public:
    explicit Attached(const std::vector<int>& coms)
    {
        DetachAllComPorts();
        for (int com : coms) {
            pairs_.push_back(std::make_unique<PtyPair>());
            pairs_.back()->AttachAs(com);
        }
    }

private:
    std::vector<std::unique_ptr<PtyPair>> pairs_;
};

}  // namespace

std::unique_ptr<Scope> Ports::Hold(int port, Holder holder)
{
    const std::string& device =
        (port == kEchoPort ? far_->echo : far_->silent).slavePath();
    switch (holder) {
    case Holder::AnotherHandle: return std::make_unique<SecondHandle>(device);
    case Holder::OtherProcessFlock: return std::make_unique<FlockOfAnotherProcess>(device, port + 1);
    case Holder::ExclusiveMode: return std::make_unique<ExclusiveTerminal>(device);
    case Holder::OtherProcessOpenFile: return std::make_unique<OpenInAnotherProcess>(device);
    case Holder::OtherProcessLockFile: return std::make_unique<LockFileOfAnotherProcess>(device);
    }
    return nullptr;
}

void Ports::Replug(int port)
{
    const PtyPair& pair = port == kEchoPort ? far_->echo : far_->silent;
    int fd = open(pair.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioctl(fd, TIOCVHANGUP), 0);
    close(fd);
    // A pseudo-terminal, unlike a device that was unplugged, keeps the
    // exclusive mode that a hung-up file can no longer take away.
    fd = open(pair.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioctl(fd, TIOCNXCL), 0);
    close(fd);
}

bool CanDriveSilentFarEnd() { return true; }

// Hanging up a terminal takes the machine's root.
bool CanReplug()
{
    PtyPair scratch;
    const int fd = open(scratch.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool can = ioctl(fd, TIOCVHANGUP) == 0;
    close(fd);
    return can;
}
bool CanHold(Holder) { return true; }
bool CanPresent(const std::vector<int>&) { return true; }

std::unique_ptr<Scope> PresentOnly(const std::vector<int>& coms)
{
    return std::make_unique<Attached>(coms);
}

bool WineDiffers(const std::string&) { return false; }

}  // namespace serial_test
