// The serial communications calls the module makes, provided on POSIX
// termios. Names, types and results follow the Windows API that the module
// is written against, so the same module source builds on both systems.
//
// What this layer does differently from Windows, because the system has no
// equivalent, is said at each function.
#pragma once

#include <cstdint>

typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;
typedef int BOOL;
typedef void* HANDLE;
typedef const char* LPCSTR;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// Macros, as the system headers have them, so that this header and any
// other that defines them (the GUI toolkit's does) go together in either
// order.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(std::intptr_t{-1});

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;

// Last-error codes this layer reports.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
// A read or a write found the device gone: its tty hung up, or the far end
// of a pseudo-terminal closed.
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
// What Windows' drivers report for a removed device, and this layer never
// does; the module knows them all.
constexpr DWORD ERROR_BAD_COMMAND = 22;
constexpr DWORD ERROR_DEVICE_REMOVED = 1617;

// Modem status bits of GetCommModemStatus.
constexpr DWORD MS_CTS_ON = 0x0010;
constexpr DWORD MS_DSR_ON = 0x0020;
constexpr DWORD MS_RING_ON = 0x0040;
constexpr DWORD MS_RLSD_ON = 0x0080;

// The functions of EscapeCommFunction that this layer provides.
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;

// The one framing this layer provides, as a device control block says it.
constexpr BYTE NOPARITY = 0;
constexpr BYTE ONESTOPBIT = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_ENABLE = 1;

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
typedef DCB* LPDCB;

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

// This layer provides exactly what the serial module asks of it: one mode
// string form, 8 data bits with no parity and 1 stop bit, reads that never
// wait, writes that wait, the DTR and RTS lines, and opens for reading and
// writing. Anything else fails with ERROR_INVALID_PARAMETER,
// so a caller that asks for more learns it at once instead of getting
// something else.

// Opens a COM port by name, "COM3" or "\\.\COM3" (COM1 ... COM16; which
// device each number reaches is the README's COM-name rule). Other names
// fail with ERROR_FILE_NOT_FOUND. Access is GENERIC_READ | GENERIC_WRITE;
// creation OPEN_EXISTING; flags 0 (synchronous I/O). There is no query-only
// open (access 0): discovery here reads sysfs and /proc instead, with one
// holder scan for every port, so that listing never opens a device
// (opening a tty raises DTR, which resets many boards).
//
// With read and write access the device is opened for exclusive use,
// whatever the share mode. Before the device is touched, the open fails with
// ERROR_ACCESS_DENIED while another holder can be seen: a flock on the node
// (as /proc/locks lists them), a live UUCP-style lock file for it in
// /run/lock, or another process with the device open (as far as /proc shows
// this user). It then makes /run/lock/LCK..<node name> (when that folder may
// be written), the one mark that needs no open device, and fails the same way
// when another program's lock file is there. Once opened, it fails when
// another holder has the terminal in exclusive mode (root included, which
// the mode itself lets through), and then takes an flock, switches the
// terminal to raw mode at once, so that nothing arriving before SetCommState
// is echoed back to the device, and puts it in exclusive mode; CloseHandle
// undoes the marks. Reads go through a non-blocking descriptor,
// so they never wait, whatever another program does to the terminal's
// settings.
//
// Each handle is new for the life of the process: once closed, it fails
// every call with ERROR_INVALID_HANDLE, whatever the process opened since.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags,
                   HANDLE templateFile);

// Parses "baud=<rate> data=8 parity=N stop=1 dtr=on rts=on" into `dcb`
// (rate, framing, DTR and RTS enabled, fBinary). Any other string fails
// with ERROR_INVALID_PARAMETER and leaves `dcb` unchanged.
BOOL BuildCommDCBA(LPCSTR mode, LPDCB dcb);

// Applies the rate of `dcb` with 8N1 framing in raw mode (no echo, no line
// editing, no translation of any byte, no flow control) and raises DTR and
// RTS. `dcb` must say exactly that framing, as BuildCommDCBA fills it.
// Rates without a termios constant go through the kernel's arbitrary-rate
// call. Fails when the device cannot be set, or when it settles more than
// 3% away from the rate asked for. A device without modem lines (a
// pseudo-terminal) accepts the DTR/RTS levels without effect.
BOOL SetCommState(HANDLE file, LPDCB dcb);

// Supports reads that never wait and writes that do: ReadIntervalTimeout =
// MAXDWORD and every other value 0 (a read returns at once with what is
// waiting, possibly nothing; a write returns once the driver has taken
// every byte).
BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts);

// Synchronous only: `overlapped` must be null. When the device has gone
// (its tty hung up, as on unplug, or a pseudo-terminal's far end closed),
// both fail with ERROR_DEVICE_NOT_CONNECTED, and the handle is only good for
// CloseHandle.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written,
               LPOVERLAPPED overlapped);

// Releases the handle and, for an opened device, its exclusive hold.
BOOL CloseHandle(HANDLE object);

// Fails, with *status = 0, on a device without modem lines.
BOOL GetCommModemStatus(HANDLE file, DWORD* status);
// SETDTR, CLRDTR, SETRTS and CLRRTS.
BOOL EscapeCommFunction(HANDLE file, DWORD function);

// The last failure of the calling thread's calls into this layer; 0 after a
// call that succeeded.
DWORD GetLastError();
