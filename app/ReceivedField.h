// Keeps the received-text field to its newest characters, so that it always
// takes new text and an append costs the same after days as after minutes.
#pragma once

#include <wx/string.h>

class wxTextCtrl;

class ReceivedField {
public:
    // Most characters the field holds: the text of a whole read (512 bytes
    // and at most 8 bytes held back from the read before, each byte at most
    // one character) and its line feed. The toolkit's cost per character
    // held makes a larger field cost more than a millisecond per tick when
    // short lines keep arriving (see the benchmark in docs/DEVELOPING.md).
    static constexpr long kLimit = 521;

    // The field is read-only, and from here on only this class changes it.
    void Attach(wxTextCtrl* control);

    // Sets the field to `text`, as the control's SetValue does.
    void Set(const wxString& text);

    // Appends `text`, first dropping the oldest characters that would take
    // the field past the limit. The newest text stays in view at the end.
    void Append(const wxString& text);

private:
    wxTextCtrl* control_ = nullptr;
    // What the field holds, so that a tick never reads the control's text
    // back (a conversion of all it holds, twice per tick at the limit).
    wxString held_;
};
