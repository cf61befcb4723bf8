// Which ports are open, on Linux: the handle's record says it. A handle
// carries its record's generation, so that once closed it never counts as
// open again, whatever the process opened since.
#include "port_state.h"

#include "comm_state.h"

void NotePortOpen(int, bool) {}

bool PortOpenNow(int, HANDLE handle) { return comm::FdOf(handle) >= 0; }
