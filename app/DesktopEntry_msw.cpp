// Windows finds a window's program from its executable, as the Start-menu
// shortcut names it: nothing to set.
#include "DesktopEntry.h"

const char kDesktopEntryId[] = "org.tessal.Tessal";

void NameAfterDesktopEntry(wxTopLevelWindow*) {}
