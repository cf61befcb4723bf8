// The icon the window shows in the window list and task bar.
#pragma once

#include <wx/iconbndl.h>

// Name of the icon in the desktop's icon theme, as installed with the program.
extern const char kAppIconName[];

// The installed theme's icon in every size it has; the built-in copy when
// the theme has none.
wxIconBundle AppIcons();

// The built-in copy alone.
wxIconBundle BuiltinAppIcons();
