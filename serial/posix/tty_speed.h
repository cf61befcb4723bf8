// Line rates by number rather than by termios constant.
#pragma once

// Sets input and output rate of the tty `fd` to `rate` bits per second,
// leaving every other setting as it is. Returns 0 or an errno value.
int SetTtySpeed(int fd, unsigned rate);

// Reads the output rate the tty actually runs at. Returns 0 or an errno.
int GetTtySpeed(int fd, unsigned* rate);
