#include "port_presence.h"

Presence PresenceOf(const ComTarget& target, const PortHolder& holder)
{
    if (!NodePresent(target)) return Presence::Absent;
    return holder.held ? Presence::Held : Presence::Free;
}
