// The POSIX layer's own rules: mode strings, what it refuses, COM numbering,
// descriptions, last errors, handles, a device that goes, and the port's
// state from the moment it is opened.
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "com_names.h"
#include "comm_api.h"
#include "descriptors.h"
#include "emulation.h"
#include "port_records.h"
#include "pty_pair.h"
#include "tty_description.h"
#include "serial_tables.h"

namespace {

TEST(BuildCommDCB, ParsesEveryModeOfTheModuleTable)
{
    for (const BaudMode& entry : BaudModeTable) {
        DCB dcb;
        memset(&dcb, 0, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        CloseHandle(INVALID_HANDLE_VALUE);  // leaves a last error to clear
        ASSERT_TRUE(BuildCommDCBA(entry.mode, &dcb)) << entry.mode;
        EXPECT_EQ(GetLastError(), 0u);
        EXPECT_EQ(dcb.DCBlength, sizeof dcb);
        EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(entry.baud)) << entry.mode;
        EXPECT_EQ(dcb.ByteSize, 8) << entry.mode;
        EXPECT_EQ(dcb.Parity, NOPARITY);
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
        EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_ENABLE);
        EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_ENABLE);
        EXPECT_EQ(dcb.fBinary, 1u);
        EXPECT_EQ(dcb.fParity | dcb.fOutxCtsFlow | dcb.fOutX | dcb.fInX, 0u);
    }
}

// A device control block as BuildCommDCBA fills it for 9600 baud, changed
// by `change`.
DCB ModuleDcb(void (*change)(DCB*))
{
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    EXPECT_TRUE(BuildCommDCBA("baud=9600 data=8 parity=N stop=1 dtr=on rts=on", &dcb));
    change(&dcb);
    return dcb;
}

// Everything the module never asks of the layer is refused, not half done;
// each row is one call on a freshly opened port.
struct Refusal {
    const char* name;
    std::function<BOOL(HANDLE)> call;
};

Refusal Mode(const char* name, const char* text)
{
    return {name, [text](HANDLE) {
                DCB dcb;
                memset(&dcb, 0x5A, sizeof dcb);
                const DCB before = dcb;
                const BOOL ok = BuildCommDCBA(text, &dcb);
                EXPECT_EQ(memcmp(&dcb, &before, sizeof dcb), 0) << "block changed";
                return ok;
            }};
}

Refusal State(const char* name, void (*change)(DCB*))
{
    return {name, [change](HANDLE h) {
                DCB dcb = ModuleDcb(change);
                return SetCommState(h, &dcb);
            }};
}

Refusal Timeouts(const char* name, COMMTIMEOUTS to)
{
    return {name, [to](HANDLE h) mutable { return SetCommTimeouts(h, &to); }};
}

Refusal Escape(const char* name, DWORD function)
{
    return {name, [function](HANDLE h) { return EscapeCommFunction(h, function); }};
}

Refusal Open(const char* name, DWORD access, DWORD creation, DWORD flags)
{
    return {name, [=](HANDLE) {
                HANDLE other = CreateFileA("COM1", access, 0, nullptr, creation, flags, nullptr);
                if (other == INVALID_HANDLE_VALUE) return FALSE;
                CloseHandle(other);
                return TRUE;
            }};
}

