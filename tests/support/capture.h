// Captures what the process writes to standard output, C stdio included.
#pragma once

#include <cstdio>
#include <string>

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Stops capturing and returns everything written since construction.
    std::string Finish();

private:
    int saved_ = -1;
    FILE* file_ = nullptr;
};
