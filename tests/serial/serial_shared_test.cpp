// The serial module's cases that hold on every platform, compiled into the
// Linux suite and the Windows suite alike.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "capture.h"
#include "emulation.h"
#include "handle_count.h"
#include "port_listing.h"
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
    EXPECT_LE(HandleCountBackAt(handles), handles);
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
    EXPECT_LE(HandleCountBackAt(handles), handles);
}

// An adapter unplugged and plugged back while open: the next read or write
// finds its handle dead and closes it, once, and the port opens again under
// its name.
TEST_F(SharedSerial, DeviceGoneWhileOpenClosesThePortWhichThenOpensAgain)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    if (!CanReplug()) GTEST_SKIP() << "hanging up a port takes the machine's root";
    const int handles = OpenHandleCount();
    ASSERT_EQ(SerialOpen(kSilentPort, 9600), 0);
    ports_.Replug(kSilentPort);
    StdoutCapture out;
    unsigned char buf[16];
    EXPECT_EQ(SerialRead(kSilentPort, buf, sizeof buf), 0);
    const unsigned char byte = 'x';
    SerialWrite(kSilentPort, &byte, 1);
    EXPECT_EQ(SerialRead(kSilentPort, buf, sizeof buf), 0);
    const std::string said = out.Finish();
    if (SerialIsOpen(kSilentPort) == 1 &&
        WineDiffers("on a hung-up port a read succeeds with nothing and a write fails with "
                    "ERROR_NOT_READY, none of the errors by which Windows' serial drivers "
                    "report a removed device, so the port stays open")) {
        SerialClose(kSilentPort);
    } else {
        EXPECT_EQ(said, "comport lost\n");
        EXPECT_EQ(SerialIsOpen(kSilentPort), 0);
        EXPECT_LE(HandleCountBackAt(handles), handles) << "the dead handle is still open";
    }
    ASSERT_EQ(SerialOpen(kSilentPort, 9600), 0);
    ports_.SilentFarEndSends("back");
    EXPECT_EQ(ReadFromPort(kSilentPort, 4, kPatienceMs), "back");
    SerialClose(kSilentPort);
    EXPECT_LE(HandleCountBackAt(handles), handles);
}

class SerialOpenRate : public testing::TestWithParam<int> {
protected:
    Ports ports_;
};

TEST_P(SerialOpenRate, LeavesRaw8N1AndNonBlockingReads)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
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
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    ASSERT_EQ(SerialOpen(kSilentPort, 9600), 0);
    unsigned char buf[512];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SerialRead(kSilentPort, buf, sizeof buf), 0);
    EXPECT_EQ(SerialRead(kSilentPort, buf, 0), 0);
    // Far below the 200 ms poll period; a blocking read would never return.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    SerialClose(kSilentPort);
}

class BytesBothWays : public testing::TestWithParam<Payload> {
protected:
    Ports ports_;
};

TEST_P(BytesBothWays, GoOutUnchanged)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    if (!CanDriveSilentFarEnd()) GTEST_SKIP() << "no far end to watch on this machine";
    const std::string& payload = GetParam().bytes;
    ASSERT_EQ(SerialOpen(kSilentPort, 115200), 0);
    EXPECT_EQ(SerialWrite(kSilentPort, reinterpret_cast<const unsigned char*>(payload.data()),
                          static_cast<int>(payload.size())),
              static_cast<int>(payload.size()));
    EXPECT_EQ(ports_.SilentFarEndTook(payload.size()), payload);
    SerialClose(kSilentPort);
}

TEST_P(BytesBothWays, ComeInUnchanged)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    if (!CanDriveSilentFarEnd()) GTEST_SKIP() << "no far end to drive on this machine";
    const std::string& payload = GetParam().bytes;
    ASSERT_EQ(SerialOpen(kSilentPort, 115200), 0);
    ports_.SilentFarEndSends(payload);
    EXPECT_EQ(ReadFromPort(kSilentPort, payload.size(), kPatienceMs), payload);
    SerialClose(kSilentPort);
}

TEST_P(BytesBothWays, MakeTheRoundTripThroughAnEchoUnchanged)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    const std::string& payload = GetParam().bytes;
    ASSERT_EQ(SerialOpen(kEchoPort, 115200), 0);
    EXPECT_EQ(SerialWrite(kEchoPort, reinterpret_cast<const unsigned char*>(payload.data()),
                          static_cast<int>(payload.size())),
              static_cast<int>(payload.size()));
    EXPECT_EQ(ReadFromPort(kEchoPort, payload.size(), kPatienceMs), payload);
    SerialClose(kEchoPort);
}

