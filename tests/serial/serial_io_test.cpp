// Reading, writing, exclusive use and closing, on pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "capture.h"
#include "descriptors.h"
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
        fds_ = OpenDescriptorCount();
        pty_.AttachAs(kPort + 1);
        ASSERT_EQ(SerialOpen(kPort, 9600), 0);
    }
    void TearDown() override
    {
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

TEST_F(OpenPort, VanishedDeviceFailsWritesAndReadsNothing)
{
    pty_.CloseMaster();
    unsigned char buf[16] = {'x'};
    EXPECT_EQ(SerialWrite(kPort, buf, 1), -1);
    EXPECT_EQ(SerialRead(kPort, buf, sizeof buf), 0);
    EXPECT_EQ(SerialWriteByte(kPort, 'x'), 0);
    // The master is gone, so the fixture counts one descriptor fewer.
    SerialClose(kPort);
    open_ = false;
    fds_ -= 1;
}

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
