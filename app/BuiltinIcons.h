// The application icon compiled into the program, for systems where the
// installed icon theme does not have it.
#pragma once

#include <cstddef>

struct BuiltinIcon {
    const unsigned char* png;
    std::size_t length;
};

extern const BuiltinIcon kBuiltinIcons[];
extern const int kBuiltinIconCount;
