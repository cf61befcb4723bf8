#include "PortToolTip.h"

#include <cstdio>
#include <cstring>
#include <wx/intl.h>

namespace {
const wchar_t kSeparator[] = L" \u2014 ";
}  // namespace

wxString PortToolTipLine(const char* name, const SerialPortInfo& info)
{
    wxString line = wxString(name, wxConvLibc) + ": " + wxString(info.device, wxConvLibc);
    if (info.description[0] != '\0') line << kSeparator << wxString(info.description, wxConvLibc);
    if (info.held) {
        line << kSeparator;
        if (info.holder[0] != '\0') {
            line << wxString::Format(_("in use by %s"), wxString(info.holder, wxConvLibc));
        } else {
            line << _("in use by another program");
        }
    } else if (!info.accessible) {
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

wxString PortToolTip(const SerialPortSurvey& survey)
{
    wxString tip;
    // In COM order: the listed ports, and those left out because another
    // program holds them.
    for (int port = 0; port < kSerialListedPortCount; ++port) {
        const int described = survey.described[port];
        if (described < 0) return wxString();  // a platform that describes no ports
        if (described == 0) continue;
        const SerialPortInfo& info = survey.ports[port];
        char name[kSerialPortNameSize];
        snprintf(name, sizeof name, "COM%d", port + 1);
        bool listed = false;
        for (int i = 0; i < survey.count; ++i) listed = listed || strcmp(survey.names[i], name) == 0;
        if (!listed && !info.held) continue;
        if (!tip.empty()) tip << "\n";
        tip << PortToolTipLine(name, info);
    }
    if (!tip.empty()) return tip;
    return _("no serial port found; the manual page tessal(1) and the README say which "
             "devices the COM names stand for");
}
