// On Windows an open port marks nothing that outlives the process (see
// SerialReleaseMarks), so there is nothing for an ending to take away.
#include "EndingHandlers.h"

void InstallEndingHandlers() {}
