/*
 * Asks Windows how many kernel handles this process holds open.
 */
#include <windows.h>

#include "handle_count.h"

// Returns -1 when the query fails.
int OpenHandleCount()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}
