#include "TessalApp.h"

#include <wx/event.h>
#include <wx/image.h>

#include "EndingHandlers.h"
#include "TessalFrame.h"
#include "UserEncoding.h"

wxIMPLEMENT_APP(TessalApp);

TessalApp::TessalApp()
{
    // The encoding first, for everything the look and the toolkit read and
    // write from here on; the toolkit leaves the locale as it finds it.
    UseUserEncoding();
    // The look at the ports takes as long as the machine has open files,
    // and the toolkit's own start-up (the display, its settings and theme)
    // needs none of it, so it starts now and the window takes it when it
    // fills the port list.
    StartupSurvey = std::make_unique<PortSurveyTask>();
}

bool TessalApp::OnInit()
{
    // The base class's OnInit would parse the command line; the program
    // takes no options and ignores its arguments.
    InstallEndingHandlers();
    wxInitAllImageHandlers();
    // By default the toolkit sends every window an idle event and a UI
    // update event after each event it handles, which here means after
    // every poll tick, and once the field is full that was most of what a
    // tick cost. No window of this program handles either.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    TessalFrame* frame = new TessalFrame(nullptr, wxID_ANY, StartupSurvey.get());
    frame->Show();
    SetTopWindow(frame);
    return true;
}
