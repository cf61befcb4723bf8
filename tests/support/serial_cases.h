// Cases the serial module must answer the same way on every platform.
#pragma once

#include <climits>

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
