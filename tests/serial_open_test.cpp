// Opening ports: the argument checks, every failure line, the rate table and
// the line settings a successful open leaves behind.
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <termios.h>

#include "capture.h"
#include "comm_testing.h"
#include "pty_pair.h"
#include "serial.h"
#include "serial_cases.h"
#include "serial_tables.h"
#include "tty_speed.h"

namespace {

struct TableSnapshot {
    HANDLE handles[kSerialPortCount];
    char mode[kModeBufferSize];

    TableSnapshot()
    {
        memcpy(handles, PortHandleTable, sizeof handles);
        memcpy(mode, ModeBuffer, sizeof mode);
    }
    bool operator==(const TableSnapshot& other) const
    {
        return memcmp(handles, other.handles, sizeof handles) == 0 &&
               memcmp(mode, other.mode, sizeof mode) == 0;
    }
};

class SerialOpenArguments : public testing::TestWithParam<BadArgument> {};

TEST_P(SerialOpenArguments, RejectsWithItsLineAndTouchesNoTable)
{
    const BadArgument& c = GetParam();
    // A mode string of an earlier open must survive a rejected one.
    strcpy(ModeBuffer, "earlier mode");
    TableSnapshot before;
    int fds = OpenDescriptorCount();

    StdoutCapture out;
    EXPECT_EQ(SerialOpen(c.port, c.baud), 1);
    EXPECT_EQ(out.Finish(), std::string(c.line) + "\n");
    EXPECT_TRUE(TableSnapshot() == before);
    EXPECT_EQ(OpenDescriptorCount(), fds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialOpenArguments,
    testing::ValuesIn(kBadArguments),
    [](const testing::TestParamInfo<BadArgument>& info) {
        auto text = [](int v) { return v < 0 ? "minus" + std::to_string(-static_cast<long>(v))
                                             : std::to_string(v); };
        return "Port_" + text(info.param.port) + "_Baud_" + text(info.param.baud);
    });

TEST(SerialOpen, AbsentPortLeavesInvalidHandleAndTheModeString)
{
    int fds = OpenDescriptorCount();
    StdoutCapture out;
    EXPECT_EQ(SerialOpen(2, 9600), 1);
    EXPECT_EQ(out.Finish(), "unable to open comport\n");
    EXPECT_EQ(PortHandleTable[2], INVALID_HANDLE_VALUE);
    EXPECT_STREQ(ModeBuffer, "baud=9600 data=8 parity=N stop=1 dtr=on rts=on");
    EXPECT_EQ(OpenDescriptorCount(), fds);
}

struct ConfigFailure {
    const char* name;
    const char* failingCall;  // injected, or nullptr for a real device that refuses
    const char* line;
};

class SerialOpenConfigFailure : public testing::TestWithParam<ConfigFailure> {};

TEST_P(SerialOpenConfigFailure, ClosesTheHandleAndKeepsTheStaleEntry)
{
    const ConfigFailure& c = GetParam();
    PtyPair pty;
    if (c.failingCall) {
        pty.AttachAs(5);
        FailNextCommCall(c.failingCall);
    } else {
        // A character device that is no terminal cannot take line settings.
        OverrideComDevice(5, "/dev/null");
    }
    int fds = OpenDescriptorCount();

    StdoutCapture out;
    EXPECT_EQ(SerialOpen(4, 9600), 1);
    EXPECT_EQ(out.Finish(), std::string(c.line) + "\n");
    EXPECT_EQ(OpenDescriptorCount(), fds);
    EXPECT_NE(PortHandleTable[4], INVALID_HANDLE_VALUE);
    EXPECT_NE(PortHandleTable[4], nullptr);

    // Nothing of the failed open lingers: the port opens at the next try.
    FailNextCommCall(nullptr);
    if (c.failingCall) {
        EXPECT_EQ(SerialOpen(4, 9600), 0);
        SerialClose(4);
    }
    DetachAllComPorts();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialOpenConfigFailure,
    testing::Values(
        ConfigFailure{"dcb", "BuildCommDCBA", "unable to set comport dcb settings"},
        ConfigFailure{"cfg", nullptr, "unable to set comport cfg settings"},
        ConfigFailure{"timeouts", "SetCommTimeouts", "unable to set comport time-out settings"}),
    [](const testing::TestParamInfo<ConfigFailure>& info) { return info.param.name; });

class SerialOpenRate : public testing::TestWithParam<int> {};

TEST_P(SerialOpenRate, LeavesRaw8N1WithoutFlowControlAndNonBlockingReads)
{
    const int rate = GetParam();
    PtyPair pty;
    pty.AttachAs(8);
    StdoutCapture out;
    ASSERT_EQ(SerialOpen(7, rate), 0);
    EXPECT_EQ(out.Finish(), "");
    EXPECT_EQ(std::string(ModeBuffer),
              "baud=" + std::to_string(rate) + " data=8 parity=N stop=1 dtr=on rts=on");

    int fd = DescriptorOpenOn(pty.slavePath());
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
    SerialClose(7);
}

INSTANTIATE_TEST_SUITE_P(EveryTableRate, SerialOpenRate,
                         testing::ValuesIn(kTableRates));

TEST(SerialOpen, PortTenAndAboveOpenByTheirPrefixedName)
{
    PtyPair pty;
    pty.AttachAs(10);
    pty.AttachAs(16);
    for (int port : {9, 15}) {
        ASSERT_EQ(SerialOpen(port, 9600), 0) << port;
        const unsigned char byte = 'x';
        EXPECT_EQ(SerialWrite(port, &byte, 1), 1);
        EXPECT_EQ(pty.Read(1), "x");
        SerialClose(port);
    }
}

}  // namespace
