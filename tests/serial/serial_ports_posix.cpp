// The shared serial cases' ports on Linux: two pseudo-terminal pairs that the
// test attaches as COM4 and COM7, and a thread that plays COM4's echoing far
// end.
#include <atomic>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "descriptors.h"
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

bool WineDiffers(const std::string&) { return false; }

}  // namespace serial_test
