// A flood of random bytes and a day of idle ticks, driven through the tick
// handler without waiting for the timer.
#include <gtest/gtest.h>
#include <malloc.h>
#include <random>

#include "emulation.h"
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

// What the field must show for `bytes` in the plain C locale, where every
// byte is one character: worked out here, apart from the program's decoder,
// so that a decoder that dropped or merged bytes cannot pass.
std::wstring OneCharacterPerByte(const std::string& bytes)
{
    std::wstring text;
    for (unsigned char byte : bytes) {
        text += byte == 0 ? L'\u2400' : byte < 0x80 ? static_cast<wchar_t>(byte) : L'\uFFFD';
    }
    return text;
}

TEST_F(FrameTest, FloodOfRandomBytesLosesNothingAndStaysBounded)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    ScopedLocale locale("C");
    ASSERT_TRUE(locale.ok());
    PtyPair pty;
    pty.AttachAs(1);
    Open();
    PressConnect(0);
    ASSERT_EQ(frame_->connectedPort(), 1);
    Ticker ticker(frame_);

    std::mt19937 random;
    std::string chunk(512, '\0');
    auto flood = [&](int reads) {
        random.seed(20261220);
        for (int i = 0; i < reads; ++i) {
            for (char& byte : chunk) byte = static_cast<char>(random() & 0xFF);
            pty.Write(chunk);
            ASSERT_TRUE(WaitForInput(pty.slavePath(), chunk.size()));
            const size_t before = FieldText().size();
            ticker.Tick();
            const std::wstring shown = FieldText();
            ASSERT_TRUE(EndsWith(shown, OneCharacterPerByte(chunk) + L"\n")) << "read " << i;
            // Until the field is full it grows by exactly one character per
            // byte and one line feed.
            if (before + chunk.size() + 1 <= static_cast<size_t>(ReceivedField::kLimit)) {
                ASSERT_EQ(shown.size(), before + chunk.size() + 1) << "read " << i;
            }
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
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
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
