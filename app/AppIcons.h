// The icon the window shows in the window list and task bar.
#pragma once

#include <wx/iconbndl.h>

// The installed theme's icon in every size it has; the built-in copy when
// the theme has none.
wxIconBundle AppIcons();