class LayerRefusal : public testing::TestWithParam<Refusal> {
protected:
    void SetUp() override
    {
        pty_.AttachAs(1);
        handle_ = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
        ASSERT_NE(handle_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { EXPECT_TRUE(CloseHandle(handle_)); }

    PtyPair pty_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST_P(LayerRefusal, FailsWithInvalidParameterAndLeavesThePortWorking)
{
    const int fds = OpenDescriptorCount();
    EXPECT_FALSE(GetParam().call(handle_));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    // What the module does ask still works on the same handle.
    DCB dcb = ModuleDcb([](DCB*) {});
    EXPECT_TRUE(SetCommState(handle_, &dcb));
    COMMTIMEOUTS never = {MAXDWORD, 0, 0, 0, 0};
    EXPECT_TRUE(SetCommTimeouts(handle_, &never));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayerRefusal,
    testing::Values(
        Mode("EmptyMode", ""),
        Mode("BlankMode", "   "),
        Mode("RateAlone", "baud=9600"),
        Mode("NoRate", "baud= data=8 parity=N stop=1 dtr=on rts=on"),
        Mode("ZeroRate", "baud=0 data=8 parity=N stop=1 dtr=on rts=on"),
        Mode("NegativeRate", "baud=-1 data=8 parity=N stop=1 dtr=on rts=on"),
        Mode("RateWithLetters", "baud=96x0 data=8 parity=N stop=1 dtr=on rts=on"),
        Mode("RateBeyond32Bits", "baud=4294967296 data=8 parity=N stop=1 dtr=on rts=on"),
        Mode("7DataBits", "baud=9600 data=7 parity=N stop=1 dtr=on rts=on"),
        Mode("EvenParity", "baud=9600 data=8 parity=E stop=1 dtr=on rts=on"),
        Mode("2StopBits", "baud=9600 data=8 parity=N stop=2 dtr=on rts=on"),
        Mode("DTROff", "baud=9600 data=8 parity=N stop=1 dtr=off rts=on"),
        Mode("RTSHandshake", "baud=9600 data=8 parity=N stop=1 dtr=on rts=hs"),
        Mode("OtherLetterCase", "BAUD=9600 DATA=8 PARITY=N STOP=1 DTR=ON RTS=ON"),
        Mode("OtherOrder", "data=8 baud=9600 parity=N stop=1 dtr=on rts=on"),
        Mode("ExtraField", "baud=9600 data=8 parity=N stop=1 dtr=on rts=on xon=on"),
        Mode("OldForm", "9600,n,8,1"),
        Refusal{"NullMode", [](HANDLE) { DCB dcb = {}; return BuildCommDCBA(nullptr, &dcb); }},
        State("State7DataBits", [](DCB* d) { d->ByteSize = 7; }),
        State("StateOddParity", [](DCB* d) { d->Parity = 1; }),
        State("State2StopBits", [](DCB* d) { d->StopBits = 2; }),
        State("StateDTROff", [](DCB* d) { d->fDtrControl = 0; }),
        State("StateRTSHandshake", [](DCB* d) { d->fRtsControl = 2; }),
        State("StateCTSFlow", [](DCB* d) { d->fOutxCtsFlow = 1; }),
        State("StateDSRFlow", [](DCB* d) { d->fOutxDsrFlow = 1; }),
        State("StateXONXOFFOut", [](DCB* d) { d->fOutX = 1; }),
        State("StateXONXOFFIn", [](DCB* d) { d->fInX = 1; }),
        State("StateNoRate", [](DCB* d) { d->BaudRate = 0; }),
        Refusal{"StateNullBlock", [](HANDLE h) { return SetCommState(h, nullptr); }},
        Timeouts("WaitingReads", {0, 0, 0, 0, 0}),
        Timeouts("ReadTotalTimeOut", {MAXDWORD, MAXDWORD, 100, 0, 0}),
        Timeouts("ReadInterval", {50, 0, 0, 0, 0}),
        Timeouts("WriteMultiplier", {MAXDWORD, 0, 0, 10, 0}),
        Timeouts("WriteConstant", {MAXDWORD, 0, 0, 0, 500}),
        Refusal{"NullTimeOuts", [](HANDLE h) { return SetCommTimeouts(h, nullptr); }},
        Escape("SETXOFF", 1),
        Escape("SETXON", 2),
        Escape("SETBREAK", 8),
        Escape("CLRBREAK", 9),
        Escape("NoFunction", 0),
        Open("ReadOnlyOpen", GENERIC_READ, OPEN_EXISTING, 0),
        Open("WriteOnlyOpen", GENERIC_WRITE, OPEN_EXISTING, 0),
        Open("AllAccess", 0x10000000 /* GENERIC_ALL */, OPEN_EXISTING, 0),
        Open("CreatingOpen", GENERIC_READ | GENERIC_WRITE, 1 /* CREATE_NEW */, 0),
        Open("OverlappedOpen", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0x40000000),
        Open("QueryOnlyOpen", 0, OPEN_EXISTING, 0)),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A folder laid out like the kernel's tty class: each entry a folder, with a
// "device" link when hardware is behind it and a "type" file for UARTs.
class TtyClassTree : public testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/tessal-ttyclass-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + root_ + "'").c_str()), 0); }

    void Add(const std::string& name, bool device, int uartType = -1,
             const std::string& deviceDir = "/")
    {
        std::string entry = root_ + "/" + name;
        ASSERT_EQ(mkdir(entry.c_str(), 0755), 0);
        if (device) {
            ASSERT_EQ(symlink(deviceDir.c_str(), (entry + "/device").c_str()), 0);
        }
        if (uartType >= 0) {
            FILE* f = fopen((entry + "/type").c_str(), "w");
            ASSERT_NE(f, nullptr);
            fprintf(f, "%d\n", uartType);
            fclose(f);
        }
    }

    // Makes the folders of `path` below the tree's root and returns it whole.
    std::string Dir(const std::string& path)
    {
        std::string at = root_;
        for (size_t start = 0; start < path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            at += "/" + path.substr(start, end - start);
            mkdir(at.c_str(), 0755);
            start = end + 1;
        }
        return at;
    }
    // A USB device folder as the kernel makes it: idVendor always, the
    // strings only when the device has them.
    void UsbDevice(const std::string& path, const std::string& manufacturer,
                   const std::string& product)
    {
        const std::string dir = Dir(path);
        Write(dir + "/idVendor", "0403\n");
        if (!manufacturer.empty()) Write(dir + "/manufacturer", manufacturer + "\n");
        if (!product.empty()) Write(dir + "/product", product + "\n");
    }
    void Write(const std::string& file, const std::string& text)
    {
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }

    std::string root_;
};

