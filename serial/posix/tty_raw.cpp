#include "tty_raw.h"

#include <cerrno>

namespace comm {

void MakeRaw8N1(struct termios* t)
{
    t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                    IXANY | INPCK | IUCLC | IMAXBEL);
    t->c_oflag &= ~OPOST;
    t->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t->c_cflag |= CREAD | CLOCAL | CS8;
}

int EnterRawMode(int fd, struct termios now)
{
    MakeRaw8N1(&now);
    now.c_cc[VMIN] = 0;
    now.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &now) != 0) return errno;
    // Nothing of ours is queued yet: all there is to drop is echo of what
    // arrived between the open and now, which the device never asked for.
    if (tcflush(fd, TCOFLUSH) != 0) return errno;
    return 0;
}

}  // namespace comm
