// A shown TessalFrame per test, with the controls a test drives.
#pragma once

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "TessalFrame.h"
#include "frame_ports.h"
#include "gui_support.h"
#include "scoped_locale.h"

class FrameTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Ended as the program ends it, so that what the window leaves
        // behind is what a user's would.
        if (frame_) frame_->Destroy();
        // The toolkit deletes a closed frame when it next goes idle; until
        // then its poll timer still ticks and would read the next case's
        // port through the handle table.
        RunLoopUntil([this] { return !frame_; }, kPatienceMs);
        frame_test::ResetTestPorts();
    }

    TessalFrame* Open()
    {
        frame_ = new TessalFrame(nullptr, wxID_ANY);
        frame_->Show();
        return frame_;
    }
    wxComboBox* Ports() { return Control<wxComboBox>(frame_, "ID_COMSEL"); }
    wxTextCtrl* Field() { return Control<wxTextCtrl>(frame_, "ID_RECBOX"); }
    wxTextCtrl* Message() { return Control<wxTextCtrl>(frame_, "ID_MESBOX"); }
    std::wstring FieldText() { return Field()->GetValue().ToStdWstring(); }
    // The field's text without the ticks' line feeds: what arrived, however
    // the reads split it between ticks.
    std::wstring ShownBytes()
    {
        std::wstring text = FieldText();
        text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
        return text;
    }

    void PressConnect(int entry)
    {
        Ports()->SetSelection(entry);
        DeliverCommand(frame_, wxEVT_BUTTON, TessalFrame::ID_BUTTON1);
    }
    void PressSend() { DeliverCommand(frame_, wxEVT_BUTTON, TessalFrame::ID_SENDBUT); }

    std::vector<std::string> Entries()
    {
        std::vector<std::string> entries;
        for (unsigned i = 0; i < Ports()->GetCount(); ++i) {
            entries.push_back(Ports()->GetString(i).ToStdString());
        }
        return entries;
    }

    // Chooses File > Quit from the application's main loop, as a user does,
    // and returns whether that ended the loop (within five seconds).
    bool QuitEndsTheMainLoop()
    {
        bool timedOut = false;
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            timedOut = true;
            wxTheApp->ExitMainLoop();
        });
        guard.StartOnce(5000);
        wxTheApp->CallAfter(
            [this] { DeliverCommand(frame_, wxEVT_MENU, TessalFrame::ID_MENU_QUIT); });
        wxTheApp->OnRun();
        guard.Stop();
        return !timedOut && !frame_ && wxTopLevelWindows.empty();
    }

    wxWeakRef<TessalFrame> frame_;
};

inline bool EndsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

