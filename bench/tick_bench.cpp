// Cost of one poll tick against how long the program has run.
//
// The frame is real and shown; ticks go through its event table as the
// timer's would. Each run first drives the frame through the ticks of the
// time it stands for (not timed), then times further ticks.
#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "TessalFrame.h"
#include "gui_support.h"
#include "pty_pair.h"

namespace {

constexpr long kTicksPerMinute = 60 * 5;

TessalFrame* ShownFrame()
{
    TessalFrame* frame = new TessalFrame(nullptr, wxID_ANY);
    frame->Show();
    RunLoopFor(50);
    return frame;
}

void Finish(benchmark::State& state, TessalFrame* frame)
{
    auto* field = Control<wxTextCtrl>(frame, "ID_RECBOX");
    state.counters["field_chars"] = static_cast<double>(field->GetLastPosition());
    frame->Destroy();
    RunLoopFor(20);
}

void BM_IdleTick(benchmark::State& state)
{
    TessalFrame* frame = ShownFrame();
    Ticker ticker(frame);
    for (long i = 0; i < state.range(0); ++i) ticker.Tick();
    for (auto _ : state) ticker.Tick();
    Finish(state, frame);
}
// Empty field, 1 minute, 1 hour, 24 hours of idle ticks.
BENCHMARK(BM_IdleTick)
    ->ArgName("idle_ticks")
    ->Arg(0)
    ->Arg(kTicksPerMinute)
    ->Arg(60 * kTicksPerMinute)
    ->Arg(24 * 60 * kTicksPerMinute)
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond);

// Connected to a pseudo-terminal that has `next()` waiting at every tick;
// the field is full before timing starts.
void TimeConnectedTicks(benchmark::State& state, const std::function<std::string()>& next)
{
    PtyPair pty;
    pty.AttachAs(1);
    TessalFrame* frame = ShownFrame();
    Control<wxComboBox>(frame, "ID_COMSEL")->SetSelection(0);
    DeliverCommand(frame, wxEVT_BUTTON, TessalFrame::ID_BUTTON1);
    Ticker ticker(frame);
    for (int i = 0; i < 2 * ReceivedField::kLimit; ++i) {
        pty.Write(next());
        ticker.Tick();
    }
    for (auto _ : state) {
        state.PauseTiming();
        pty.Write(next());
        state.ResumeTiming();
        ticker.Tick();
    }
    state.counters["connected"] = frame->connectedPort();
    Finish(state, frame);
}

// A full read of printable text at every tick.
void BM_FullReadTick(benchmark::State& state)
{
    std::string chunk(512, 'x');
    for (int i = 0; i < 512; ++i) chunk[i] = static_cast<char>('!' + i % 90);
    TimeConnectedTicks(state, [&] { return chunk; });
}
BENCHMARK(BM_FullReadTick)->Iterations(200)->Unit(benchmark::kMicrosecond);

// One new letter at every tick: a field of short lines whose text changes at
// every tick, the dearest content for the toolkit to lay out.
void BM_OneByteTick(benchmark::State& state)
{
    long sent = 0;
    TimeConnectedTicks(state, [&] { return std::string(1, static_cast<char>('a' + sent++ % 26)); });
}
BENCHMARK(BM_OneByteTick)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!StartToolkit(argc, argv)) return 1;
    DetachAllComPorts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopToolkit();
    return 0;
}
