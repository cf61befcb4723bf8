#include "ReceiveDecoder.h"

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// The C library's UTF-8 decoder also takes encoded surrogates and the old
// five- and six-byte forms; neither is a character the field can show.
bool IsScalarValue(wchar_t wc)
{
    const unsigned long value = static_cast<unsigned long>(wc);
    return value < 0xD800 || (value > 0xDFFF && value <= 0x10FFFF);
}

}  // namespace

std::wstring ReceiveDecoder::Decode(const unsigned char* bytes, size_t count)
{
    // The kept-back bytes go in front, so a character split between reads
    // decodes exactly as it would have in one read.
    std::vector<char> input(pendingCount_ + count);
    if (pendingCount_ > 0) memcpy(input.data(), pending_, pendingCount_);
    if (count > 0) memcpy(input.data() + pendingCount_, bytes, count);
    pendingCount_ = 0;

    std::wstring text;
    text.reserve(input.size());
    size_t at = 0;
    while (at < input.size()) {
        // A fresh state for every character: after a bad byte, decoding
        // starts over at the next one instead of carrying a broken state.
        mbstate_t state;
        memset(&state, 0, sizeof state);
        wchar_t wc = 0;
        const size_t left = input.size() - at;
        const size_t used = mbrtowc(&wc, input.data() + at, left, &state);
        if (used == static_cast<size_t>(-2)) {
            if (left <= kMaxPending) {
                memcpy(pending_, input.data() + at, left);
                pendingCount_ = left;
                break;
            }
            text.push_back(kReplacement);
            ++at;
        } else if (used == static_cast<size_t>(-1) || !IsScalarValue(wc)) {
            text.push_back(kReplacement);
            ++at;
        } else if (used == 0) {
            text.push_back(kNulSymbol);
            ++at;
        } else {
            text.push_back(wc);
            at += used;
        }
    }
    return text;
}
