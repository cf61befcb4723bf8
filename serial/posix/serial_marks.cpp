// The module's release of what its open ports mark outside the process, for
// the program's handlers of the signals that end it and for its exit.
#include "serial.h"

#include "port_records.h"

void SerialReleaseMarks() { ReleaseAllMarks(); }
