// Turning received bytes into the field's text: every byte shows, and a
// character split between reads joins.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ReceiveDecoder.h"
#include "scoped_locale.h"

namespace {

// Reads as they arrive, and the text each must give.
struct Decoding {
    const char* name;
    const char* locale;
    std::vector<std::string> reads;
    std::vector<std::wstring> shown;
    size_t pendingAtEnd;
};

class ReceiveConversion : public testing::TestWithParam<Decoding> {};

TEST_P(ReceiveConversion, EveryByteShowsAndSplitCharactersJoin)
{
    const Decoding& c = GetParam();
    ScopedLocale locale(c.locale);
    ASSERT_TRUE(locale.ok());
    ASSERT_EQ(c.reads.size(), c.shown.size());
    ReceiveDecoder decoder;
    for (size_t i = 0; i < c.reads.size(); ++i) {
        const std::string& read = c.reads[i];
        EXPECT_EQ(decoder.Decode(reinterpret_cast<const unsigned char*>(read.data()), read.size()),
                  c.shown[i])
            << "read " << i;
    }
    EXPECT_EQ(decoder.pending(), c.pendingAtEnd);
}

using S = std::string;
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveConversion,
    testing::Values(
        Decoding{"Utf8Text", "C.UTF-8", {"h\xc3\xa9llo \xe2\x82\xac"}, {L"h\u00e9llo \u20ac"}, 0},
        Decoding{"NulShowsAndTheRestToo", "C.UTF-8", {S("AB\0CD", 5)}, {L"AB\u2400CD"}, 0},
        Decoding{"SplitThreeByteCharacter", "C.UTF-8", {"A\xe2\x82", "\xac" "B"},
                 {L"A", L"\u20acB"}, 0},
        Decoding{"SplitFourByteCharacter", "C.UTF-8", {"\xf0", "\x9f\x98", "\x80!"},
                 {L"", L"", L"\U0001F600!"}, 0},
        Decoding{"CutOffAtTheEndIsKeptBack", "C.UTF-8", {"ok\xf0\x9f"}, {L"ok"}, 2},
        Decoding{"EmptyReadKeepsWhatWasKeptBack", "C.UTF-8", {"\xe2", "", "\x82\xac"},
                 {L"", L"", L"\u20ac"}, 0},
        Decoding{"BadBytesEachShowOnce", "C.UTF-8", {"x\xff\xfey\x80"}, {L"x\uFFFD\uFFFDy\uFFFD"}, 0},
        Decoding{"NoCharactersBeyondUnicode", "C.UTF-8",
                 {"\xed\xa0\x80|\xf8\x88\x80\x80\x80|\xf4\x90\x80\x80"},
                 {L"\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD"}, 0},
        Decoding{"CutOffThenBroken", "C.UTF-8", {"\xe2\x82", "A"}, {L"", L"\uFFFD\uFFFDA"}, 0},
        Decoding{"PlainCLocale", "C", {S("abc\x80\xe9\0z", 7)}, {L"abc\uFFFD\uFFFD\u2400z"}, 0}),
    [](const testing::TestParamInfo<Decoding>& info) { return std::string(info.param.name); });

}  // namespace
