// GDK takes a Wayland window's app_id from the program's name (the
// prgname) when the window is first mapped, and an X11 window's WM_CLASS
// from the program's name and class when GTK creates the window: the
// toolkit sets the class from its application's display name just before
// it creates each top-level window ("Tessal"), and GTK copies both into the
// window there. So the frame, already created, is given its class hints
// itself, and the program's name and class are set for the windows made
// after it (the About box, the pop-ups). The display name stays "Tessal",
// which the toolkit also shows in the titles of its own message boxes.
//
// What this relies on, as GTK 3.24 and the toolkit's GTK port do it: a
// top-level window's handle is its GtkWindow, not yet realised until it is
// first shown. tests/wayland/window_wayland.sh reads the app_id from the
// compositor's window tree, and tests/smoke_test.sh the X11 WM_CLASS.
#include "DesktopEntry.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

const char kDesktopEntryId[] = "org.tessal.Tessal";

void NameAfterDesktopEntry(wxTopLevelWindow* window)
{
    g_set_prgname(kDesktopEntryId);
    gdk_set_program_class(kDesktopEntryId);
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    if (widget == nullptr || !GTK_IS_WINDOW(widget) || gtk_widget_get_realized(widget)) return;
    // Deprecated for programs that set it to anything but their own name
    // and class, which is all this does; it is the only way to a window
    // that GTK has already made.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(GTK_WINDOW(widget), kDesktopEntryId, kDesktopEntryId);
    G_GNUC_END_IGNORE_DEPRECATIONS
}
