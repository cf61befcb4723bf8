// The yardstick for the program's start-up and idle cost: a frame with the
// same controls, sizers, menus and status bar as the terminal window, and
// none of its logic (no ports looked at, no icon, no poll timer), built the
// same way for Linux and for Windows.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

class BareFrame : public wxFrame {
public:
    BareFrame() : wxFrame(nullptr, wxID_ANY, wxEmptyString)
    {
        wxBoxSizer* outer = new wxBoxSizer(wxHORIZONTAL);
        wxPanel* panel = new wxPanel(this, wxID_ANY);
        wxGridSizer* grid = new wxGridSizer(3, 2, 0, 0);
        const int flags = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
        grid->Add(new wxComboBox(panel, wxID_ANY), 1, flags, 5);
        grid->Add(new wxButton(panel, wxID_ANY, "Connect"), 1, flags, 5);
        grid->Add(new wxTextCtrl(panel, wxID_ANY, "Message"), 1, flags, 5);
        grid->Add(new wxButton(panel, wxID_ANY, "Send"), 1, flags, 5);
        grid->Add(new wxStaticText(panel, wxID_ANY, "Received:"), 1, flags, 5);
        grid->Add(new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 wxSize(102, 21), wxTE_READONLY),
                  1, flags, 5);
        panel->SetSizer(grid);
        grid->Fit(panel);
        grid->SetSizeHints(panel);
        outer->Add(panel, 1, flags, 0);
        SetSizer(outer);

        wxMenuBar* menuBar = new wxMenuBar();
        wxMenu* fileMenu = new wxMenu();
        fileMenu->Append(wxID_ANY, "Quit\tAlt-F4", "Quit the application");
        menuBar->Append(fileMenu, "&File");
        wxMenu* helpMenu = new wxMenu();
        helpMenu->Append(wxID_ANY, "About\tF1", "Show info about this application");
        menuBar->Append(helpMenu, "Help");
        SetMenuBar(menuBar);
        SetStatusBar(new wxStatusBar(this, wxID_ANY, 0));
        outer->Fit(this);
        outer->SetSizeHints(this);
    }
};

class BareApp : public wxApp {
public:
    bool OnInit() override
    {
        wxFrame* frame = new BareFrame();
        frame->Show();
        SetTopWindow(frame);
        return true;
    }
};

wxIMPLEMENT_APP(BareApp);
