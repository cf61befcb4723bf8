#include "ReceivedField.h"

#include <wx/textctrl.h>

void ReceivedField::Append(const wxString& text)
{
    const long incoming = static_cast<long>(text.length());
    if (incoming >= kLimit) {
        control_->ChangeValue(text.Right(kLimit));
        control_->SetInsertionPointEnd();
        return;
    }
    const long overflow = control_->GetLastPosition() + incoming - kLimit;
    if (overflow > 0) control_->Remove(0, overflow);
    control_->AppendText(text);
}
