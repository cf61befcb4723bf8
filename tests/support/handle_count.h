// What the shared cases count to see that nothing leaks: the descriptors
// (Linux, descriptors.cpp) or handles (Windows, tests/win/handle_count_win.cpp)
// the process has open.
#pragma once

#include <chrono>
#include <thread>

int OpenHandleCount();

// The count once it is back at `before` or below, or after a second the
// count it has then: the caller checks it is no more than `before`. A leak
// stays; a handle that a runtime of the process (the sanitizers', Wine's)
// holds for a moment beside the case does not, whether it was open when
// `before` was counted or opened since.
inline int HandleCountBackAt(int before)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int count = OpenHandleCount();
    while (count > before && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = OpenHandleCount();
    }
    return count;
}
