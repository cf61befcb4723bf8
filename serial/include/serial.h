// Numbered access to the serial ports COM1 ... COM16.
//
// Port numbers count from 0: port n is COMn+1. Only SerialOpen checks its
// port number; every other call expects a port that SerialOpen opened.
// Failures of SerialOpen are explained by one line on standard output.
#pragma once

// Ports SerialOpen accepts: 0 ... kSerialPortCount - 1, COM1 ... COM16.
constexpr int kSerialPortCount = 16;

// SerialListPorts looks at COM1 ... COM9 only, so it writes at most this
// many names.
constexpr int kSerialListedPortCount = 9;

// Enough room for the longest name SerialListPorts writes ("COM9") and more.
constexpr int kSerialPortNameSize = 8;

// Opens COMport+1 at `baud` with 8 data bits, no parity, 1 stop bit, DTR and
// RTS raised, no sharing and reads that never wait. Returns 0 on success and
// 1 on failure (an illegal port number, a rate outside the supported table,
// or a device that cannot be opened or configured).
int SerialOpen(int port, int baud);

// Reads at most `size` bytes of what has already arrived. Returns the count
// placed in `buffer`; 0 when nothing was waiting or the read failed.
// A read or write that finds the device gone (unplugged, or hung up) closes
// the port, as SerialClose would, and says "comport lost".
int SerialRead(int port, unsigned char* buffer, int size);

// Writes one byte, waiting until the driver has taken it. Returns 0.
int SerialWriteByte(int port, unsigned char byte);

// Writes `count` bytes, waiting until the driver has taken them. Returns the
// number of bytes written, or -1 when the write fails.
int SerialWrite(int port, const unsigned char* buffer, int count);

// Writes the bytes of `text` before its first NUL, one write per byte.
// Returns 0.
int SerialWriteText(int port, const char* text);

// Releases the port so that it can be opened again, here or elsewhere.
void SerialClose(int port);

// Takes away what this process's open ports mark outside it (on Linux their
// lock files and the terminal's exclusive mode), for a process about to
// end: the program calls it at exit and from its handlers of the signals
// that end it. The ports stay open until the process ends; a child after
// fork() takes away nothing of its parent's. Safe in a signal handler. Does
// nothing on Windows, where nothing of a port outlives the process.
void SerialReleaseMarks();

// 1 while COMport+1 is open: from a successful SerialOpen until SerialClose,
// or until a read or write found its device gone. Else 0.
int SerialIsOpen(int port);

// State of the modem input lines: 1 when the line is on, else 0 (also when
// the device cannot report its lines).
int SerialDcdOn(int port);
int SerialCtsOn(int port);
int SerialDsrOn(int port);

// Drive the modem output lines.
void SerialSetDtr(int port);
void SerialClearDtr(int port);
void SerialSetRts(int port);
void SerialClearRts(int port);

// Writes "COM1" ... "COM9" for each of those ports that is present, in
// ascending order, into the leading slots of `names` (at least
// kSerialListedPortCount slots) and returns how many it wrote. A port that
// another program holds is left out: on Windows one that the system's
// query-only probe refuses; on Linux one with a holder that can be seen
// without opening it: a flock, a UUCP-style lock file, or the open file of
// a process this user may look at. Neither opens the device, because
// opening a tty raises DTR and resets many boards.
int SerialListPorts(char names[][kSerialPortNameSize]);

// What the platform can tell a user about a port beyond its COM name.
struct SerialPortInfo {
    char device[64];        // the device the name stands for, e.g. "/dev/ttyUSB0"
    char description[128];  // what the device is ("FTDI FT232R USB UART"); may be empty
    int accessible;         // 1 when this user may read and write the device
    char group[32];         // the device's group, when joining it would give access
    int held;               // 1 when another program holds the port (so it is not listed)
    char holder[64];        // who, when known: "minicom (pid 1234)"; else empty
};

// What the port list and its tooltip show, from one look at the system.
struct SerialPortSurvey {
    int count;  // how many names SerialListPorts would write
    char names[kSerialListedPortCount][kSerialPortNameSize];
    // For COM1 ... COM9 in turn, from what the system says about it without
    // opening the device: 1 when its description was filled, 0 when that COM
    // number stands for no device, and -1 on a platform that describes no
    // ports (Windows, whose users know their COM names from the system).
    int described[kSerialListedPortCount];
    SerialPortInfo ports[kSerialListedPortCount];
};

// Lists COM1 ... COM9 as SerialListPorts does and describes each, from a
// single holder scan (who holds which port), so that the list and the
// descriptions agree and the scan is paid once.
void SerialSurveyPorts(SerialPortSurvey* survey);
