// The names are answered by the toolkit's accessibility support (built in
// by scripts/windows-toolkit), which serves a window's client object to
// screen readers when the system asks the window for it. Each named control
// gets an accessible object that answers its name, and the port list's its
// description; every other question goes on to the system's own object for
// the control, as it would without one. Without an object of its own, the
// panel would be read out under its window text, which the toolkit sets
// to the window's internal name; the received field's name is its label's
// text, as the system's rule for an edit control after a label gives it too.
#include "AccessibleNames.h"

#include <wx/access.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// A toolkit built without its accessibility support (some native builds)
// leaves the names to the system's rules: the program still builds and
// runs, and the tests under Wine fail.
#if wxUSE_ACCESSIBILITY

namespace {

class NamedAccessible : public wxAccessible {
public:
    NamedAccessible(wxWindow* window, const wxString& name) : wxAccessible(window), Name(name) {}

    wxAccStatus GetName(int childId, wxString* name) override
    {
        if (childId != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *name = Name;
        return wxACC_OK;
    }

    wxAccStatus GetDescription(int childId, wxString* description) override
    {
        if (childId != wxACC_SELF || Description.empty()) return wxACC_NOT_IMPLEMENTED;
        *description = Description;
        return wxACC_OK;
    }

    void Describe(const wxString& description) { Description = description; }

private:
    wxString Name;
    wxString Description;
};

void SetName(wxWindow* window, const wxString& name)
{
    if (window != nullptr) window->SetAccessible(new NamedAccessible(window, name));
}

}  // namespace

void NameControls(const NamedControls& controls)
{
    SetName(controls.frame, FrameAccessibleName());
    SetName(controls.panel, wxEmptyString);
    SetName(controls.portList, PortListAccessibleName());
    SetName(controls.message, MessageAccessibleName());
    if (controls.receivedLabel != nullptr) {
        SetName(controls.received, controls.receivedLabel->GetLabel());
    }
}

void DescribePortList(wxComboBox* portList)
{
    if (portList == nullptr) return;
    NamedAccessible* accessible = dynamic_cast<NamedAccessible*>(portList->GetAccessible());
    if (accessible != nullptr) accessible->Describe(portList->GetToolTipText());
}

#else

void NameControls(const NamedControls&) {}
void DescribePortList(wxComboBox*) {}

#endif
