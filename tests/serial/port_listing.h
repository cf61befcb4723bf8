// The port list, as the window takes it (one survey of the ports, for the
// list and its tooltip), and as the one call of discovery writes it into the
// window's ten name slots, one more than it may ever write, each marked so
// that a slot it wrote can be told apart. The two must agree.
#pragma once

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "serial.h"

constexpr char kUntouched[] = "~";
constexpr int kNameSlots = kSerialListedPortCount + 1;

struct Listing {
    char names[kNameSlots][kSerialPortNameSize];
    int count;
    SerialPortSurvey survey;

    Listing()
    {
        for (auto& slot : names) strcpy(slot, kUntouched);
        SerialSurveyPorts(&survey);
        count = SerialListPorts(names);
        const std::vector<std::string> surveyed = Surveyed();
        if (Written() != surveyed) {
            ADD_FAILURE() << "the survey lists " << testing::PrintToString(surveyed)
                          << ", SerialListPorts " << testing::PrintToString(Written());
        }
    }
    std::vector<std::string> Surveyed() const { return AsStrings(survey.names, survey.count); }
    std::vector<std::string> Written() const { return AsStrings(names, count); }

    // The first <n> slots (none when <n> is an error), one name at a time
    // into room made first. Built from the slots as a range, inlined here,
    // GCC 16 warns of a delete of a pointer inside the vector's block
    // (-Wfree-nonheap-object) on the path where copying a name throws: the
    // pointer it follows there is the copy's cursor, not the block, which
    // the vector frees from its start; this form gives it no such path.
    static std::vector<std::string> AsStrings(const char (*slots)[kSerialPortNameSize], int n)
    {
        std::vector<std::string> strings;
        if (n <= 0) return strings;
        strings.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) strings.emplace_back(slots[i]);
        return strings;
    }
};

// What the survey says of `port` (0 ... 8), as the list's tooltip shows it.
inline SerialPortInfo Described(int port)
{
    const Listing list;
    EXPECT_EQ(list.survey.described[port], 1) << "COM" << port + 1 << " was not described";
    return list.survey.ports[port];
}
