// The serial module as the program uses it, for tests that put it beside
// other programs on a port: one action on COM1 (port 0), said on standard
// output.
//   port_probe list       the ports discovery lists, on one line
//   port_probe describe   "held <holder>" or "free", as the tooltip sees COM1
//   port_probe open       opens and closes COM1 at 9600; "opened", or the
//                         module's own line when it refuses
//   port_probe hold       opens COM1 at 9600, says "held", and keeps it open
//                         until standard input closes
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "serial.h"

namespace {

int List()
{
    char names[kSerialListedPortCount][kSerialPortNameSize];
    const int count = SerialListPorts(names);
    for (int i = 0; i < count; ++i) printf("%s%s", i ? " " : "", names[i]);
    printf("\n");
    return 0;
}

int Describe()
{
    SerialPortInfo info;
    if (SerialDescribePort(0, &info) != 1) {
        printf("absent\n");
        return 1;
    }
    if (info.held) {
        printf("held %s\n", info.holder[0] ? info.holder : "by another program");
    } else {
        printf("free\n");
    }
    return 0;
}

int Open(bool hold)
{
    if (SerialOpen(0, 9600) != 0) return 1;  // the module has said why
    if (!hold) {
        SerialClose(0);
        printf("opened\n");
        return 0;
    }
    printf("held\n");
    fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    SerialClose(0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* action = argc == 2 ? argv[1] : "";
    if (strcmp(action, "list") == 0) return List();
    if (strcmp(action, "describe") == 0) return Describe();
    if (strcmp(action, "open") == 0) return Open(false);
    if (strcmp(action, "hold") == 0) return Open(true);
    fprintf(stderr, "usage: port_probe list|describe|open|hold\n");
    return 2;
}
