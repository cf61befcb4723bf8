// Devices that vanish, ports that another program holds, and a far end that
// stops reading: the window keeps working through all of them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "capture.h"
#include "descriptors.h"
#include "emulation.h"
#include "frame_fixture.h"
#include "other_program.h"
#include "pty_pair.h"

namespace {

double CpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The share of one core the process takes while `run` runs.
template <typename Run>
double ShareOfACore(Run run)
{
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (CpuSeconds() - cpu) / wall;
}

TEST_F(FrameTest, DeviceVanishingWhileConnectedClosesThePortAndConnectOpensItWhenBack)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    PtyPair unplugged;
    unplugged.AttachAs(4);
    const std::string oldNode = unplugged.slavePath();
    Open();
    PressConnect(0);
    ASSERT_EQ(frame_->connectedPort(), 4);
    unplugged.Write("before");
    ASSERT_TRUE(RunLoopUntil([&] { return EndsWith(ShownBytes(), L"before"); }, kPatienceMs));
    // What 15 ticks on a quiet port cost here and now: on a machine whose
    // every core is busy, a tick takes several times the processor time it
    // takes on an idle one.
    const double quiet = ShareOfACore([] { RunLoopFor(3000); });

    StdoutCapture out;
    unplugged.CloseMaster();
    const size_t shown = FieldText().size();
    const auto ticksSinceLoss = [&] { return FieldText().size() - shown; };
    // Counted as seldom as the quiet run wakes, so that the test's own looks
    // at the field do not weigh on the figure.
    const double gone =
        ShareOfACore([&] { RunLoopUntil([&] { return ticksSinceLoss() >= 15; }, kPatienceMs, 50); });

    // The dead descriptor went at the first tick that met it, not at Quit, so
    // the system is free to give the device back its old name; the window is
    // as before Connect, and says so once.
    EXPECT_EQ(out.Finish(), "comport lost\n");
    EXPECT_EQ(frame_->connectedPort(), 0);
    EXPECT_EQ(DescriptorOpenOn(oldNode), -1);
    // The ticks go on, each adding its line feed and nothing else, and the
    // process spends nearly all of that time waiting: a busy loop would take
    // a whole core, 15 ticks take about 1% of one (5% under the sanitizers),
    // and no more than the same ticks took while the port was there.
    const std::wstring after = FieldText().substr(shown);
    EXPECT_GE(after.size(), 15u);
    EXPECT_EQ(after.find_first_not_of(L'\n'), std::wstring::npos);
    EXPECT_LT(gone, std::max(0.25, 1.5 * quiet))
        << "CPU share while the device is gone (" << quiet << " while it was there)";
    PressSend();
    EXPECT_EQ(frame_->connectedPort(), 0);

    // Plugged back in under the same COM name: Connect opens it, and what it
    // sends arrives.
    PtyPair replugged;
    replugged.AttachAs(4);
    PressConnect(0);
    ASSERT_EQ(frame_->connectedPort(), 4);
    replugged.Write("after");
    EXPECT_TRUE(RunLoopUntil([&] { return EndsWith(ShownBytes(), L"after"); }, kPatienceMs));
    EXPECT_TRUE(QuitEndsTheMainLoop());
    EXPECT_EQ(DescriptorOpenOn(replugged.slavePath()), -1);
}

TEST_F(FrameTest, PortHeldByAnotherProgramRefusesUntilItIsReleased)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    PtyPair pty;
    pty.AttachAs(5);
    Open();
    ASSERT_EQ(Entries(), std::vector<std::string>{"COM5"});
    OtherProgram other(pty.slavePath());
    ASSERT_TRUE(other.Holds(5));

    StdoutCapture out;
    PressConnect(0);
    EXPECT_EQ(out.Finish(), "unable to open comport\n");
    EXPECT_EQ(frame_->connectedPort(), 0);
    EXPECT_EQ(FieldText(), L"");

    other.Release();
    PressConnect(0);
    EXPECT_EQ(frame_->connectedPort(), 5);
    EXPECT_EQ(FieldText(), L"5");
}

// Sends `message` while the far end reads nothing; a helper thread starts
// reading after `patienceMs`. Returns whether Send had to wait for it.
class StalledFarEnd : public FrameTest {
protected:
    bool SendHadToWait(const std::string& message, int patienceMs, std::string* arrived)
    {
        std::atomic<bool> returned{false};
        std::atomic<bool> waited{false};
        std::thread reader([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
            while (!returned && std::chrono::steady_clock::now() < until) usleep(1000);
            waited = !returned;
            *arrived = pty_.Read(message.size(), 10000);
        });
        Message()->ChangeValue(message);
        PressSend();
        returned = true;
        reader.join();
        return waited;
    }

    void SetUp() override
    {
        SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
        pty_.AttachAs(2);
        Open();
        PressConnect(0);
        ASSERT_EQ(frame_->connectedPort(), 2);
    }

    PtyPair pty_;
};

std::string Text(size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; ++i) text.push_back(i % 10 == 9 ? ' ' : static_cast<char>('a' + i % 10));
    return text;
}

TEST_F(StalledFarEnd, MessageThatFitsTheKernelBufferReturnsAtOnce)
{
    const std::string message = Text(4000);
    std::string arrived;
    EXPECT_FALSE(SendHadToWait(message, 3000, &arrived));
    EXPECT_EQ(arrived, message);
}

TEST_F(StalledFarEnd, LargerMessageWaitsUntilTheFarEndReadsAndLosesNothing)
{
    const std::string message = Text(60000);
    std::string arrived;
    EXPECT_TRUE(SendHadToWait(message, 300, &arrived));
    EXPECT_EQ(arrived, message);
}

}  // namespace
