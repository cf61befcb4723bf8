// The application object: creates the terminal window at start-up.
#pragma once

#include <wx/app.h>

class TessalApp : public wxApp {
public:
    bool OnInit() override;
};
