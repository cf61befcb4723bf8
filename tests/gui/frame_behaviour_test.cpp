// The terminal window's behaviour, on a real frame and real ttys.
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "PortToolTip.h"
#include "TessalFrame.h"
#include "capture.h"
#include "descriptors.h"
#include "emulation.h"
#include "frame_fixture.h"
#include "gui_support.h"
#include "other_program.h"
#include "pty_pair.h"

namespace {

TEST_F(FrameTest, PortListTooltipTellsTheDeviceOfEachListedPortInOrder)
{
    PtyPair com9, com2, com12;
    com9.AttachAs(9);
    com2.AttachAs(2);
    com12.AttachAs(12);
    Open();
    // The entries stay bare names; the devices are in the tooltip only.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"COM2", "COM9"}));
    EXPECT_EQ(Ports()->GetToolTipText(),
              "COM2: " + com2.slavePath() + "\nCOM9: " + com9.slavePath());
}

TEST_F(FrameTest, PortListTooltipNamesPortsThatOthersHoldAndWhoHoldsThem)
{
    PtyPair com2, com3, com5;
    com2.AttachAs(2);
    com3.AttachAs(3);
    com5.AttachAs(5);
    OtherProgram terminal(com3.slavePath());
    ASSERT_TRUE(terminal.Holds(3));
    // A lock file that names no process this can read: someone holds it.
    const std::string lock =
        TestLockFolder() + "/LCK.." + com5.slavePath().substr(com5.slavePath().rfind('/') + 1);
    FILE* f = fopen(lock.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("held\n", f);
    fclose(f);
    Open();
    // The list stays as it was: held ports are not in it.
    EXPECT_EQ(Entries(), std::vector<std::string>{"COM2"});
    EXPECT_EQ(std::string(Ports()->GetToolTipText().utf8_str()),
              "COM2: " + com2.slavePath() + "\nCOM3: " + com3.slavePath() +
                  " \u2014 in use by flock (pid " + std::to_string(terminal.pid()) +
                  ")\nCOM5: " + com5.slavePath() + " \u2014 in use by another program");
    unlink(lock.c_str());
}

TEST_F(FrameTest, PortListTooltipWithOnlyAHeldPortSaysWhoHoldsIt)
{
    PtyPair com4;
    com4.AttachAs(4);
    OtherProgram terminal(com4.slavePath());
    ASSERT_TRUE(terminal.Holds(4));
    Open();
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(std::string(Ports()->GetToolTipText().utf8_str()),
              "COM4: " + com4.slavePath() + " \u2014 in use by flock (pid " +
                  std::to_string(terminal.pid()) + ")");
}

TEST_F(FrameTest, PortListTooltipSaysWhenNoPortWasFoundAndWhereNamesAreExplained)
{
    Open();
    const wxString tip = Ports()->GetToolTipText();
    EXPECT_TRUE(tip.StartsWith("no serial port found")) << tip;
    EXPECT_NE(tip.Find("tessal(1)"), wxNOT_FOUND) << tip;
    EXPECT_NE(tip.Find("README"), wxNOT_FOUND) << tip;
}

TEST_F(FrameTest, WithoutPortsConnectDoesNothingAndTicksStillAddLineFeeds)
{
    Open();
    EXPECT_TRUE(Entries().empty());
    StdoutCapture out;
    DeliverCommand(frame_, wxEVT_BUTTON, TessalFrame::ID_BUTTON1);
    EXPECT_EQ(out.Finish(), "");
    EXPECT_EQ(frame_->connectedPort(), 0);
    // Three ticks of the frame's own timer, on the toolkit's loop.
    EXPECT_TRUE(RunLoopUntil([&] { return Field()->GetLastPosition() >= 3; }, kPatienceMs));
    EXPECT_EQ(FieldText().find_first_not_of(L'\n'), std::wstring::npos);
}

TEST_F(FrameTest, ConnectToAVanishedPortShowsNothingAndMayBeTriedAgain)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    auto gone = std::make_unique<PtyPair>();
    gone->AttachAs(2);
    Open();
    ASSERT_EQ(Entries(), std::vector<std::string>{"COM2"});
    gone.reset();

    StdoutCapture out;
    PressConnect(0);
    EXPECT_EQ(out.Finish(), "unable to open comport\n");
    EXPECT_EQ(frame_->connectedPort(), 0);
    EXPECT_EQ(FieldText(), L"");

    PtyPair back;
    back.AttachAs(2);
    PressConnect(0);
    EXPECT_EQ(frame_->connectedPort(), 2);
    EXPECT_EQ(FieldText(), L"2");
}

struct Unconvertible {
    const char* locale;
    const wchar_t* message;
};

class SendConversion : public FrameTest, public testing::WithParamInterface<Unconvertible> {};

TEST_P(SendConversion, MessageThatDoesNotConvertSendsNothingAndSaysSo)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    ScopedLocale locale(GetParam().locale);
    ASSERT_TRUE(locale.ok());
    PtyPair pty;
    pty.AttachAs(1);
    Open();
    PressConnect(0);
    Message()->ChangeValue(wxString(GetParam().message));
    StdoutCapture refused;
    PressSend();
    EXPECT_EQ(refused.Finish(), "unable to encode message\n");
    EXPECT_EQ(pty.Read(1, kQuietMs), "");
    Message()->ChangeValue("ok");
    StdoutCapture sent;
    PressSend();
    EXPECT_EQ(sent.Finish(), "");
    EXPECT_EQ(pty.Read(2), "ok");
}

