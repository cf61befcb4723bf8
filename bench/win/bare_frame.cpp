// The yardstick for the Windows program's start-up and idle cost: the
// smallest toolkit program with one shown frame, built the same way.
#include <wx/app.h>
#include <wx/frame.h>

class BareApp : public wxApp {
public:
    bool OnInit() override
    {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxEmptyString);
        frame->Show();
        SetTopWindow(frame);
        return true;
    }
};

wxIMPLEMENT_APP(BareApp);