TEST_F(TtyClassTree, NumbersRealDevicesInTheDocumentedOrder)
{
    Add("console", false);
    Add("ptmx", false);
    Add("tty0", false);
    Add("tty63", false);
    Add("ttyS0", true, 4);
    Add("ttyS1", true, 0);  // a placeholder slot with no UART behind it
    Add("ttyS31", true, 0);
    Add("ttyS2", true, 4);
    Add("ttyS10", true, 4);
    Add("ttyAMA0", true, 1);
    Add("ttyUSB1", true);
    Add("ttyUSB0", true);
    Add("ttyUSB10", true);
    Add("ttyACM0", true);
    Add("rfcomm0", true);
    EXPECT_EQ(ListSerialDevices(root_),
              (std::vector<std::string>{"ttyAMA0", "ttyS0", "ttyS2", "ttyS10", "ttyACM0", "ttyUSB0",
                                        "ttyUSB1", "ttyUSB10", "rfcomm0"}));
}

TEST_F(TtyClassTree, DescribesDevicesByWhatSysfsSays)
{
    // USB devices carry idVendor, and strings when their makers gave them.
    // The root hub has strings of the kernel's own.
    UsbDevice("devices/usb1", "Linux 6.1.0-13-amd64 xhci-hcd", "xHCI Host Controller");
    // A USB adapter: tty below its interface, strings on the USB device.
    UsbDevice("devices/usb1/1-1", "FTDI", "FT232R USB UART");
    Add("ttyUSB0", true, -1, Dir("devices/usb1/1-1/1-1:1.0/ttyUSB0"));
    // An ACM device whose product already names its maker; its interface
    // string is no port name, as the device has only one tty.
    UsbDevice("devices/usb1/1-2", "Raspberry Pi", "Raspberry Pi Pico  ");
    Write(Dir("devices/usb1/1-2/1-2:1.0") + "/interface", "Board CDC\n");
    Dir("devices/usb1/1-2/1-2:1.0/tty/ttyACM0");
    Dir("devices/usb1/1-2/1-2:1.1");
    Add("ttyACM0", true, -1, Dir("devices/usb1/1-2/1-2:1.0"));
    UsbDevice("devices/usb1/1-3", "", "CP2102 USB to UART Bridge Controller");
    Add("ttyUSB1", true, -1, Dir("devices/usb1/1-3/1-3:1.0/ttyUSB1"));
    // An adapter with no strings of its own is not named after the root hub.
    UsbDevice("devices/usb1/1-6", "", "");
    Add("ttyUSB5", true, -1, Dir("devices/usb1/1-6/1-6:1.0/ttyUSB5"));
    // A two-port adapter, whose interfaces name its ports.
    UsbDevice("devices/usb1/1-4", "FTDI", "Dual RS232-HS");
    Write(Dir("devices/usb1/1-4/1-4:1.0") + "/interface", "Port A\n");
    Write(Dir("devices/usb1/1-4/1-4:1.1") + "/interface", "Port B\n");
    Add("ttyUSB2", true, -1, Dir("devices/usb1/1-4/1-4:1.0/ttyUSB2"));
    Add("ttyUSB3", true, -1, Dir("devices/usb1/1-4/1-4:1.1/ttyUSB3"));
    // Adapters behind a hub: the hub's strings belong to the hub.
    UsbDevice("devices/usb1/1-5", "Generic", "USB2.0 Hub");
    UsbDevice("devices/usb1/1-5/1-5.2", "Prolific Technology Inc.", "USB-Serial Controller");
    Add("ttyUSB4", true, -1, Dir("devices/usb1/1-5/1-5.2/1-5.2:1.0/ttyUSB4"));
    UsbDevice("devices/usb1/1-5/1-5.3", "", "");
    Add("ttyUSB6", true, -1, Dir("devices/usb1/1-5/1-5.3/1-5.3:1.0/ttyUSB6"));
    // On-board UARTs: a known type, one this list has no name for, an empty
    // slot and a type that says nothing readable.
    Add("ttyS0", true, 4, Dir("devices/platform/serial8250/tty/ttyS0"));
    Add("ttyAMA0", true, 95, Dir("devices/platform/fe201000.serial/tty/ttyAMA0"));
    Add("ttyS1", true, 0, Dir("devices/platform/serial8250/tty/ttyS1"));
    Add("ttyS2", true, -1, Dir("devices/platform/serial8250/tty/ttyS2"));
    Write(root_ + "/ttyS2/type", "unknown\n");
    // A device that says nothing about itself.
    Add("rfcomm0", true, -1, Dir("devices/virtual/tty/rfcomm0"));

    const struct {
        const char* entry;
        const char* description;
    } cases[] = {
        {"ttyUSB0", "FTDI FT232R USB UART"},
        {"ttyACM0", "Raspberry Pi Pico"},
        {"ttyUSB1", "CP2102 USB to UART Bridge Controller"},
        {"ttyUSB5", ""},
        {"ttyUSB2", "FTDI Dual RS232-HS (Port A)"},
        {"ttyUSB3", "FTDI Dual RS232-HS (Port B)"},
        {"ttyUSB4", "Prolific Technology Inc. USB-Serial Controller"},
        {"ttyUSB6", ""},
        {"ttyS0", "16550A UART"},
        {"ttyAMA0", "UART type 95"},
        {"ttyS1", ""},
        {"ttyS2", ""},
        {"rfcomm0", ""},
        {"missing", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeTtyEntry(root_ + "/" + c.entry), c.description) << c.entry;
    }
    EXPECT_EQ(DescribeTtyEntry(""), "");
    // The COM-name rule reads the same entries the same way: the empty slot
    // and the unreadable type are no ports.
    const std::vector<std::string> listed = ListSerialDevices(root_);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "ttyS1"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "ttyS2"), 0);
    EXPECT_EQ(listed.front(), "ttyAMA0");
}

