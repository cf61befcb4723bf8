// The serial module built for Windows, against the system's own serial API.
//
// Run by run_wine_tests.sh, which provides the ports: COM4 and COM7 are
// pseudo-terminals whose far end echoes every byte (COM4) or stays silent
// (COM7); no other COM port exists. Where Wine's serial driver answers
// differently from Windows, the test prints one "[wine]" line saying so.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <string>

#include "serial.h"
#include "serial_cases.h"
#include "serial_tables.h"

namespace {

constexpr int kEchoPort = 3;    // COM4
constexpr int kSilentPort = 6;  // COM7

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void WineNote(const std::string& what)
{
    printf("[wine] %s\n", what.c_str());
    fflush(stdout);
}

// What the module writes to standard output meanwhile.
class StdoutCapture {
public:
    StdoutCapture()
    {
        fflush(stdout);
        file_ = tmpfile();
        saved_ = _dup(_fileno(stdout));
        _dup2(_fileno(file_), _fileno(stdout));
    }
    std::string Finish()
    {
        fflush(stdout);
        _dup2(saved_, _fileno(stdout));
        _close(saved_);
        std::string text;
        rewind(file_);
        int c;
        while ((c = fgetc(file_)) != EOF) text.push_back(static_cast<char>(c));
        fclose(file_);
        // The C runtime writes text mode: a line ends in CR LF here.
        std::string lf;
        for (char ch : text) {
            if (ch != '\r') lf.push_back(ch);
        }
        return lf;
    }

private:
    FILE* file_;
    int saved_;
};

class SerialOpenArguments : public testing::TestWithParam<BadArgument> {};

TEST_P(SerialOpenArguments, RejectsWithItsLineAndTouchesNoTable)
{
    const BadArgument& c = GetParam();
    strcpy(ModeBuffer, "earlier mode");
    HANDLE handles[kSerialPortCount];
    memcpy(handles, PortHandleTable, sizeof handles);
    StdoutCapture out;
    EXPECT_EQ(SerialOpen(c.port, c.baud), 1);
    EXPECT_EQ(out.Finish(), std::string(c.line) + "\n");
    EXPECT_EQ(memcmp(handles, PortHandleTable, sizeof handles), 0);
    EXPECT_STREQ(ModeBuffer, "earlier mode");
}

INSTANTIATE_TEST_SUITE_P(Table, SerialOpenArguments, testing::ValuesIn(kBadArguments));

TEST(SerialOpen, AbsentPortLeavesInvalidHandleAndTheModeString)
{
    StdoutCapture out;
    EXPECT_EQ(SerialOpen(2, 9600), 1);
    EXPECT_EQ(out.Finish(), "unable to open comport\n");
    EXPECT_EQ(PortHandleTable[2], INVALID_HANDLE_VALUE);
    EXPECT_STREQ(ModeBuffer, "baud=9600 data=8 parity=N stop=1 dtr=on rts=on");
}

class SerialOpenRate : public testing::TestWithParam<int> {};

TEST_P(SerialOpenRate, LeavesThe8N1StateAndNonBlockingTimeouts)
{
    const int rate = GetParam();
    StdoutCapture out;
    ASSERT_EQ(SerialOpen(kSilentPort, rate), 0);
    EXPECT_EQ(out.Finish(), "");
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(PortHandleTable[kSilentPort], &dcb));
    if (static_cast<int>(dcb.BaudRate) != rate && UnderWine() && rate > 115200 &&
        dcb.BaudRate == 38400) {
        WineNote("rate " + std::to_string(rate) +
                 " reads back as 38400 after SetCommState reported success; Windows keeps it");
    } else {
        EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(rate));
    }
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fOutxCtsFlow | dcb.fOutX | dcb.fInX, 0u);
    COMMTIMEOUTS to = {};
    ASSERT_TRUE(GetCommTimeouts(PortHandleTable[kSilentPort], &to));
    EXPECT_EQ(to.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(to.ReadTotalTimeoutMultiplier | to.ReadTotalTimeoutConstant |
                  to.WriteTotalTimeoutMultiplier | to.WriteTotalTimeoutConstant,
              0u);
    SerialClose(kSilentPort);
}

