#include "gui_support.h"

#include <chrono>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "TessalFrame.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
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

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs)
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
    check.Start(5);
    loop.Run();
    check.Stop();
    return held;
}

void RunLoopFor(int ms)
{
    // One wake-up at the end, so that the loop itself adds no work to what
    // the program does meanwhile.
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    end.StartOnce(ms);
    loop.Run();
}
