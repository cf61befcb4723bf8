// The window's behaviour in the cases that hold on every platform, compiled
// into the Linux suite and the Windows suite alike. COM4 and COM7 are there,
// and the test plays the device behind COM4 (frame_ports.h).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "TessalFrame.h"
#include "emulation.h"
#include "frame_fixture.h"
#include "frame_ports.h"
#include "gui_support.h"
#include "handle_count.h"

namespace {

using frame_test::FarEnd;

constexpr int kCom4 = 0;  // the first list entry
constexpr int kCom7 = 1;

TEST_F(FrameTest, StartupListsPresentPortsInOrderWithNoneSelected)
{
    FarEnd device;
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"COM4", "COM7"}));
    EXPECT_EQ(Ports()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Ports()->GetValue(), "");
    EXPECT_EQ(frame_->connectedPort(), 0);
    EXPECT_EQ(FieldText(), L"");
}

TEST_F(FrameTest, ConnectWithNothingSelectedDoesNothing)
{
    FarEnd device;
    Open();
    DeliverCommand(frame_, wxEVT_BUTTON, TessalFrame::ID_BUTTON1);
    // Text typed into the field is no selection either.
    Ports()->SetValue("COM4");
    DeliverCommand(frame_, wxEVT_BUTTON, TessalFrame::ID_BUTTON1);
    EXPECT_EQ(frame_->connectedPort(), 0);
    EXPECT_EQ(FieldText(), L"");
    EXPECT_TRUE(device.SeesPortClosed());
}

TEST_F(FrameTest, ConnectOpensTheSelectedPortOnceAndShowsItsDigit)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    FarEnd device;
    Open();
    PressConnect(kCom4);
    EXPECT_EQ(frame_->connectedPort(), 4);
    EXPECT_EQ(FieldText(), L"4");
    EXPECT_TRUE(device.SeesPortOpen());

    Ticker(frame_).Tick();
    const int handles = OpenHandleCount();
    PressConnect(kCom7);
    EXPECT_EQ(frame_->connectedPort(), 4);
    EXPECT_EQ(FieldText(), L"4\n");
    EXPECT_LE(HandleCountBackAt(handles), handles);
}

TEST_F(FrameTest, SendWritesExactlyTheMessageBytesAndOnlyWhenConnected)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    FarEnd device;
    Open();
    PressSend();
    PressConnect(kCom4);
    EXPECT_EQ(device.Received(1, kQuietMs), "");

    PressSend();
    EXPECT_EQ(device.Received(7), "\x4D\x65\x73\x73\x61\x67\x65");
    EXPECT_EQ(device.Received(1, kQuietMs), "");
    EXPECT_EQ(Message()->GetValue(), "Message");

    Message()->ChangeValue("");
    PressSend();
    EXPECT_EQ(device.Received(1, kQuietMs), "");
}

TEST_F(FrameTest, TimerShowsWhatArrivesFollowedByALineFeed)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    FarEnd device;
    Open();
    PressConnect(kCom4);
    device.Send("ping");
    // The reads may split the bytes between ticks; each tick still ends
    // what it shows with its line feed.
    EXPECT_TRUE(RunLoopUntil([&] { return ShownBytes() == L"4ping"; }, kPatienceMs))
        << Field()->GetValue().utf8_str();
    const std::wstring text = FieldText();
    EXPECT_EQ(text.substr(0, 1), L"4");
    const std::wstring afterData = text.substr(text.rfind(L'g') + 1);
    EXPECT_FALSE(afterData.empty());
    EXPECT_EQ(afterData.find_first_not_of(L'\n'), std::wstring::npos);
}

TEST_F(FrameTest, ThousandBytesAtOnceShowOverTwoTicks)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    FarEnd device;
    Open();
    PressConnect(kCom4);
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
    device.Send(bytes);
    ASSERT_TRUE(device.PortHolds(1000));

    Ticker ticker(frame_);
    ticker.Tick();
    const std::wstring first(bytes.begin(), bytes.begin() + 512);
    EXPECT_EQ(FieldText(), L"4" + first + L"\n");
    ticker.Tick();
    // The field keeps its newest characters: all of the second read, and as
    // much of the first as fits before it.
    const std::wstring second(bytes.begin() + 512, bytes.end());
    const std::wstring all = L"4" + first + L"\n" + second + L"\n";
    EXPECT_EQ(FieldText(), all.substr(all.size() - ReceivedField::kLimit));
    ticker.Tick();
    EXPECT_TRUE(EndsWith(FieldText(), second + L"\n\n"));
}

TEST_F(FrameTest, NulAndBytesWithoutACharacterEachShowAndLoseNothing)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    FarEnd device;
    Open();
    PressConnect(kCom4);
    // A NUL, and bytes that Windows-1252 has no character for; in the C
    // locale of Linux every byte above 0x7F has none.
    const std::string bytes("A\0B\x81\x8d\x8f\x90\x9dZ", 9);
    device.Send(bytes);
    ASSERT_TRUE(device.PortHolds(bytes.size()));
    Ticker(frame_).Tick();

    const std::wstring shown = FieldText();
    ASSERT_EQ(shown.size(), 1 + bytes.size() + 1) << Field()->GetValue().utf8_str();
    EXPECT_EQ(shown.substr(0, 4), L"4A\u2400B");
    EXPECT_EQ(shown.substr(shown.size() - 2), L"Z\n");
    for (size_t i = 4; i < 9; ++i) {
        EXPECT_NE(shown[i], L'\0') << i;
        EXPECT_NE(shown[i], L'\n') << i;
    }
}

class CaptureDialogs : public wxModalDialogHook {
public:
    CaptureDialogs() { Register(); }
    ~CaptureDialogs() override { Unregister(); }
    int shown = 0;
    wxString message, caption;

protected:
    int Enter(wxDialog* dialog) override
    {
        ++shown;
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            message = box->GetMessage();
            caption = box->GetTitle();
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(FrameTest, AboutShowsTheBuildInformation)
{
    Open();
    CaptureDialogs dialogs;
    DeliverCommand(frame_, wxEVT_MENU, TessalFrame::ID_MENU_ABOUT);
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(dialogs.message,
              wxString(wxVERSION_STRING) + frame_test::kPlatformSuffix + "-Unicode build");
    EXPECT_EQ(dialogs.caption, "Welcome to...");
    EXPECT_EQ(BuildInfoText(BuildInfoShort), wxVERSION_STRING);
}

// The test run sets an assertion handler, so that a toolkit assertion never
// waits on a dialog that nobody answers (under Wine least of all).
TEST(ToolkitAssertion, FailsTheTestWithItsMessage)
{
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("deliberately failed"), "deliberately failed");
}

class QuitTest : public FrameTest, public testing::WithParamInterface<bool> {};

TEST_P(QuitTest, ClosesThePortAndEndsTheLoop)
{
    const bool connected = GetParam();
    if (connected) SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    FarEnd device;
    Open();
    if (connected) {
        PressConnect(kCom4);
        ASSERT_EQ(frame_->connectedPort(), 4);
        ASSERT_TRUE(device.SeesPortOpen());
    }
    EXPECT_TRUE(QuitEndsTheMainLoop());
    EXPECT_TRUE(device.SeesPortClosed());
}

INSTANTIATE_TEST_SUITE_P(States, QuitTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Connected" : "Disconnected");
                         });

}  // namespace
