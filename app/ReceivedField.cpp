#include "ReceivedField.h"

#include <wx/textctrl.h>

#include "FieldAppend.h"

// The toolkit lays out the field's whole text again after every edit, so an
// edit costs in proportion to what the field holds. Below the limit an append
// is the cheapest edit; at the limit the field is set to its new tail in one
// go, and not at all when the tail is unchanged (a field of line feeds on an
// idle port), which then costs the tick nothing.
void ReceivedField::Attach(wxTextCtrl* control)
{
    control_ = control;
    held_ = control_->GetValue();
}

void ReceivedField::Set(const wxString& text)
{
    control_->SetValue(text);
    held_ = text;
}

void ReceivedField::Append(const wxString& text)
{
    if (held_.length() + text.length() <= static_cast<size_t>(kLimit)) {
        AppendToField(control_, text);
        held_ += text;
        return;
    }
    // An unchanged tail (a full field of nothing but line feeds) leaves the
    // field as it is, its selection too, until new text comes.
    const wxString tail = (held_ + text).Right(kLimit);
    if (tail == held_) return;
    control_->ChangeValue(tail);
    held_ = tail;
    control_->SetInsertionPointEnd();
}
