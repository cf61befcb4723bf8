// The serial module's cases that hold on every platform, compiled into the
// Linux suite and the Windows suite alike.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "capture.h"
#include "handle_count.h"
#include "port_read.h"
#include "serial.h"
#include "serial_cases.h"
#include "serial_ports.h"
#include "serial_tables.h"

namespace serial_test {
namespace {

struct TableSnapshot {
    HANDLE handles[kSerialPortCount];
    char mode[kModeBufferSize];

    TableSnapshot()
    {
        memcpy(handles, PortHandleTable, sizeof handles);
        memcpy(mode, ModeBuffer, sizeof mode);
    }
    bool operator==(const TableSnapshot& other) const
    {
        return memcmp(handles, other.handles, sizeof handles) == 0 &&
               memcmp(mode, other.mode, sizeof mode) == 0;
    }
};

class SerialOpenArguments : public testing::TestWithParam<BadArgument> {
protected:
    Ports ports_;
};

TEST_P(SerialOpenArguments, RejectsWithItsLineAndTouchesNoTable)
{
    const BadArgument& c = GetParam();
    // A mode string of an earlier open must survive a rejected one.
    strcpy(ModeBuffer, "earlier mode");
    TableSnapshot before;
    const int handles = OpenHandleCount();

    StdoutCapture out;
    EXPECT_EQ(SerialOpen(c.port, c.baud), 1);
    EXPECT_EQ(out.Finish(), std::string(c.line) + "\n");
    EXPECT_TRUE(TableSnapshot() == before);
    EXPECT_EQ(OpenHandleCount(), handles);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialOpenArguments, testing::ValuesIn(kBadArguments),
    [](const testing::TestParamInfo<BadArgument>& info) {
        auto text = [](int v) {
            return v < 0 ? "minus" + std::to_string(-static_cast<long long>(v)) : std::to_string(v);
        };
        return "Port_" + text(info.param.port) + "_Baud_" + text(info.param.baud);
    });

class SharedSerial : public testing::Test {
protected:
    Ports ports_;
};

TEST_F(SharedSerial, AbsentPortLeavesInvalidHandleAndTheModeString)
{
    const int handles = OpenHandleCount();
    StdoutCapture out;
    EXPECT_EQ(SerialOpen(2, 9600), 1);
    EXPECT_EQ(out.Finish(), "unable to open comport\n");
    EXPECT_EQ(PortHandleTable[2], INVALID_HANDLE_VALUE);
    EXPECT_STREQ(ModeBuffer, "baud=9600 data=8 parity=N stop=1 dtr=on rts=on");
    EXPECT_EQ(OpenHandleCount(), handles);
}

class SerialOpenRate : public testing::TestWithParam<int> {
protected:
    Ports ports_;
};

TEST_P(SerialOpenRate, LeavesRaw8N1AndNonBlockingReads)
{
    const int rate = GetParam();
    StdoutCapture out;
    ASSERT_EQ(SerialOpen(kSilentPort, rate), 0);
    EXPECT_EQ(out.Finish(), "");
    EXPECT_EQ(std::string(ModeBuffer),
              "baud=" + std::to_string(rate) + " data=8 parity=N stop=1 dtr=on rts=on");
    ports_.ExpectOpenedAt(kSilentPort, rate);
    SerialClose(kSilentPort);
}

INSTANTIATE_TEST_SUITE_P(EveryTableRate, SerialOpenRate, testing::ValuesIn(kTableRates),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param);
                         });

TEST_F(SharedSerial, ReadWithNothingWaitingReturnsZeroAtOnce)
{
    ASSERT_EQ(SerialOpen(kSilentPort, 9600), 0);
    unsigned char buf[512];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SerialRead(kSilentPort, buf, sizeof buf), 0);
    EXPECT_EQ(SerialRead(kSilentPort, buf, 0), 0);
    // Far below the 200 ms poll period; a blocking read would never return.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    SerialClose(kSilentPort);
}

TEST_F(SharedSerial, BytesGoOutAndComeBackUnchanged)
{
    ASSERT_EQ(SerialOpen(kEchoPort, 115200), 0);
    for (const std::string& payload : AwkwardPayloads()) {
        EXPECT_EQ(SerialWrite(kEchoPort, reinterpret_cast<const unsigned char*>(payload.data()),
                              static_cast<int>(payload.size())),
                  static_cast<int>(payload.size()));
        EXPECT_EQ(ReadFromPort(kEchoPort, payload.size(), kPatienceMs), payload);
    }
    EXPECT_EQ(SerialWriteText(kEchoPort, "text\0more"), 0);
    EXPECT_EQ(ReadFromPort(kEchoPort, 4, kPatienceMs), "text");
    char lines[80];
    snprintf(lines, sizeof lines, "DCD %d, DSR %d, CTS %d", SerialDcdOn(kEchoPort),
             SerialDsrOn(kEchoPort), SerialCtsOn(kEchoPort));
    WineDiffers(std::string("modem lines of a pseudo-terminal read as ") + lines +
                ": Wine's own answer for a device without modem lines");
    SerialClose(kEchoPort);
}

TEST_F(SharedSerial, PortHeldByAnotherOpenIsRefused)
{
    HANDLE other = CreateFileA("\\\\.\\COM4", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    StdoutCapture out;
    const int result = SerialOpen(kEchoPort, 9600);
    const std::string line = out.Finish();
    if (result == 0 && WineDiffers("a second open of a COM port that is open succeeds: Wine "
                                   "does not enforce share mode 0 for serial devices; "
                                   "Windows refuses it")) {
        SerialClose(kEchoPort);
    } else {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(line, "unable to open comport\n");
    }
    CloseHandle(other);
    ASSERT_EQ(SerialOpen(kEchoPort, 9600), 0);
    SerialClose(kEchoPort);
}

constexpr char kUntouched[] = "~";
constexpr int kNameSlots = kSerialListedPortCount + 1;

TEST_F(SharedSerial, DiscoveryListsOnlyComFourAndSeven)
{
    char names[kNameSlots][kSerialPortNameSize];
    for (auto& slot : names) strcpy(slot, kUntouched);
    ASSERT_EQ(SerialListPorts(names), 2);
    EXPECT_STREQ(names[0], "COM4");
    EXPECT_STREQ(names[1], "COM7");
    for (int i = 2; i < kNameSlots; ++i) EXPECT_STREQ(names[i], kUntouched) << i;
}

TEST_F(SharedSerial, DiscoveryLeavesOutAPortThisProcessHolds)
{
    ASSERT_EQ(SerialOpen(kEchoPort, 9600), 0);
    char names[kNameSlots][kSerialPortNameSize] = {};
    const int count = SerialListPorts(names);
    const bool wineListsIt = count == 2 && WineDiffers("a query-only open of a held port "
                                                       "reports no error, so discovery lists "
                                                       "it; Windows leaves it out");
    if (!wineListsIt) {
        EXPECT_EQ(count, 1);
        EXPECT_STREQ(names[0], "COM7");
    }
    SerialClose(kEchoPort);
}

}  // namespace
}  // namespace serial_test
