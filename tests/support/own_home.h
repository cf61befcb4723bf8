// A home of the test program's own. Whatever the program, the toolkit
// below it or a program it starts writes for the user lands there, never
// in the home of whoever runs the tests: fontconfig's caches above all,
// which an emulated 32-bit ARM build cannot share with this machine's and
// writes anew (into the user's cache, or as root into the machine's own).
#pragma once

#include <string>
#include <sys/types.h>

class OwnHome {
public:
    // Makes a folder in TMPDIR (or /tmp) and points HOME, the XDG base
    // folders and, unless one is given, fontconfig's file at it. Where it
    // cannot, it says so and ends the program: a test run in the user's
    // home, or half out of it, is not one to trust.
    OwnHome();
    // Removes it with all it holds; only in the process that made it, not
    // in a child forked since, which may end while the test goes on.
    ~OwnHome();
    OwnHome(const OwnHome&) = delete;
    OwnHome& operator=(const OwnHome&) = delete;

private:
    std::string path_;
    pid_t owner_ = 0;
};
