#include "ReceivedField.h"

#include <wx/textctrl.h>

// The toolkit lays out the field's whole text again after every edit, so an
// edit costs in proportion to what the field holds. Below the limit an append
// is the cheapest edit; at the limit the field is set to its new tail in one
// go, which costs nothing at all when the tail is unchanged (a field of line
// feeds on an idle port).
void ReceivedField::Append(const wxString& text)
{
    const long held = control_->GetLastPosition();
    if (held + static_cast<long>(text.length()) <= kLimit) {
        control_->AppendText(text);
        return;
    }
    wxString tail = control_->GetValue() + text;
    control_->ChangeValue(tail.Right(kLimit));
    control_->SetInsertionPointEnd();
}
