// Reading what a serial port has received, on any platform.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "patience.h"
#include "serial.h"

// Reads from the open `port` until at least `count` bytes came or
// `timeoutMs` passed, and returns all it read.
inline std::string ReadFromPort(int port, size_t count, int timeoutMs)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        unsigned char buf[512];
        const int n = SerialRead(port, buf, sizeof buf);
        got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}
