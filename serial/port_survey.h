// The platform's part of discovery: one file per system.
#pragma once

#include "serial.h"

// Fills the zeroed `survey`, as SerialSurveyPorts says.
void SurveyComPorts(SerialPortSurvey* survey);
