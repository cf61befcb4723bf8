#include "UserEncoding.h"

#include <clocale>
#include <cstring>

#ifndef _WIN32
#include <langinfo.h>
#endif

void UseUserEncoding()
{
    // The toolkit leaves the process in the C locale, whose encoding has no
    // character for a byte above 0x7F.
    setlocale(LC_CTYPE, "");
#ifndef _WIN32
    // glibc's name for the 7-bit encoding of the C and POSIX locales, which
    // is also where a locale that is not installed leaves the process.
    if (strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) setlocale(LC_CTYPE, "C.UTF-8");
#endif
}
