// Fuzzes the turning of received bytes into the field's text, with the
// decoder's state carried from read to read as the window carries it.
//
// Input: one byte choosing the locale, one byte giving the number of reads
// to split into, that many bytes giving the split points, then the byte
// stream itself. For every split the text shown must equal the text of the
// whole stream decoded at once: a split may never change, drop or add
// anything.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ReceiveDecoder.h"

namespace {

const char* const kLocales[] = {"C.UTF-8", "C"};

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "receive_fuzz: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    static int current = -1;
    const int locale = data[0] & 1;
    if (locale != current) {
        Check(setlocale(LC_ALL, kLocales[locale]) != nullptr, "locale missing");
        current = locale;
    }
    const size_t splits = data[1] % 32;
    if (size < 2 + splits) return 0;
    const uint8_t* cuts = data + 2;
    const uint8_t* stream = cuts + splits;
    const size_t length = size - 2 - splits;

    ReceiveDecoder whole;
    const std::wstring expected = whole.Decode(stream, length);

    ReceiveDecoder reads;
    std::wstring shown;
    size_t at = 0;
    for (size_t i = 0; i < splits && at < length; ++i) {
        size_t n = cuts[i] % 17;
        if (n > length - at) n = length - at;
        shown += reads.Decode(stream + at, n);
        at += n;
    }
    shown += reads.Decode(stream + at, length - at);

    Check(shown == expected, "split reads decode differently from the whole stream");
    Check(reads.pending() == whole.pending(), "split reads keep back different bytes");
    Check(whole.pending() <= ReceiveDecoder::kMaxPending, "more kept back than one character");
    // Every byte is shown or kept back: in UTF-8 no character takes fewer
    // bytes than one, and in the plain C locale, where every byte is one
    // character, each byte is exactly one character and none is kept back.
    Check(expected.size() <= length, "more characters than bytes");
    if (std::string(kLocales[locale]) == "C") {
        Check(expected.size() == length && whole.pending() == 0,
              "a byte of the C locale is not exactly one character");
    }
    for (wchar_t c : expected) {
        Check(c != L'\0', "a NUL reached the text");
    }
    return 0;
}
