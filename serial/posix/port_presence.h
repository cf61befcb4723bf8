// Whether a COM port is there for the taking, as seen without opening its
// device: the one rule by which discovery lists a port. A terminal's
// exclusive mode, which only an open can see, is not part of it.
#pragma once

#include "com_names.h"
#include "port_holders.h"

enum class Presence {
    Absent,  // no device node, or no device behind its sysfs entry
    Held,    // another program is seen to hold it
    Free,    // listed
};

// From the holder that one look at the system found for the port.
Presence PresenceOf(const ComTarget& target, const PortHolder& holder);
