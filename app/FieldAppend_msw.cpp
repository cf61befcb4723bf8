#include "FieldAppend.h"

#include <wx/textctrl.h>

void AppendToField(wxTextCtrl* field, const wxString& text) { field->AppendText(text); }
