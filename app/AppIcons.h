// The icon the window shows in the window list and task bar.
#pragma once

#include <wx/iconbndl.h>

// The copies built into the program, ready without looking anything up: the
// window carries them from before it is first shown, so that no window list
// ever shows it without an icon.
wxIconBundle BuiltinAppIcons();

// The installed theme's icon in every size it has; empty when the theme has
// none, or on a platform whose windows take no theme icon. Looking it up
// loads the icon theme, which the toolkit does anyway to draw the window's
// first frame, so the window asks once that frame is out.
wxIconBundle ThemeAppIcons();