// A Raspberry Pi (3, 4, Zero 2 W): the PL011 and the mini UART, which the
// 8250 driver runs beside its empty slots, and udev's links naming which
// of them is on the GPIO header (serial0) and which is the other
// (serial1).
TEST_F(TtyClassTree, NamesARaspberryPisUartsByTheirDriversAndLinks)
{
    const auto bound = [this](const std::string& device, const std::string& driver) -> std::string {
        const std::string dir = Dir(device);
        EXPECT_EQ(symlink(Dir("bus/platform/drivers/" + driver).c_str(), (dir + "/driver").c_str()), 0);
        return dir;
    };
    Add("ttyAMA0", true, 32, bound("devices/platform/soc/fe201000.serial", "uart-pl011"));
    Add("ttyS0", true, 3, bound("devices/platform/soc/fe215040.serial", "bcm2835-aux-uart"));
    Add("ttyS1", true, 0, bound("devices/platform/serial8250", "serial8250"));
    Add("ttyS2", true, 0, Dir("devices/platform/serial8250"));
    // A PC's UART on the same driver keeps its type's name.
    Add("ttyS4", true, 4, bound("devices/pnp0/00:04", "serial"));
    const std::string dev = Dir("dev");
    const struct {
        const char* link;
        std::string target;
    } links[] = {
        {"serial0", "ttyS0"},  // as udev writes them, relative
        {"serial1", "ttyAMA0"},
        {"serial2", "/elsewhere/ttyS0"},  // a node of another folder
        {"serialx", "ttyS0"},             // no board's name
        {"serial10", dev + "/ttyS4"},     // absolute, in the same folder
    };
    for (const auto& link : links) {
        ASSERT_EQ(symlink(link.target.c_str(), (dev + "/" + link.link).c_str()), 0);
    }

    EXPECT_EQ(ListSerialDevices(root_), (std::vector<std::string>{"ttyAMA0", "ttyS0", "ttyS4"}));
    const struct {
        const char* entry;
        std::string description;
    } cases[] = {
        {"ttyAMA0", "PL011 UART (" + dev + "/serial1)"},
        {"ttyS0", "mini UART (" + dev + "/serial0)"},
        {"ttyS1", ""},
        {"ttyS2", ""},
        {"ttyS4", "16550A UART (" + dev + "/serial10)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeTtyEntry(root_ + "/" + c.entry, dev), c.description) << c.entry;
    }
    // Where udev makes no such links (a PC, the guest), nothing is added.
    EXPECT_EQ(DescribeTtyEntry(root_ + "/ttyS0", root_ + "/missing"), "mini UART");
}

TEST_F(TtyClassTree, NoFolderMeansNoDevices)
{
    EXPECT_TRUE(ListSerialDevices(root_ + "/missing").empty());
    EXPECT_TRUE(ListSerialDevices(root_).empty());
}

TEST(LastError, BelongsToTheCallingThread)
{
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD seenThere = 99;
    std::thread other([&] {
        DCB dcb = {};
        BuildCommDCBA(BaudModeTable[0].mode, &dcb);
        seenThere = GetLastError();
    });
    other.join();
    EXPECT_EQ(seenThere, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Handles, InvalidOnesFailCleanly)
{
    for (HANDLE h : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        DWORD n = 77;
        char buf[4];
        EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(WriteFile(h, buf, sizeof buf, &n, nullptr));
        DWORD status = 77;
        EXPECT_FALSE(GetCommModemStatus(h, &status));
        EXPECT_EQ(status, 0u);
        DCB dcb = {};
        BuildCommDCBA(BaudModeTable[0].mode, &dcb);
        EXPECT_FALSE(SetCommState(h, &dcb));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}


// Each handle stands for a record in a fixed table, far larger than the
// sixteen ports: once it is full (here, by records taken as opens under way
// on other threads would hold them) an open fails and takes nothing, and a
// record let go makes room again.
TEST(Handles, AFullTableRefusesAnOpenAndACloseMakesRoom)
{
    PtyPair pty;
    pty.AttachAs(1);
    const int fds = OpenDescriptorCount();
    std::vector<PortRecord*> held;
    for (int i = 0; i < 1000; ++i) {
        PortRecord* record = TakeRecord();
        if (record == nullptr) break;
        held.push_back(record);
    }
    EXPECT_GT(held.size(), static_cast<size_t>(kSerialPortCount));
    EXPECT_LT(held.size(), 1000u);
    EXPECT_EQ(CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    const std::string device = pty.slavePath();
    EXPECT_NE(access((TestLockFolder() + "/LCK.." + device.substr(device.rfind('/') + 1)).c_str(),
                     F_OK),
              0)
        << "a refused open left its lock file";

    CloseRecord(held.back());
    held.pop_back();
    HANDLE port =
        CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(port));
    for (PortRecord* record : held) CloseRecord(record);
    EXPECT_EQ(OpenDescriptorCount(), fds);
}

// Every call that takes a handle, made with one that is no longer open.
struct StaleCall {
    const char* name;
    std::function<BOOL(HANDLE)> call;
};

const StaleCall kStaleCalls[] = {
    {"ReadFile", [](HANDLE h) { char b[8]; DWORD n = 0; return ReadFile(h, b, sizeof b, &n, nullptr); }},
    {"WriteFile", [](HANDLE h) { DWORD n = 0; return WriteFile(h, "stale", 5, &n, nullptr); }},
    {"SetCommState", [](HANDLE h) { DCB dcb = ModuleDcb([](DCB* d) { d->BaudRate = 1200; }); return SetCommState(h, &dcb); }},
    {"SetCommTimeouts", [](HANDLE h) { COMMTIMEOUTS to = {MAXDWORD, 0, 0, 0, 0}; return SetCommTimeouts(h, &to); }},
    {"GetCommModemStatus", [](HANDLE h) { DWORD s = 0; return GetCommModemStatus(h, &s); }},
    {"EscapeCommFunction", [](HANDLE h) { return EscapeCommFunction(h, CLRDTR); }},
    {"CloseHandle", [](HANDLE h) { return CloseHandle(h); }},
};

// A closed handle's descriptor number is free for the next open anywhere in
// the process; the module keeps the old handle in its table all the same.
TEST(Handles, AClosedOneNeverReachesWhatWasOpenedSince)
{
    PtyPair closed;
    closed.AttachAs(1);
    HANDLE stale = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(stale, INVALID_HANDLE_VALUE);
    const int oldFd = DescriptorOpenOn(closed.slavePath());
    ASSERT_GE(oldFd, 0);
    PtyPair since;
    ASSERT_TRUE(CloseHandle(stale));

    // Another terminal now behind that very descriptor number, in the
    // state its own user left it, and a port of the layer's open beside it.
    const int other = open(since.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    if (other != oldFd) {
        ASSERT_EQ(dup2(other, oldFd), oldFd);
        close(other);
    }
    struct termios before = {};
    ASSERT_EQ(tcgetattr(oldFd, &before), 0);
    PtyPair open;
    open.AttachAs(2);
    HANDLE live = CreateFileA("COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(live, INVALID_HANDLE_VALUE);

    for (const StaleCall& c : kStaleCalls) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call(stale));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_NE(fcntl(oldFd, F_GETFD), -1) << "the descriptor was closed";
    EXPECT_EQ(since.Read(1, 200), "") << "a write reached the other terminal";
    EXPECT_EQ(open.Read(1, 200), "") << "a write reached the live port";
    struct termios after = {};
    ASSERT_EQ(tcgetattr(since.master(), &after), 0);
    EXPECT_TRUE(after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
                after.c_cflag == before.c_cflag && after.c_lflag == before.c_lflag &&
                memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0)
        << "the other terminal was set";
    close(oldFd);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(live, "live", 4, &n, nullptr));
    EXPECT_EQ(open.Read(4), "live");
    EXPECT_TRUE(CloseHandle(live));
}

// A pseudo-terminal whose far end closes is what a tty looks like once its
// USB adapter is unplugged: hung up, for good.
TEST(DeviceGone, ReadsAndWritesSayTheDeviceIsNotConnected)
{
    PtyPair pty;
    pty.AttachAs(1);
    const int before = OpenDescriptorCount();
    HANDLE h = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[8];
    DWORD n = 77;
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u) << "a quiet line is no failure";
    pty.CloseMaster();
    for (int i = 0; i < 2; ++i) {
        n = 77;
        EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    }
    // The device's descriptor and its lock's both go with the handle; of
    // what was open before, only the far end closed.
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(OpenDescriptorCount(), before - 1);
}

// A device that talks first: what it says between the open and the module's
// settings comes through untouched, and nothing of it goes back.
TEST(OpenedPort, BytesArrivingBeforeItsSettingsAreNeitherEchoedNorEdited)
{
    PtyPair pty;  // a fresh terminal: echo, line editing, CR to NL
    pty.AttachAs(1);
    HANDLE h = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::string talk = "boot\rA\x7f\x03\x15";  // CR, erase, interrupt, kill line
    pty.Write(talk);
    EXPECT_EQ(pty.Read(1, 300), "") << "echoed back to the device";
    std::string got;
    for (int i = 0; i < 100 && got.size() < talk.size(); ++i) {
        char buf[64];
        DWORD n = 0;
        ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
        got.append(buf, n);
        if (n == 0) usleep(10000);
    }
    EXPECT_EQ(got, talk);
    EXPECT_TRUE(CloseHandle(h));
}

}  // namespace
