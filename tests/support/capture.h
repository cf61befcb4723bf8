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

#ifndef _WIN32
    // What has reached the file so far, as a log of the process would show
    // it: nothing still waiting in stdio's buffer.
    std::string Written() const;
#endif

private:
    int saved_ = -1;
    FILE* file_ = nullptr;
};
