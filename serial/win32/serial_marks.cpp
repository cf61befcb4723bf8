// On Windows an open port marks nothing outside the process: the system
// releases its handle, and with it the port's sharing, when the process
// ends, however it ends.
#include "serial.h"

void SerialReleaseMarks() {}