INSTANTIATE_TEST_SUITE_P(Payloads, BytesBothWays, testing::ValuesIn(AwkwardPayloads()),
                         [](const testing::TestParamInfo<Payload>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SharedSerial, TextGoesOutUpToItsNulAndModemLinesAnswer)
{
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    ASSERT_EQ(SerialOpen(kEchoPort, 115200), 0);
    EXPECT_EQ(SerialWriteText(kEchoPort, "text\0more"), 0);
    EXPECT_EQ(ReadFromPort(kEchoPort, 4, kPatienceMs), "text");
    char lines[80];
    snprintf(lines, sizeof lines, "DCD %d, DSR %d, CTS %d", SerialDcdOn(kEchoPort),
             SerialDsrOn(kEchoPort), SerialCtsOn(kEchoPort));
    WineDiffers(std::string("modem lines of a pseudo-terminal read as ") + lines +
                ": Wine's own answer for a device without modem lines");
    SerialClose(kEchoPort);
}

std::vector<Present> PlatformPresentRows()
{
    std::vector<Present> rows;
    for (const Present& row : PresentPortRows()) {
        if (CanPresent(row.coms)) rows.push_back(row);
    }
    return rows;
}

class PresentPorts : public testing::TestWithParam<Present> {};

TEST_P(PresentPorts, DiscoveryListsThemInOrderAndLeavesTheRestAlone)
{
    const Present& c = GetParam();
    const std::unique_ptr<Scope> present = PresentOnly(c.coms);
    const int handles = OpenHandleCount();

    Listing list;
    EXPECT_EQ(list.count, static_cast<int>(c.listed.size()));
    EXPECT_EQ(list.Written(), c.listed);
    for (int slot = list.count; slot < kNameSlots; ++slot) {
        EXPECT_STREQ(list.names[slot], kUntouched) << "slot " << slot;
    }
    EXPECT_LE(HandleCountBackAt(handles), handles);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresentPorts, testing::ValuesIn(PlatformPresentRows()),
    [](const testing::TestParamInfo<Present>& info) {
        std::string name = "Com";
        for (int com : info.param.coms) name += "_" + std::to_string(com);
        return info.param.coms.empty() ? std::string("None") : name;
    });

std::vector<Holder> PlatformHolders()
{
    std::vector<Holder> holders;
    for (Holder h : kHolders) {
        if (CanHold(h)) holders.push_back(h);
    }
    return holders;
}

class HeldPort : public testing::TestWithParam<Holder> {
protected:
    Ports ports_;
};

TEST_P(HeldPort, OpenIsRefusedWithItsLineUntilReleased)
{
    // As root, the layer sees the terminal's exclusive mode by asking for it.
    if (GetParam() == Holder::ExclusiveMode) SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    const int handles = OpenHandleCount();
    std::unique_ptr<Scope> held = ports_.Hold(kEchoPort, GetParam());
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
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    held.reset();
    ASSERT_EQ(SerialOpen(kEchoPort, 9600), 0);
    SerialClose(kEchoPort);
    EXPECT_LE(HandleCountBackAt(handles), handles);
}

TEST_P(HeldPort, DiscoveryLeavesItOutUntilReleased)
{
    std::unique_ptr<Scope> held = ports_.Hold(kEchoPort, GetParam());
    const std::vector<std::string> whileHeld = Listing().Written();
    // A terminal's exclusive mode cannot be seen without opening the
    // device, which discovery never does; this process's own terminal, in
    // that mode alone, is listed.
    const bool seen = GetParam() != Holder::ExclusiveMode;
    const bool wineListsIt = seen && whileHeld.size() == 2 &&
                             WineDiffers("a query-only open of a held port reports no error, so "
                                         "discovery lists it; Windows leaves it out");
    if (!wineListsIt) {
        const std::vector<std::string> expected =
            seen ? std::vector<std::string>{"COM7"} : std::vector<std::string>{"COM4", "COM7"};
        EXPECT_EQ(whileHeld, expected);
    }
    held.reset();
    EXPECT_EQ(Listing().Written(), (std::vector<std::string>{"COM4", "COM7"}));
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldPort, testing::ValuesIn(PlatformHolders()),
                         [](const testing::TestParamInfo<Holder>& info) {
                             return std::string(HolderName(info.param));
                         });

}  // namespace
}  // namespace serial_test
