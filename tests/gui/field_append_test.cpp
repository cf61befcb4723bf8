// The received field on the real toolkit, as the poll ticks fill it: after
// every few ticks its text, and its pixels as the X server has them, are
// those of a field of the same size that was simply set to the same text.
// The field's appends spare GTK layouts and redraws by relying on how GtkEntry
// works inside; this is the test that fails when GTK stops working that way.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "ReceivedField.h"
#include "gui_support.h"
#include "own_home.h"
#include "patience.h"

namespace {

struct Series {
    const char* name;
    std::vector<std::wstring> ticks;  // the text of each tick, in turn
    int rounds;                       // how many times the ticks run
};

// The pixels of a control as the X server shows them.
std::vector<unsigned char> ScreenPixels(wxWindow* control)
{
    GtkWidget* widget = static_cast<GtkWidget*>(control->GetHandle());
    GtkAllocation area;
    gtk_widget_get_allocation(widget, &area);
    gdk_display_sync(gdk_display_get_default());
    GdkPixbuf* image = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), area.x, area.y,
                                                  area.width, area.height);
    if (image == nullptr) return {};
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    std::vector<unsigned char> copy(pixels, pixels + gdk_pixbuf_get_byte_length(image));
    g_object_unref(image);
    return copy;
}

class FieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Away from where the other windows of the tests open, so that
        // nothing covers the fields when their pixels are read.
        frame_ = new wxFrame(nullptr, wxID_ANY, "field", wxPoint(860, 700));
        wxPanel* panel = new wxPanel(frame_);
        wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
        // The focus stays on the button, as it stays off the received field
        // of a window whose user types a message.
        wxButton* button = new wxButton(panel, wxID_ANY, "focus");
        field_ = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(102, 21),
                                wxTE_READONLY);
        reference_ = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxSize(102, 21), wxTE_READONLY);
        column->Add(button, 0, wxALL, 5);
        column->Add(field_, 0, wxALL, 5);
        column->Add(reference_, 0, wxALL, 5);
        panel->SetSizer(column);
        column->Fit(frame_);
        frame_->Show();
        button->SetFocus();
        received_.Attach(field_);
        RunLoopFor(100);
    }
    void TearDown() override
    {
        if (frame_) frame_->Destroy();
        RunLoopUntil([this] { return !frame_; }, kPatienceMs);
    }

    // The reference is set to the whole text the field should hold, its
    // cursor after it; then both are drawn and compared.
    void ExpectSameAsReference(const std::wstring& expected, const std::string& when)
    {
        reference_->ChangeValue(expected);
        reference_->SetInsertionPointEnd();
        EXPECT_EQ(field_->GetValue().ToStdWstring(), expected) << when;
        // Both are drawn at the toolkit's next frame, which on a busy machine
        // can come late; a field whose redraw was wrongly left out never
        // comes to look like the reference.
        std::vector<unsigned char> shown;
        const bool same = RunLoopUntil(
            [&] {
                shown = ScreenPixels(field_);
                return !shown.empty() && shown == ScreenPixels(reference_);
            },
            kPatienceMs);
        ASSERT_FALSE(shown.empty()) << when;
        EXPECT_TRUE(same) << "the field's pixels differ " << when;
    }

    wxWeakRef<wxFrame> frame_;
    wxTextCtrl* field_ = nullptr;
    wxTextCtrl* reference_ = nullptr;
    ReceivedField received_;
};

class FieldAppendTest : public FieldTest, public testing::WithParamInterface<Series> {};

TEST_P(FieldAppendTest, ShowsWhatAFieldSetToTheSameTextShows)
{
    const Series& series = GetParam();
    std::wstring expected;
    int tick = 0;
    for (int round = 0; round < series.rounds; ++round) {
        for (const std::wstring& text : series.ticks) {
            received_.Append(text);
            expected += text;
            if (expected.size() > static_cast<size_t>(ReceivedField::kLimit)) {
                expected.erase(0, expected.size() - ReceivedField::kLimit);
            }
            // Drawn between ticks, as the 200 ms timer lets the toolkit do.
            RunLoopFor(5);
            if (++tick % 9 == 0) ExpectSameAsReference(expected, "after tick " + std::to_string(tick));
            if (HasFailure()) return;  // the first difference says it all
        }
    }
    ExpectSameAsReference(expected, "at the end");
}

const Series kSeries[] = {
    // An idle port: one line feed a tick, past the field's width and on
    // until the field is full and keeps its newest characters.
    {"LineFeedsUntilFull", {L"\n"}, 560},
    // The first characters, which land in view, and then line feeds.
    {"ConnectThenIdle", {L"4\n", L"\n", L"\n", L"\n", L"\n", L"\n"}, 8},
    // What a device sends: words, accents, the decoder's stand-ins for NUL
    // and undecodable bytes, wide characters, and reads split mid-line.
    {"MixedInput",
     {L"ping\n", L"\n", L"caf\u00e9\n", L"\u2400\ufffd\n", L"\n", L"\u6f22\u5b57\n", L"a b\tc",
      L"\n", L"\n", L"OK 12345678901234567890\n", L"\n", L"\n", L"\n"},
     12},
    // Right-to-left text, which is drawn in another order than it is held.
    {"RightToLeft", {L"\u05e9\u05dc\u05d5\u05dd\n", L"\n", L"\n", L"abc\n", L"\n"}, 10},
};

INSTANTIATE_TEST_SUITE_P(Ticks, FieldAppendTest, testing::ValuesIn(kSeries),
                         [](const testing::TestParamInfo<Series>& info) {
                             return std::string(info.param.name);
                         });

// A full field on an idle port stays as the user left it: what they
// selected, they can still copy; new text takes the view back to the end.
TEST_F(FieldTest, FullFieldKeepsItsSelectionUntilNewTextComes)
{
    for (int i = 0; i < ReceivedField::kLimit + 5; ++i) received_.Append(L"\n");
    field_->SetSelection(3, 9);
    received_.Append(L"\n");
    long from = 0, to = 0;
    field_->GetSelection(&from, &to);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 9);
    received_.Append(L"x\n");
    field_->GetSelection(&from, &to);
    EXPECT_EQ(from, ReceivedField::kLimit);
    EXPECT_EQ(to, ReceivedField::kLimit);
    EXPECT_EQ(field_->GetValue().Right(2), L"x\n");
}

}  // namespace

int main(int argc, char** argv)
{
    const OwnHome home;
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!StartToolkit(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit: is there a display?\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    StopToolkit();
    return result;
}
