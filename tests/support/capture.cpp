#include "capture.h"

#include <cstdio>
#include <stdexcept>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

StdoutCapture::StdoutCapture()
{
    fflush(stdout);
    file_ = tmpfile();
    if (file_ == nullptr) throw std::runtime_error("cannot capture standard output");
    saved_ = dup(fileno(stdout));
    if (saved_ < 0 || dup2(fileno(file_), fileno(stdout)) < 0) {
        fclose(file_);
        throw std::runtime_error("cannot capture standard output");
    }
}

StdoutCapture::~StdoutCapture() { Finish(); }

#ifndef _WIN32
std::string StdoutCapture::Written() const
{
    std::string text;
    char buf[4096];
    ssize_t n;
    // pread leaves the offset that stdout goes on writing at alone.
    while ((n = pread(fileno(file_), buf, sizeof buf, static_cast<off_t>(text.size()))) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}
#endif

std::string StdoutCapture::Finish()
{
    if (saved_ < 0) return {};
    fflush(stdout);
    dup2(saved_, fileno(stdout));
    close(saved_);
    saved_ = -1;
    std::string text;
    rewind(file_);
    for (int c; (c = fgetc(file_)) != EOF;) {
#ifdef _WIN32
        // The C runtime writes standard output in text mode: a line ends in
        // CR LF there.
        if (c == '\r') continue;
#endif
        text.push_back(static_cast<char>(c));
    }
    fclose(file_);
    file_ = nullptr;
    return text;
}
