// Which desktop entry the window belongs to, as docks, task bars and
// overviews find it: they match a window to an entry, and so to its name
// and icon, by the window's Wayland app_id or its X11 WM_CLASS.
#pragma once

class wxTopLevelWindow;

// The ID of the installed desktop entry, org.tessal.Tessal.desktop.
extern const char kDesktopEntryId[];

// Names the window, and every window the program makes after it, after the
// desktop entry. Call it before the window is first shown; it changes
// nothing that is drawn, and the title stays as it is.
void NameAfterDesktopEntry(wxTopLevelWindow* window);
