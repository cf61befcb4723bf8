#include "PortSurveyTask.h"

#include <system_error>

PortSurveyTask::PortSurveyTask()
{
    try {
        Look = std::thread([this]() noexcept { SerialSurveyPorts(&Survey); });
    } catch (const std::system_error&) {
        // No thread to spare: Await makes the look.
    }
}

PortSurveyTask::~PortSurveyTask()
{
    if (Look.joinable()) Look.join();
}

SerialPortSurvey PortSurveyTask::Await()
{
    if (Look.joinable()) {
        Look.join();
    } else if (!Made) {
        SerialSurveyPorts(&Survey);
    }
    Made = true;
    return Survey;
}
