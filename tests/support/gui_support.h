// Driving a real TessalFrame on the toolkit's event loop.
#pragma once

#include <functional>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/window.h>

class TessalFrame;

// Starts the toolkit for a test or benchmark binary; false without a display.
bool StartToolkit(int& argc, char** argv);
void StopToolkit();

// Delivers poll ticks to a frame through its event table, as its own timer
// does, without waiting for the timer.
class Ticker {
public:
    explicit Ticker(TessalFrame* frame);
    void Tick();

private:
    TessalFrame* frame_;
    wxTimer timer_;
};

// Delivers a command event (button or menu) with `id` to the frame.
void DeliverCommand(TessalFrame* frame, wxEventType type, int id);

// Runs the toolkit's event loop until `done` holds or `timeoutMs` passed,
// looking at `done` every `periodMs`. Returns whether `done` held.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs, int periodMs = 5);

// Runs the toolkit's event loop for `ms` milliseconds.
void RunLoopFor(int ms);

// A control of the frame, found by its window name.
template <typename T>
T* Control(wxWindow* frame, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, frame));
}
