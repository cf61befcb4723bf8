// Reading, writing, exclusive use and closing, on pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "capture.h"
#include "descriptors.h"
#include "emulation.h"
#include "other_program.h"
#include "port_read.h"
#include "pty_pair.h"
#include "serial.h"
#include "serial_cases.h"

namespace {

constexpr int kPort = 2;  // COM3

class OpenPort : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
        fds_ = OpenDescriptorCount();
        pty_.AttachAs(kPort + 1);
        ASSERT_EQ(SerialOpen(kPort, 9600), 0);
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        if (open_) SerialClose(kPort);
        EXPECT_EQ(OpenDescriptorCount(), fds_);
    }

    PtyPair pty_;
    int fds_ = 0;
    bool open_ = true;
};

TEST_F(OpenPort, ByteAndTextWritesSendOneByteEachUpToTheFirstNul)
{
    EXPECT_EQ(SerialWriteByte(kPort, 0x00), 0);
    EXPECT_EQ(SerialWriteByte(kPort, 0xA5), 0);
    EXPECT_EQ(pty_.Read(2), std::string("\x00\xA5", 2));

    EXPECT_EQ(SerialWriteText(kPort, "hello\0world"), 0);
    EXPECT_EQ(pty_.Read(20, 200), "hello");
    EXPECT_EQ(SerialWriteText(kPort, ""), 0);
    const unsigned char none = 0;
    EXPECT_EQ(SerialWrite(kPort, &none, 0), 0);
    EXPECT_EQ(pty_.Read(1, kQuietMs), "");
}

TEST_F(OpenPort, NegativeSizesReadAndWriteNothing)
{
    pty_.Write("waiting");
    ASSERT_TRUE(WaitForInput(pty_.slavePath(), 7));
    unsigned char buf[16] = {'x'};
    EXPECT_EQ(SerialRead(kPort, buf, -1), 0);
    EXPECT_EQ(SerialWrite(kPort, buf, -5), -1);
    EXPECT_EQ(pty_.Read(1, kQuietMs), "");
    EXPECT_EQ(ReadFromPort(kPort, 7, kPatienceMs), "waiting");
}

// The first call to meet a device that went away (unplugged, or hung up).
struct FirstToMeet {
    const char* name;
    int (*call)();
    int result;
};

void PrintTo(const FirstToMeet& first, std::ostream* os) { *os << first.name; }

class VanishedDevice : public testing::TestWithParam<FirstToMeet> {};

TEST_P(VanishedDevice, ClosesThePortOnceSoThatItOpensAgainWhenBack)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    const int fds = OpenDescriptorCount();
    {
        PtyPair gone;
        gone.AttachAs(kPort + 1);
        ASSERT_EQ(SerialOpen(kPort, 9600), 0);
        EXPECT_EQ(SerialIsOpen(kPort), 1);
        gone.CloseMaster();
        StdoutCapture out;
        EXPECT_EQ(GetParam().call(), GetParam().result);
        EXPECT_EQ(SerialIsOpen(kPort), 0);
        // Closed at once, not at SerialClose: the device may come back under
        // its old name only once nothing holds the old one.
        EXPECT_EQ(DescriptorOpenOn(gone.slavePath()), -1);
        // Every later call finds a closed port and says nothing more.
        unsigned char buf[16] = {'x'};
        EXPECT_EQ(SerialRead(kPort, buf, sizeof buf), 0);
        EXPECT_EQ(SerialWrite(kPort, buf, 1), -1);
        SerialClose(kPort);
        EXPECT_EQ(out.Finish(), "comport lost\n");
        EXPECT_EQ(OpenDescriptorCount(), fds);
    }
    PtyPair back;
    back.AttachAs(kPort + 1);
    ASSERT_EQ(SerialOpen(kPort, 9600), 0);
    EXPECT_EQ(SerialIsOpen(kPort), 1);
    back.Write("back");
    EXPECT_EQ(ReadFromPort(kPort, 4, kPatienceMs), "back");
    SerialClose(kPort);
    EXPECT_EQ(SerialIsOpen(kPort), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VanishedDevice,
    testing::Values(
        FirstToMeet{"Read", [] { unsigned char b[8]; return SerialRead(kPort, b, sizeof b); }, 0},
        FirstToMeet{"Write", [] { const unsigned char b[] = "hi"; return SerialWrite(kPort, b, 2); }, -1},
        FirstToMeet{"WriteByte", [] { return SerialWriteByte(kPort, 'x'); }, 0},
        FirstToMeet{"WriteText", [] { return SerialWriteText(kPort, "hi"); }, 0}),
    [](const testing::TestParamInfo<FirstToMeet>& info) { return std::string(info.param.name); });

TEST_F(OpenPort, PseudoTerminalHasNoModemLinesToReport)
{
    EXPECT_EQ(SerialDcdOn(kPort), 0);
    EXPECT_EQ(SerialCtsOn(kPort), 0);
    EXPECT_EQ(SerialDsrOn(kPort), 0);
    SerialSetDtr(kPort);
    SerialClearDtr(kPort);
    SerialSetRts(kPort);
    SerialClearRts(kPort);
    const unsigned char byte = 'k';
    EXPECT_EQ(SerialWrite(kPort, &byte, 1), 1);
    EXPECT_EQ(pty_.Read(1), "k");
}

TEST(SerialClose, ReleasesThePortForAnotherOpenAndAnotherProcess)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    PtyPair pty;
    pty.AttachAs(4);
    ASSERT_EQ(SerialOpen(3, 9600), 0);
    SerialClose(3);
    // Neither our lock nor the terminal's exclusive mode is left behind.
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    int exclusive = -1;
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(fd);
    ASSERT_EQ(SerialOpen(3, 115200), 0);
    SerialClose(3);
}

}  // namespace