INSTANTIATE_TEST_SUITE_P(EveryTableRate, SerialOpenRate, testing::ValuesIn(kTableRates));

TEST(SerialRead, NothingWaitingReturnsZeroAtOnce)
{
    ASSERT_EQ(SerialOpen(kSilentPort, 9600), 0);
    unsigned char buf[512];
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(SerialRead(kSilentPort, buf, sizeof buf), 0);
    EXPECT_LT(GetTickCount64() - start, 100u);
    SerialClose(kSilentPort);
}

std::string ReadBack(int port, size_t count)
{
    std::string got;
    const ULONGLONG until = GetTickCount64() + 3000;
    while (got.size() < count && GetTickCount64() < until) {
        unsigned char buf[512];
        int n = SerialRead(port, buf, sizeof buf);
        got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        if (n == 0) Sleep(1);
    }
    return got;
}

TEST(SerialIo, BytesGoOutAndComeBackUnchanged)
{
    ASSERT_EQ(SerialOpen(kEchoPort, 115200), 0);
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    for (const std::string& payload :
         {all, std::string("AB\0CD", 5), std::string("line\r\nnext\rlast\n"),
          std::string("\x11\x13\x03\x04\x1a\x7f")}) {
        EXPECT_EQ(SerialWrite(kEchoPort, reinterpret_cast<const unsigned char*>(payload.data()),
                              static_cast<int>(payload.size())),
                  static_cast<int>(payload.size()));
        EXPECT_EQ(ReadBack(kEchoPort, payload.size()), payload);
    }
    EXPECT_EQ(SerialWriteText(kEchoPort, "text\0more"), 0);
    EXPECT_EQ(ReadBack(kEchoPort, 4), "text");
    if (UnderWine()) {
        char lines[80];
        snprintf(lines, sizeof lines, "DCD %d, DSR %d, CTS %d", SerialDcdOn(kEchoPort),
                 SerialDsrOn(kEchoPort), SerialCtsOn(kEchoPort));
        WineNote(std::string("modem lines of a pseudo-terminal read as ") + lines +
                 ": Wine's own answer for a device without modem lines");
    }
    SerialClose(kEchoPort);
}

TEST(SerialOpen, PortHeldByAnotherOpenIsRefused)
{
    HANDLE other = CreateFileA("\\\\.\\COM4", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    StdoutCapture out;
    const int result = SerialOpen(kEchoPort, 9600);
    const std::string line = out.Finish();
    if (result == 0 && UnderWine()) {
        WineNote("a second open of a COM port that is open succeeds: Wine does not enforce "
                 "share mode 0 for serial devices; Windows refuses it");
        SerialClose(kEchoPort);
    } else {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(line, "unable to open comport\n");
    }
    CloseHandle(other);
    ASSERT_EQ(SerialOpen(kEchoPort, 9600), 0);
    SerialClose(kEchoPort);
}

TEST(Discovery, ListsOnlyComFourAndSeven)
{
    char names[10][kSerialPortNameSize];
    for (auto& slot : names) strcpy(slot, "~");
    ASSERT_EQ(SerialListPorts(names), 2);
    EXPECT_STREQ(names[0], "COM4");
    EXPECT_STREQ(names[1], "COM7");
    for (int i = 2; i < 10; ++i) EXPECT_STREQ(names[i], "~") << i;
}

TEST(Discovery, HeldPortIsLeftOut)
{
    ASSERT_EQ(SerialOpen(kEchoPort, 9600), 0);
    char names[10][kSerialPortNameSize] = {};
    const int count = SerialListPorts(names);
    if (count == 2 && UnderWine()) {
        WineNote("a query-only open of a held port reports no error, so discovery lists it; "
                 "Windows leaves it out");
    } else {
        EXPECT_EQ(count, 1);
        EXPECT_STREQ(names[0], "COM7");
    }
    SerialClose(kEchoPort);
}

}  // namespace
