// What the process has open, for tests that check no descriptor leaks.
#pragma once

#include <string>

// Number of descriptors this process has open.
int OpenDescriptorCount();

// The descriptor of this process that has `path` open, or -1.
int DescriptorOpenOn(const std::string& path);
