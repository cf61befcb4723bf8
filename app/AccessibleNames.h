// What a screen reader says of the window and its controls. The port list
// and the two text fields show no name of their own (the message field's
// text is the user's), and the frame's title is empty, so each gets a name
// from the window's own words for assistive technology only: nothing shown
// changes.
#pragma once

#include <wx/intl.h>
#include <wx/string.h>

class wxComboBox;
class wxFrame;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

// The controls that the names are given to, as the frame builds them.
struct NamedControls {
    wxFrame* frame;
    wxPanel* panel;
    wxComboBox* portList;
    wxTextCtrl* message;
    wxStaticText* receivedLabel;  // the label that names the received field
    wxTextCtrl* received;
};

// The program's name, and what each unlabelled control is.
inline wxString FrameAccessibleName() { return "Tessal"; }
inline wxString PortListAccessibleName() { return _("Port"); }
inline wxString MessageAccessibleName() { return _("Message"); }

// Names the controls; once they all exist.
void NameControls(const NamedControls& controls);

// Gives the port list its tooltip's text as its description, which says
// what device each COM name is and who holds the ports not listed; once
// the tooltip is set.
void DescribePortList(wxComboBox* portList);
