// Which ports are open, on Windows: noted by the module itself. The system
// gives a closed handle's value to the next object opened, so a stale
// handle in the module's table could look open.
#include "port_state.h"

#include "serial.h"

namespace {

bool portOpen[kSerialPortCount];

}  // namespace

void NotePortOpen(int port, bool open) { portOpen[port] = open; }

bool PortOpenNow(int port, HANDLE) { return portOpen[port]; }
