// The text encoding of the port's bytes: the user's own, for what is sent
// and for what is shown alike.
#pragma once

// Takes the character encoding of the user's locale (LC_CTYPE, from the
// environment) for the C library's conversions, which the window's
// conversions of port bytes go through. On Windows that is the system's
// ANSI code page. Elsewhere a plain C or POSIX locale, or one that is not
// installed, counts as UTF-8, as it does for today's C runtimes and
// terminals, so a session with no locale set still shows "é". Only the
// character type category changes: numbers and messages stay as they are.
void UseUserEncoding();
