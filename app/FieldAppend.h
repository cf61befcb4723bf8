// Appending to a one-line text field as the toolkit's AppendText does, with
// the same text, events and pixels, at less cost where the platform allows.
#pragma once

#include <wx/string.h>

class wxTextCtrl;

// Appends `text` at the end of `field` and leaves the cursor after it, with
// no selection.
void AppendToField(wxTextCtrl* field, const wxString& text);