INSTANTIATE_TEST_SUITE_P(Locales, SendConversion,
                         testing::Values(Unconvertible{"C", L"caf\u00e9"},
                                         Unconvertible{"C.UTF-8", L"bad \xDC80 half"}),
                         [](const testing::TestParamInfo<Unconvertible>& info) {
                             return std::string(info.param.locale[1] ? "Utf8" : "PlainC");
                         });

// The decoder's own rules are a table of its own; this case shows that the
// window carries the decoder's state from tick to tick, so a character that
// one read cuts off shows whole on the next.
TEST_F(FrameTest, CharacterSplitAcrossTicksShowsWholeOnTheSecond)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.ok());
    PtyPair pty;
    pty.AttachAs(3);
    Open();
    PressConnect(0);
    Ticker ticker(frame_);
    const struct {
        const char* bytes;
        const wchar_t* shown;
    } reads[] = {{"A\xe2\x82", L"A\n"}, {"\xac" "B", L"A\n\u20acB\n"}};
    for (const auto& r : reads) {
        pty.Write(r.bytes);
        ASSERT_TRUE(WaitForInput(pty.slavePath(), strlen(r.bytes)));
        ticker.Tick();
        EXPECT_TRUE(EndsWith(FieldText(), r.shown)) << Field()->GetValue().utf8_str();
    }
}

SerialPortInfo Info(const char* device, const char* description, int accessible,
                    const char* group, int held = 0, const char* holder = "")
{
    SerialPortInfo info = {};
    snprintf(info.device, sizeof info.device, "%s", device);
    snprintf(info.description, sizeof info.description, "%s", description);
    info.accessible = accessible;
    snprintf(info.group, sizeof info.group, "%s", group);
    info.held = held;
    snprintf(info.holder, sizeof info.holder, "%s", holder);
    return info;
}

TEST(PortToolTipLine, NamesDeviceWhatItIsWhoHoldsItAndTheRemedyForNoAccess)
{
    const struct {
        const char* name;
        SerialPortInfo info;
        const wchar_t* line;
    } cases[] = {
        {"COM2", Info("/dev/pts/3", "FTDI FT232R USB UART", 1, ""),
         L"COM2: /dev/pts/3 \u2014 FTDI FT232R USB UART"},
        {"COM1", Info("/dev/pts/0", "", 1, ""), L"COM1: /dev/pts/0"},
        {"COM3", Info("/dev/pts/4", "Raspberry Pi Pico", 0, "dialout"),
         L"COM3: /dev/pts/4 \u2014 Raspberry Pi Pico \u2014 no access: join the dialout "
         L"group and log in again"},
        {"COM4", Info("/dev/pts/5", "", 0, "uucp"),
         L"COM4: /dev/pts/5 \u2014 no access: join the uucp group and log in again"},
        {"COM5", Info("/dev/pts/1", "16550A UART", 0, ""),
         L"COM5: /dev/pts/1 \u2014 16550A UART \u2014 no access to the device"},
        {"COM2", Info("/dev/pts/6", "FTDI FT232R USB UART", 1, "", 1, "minicom (pid 1234)"),
         L"COM2: /dev/pts/6 \u2014 FTDI FT232R USB UART \u2014 in use by minicom (pid 1234)"},
        // Who holds it matters more than the access one could not use anyway.
        {"COM6", Info("/dev/pts/7", "", 0, "dialout", 1, ""),
         L"COM6: /dev/pts/7 \u2014 in use by another program"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortToolTipLine(c.name, c.info).ToStdWstring(), c.line) << c.name;
    }
}

}  // namespace
