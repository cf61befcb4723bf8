#include "gui_support.h"

#include <algorithm>
#include <chrono>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "TessalFrame.h"

namespace {

// Starts as the application does, without its window.
class TestApp : public wxApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

}  // namespace

bool StartToolkit(int& argc, char** argv)
{
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) return false;
    return wxTheApp->CallOnInit();
}

void StopToolkit()
{
    wxTheApp->OnExit();
    wxEntryCleanup();
}

// A timer that is never started, only there to stamp the events with the
// poll timer's id.
Ticker::Ticker(TessalFrame* frame) : frame_(frame), timer_(frame, TessalFrame::ID_POLL_TIMER) {}

void Ticker::Tick()
{
    wxTimerEvent tick(timer_);
    frame_->GetEventHandler()->ProcessEvent(tick);
}

void DeliverCommand(TessalFrame* frame, wxEventType type, int id)
{
    wxCommandEvent event(type, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

namespace {

// Runs the loop, looking at `done` every `periodMs`, until it holds or the
// time is up.
bool RunLoop(const std::function<bool()>& done, int timeoutMs, int periodMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool held = done();
    if (held) return true;
    wxGUIEventLoop loop;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        held = done();
        if (held || std::chrono::steady_clock::now() >= deadline) loop.Exit();
    });
    check.Start(periodMs);
    loop.Run();
    check.Stop();
    return held;
}

}  // namespace

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs, int periodMs)
{
    return RunLoop(done, timeoutMs, periodMs);
}

void RunLoopFor(int ms)
{
    // Few wake-ups, so that the loop itself adds next to no work to what the
    // program does meanwhile.
    RunLoop([] { return false; }, ms, std::max(1, std::min(ms, 50)));
}
