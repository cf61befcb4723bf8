// Opening ports on Linux: the failure lines of configuration, and the ports
// that only the prefixed name reaches. The argument table and the rates are
// among the shared cases.
#include <gtest/gtest.h>

#include "capture.h"
#include "comm_testing.h"
#include "descriptors.h"
#include "emulation.h"
#include "pty_pair.h"
#include "serial.h"
#include "serial_tables.h"

namespace {

struct ConfigFailure {
    const char* name;
    CommCall failingCall;  // injected, or None for a real device that refuses
    const char* line;
};

class SerialOpenConfigFailure : public testing::TestWithParam<ConfigFailure> {};

TEST_P(SerialOpenConfigFailure, ClosesTheHandleAndKeepsTheStaleEntry)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    const ConfigFailure& c = GetParam();
    PtyPair pty;
    if (c.failingCall != CommCall::None) {
        pty.AttachAs(5);
        FailNextCommCall(c.failingCall);
    } else {
        // A character device that is no terminal cannot take line settings.
        // Not /dev/null: other processes have that open, so it counts as held.
        OverrideComDevice(5, "/dev/full");
    }
    int fds = OpenDescriptorCount();

    StdoutCapture out;
    EXPECT_EQ(SerialOpen(4, 9600), 1);
    EXPECT_EQ(out.Finish(), std::string(c.line) + "\n");
    EXPECT_EQ(OpenDescriptorCount(), fds);
    EXPECT_NE(PortHandleTable[4], INVALID_HANDLE_VALUE);
    EXPECT_NE(PortHandleTable[4], nullptr);

    // Nothing of the failed open lingers: the port opens at the next try.
    FailNextCommCall(CommCall::None);
    if (c.failingCall != CommCall::None) {
        EXPECT_EQ(SerialOpen(4, 9600), 0);
        SerialClose(4);
    }
    DetachAllComPorts();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialOpenConfigFailure,
    testing::Values(
        ConfigFailure{"dcb", CommCall::BuildCommDCB, "unable to set comport dcb settings"},
        ConfigFailure{"cfg", CommCall::None, "unable to set comport cfg settings"},
        ConfigFailure{"timeouts", CommCall::SetCommTimeouts,
                      "unable to set comport time-out settings"}),
    [](const testing::TestParamInfo<ConfigFailure>& info) { return info.param.name; });

// Standard output goes to a file here, as it does when the desktop logs a
// program, and stdio keeps a file's output until its buffer fills.
TEST(SerialOpen, EveryDiagnosticLineReachesAFileBeforeTheCallReturns)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    struct Case {
        int port;
        int baud;
        CommCall failingCall;
        const char* line;
    };
    const Case cases[] = {
        {16, 9600, CommCall::None, "illegal comport number"},
        {4, 14400, CommCall::None, "invalid baudrate"},
        {3, 9600, CommCall::None, "unable to open comport"},
        {4, 9600, CommCall::BuildCommDCB, "unable to set comport dcb settings"},
        {4, 9600, CommCall::SetCommTimeouts, "unable to set comport time-out settings"},
    };
    PtyPair pty;
    pty.AttachAs(5);
    for (const Case& c : cases) {
        FailNextCommCall(c.failingCall);
        StdoutCapture out;
        EXPECT_EQ(SerialOpen(c.port, c.baud), 1);
        EXPECT_EQ(out.Written(), std::string(c.line) + "\n") << c.line;
        out.Finish();
    }
    FailNextCommCall(CommCall::None);
    DetachAllComPorts();
}

TEST(SerialOpen, PortTenAndAboveOpenByTheirPrefixedName)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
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
