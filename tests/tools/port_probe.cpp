// The serial module as the program uses it, for tests that put it beside
// other programs on a port, or on a real driver: one action on COM<n> (COM1
// unless a number follows the action), said on standard output.
//   port_probe list        the ports discovery lists, on one line
//   port_probe describe    "held <holder>" or "free", as the tooltip sees the port
//   port_probe info        "COMn: <device> — <description>", from sysfs
//   port_probe open        opens and closes the port at 9600; "opened", or
//                          the module's own line when it refuses
//   port_probe hold        opens the port at 9600, says "held", and keeps it
//                          open until standard input closes
//   port_probe exit        as hold, but then ends the process with exit()
//                          while the port is still open
//   port_probe rates       opens and closes the port at every rate of the
//                          module's table: "<rate>: opened" or the refusal;
//                          with rates after the COM number, at those alone
//   port_probe lines       opens the port, says "held", and at each line of
//                          standard input drives DTR and RTS through their
//                          four states, saying what DSR and CTS read in each
//   port_probe relay       opens the port at 115200, says "held", sends every
//                          byte value once, and says "read <hex>" of what
//                          arrived once 256 bytes have, or standard input
//                          closed; it closes the port when standard input does
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "EndingHandlers.h"
#include "serial.h"

namespace {

// The rates a user can ask the module for, as its table has them.
const int kRates[] = {110,    300,    600,    1200,   2400,   4800,   9600,    19200,
                      38400,  57600,  115200, 128000, 256000, 500000, 1000000};

int List()
{
    char names[kSerialListedPortCount][kSerialPortNameSize];
    const int count = SerialListPorts(names);
    for (int i = 0; i < count; ++i) printf("%s%s", i ? " " : "", names[i]);
    printf("\n");
    return 0;
}

int Describe(int port, bool info)
{
    SerialPortSurvey survey;
    SerialSurveyPorts(&survey);
    if (port < 0 || port >= kSerialListedPortCount || survey.described[port] != 1) {
        printf("absent\n");
        return 1;
    }
    const SerialPortInfo& described = survey.ports[port];
    if (info) {
        printf("COM%d: %s%s%s\n", port + 1, described.device, described.description[0] ? " — " : "",
               described.description);
    } else if (described.held) {
        printf("held %s\n", described.holder[0] ? described.holder : "by another program");
    } else {
        printf("free\n");
    }
    return 0;
}

void WaitForStandardInput(bool everyLine, void (*atLine)(int), int port)
{
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
        if (everyLine && c == '\n') atLine(port);
    }
}

void DriveLines(int port)
{
    static const struct {
        bool dtr, rts;
    } states[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& s : states) {
        s.dtr ? SerialSetDtr(port) : SerialClearDtr(port);
        s.rts ? SerialSetRts(port) : SerialClearRts(port);
        printf("%sdtr=%d rts=%d: dsr=%d cts=%d", &s == states ? "" : "; ", s.dtr, s.rts,
               SerialDsrOn(port), SerialCtsOn(port));
    }
    printf("\n");
    fflush(stdout);
}

int Relay(int port)
{
    if (SerialOpen(port, 115200) != 0) return 1;
    printf("held\n");
    fflush(stdout);
    unsigned char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
    const bool sent = SerialWrite(port, all, sizeof all) == static_cast<int>(sizeof all);
    std::string arrived;
    bool said = false;
    auto say = [&] {
        printf("%sread ", sent ? "" : "write failed; ");
        for (unsigned char byte : arrived) printf("%02x", byte);
        printf("\n");
        fflush(stdout);
        said = true;
    };
    // Polls as the window does, until standard input closes.
    for (;;) {
        unsigned char buf[512];
        const int n = SerialRead(port, buf, sizeof buf);
        arrived.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
        if (!said && arrived.size() >= sizeof all) say();
        pollfd in = {STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, n > 0 ? 0 : 50) > 0) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0) break;
        }
    }
    SerialClose(port);
    if (!said) say();
    return 0;
}

enum class End { Close, Exit };

int Open(int port, bool hold, bool lines, End end = End::Close)
{
    if (SerialOpen(port, 9600) != 0) return 1;  // the module has said why
    if (!hold) {
        SerialClose(port);
        printf("opened\n");
        return 0;
    }
    printf("held\n");
    fflush(stdout);
    WaitForStandardInput(lines, DriveLines, port);
    if (end == End::Exit) exit(0);
    SerialClose(port);
    return 0;
}

int Rates(int port, const std::vector<int>& rates)
{
    for (int rate : rates) {
        printf("%d: ", rate);
        fflush(stdout);
        if (SerialOpen(port, rate) == 0) {  // else the module says why
            printf("opened\n");
            SerialClose(port);
        }
    }
    fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program starts: whichever way it ends, an open port's marks go.
    InstallEndingHandlers();
    const char* action = argc >= 2 ? argv[1] : "";
    const int com = argc >= 3 ? atoi(argv[2]) : 1;
    const bool rates = strcmp(action, "rates") == 0;
    if ((argc > 3 && !rates) || com < 1 || com > kSerialPortCount) action = "";
    const int port = com - 1;
    if (strcmp(action, "list") == 0) return List();
    if (strcmp(action, "describe") == 0) return Describe(port, false);
    if (strcmp(action, "info") == 0) return Describe(port, true);
    if (strcmp(action, "open") == 0) return Open(port, false, false);
    if (strcmp(action, "hold") == 0) return Open(port, true, false);
    if (strcmp(action, "exit") == 0) return Open(port, true, false, End::Exit);
    if (strcmp(action, "lines") == 0) return Open(port, true, true);
    if (strcmp(action, "rates") == 0) {
        std::vector<int> chosen(std::begin(kRates), std::end(kRates));
        if (argc > 3) chosen.clear();
        for (int i = 3; i < argc; ++i) chosen.push_back(atoi(argv[i]));
        return Rates(port, chosen);
    }
    if (strcmp(action, "relay") == 0) return Relay(port);
    fprintf(stderr, "usage: port_probe list|describe|info|open|hold|exit|rates|lines|relay [com number [rate ...]]\n");
    return 2;
}
