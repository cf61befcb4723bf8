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
        const std::vector<std::string> surveyed(survey.names, survey.names + survey.count);
        if (Written() != surveyed) {
            ADD_FAILURE() << "the survey lists " << testing::PrintToString(surveyed)
                          << ", SerialListPorts " << testing::PrintToString(Written());
        }
    }
    std::vector<std::string> Written() const
    {
        return std::vector<std::string>(names, names + (count < 0 ? 0 : count));
    }
};

// What the survey says of `port` (0 ... 8), as the list's tooltip shows it.
inline SerialPortInfo Described(int port)
{
    const Listing list;
    EXPECT_EQ(list.survey.described[port], 1) << "COM" << port + 1 << " was not described";
    return list.survey.ports[port];
}
