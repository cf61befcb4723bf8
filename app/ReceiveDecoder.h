// Turns the bytes of successive reads into text in the locale's encoding,
// without losing any of them.
#pragma once

#include <cstddef>
#include <string>

class ReceiveDecoder {
public:
    // Shown for a NUL byte, which would otherwise end the text.
    static constexpr wchar_t kNulSymbol = L'\u2400';
    // Shown for each byte that does not decode.
    static constexpr wchar_t kReplacement = L'\uFFFD';

    // The text of `bytes`, continuing a character that the previous read
    // cut off. A character cut off at the end is kept back for the next read.
    std::wstring Decode(const unsigned char* bytes, size_t count);

    // Most bytes kept back for the next read: one partial character of any
    // locale's encoding.
    static constexpr size_t kMaxPending = 8;

    size_t pending() const { return pendingCount_; }

private:
    unsigned char pending_[kMaxPending] = {};
    size_t pendingCount_ = 0;
};
