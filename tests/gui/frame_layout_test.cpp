// The window's layout, identifiers, menus and status bar.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "TessalFrame.h"
#include "frame_ports.h"
#include "gui_support.h"

namespace {

const char* const kCells[6] = {"ID_COMSEL", "ID_BUTTON1", "ID_MESBOX",
                               "ID_SENDBUT", "ID_RECTEXT", "ID_RECBOX"};

#ifndef _WIN32
// The identifiers, as this process drew them.
std::string DrawnIds()
{
    std::string text;
    for (wxWindowID id : {TessalFrame::ID_COMSEL, TessalFrame::ID_BUTTON1, TessalFrame::ID_MESBOX,
                          TessalFrame::ID_SENDBUT, TessalFrame::ID_RECTEXT, TessalFrame::ID_RECBOX,
                          TessalFrame::ID_PANEL1, TessalFrame::ID_MENU_QUIT,
                          TessalFrame::ID_MENU_ABOUT, TessalFrame::ID_STATUSBAR1}) {
        text += std::to_string(id) + " ";
    }
    return text;
}

// The folder for a test's temporary files: the run's own, where there is one.
std::string TemporaryFolder()
{
    const char* tmp = getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// Where a case that this binary runs again in a process of its own
// (RunAgain) writes what it saw; null in a case run as CTest runs it.
const char* SeenFile() { return getenv("TESSAL_SEEN_OUT"); }

void WriteSeen(const std::string& seen)
{
    FILE* f = fopen(SeenFile(), "w");
    ASSERT_NE(f, nullptr);
    fputs(seen.c_str(), f);
    fclose(f);
}

// This very binary, as this process sees it (under an emulator,
// /proc/<pid>/exe is the emulator's own), run again as CTest runs it on
// the one case <name>, with the environment <settings> ("NAME=value ...");
// true when the case passed, with what it wrote (WriteSeen) in <seen>.
bool RunAgain(const std::string& name, const std::string& settings, std::string* seen)
{
    std::string path = TemporaryFolder() + "/tessal-seen-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        ADD_FAILURE() << "mkstemp " << path;
        return false;
    }
    close(fd);
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        ADD_FAILURE() << "readlink /proc/self/exe";
        unlink(path.c_str());
        return false;
    }
    self[length] = '\0';
    const char* emulator = getenv("TESSAL_TEST_EMULATOR");
    const std::string command = "TESSAL_SEEN_OUT=" + path + " " + settings + " " +
                                (emulator != nullptr ? std::string(emulator) + " " : "") +
                                "'" + self + "' --gtest_filter=" + name + " >/dev/null";
    const bool passed = system(command.c_str()) == 0;
    std::ifstream file(path);
    std::getline(file, *seen);
    unlink(path.c_str());
    return passed;
}

// Another run of this test binary draws the same identifiers: tools that
// find the window's controls by number can rely on them.
TEST(FrameIds, AreTheSameInEveryRun)
{
    if (SeenFile() != nullptr) return WriteSeen(DrawnIds());
    std::string other;
    ASSERT_TRUE(RunAgain("FrameIds.AreTheSameInEveryRun", "", &other));
    EXPECT_EQ(other, DrawnIds());
}

// A window drawn with the toolkit, its fonts and their caches, in a
// process given a home that it must leave as it found it: its settings,
// data and caches are the test program's own. (An emulated 32-bit build
// finds no font cache of its word size and writes one.)
TEST(FrameHome, AWindowDrawnLeavesTheHomeItWasGivenEmpty)
{
    if (SeenFile() != nullptr) {
        TessalFrame* frame = new TessalFrame(nullptr, wxID_ANY);
        frame->Show();
        RunLoopFor(100);
        frame->Destroy();
        RunLoopFor(10);
        return WriteSeen("drawn");
    }
    std::string home = TemporaryFolder() + "/tessal-given-XXXXXX";
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    std::string seen;
    const bool passed = RunAgain("FrameHome.*", "HOME=" + home + " XDG_CACHE_HOME=" + home +
                                     "/.cache XDG_CONFIG_HOME=" + home + "/.config XDG_DATA_HOME=" +
                                     home + "/.local/share XDG_STATE_HOME=" + home + "/.local/state",
                                 &seen);
    std::string found;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home, error)) {
        found += entry.path().string() + "\n";
    }
    std::filesystem::remove_all(home, error);
    EXPECT_TRUE(passed);
    EXPECT_EQ(seen, "drawn");
    EXPECT_EQ(found, "") << "written in the home";
}
#endif

class LayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new TessalFrame(nullptr, wxID_ANY);
        frame_->Show();
        RunLoopFor(100);
    }
    void TearDown() override
    {
        if (frame_) frame_->Destroy();
        RunLoopFor(10);
    }

    wxWindow* Cell(int i) { return Control<wxWindow>(frame_, kCells[i]); }
    wxPanel* Panel() { return Control<wxPanel>(frame_, "ID_PANEL1"); }

    // Every control is centred in a cell whose size is the largest control's
    // plus the 5-pixel border on each side, in a 3 x 2 grid filled by rows.
    void ExpectEqualCellsWithCentredControls(int cellWidth)
    {
        int widest = 0, tallest = 0;
        for (int i = 0; i < 6; ++i) {
            widest = std::max(widest, Cell(i)->GetSize().x);
            tallest = std::max(tallest, Cell(i)->GetSize().y);
        }
        const int cellHeight = tallest + 10;
        if (cellWidth == 0) cellWidth = widest + 10;
        for (int i = 0; i < 6; ++i) {
            const wxRect r = Cell(i)->GetRect();
            const int column = i % 2, row = i / 2;
            EXPECT_NEAR(r.x + r.width / 2.0, column * cellWidth + cellWidth / 2.0, 1.0) << kCells[i];
            EXPECT_NEAR(r.y + r.height / 2.0, row * cellHeight + cellHeight / 2.0, 1.0) << kCells[i];
        }
        EXPECT_EQ(Panel()->GetSize().y, 3 * cellHeight);
    }

    wxWeakRef<TessalFrame> frame_;
};

TEST_F(LayoutTest, CellsAreEqualAndTheWindowStartsAtItsMinimumSize)
{
    ExpectEqualCellsWithCentredControls(0);
    int widest = 0;
    for (int i = 0; i < 6; ++i) widest = std::max(widest, Cell(i)->GetSize().x);
    EXPECT_EQ(Panel()->GetSize().x, 2 * (widest + 10));
    EXPECT_EQ(frame_->GetClientSize().x, Panel()->GetSize().x);

    const wxSize first = frame_->GetSize();
    EXPECT_EQ(frame_->GetMinSize(), first);
    frame_->SetSize(wxSize(40, 30));
    RunLoopFor(100);
    EXPECT_GE(frame_->GetSize().x, first.x);
    EXPECT_GE(frame_->GetSize().y, first.y);
}

TEST_F(LayoutTest, GrowingWidensTheCellsButKeepsControlsAndHeights)
{
    const wxSize first = frame_->GetClientSize();
    std::vector<wxSize> sizes;
    for (int i = 0; i < 6; ++i) sizes.push_back(Cell(i)->GetSize());

    frame_->SetClientSize(first + wxSize(300, 200));
    // The new size reaches the panel when the X server's answer comes back,
    // which on a busy machine takes longer than a moment.
    RunLoopUntil([&] { return Panel()->GetSize().x == first.x + 300; }, kPatienceMs);
    ASSERT_EQ(frame_->GetClientSize(), first + wxSize(300, 200));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Cell(i)->GetSize(), sizes[i]) << kCells[i];
    EXPECT_EQ(Panel()->GetSize().x, first.x + 300);
    ExpectEqualCellsWithCentredControls(Panel()->GetSize().x / 2);
    const wxRect panel = Panel()->GetRect();
    EXPECT_NEAR(panel.y + panel.height / 2.0, frame_->GetClientSize().y / 2.0, 1.0);
}

#ifdef __WXGTK__
// At GDK_SCALE=2 (GNOME on Xorg, and many a desktop on a large screen) the
// window has the layout it has at scale 1, in logical pixels, and draws it
// with twice the pixels: a run of this binary at the other scale sees that
// scale and the same sizes (the picture test shows the pixels).
TEST_F(LayoutTest, KeepsItsSizesInLogicalPixelsAtGdkScale2)
{
    std::string sizes;
    for (wxWindow* window : {static_cast<wxWindow*>(frame_.get()), static_cast<wxWindow*>(Panel())}) {
        sizes += " " + std::to_string(window->GetSize().x) + "x" + std::to_string(window->GetSize().y);
    }
    for (int i = 0; i < 6; ++i) {
        const wxRect r = Cell(i)->GetRect();
        sizes += " " + std::to_string(r.x) + "," + std::to_string(r.y) + ":" + std::to_string(r.width) +
                 "x" + std::to_string(r.height);
    }
    const std::string seen = std::to_string(frame_->GetContentScaleFactor()) + sizes;
    if (SeenFile() != nullptr) return WriteSeen(seen);
    const char* asked = getenv("GDK_SCALE");
    const int scale = asked != nullptr ? atoi(asked) : 1;
    EXPECT_EQ(frame_->GetContentScaleFactor(), scale);
    const int other = scale == 2 ? 1 : 2;
    std::string there;
    ASSERT_TRUE(RunAgain("LayoutTest.KeepsItsSizesInLogicalPixelsAtGdkScale2",
                         "GDK_SCALE=" + std::to_string(other), &there));
    EXPECT_EQ(there, std::to_string(static_cast<double>(other)) + sizes);
}
#endif

