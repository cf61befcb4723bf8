// The kernel's arbitrary-rate interface (termios2 with BOTHER) is declared in
// <asm/termbits.h>, whose struct termios and constants clash with those of
// <termios.h>. This file therefore includes only the kernel's headers and is
// the one place that talks termios2.
#include "tty_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

int SetTtySpeed(int fd, unsigned rate)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
}

int GetTtySpeed(int fd, unsigned* rate)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    *rate = t.c_ospeed;
    return 0;
}
