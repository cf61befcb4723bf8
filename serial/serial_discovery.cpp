// Port discovery: which of COM1 ... COM9 are there, and what each is, asked
// of the platform without reading or writing any of them.
#include "serial.h"

#include <cstring>

#include "port_survey.h"

void SerialSurveyPorts(SerialPortSurvey* survey)
{
    memset(survey, 0, sizeof *survey);
    SurveyComPorts(survey);
}

int SerialListPorts(char names[][kSerialPortNameSize])
{
    SerialPortSurvey survey;
    SerialSurveyPorts(&survey);
    for (int i = 0; i < survey.count; ++i) memcpy(names[i], survey.names[i], kSerialPortNameSize);
    return survey.count;
}
