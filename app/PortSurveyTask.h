// The look at the ports that the port list and its tooltip show at
// start-up. It is nearly all waiting on the kernel (its list of flocks, and
// every other process's open files), and the window needs none of it until
// the list is filled, so it runs on a thread of its own from the program's
// first moment, beside the toolkit's own start-up and the building of the
// window. That thread is the one that reads: on Linux, where the machine
// is busy, the serial module spreads the reads over more, the look's thread
// among them, and no thread waits on another but for the look's end.
#pragma once

#include <thread>

#include "serial.h"

class PortSurveyTask {
public:
    // Starts the look; without a thread to spare, it is made when awaited.
    // A look that was started is waited for when its task goes, taken or
    // not, so it never outlives the program's start.
    PortSurveyTask();
    ~PortSurveyTask();
    PortSurveyTask(const PortSurveyTask&) = delete;
    PortSurveyTask& operator=(const PortSurveyTask&) = delete;

    // The ports as the look found them, once it has ended.
    SerialPortSurvey Await();

private:
    SerialPortSurvey Survey{};
    bool Made = false;
    std::thread Look;
};