TEST_F(LayoutTest, ReceivedFieldIsFixedSizeAndReadOnly)
{
    auto* field = Control<wxTextCtrl>(frame_, "ID_RECBOX");
    EXPECT_EQ(field->GetSize(), wxSize(102, 21));
    EXPECT_FALSE(field->IsEditable());
    EXPECT_FALSE(field->IsMultiLine());
    frame_->SetClientSize(frame_->GetClientSize() + wxSize(500, 400));
    RunLoopFor(200);
    EXPECT_EQ(field->GetSize(), wxSize(102, 21));
}

TEST_F(LayoutTest, IdentifiersNamesAndTexts)
{
    const wxWindowID ids[] = {TessalFrame::ID_COMSEL,    TessalFrame::ID_BUTTON1,
                              TessalFrame::ID_MESBOX,    TessalFrame::ID_SENDBUT,
                              TessalFrame::ID_RECTEXT,   TessalFrame::ID_RECBOX,
                              TessalFrame::ID_PANEL1,    TessalFrame::ID_MENU_QUIT,
                              TessalFrame::ID_MENU_ABOUT, TessalFrame::ID_STATUSBAR1};
    // Distinct and drawn in the order they are declared, clear of the
    // toolkit's stock range and of the timer's fixed number.
    for (int i = 0; i < 10; ++i) {
        EXPECT_GT(ids[i], 0) << i;
        EXPECT_TRUE(ids[i] < wxID_LOWEST || ids[i] > wxID_HIGHEST) << ids[i];
        EXPECT_NE(ids[i], TessalFrame::ID_POLL_TIMER);
        if (i > 0) {
            EXPECT_GT(ids[i], ids[i - 1]) << i;
        }
    }
    EXPECT_EQ(TessalFrame::ID_POLL_TIMER, 5999);
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(Cell(i), nullptr) << kCells[i];
        EXPECT_EQ(Cell(i)->GetId(), ids[i]);
    }
    EXPECT_EQ(Panel()->GetId(), TessalFrame::ID_PANEL1);
    EXPECT_EQ(frame_->GetName(), "id");
    EXPECT_EQ(frame_->GetTitle(), "");
    EXPECT_EQ(Cell(1)->GetLabel(), "Connect");
    EXPECT_EQ(static_cast<wxTextCtrl*>(Cell(2))->GetValue(), "Message");
    EXPECT_EQ(Cell(3)->GetLabel(), "Send");
    EXPECT_EQ(Cell(4)->GetLabel(), "Received:");

    wxMenuBar* bar = frame_->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "Help");
    wxMenuItem* quit = bar->FindItem(TessalFrame::ID_MENU_QUIT);
    wxMenuItem* about = bar->FindItem(TessalFrame::ID_MENU_ABOUT);
    ASSERT_TRUE(quit && about);
    EXPECT_EQ(quit->GetItemLabel(), "Quit\tAlt-F4");
    EXPECT_EQ(about->GetItemLabel(), "About\tF1");
    EXPECT_EQ(quit->GetHelp(), "Quit the application");
    EXPECT_EQ(about->GetHelp(), "Show info about this application");

    wxStatusBar* status = frame_->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetId(), TessalFrame::ID_STATUSBAR1);
    EXPECT_EQ(status->GetName(), "ID_STATUSBAR1");
    EXPECT_EQ(status->GetFieldsCount(), 1);
    EXPECT_EQ(status->GetStatusText(), "");
}

TEST_F(LayoutTest, WindowCarriesTheApplicationIcon)
{
    const wxIconBundle icons = frame_->GetIcons();
    const std::vector<int> sizes = frame_test::WindowIconSizes();
    ASSERT_EQ(icons.GetIconCount(), sizes.size());
    for (int size : sizes) EXPECT_TRUE(icons.GetIconOfExactSize(size).IsOk()) << size;
}

TEST_F(LayoutTest, HighlightedMenuItemShowsItsHelpInTheStatusBar)
{
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, TessalFrame::ID_MENU_QUIT);
    frame_->GetEventHandler()->ProcessEvent(highlight);
    EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(), "Quit the application");
    wxMenuEvent about(wxEVT_MENU_HIGHLIGHT, TessalFrame::ID_MENU_ABOUT);
    frame_->GetEventHandler()->ProcessEvent(about);
    EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(), "Show info about this application");
    wxMenuEvent close(wxEVT_MENU_CLOSE);
    frame_->GetEventHandler()->ProcessEvent(close);
    // The toolkit restores an empty text as a lone NUL, which shows as empty.
    EXPECT_STREQ(frame_->GetStatusBar()->GetStatusText().utf8_str().data(), "");
}

}  // namespace
