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
