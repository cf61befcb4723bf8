// Discovery on Windows: the system's own probe of each port, which asks for
// no access to it. Windows users know their COM names from the system's own
// device list, so the ports go undescribed.
#include "port_survey.h"

#include <cstdio>
#include <cstring>

#include "comm_api.h"

void SurveyComPorts(SerialPortSurvey* survey)
{
    for (int i = 1; i <= kSerialListedPortCount; ++i) {
        survey->described[i - 1] = -1;
        char name[kSerialPortNameSize];
        snprintf(name, sizeof name, "COM%d", i);
        // A port that is there but held by another program refuses even
        // this probe, with an error of its own.
        HANDLE handle = CreateFileA(name, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (GetLastError() == 0) {
            memcpy(survey->names[survey->count], name, strlen(name) + 1);
            ++survey->count;
        }
        CloseHandle(handle);
    }
}
