// On Windows the window shows the icon the shell shows for the program: the
// executable's first icon resource, in both of its sizes.
#include "AppIcons.h"

#include <wx/icon.h>

wxIconBundle BuiltinAppIcons()
{
    wxIconBundle icons;
    for (int size : {16, 32}) {
        const wxIcon icon("AAAA", wxBITMAP_TYPE_ICO_RESOURCE, size, size);
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    return icons;
}

wxIconBundle ThemeAppIcons() { return wxIconBundle(); }
