#include "AppIcons.h"

#include <gtk/gtk.h>
#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/icon.h>

#include "BuiltinIcons.h"

namespace {

// Name of the icon in the desktop's icon theme, as installed with the program.
const char kAppIconName[] = "org.tessal.Tessal";

}  // namespace

wxIconBundle BuiltinAppIcons()
{
    wxIconBundle icons;
    for (int i = 0; i < kBuiltinIconCount; ++i) {
        const wxBitmap bitmap = wxBitmap::NewFromPNGData(kBuiltinIcons[i].png, kBuiltinIcons[i].length);
        if (!bitmap.IsOk()) continue;
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        icons.AddIcon(icon);
    }
    return icons;
}

wxIconBundle ThemeAppIcons()
{
    // One question of the theme, so that a theme without the icon costs no
    // look-up per size.
    wxIconBundle themed;
    if (!gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kAppIconName)) return themed;
    // On GTK the art provider takes a theme icon's name as its id. Asked
    // size by size, as the theme's scalable entry has no size of its own.
    for (int i = 0; i < kThemeIconSizeCount; ++i) {
        const int size = kThemeIconSizes[i];
        const wxIcon icon = wxArtProvider::GetIcon(kAppIconName, wxART_FRAME_ICON, wxSize(size, size));
        if (icon.IsOk()) themed.AddIcon(icon);
    }
    return themed;
}
