// A port as the platform layer alone leaves it, for the checks on real
// drivers of the moment between the open and the module's settings:
//   layer_open <com number>
// opens COMn for reading and writing as the module does, says "opened",
// and keeps it so, unread and unconfigured, until standard input closes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "comm_api.h"

int main(int argc, char** argv)
{
    const int com = argc == 2 ? atoi(argv[1]) : 0;
    if (com < 1 || com > 16) {
        fprintf(stderr, "usage: layer_open <com number>\n");
        return 2;
    }
    const std::string name = "COM" + std::to_string(com);
    HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        printf("refused: %u\n", static_cast<unsigned>(GetLastError()));
        return 1;
    }
    printf("opened\n");
    fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    return CloseHandle(port) ? 0 : 1;
}
