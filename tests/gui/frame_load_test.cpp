// A flood of random bytes and a day of idle ticks, driven through the tick
// handler without waiting for the timer.
#include <gtest/gtest.h>
#include <malloc.h>
#include <random>

#include "ReceiveDecoder.h"
#include "frame_fixture.h"
#include "pty_pair.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESSAL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSAL_ASAN 1
#endif
#endif
#ifdef TESSAL_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

size_t LiveHeapBytes()
{
#ifdef TESSAL_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST_F(FrameTest, FloodOfRandomBytesLosesNothingAndStaysBounded)
{
    ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.ok());
    PtyPair pty;
    pty.AttachAs(1);
    Open();
    PressConnect(0);
    ASSERT_EQ(frame_->connectedPort(), 1);
    Ticker ticker(frame_);

    // What each read must show: the same bytes, decoded in the same order.
    ReceiveDecoder expected;
    std::mt19937 random;
    std::string chunk(512, '\0');
    auto flood = [&](int reads) {
        random.seed(20261220);
        for (int i = 0; i < reads; ++i) {
            for (char& byte : chunk) byte = static_cast<char>(random() & 0xFF);
            pty.Write(chunk);
            ASSERT_TRUE(WaitForInput(pty.slavePath(), chunk.size()));
            ticker.Tick();
            const std::wstring text =
                expected.Decode(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
            const std::wstring shown = FieldText();
            ASSERT_TRUE(EndsWith(shown, text + L"\n")) << "read " << i;
            ASSERT_LE(static_cast<long>(shown.size()), ReceivedField::kLimit);
        }
    };
    // 2048 reads of 512 bytes: 1 MiB of every byte value, NUL included.
    flood(2048);
    // The toolkit caches what it needs to draw each character it has seen,
    // so the same megabyte again shows whether the program itself keeps any.
    const size_t heap = LiveHeapBytes();
    flood(2048);
    EXPECT_LT(static_cast<long>(LiveHeapBytes()) - static_cast<long>(heap), 256 * 1024);
}

TEST_F(FrameTest, DayOfIdleTicksKeepsTheFieldAtItsBoundAndAccepting)
{
    PtyPair pty;
    pty.AttachAs(3);
    Open();
    PressConnect(0);
    Ticker ticker(frame_);
    const std::wstring full(ReceivedField::kLimit, L'\n');
    constexpr long kDay = 24L * 60 * 60 * 5;
    for (long tick = 1; tick <= kDay; ++tick) {
        ticker.Tick();
        if (tick % 20000 == 0) {
            ASSERT_EQ(FieldText(), full) << "after " << tick << " ticks";
        }
    }
    pty.Write("still here");
    ASSERT_TRUE(WaitForInput(pty.slavePath(), 10));
    ticker.Tick();
    EXPECT_EQ(FieldText(), full.substr(11) + L"still here\n");
}

}  // namespace
