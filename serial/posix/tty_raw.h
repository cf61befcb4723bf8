// Raw mode: what a tty must be in for its bytes to pass untouched both ways.
// Internal to the POSIX layer.
#pragma once

#include <termios.h>

namespace comm {

// 8N1 and no echo, no line editing, no translation of any byte; the speed
// and the read timing stay as they are.
void MakeRaw8N1(struct termios* t);

// Puts the tty behind `fd`, whose settings `now` were just read, in raw mode
// with reads that never wait, and drops whatever the driver's echo queued
// for the device before that. Returns 0, or the errno of the call that
// failed.
int EnterRawMode(int fd, struct termios now);

}  // namespace comm
