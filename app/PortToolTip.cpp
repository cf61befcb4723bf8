#include "PortToolTip.h"

#include <wx/intl.h>

namespace {
const wchar_t kSeparator[] = L" \u2014 ";
}  // namespace

wxString PortToolTipLine(const char* name, const SerialPortInfo& info)
{
    wxString line = wxString(name, wxConvLibc) + ": " + wxString(info.device, wxConvLibc);
    if (info.description[0] != '\0') line << kSeparator << wxString(info.description, wxConvLibc);
    if (!info.accessible) {
        line << kSeparator;
        if (info.group[0] != '\0') {
            line << wxString::Format(_("no access: join the %s group and log in again"),
                                     wxString(info.group, wxConvLibc));
        } else {
            line << _("no access to the device");
        }
    }
    return line;
}

wxString PortToolTip(const char names[][kSerialPortNameSize], int count)
{
    SerialPortInfo info;
    if (count == 0) {
        if (SerialDescribePort(0, &info) < 0) return wxString();
        return _("no serial port found; the manual page tessal(1) and the README say which "
                 "devices the COM names stand for");
    }
    wxString tip;
    for (int i = 0; i < count; ++i) {
        // "COM4" is port 3.
        if (SerialDescribePort(names[i][3] - '1', &info) != 1) continue;
        if (!tip.empty()) tip << "\n";
        tip << PortToolTipLine(names[i], info);
    }
    return tip;
}
