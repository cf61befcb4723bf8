#include "PortSurveyTask.h"

namespace {

SerialPortSurvey SurveyPorts()
{
    SerialPortSurvey survey{};
    SerialSurveyPorts(&survey);
    return survey;
}

}  // namespace

PortSurveyTask::PortSurveyTask()
    : Look(std::async(std::launch::async | std::launch::deferred, SurveyPorts))
{
}

SerialPortSurvey PortSurveyTask::Await() { return Look.get(); }
