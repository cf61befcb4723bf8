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

// Bytes that a cooked terminal would translate, swallow or act on, and one
// of every value.
inline std::vector<std::string> AwkwardPayloads()
{
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    return {
        all,
        std::string("AB\0CD", 5),
        "line\r\nnext\rlast\n",
        "\x11\x13\x03\x04\x1a\x7f\x1b[0m",
        std::string(4000, '\xff'),
    };
}
