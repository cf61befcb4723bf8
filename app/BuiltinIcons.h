// The application icon compiled into the program, for systems where the
// installed icon theme does not have it, and the sizes the theme has it in.
// Generated at build time from resources/icons.
#pragma once

#include <cstddef>

struct BuiltinIcon {
    int size;  // width and height in pixels
    const unsigned char* png;
    std::size_t length;
};

extern const BuiltinIcon kBuiltinIcons[];
extern const int kBuiltinIconCount;

extern const int kThemeIconSizes[];
extern const int kThemeIconSizeCount;
