// The application object: creates the terminal window at start-up.
#pragma once

#include <memory>
#include <wx/app.h>

#include "PortSurveyTask.h"

class TessalApp : public wxApp {
public:
    // Made before the toolkit starts: the look at the ports starts here.
    TessalApp();
    bool OnInit() override;

private:
    std::unique_ptr<PortSurveyTask> StartupSurvey;
};
