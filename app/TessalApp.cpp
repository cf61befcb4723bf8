#include "TessalApp.h"

#include <wx/image.h>

#include "TessalFrame.h"
#include "UserEncoding.h"

wxIMPLEMENT_APP(TessalApp);

bool TessalApp::OnInit()
{
    // The base class's OnInit would parse the command line; the program
    // takes no options and ignores its arguments.
    UseUserEncoding();
    wxInitAllImageHandlers();
    TessalFrame* frame = new TessalFrame(nullptr, wxID_ANY);
    frame->Show();
    SetTopWindow(frame);
    return true;
}
