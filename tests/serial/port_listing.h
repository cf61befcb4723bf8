// One call of discovery into the window's ten name slots, one more than it
// may ever write, each marked so that a slot it wrote can be told apart.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "serial.h"

constexpr char kUntouched[] = "~";
constexpr int kNameSlots = kSerialListedPortCount + 1;

struct Listing {
    char names[kNameSlots][kSerialPortNameSize];
    int count;

    Listing()
    {
        for (auto& slot : names) strcpy(slot, kUntouched);
        count = SerialListPorts(names);
    }
    std::vector<std::string> Written() const
    {
        return std::vector<std::string>(names, names + (count < 0 ? 0 : count));
    }
};
