// What the shared cases count to see that nothing leaks: the descriptors
// (Linux, descriptors.cpp) or handles (Windows, tests/win/handle_count_win.cpp)
// the process has open.
#pragma once

int OpenHandleCount();
