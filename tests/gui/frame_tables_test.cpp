// What the window's Connect leaves in the serial module's tables. The
// toolkit's headers come first on purpose: the module's internal headers
// must build after them (both define TRUE and FALSE).
#include <wx/wx.h>

#include "comm_testing.h"
#include "emulation.h"
#include "serial_tables.h"

#include "capture.h"
#include "frame_fixture.h"
#include "pty_pair.h"

namespace {

TEST_F(FrameTest, ConnectOpensAtTheWindowsRateAndAFailedOneLeavesAnInvalidEntry)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    auto gone = std::make_unique<PtyPair>();
    gone->AttachAs(6);
    PtyPair com8;
    com8.AttachAs(8);
    Open();
    ASSERT_EQ(Entries(), (std::vector<std::string>{"COM6", "COM8"}));
    gone.reset();

    StdoutCapture out;
    PressConnect(0);
    EXPECT_EQ(out.Finish(), "unable to open comport\n");
    EXPECT_EQ(PortHandleTable[5], INVALID_HANDLE_VALUE);

    PressConnect(1);
    EXPECT_EQ(frame_->connectedPort(), 8);
    EXPECT_NE(PortHandleTable[7], INVALID_HANDLE_VALUE);
    EXPECT_STREQ(ModeBuffer, "baud=9600 data=8 parity=N stop=1 dtr=on rts=on");
}

}  // namespace
