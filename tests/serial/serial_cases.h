// Cases the serial module must answer the same way on every platform.
#pragma once

#include <climits>
#include <string>
#include <vector>

struct BadArgument {
    int port;
    int baud;
    const char* line;
};

// Rejected before any device is touched, with the one line each prints.
inline const BadArgument kBadArguments[] = {
    {16, 9600, "illegal comport number"},
    {-1, 9600, "illegal comport number"},
    {INT_MIN, 9600, "illegal comport number"},
    {INT_MAX, 9600, "illegal comport number"},
    // The port check comes first, so a bad rate is not even mentioned.
    {16, 12345, "illegal comport number"},
    {-1, 14400, "illegal comport number"},
    {2, 14400, "invalid baudrate"},
    {2, 0, "invalid baudrate"},
    {2, -9600, "invalid baudrate"},
    {2, 230400, "invalid baudrate"},
    {2, 28800, "invalid baudrate"},
    {0, INT_MAX, "invalid baudrate"},
    {15, INT_MIN, "invalid baudrate"},
};

inline const int kTableRates[] = {110,   300,   600,    1200,   2400,   4800,   9600,   19200,
                                  38400, 57600, 115200, 128000, 256000, 500000, 1000000};

struct Payload {
    const char* name;
    std::string bytes;
};

// Bytes that a cooked terminal would translate, swallow or act on, and one
// of every value.
inline std::vector<Payload> AwkwardPayloads()
{
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    return {
        {"EveryByteValue", all},
        {"Nul", std::string("AB\0CD", 5)},
        {"LineEnds", "line\r\nnext\rlast\n"},
        {"FlowAndSignalCharacters", "\x11\x13\x03\x04\x1a\x7f\x1b[0m"},
        {"LongRunOfFF", std::string(4000, '\xff')},
    };
}

// The COM ports present, and what discovery lists of them: COM1 ... COM9
// only, in order, whatever order they appeared in.
struct Present {
    std::vector<int> coms;
    std::vector<std::string> listed;
};

inline const std::vector<Present>& PresentPortRows()
{
    static const std::vector<Present> rows = {
        {{}, {}},
        {{4, 7}, {"COM4", "COM7"}},
        {{7, 4}, {"COM4", "COM7"}},
        {{12}, {}},
        {{9, 10, 16}, {"COM9"}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9},
         {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}},
    };
    return rows;
}

// Another holder of a port's device: a second handle of this process (on
// Linux through another COM number that names the same device), another
// process's flock, a terminal of this process in exclusive mode, another
// process that only has the device open, or one that only put its lock file
// in the lock folder.
enum class Holder {
    AnotherHandle,
    OtherProcessFlock,
    ExclusiveMode,
    OtherProcessOpenFile,
    OtherProcessLockFile
};

inline const Holder kHolders[] = {Holder::AnotherHandle, Holder::OtherProcessFlock,
                                  Holder::ExclusiveMode, Holder::OtherProcessOpenFile,
                                  Holder::OtherProcessLockFile};

inline const char* HolderName(Holder holder)
{
    static const char* const names[] = {"AnotherHandle", "OtherProcessFlock", "ExclusiveMode",
                                        "OtherProcessOpenFile", "OtherProcessLockFile"};
    return names[static_cast<int>(holder)];
}
