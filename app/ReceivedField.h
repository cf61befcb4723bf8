// Keeps the received-text field to its newest characters, so that it always
// takes new text and an append costs the same after days as after minutes.
#pragma once

#include <wx/string.h>

class wxTextCtrl;

class ReceivedField {
public:
    // Most characters the field holds. It keeps a whole read of 512
    // characters with its line feed, while the toolkit's per-character cost
    // of an edit keeps a tick well under a millisecond.
    static constexpr long kLimit = 1024;

    void Attach(wxTextCtrl* control) { control_ = control; }

    // Appends `text`, first dropping the oldest characters that would take
    // the field past the limit. The newest text stays in view at the end.
    void Append(const wxString& text);

private:
    wxTextCtrl* control_ = nullptr;
};
