// The platform's part of which ports are open: one file per system. The
// module keeps a closed port's handle in its table, so the handle alone
// cannot say; each platform keeps the answer once, where it can be kept
// whole.
#pragma once

#include "comm_api.h"

// `port` has just been opened (true), or closed (false).
void NotePortOpen(int port, bool open);

// Whether `port`, whose table entry is `handle`, is open now.
bool PortOpenNow(int port, HANDLE handle);
