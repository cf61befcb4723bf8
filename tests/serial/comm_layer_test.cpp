// The POSIX layer's own rules: mode strings, COM numbering, last errors.
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "com_names.h"
#include "comm_api.h"
#include "descriptors.h"
#include "pty_pair.h"
#include "tty_description.h"
#include "serial_tables.h"

namespace {

struct GoodMode {
    const char* mode;
    DWORD baud;
    BYTE size, parity, stop;
    DWORD dtr, rts;
};

TEST(BuildCommDCB, ParsesModeStrings)
{
    const GoodMode cases[] = {
        {"baud=9600 data=8 parity=N stop=1 dtr=on rts=on", 9600, 8, NOPARITY, ONESTOPBIT,
         DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE},
        {"baud=1000000 data=8 parity=N stop=1 dtr=on rts=on", 1000000, 8, NOPARITY, ONESTOPBIT,
         DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE},
        {"BAUD=300 DATA=7 PARITY=e STOP=2 DTR=OFF RTS=hs", 300, 7, EVENPARITY, TWOSTOPBITS,
         DTR_CONTROL_DISABLE, RTS_CONTROL_HANDSHAKE},
        {"  baud=110   data=5 parity=o stop=1.5 ", 110, 5, ODDPARITY, ONE5STOPBITS, 0, 0},
        {"parity=m", 0, 0, MARKPARITY, 0, 0, 0},
        {"parity=s rts=off", 0, 0, SPACEPARITY, 0, 0, RTS_CONTROL_DISABLE},
    };
    for (const GoodMode& c : cases) {
        DCB dcb;
        memset(&dcb, 0, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        SetLastError(1234);
        ASSERT_TRUE(BuildCommDCBA(c.mode, &dcb)) << c.mode;
        EXPECT_EQ(GetLastError(), 0u);
        EXPECT_EQ(dcb.DCBlength, sizeof dcb);
        EXPECT_EQ(dcb.BaudRate, c.baud) << c.mode;
        EXPECT_EQ(dcb.ByteSize, c.size) << c.mode;
        EXPECT_EQ(dcb.Parity, c.parity) << c.mode;
        EXPECT_EQ(dcb.StopBits, c.stop) << c.mode;
        EXPECT_EQ(dcb.fDtrControl, c.dtr) << c.mode;
        EXPECT_EQ(dcb.fRtsControl, c.rts) << c.mode;
        EXPECT_EQ(dcb.fBinary, 1u);
        EXPECT_EQ(dcb.fOutxCtsFlow | dcb.fOutX | dcb.fInX, 0u);
    }
    for (const BaudMode& entry : BaudModeTable) {
        DCB dcb = {};
        ASSERT_TRUE(BuildCommDCBA(entry.mode, &dcb));
        EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(entry.baud));
    }
}

TEST(BuildCommDCB, RejectsAnythingElseAndLeavesTheBlockAlone)
{
    const char* bad[] = {
        "", "   ", "baud", "baud=", "=9600", "baud=0", "baud=-1", "baud=96x0", "baud=4294967296",
        "data=4", "data=9", "data=88", "parity=x", "parity=NE", "stop=3", "stop=1.0",
        "dtr=maybe", "rts=tg", "xon=on", "9600,n,8,1", "baud=9600 data=8 parity=N junk",
        "baud=9600,data=8",
    };
    for (const char* mode : bad) {
        DCB dcb;
        memset(&dcb, 0x5A, sizeof dcb);
        DCB before = dcb;
        EXPECT_FALSE(BuildCommDCBA(mode, &dcb)) << '"' << mode << '"';
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << mode;
        EXPECT_EQ(memcmp(&dcb, &before, sizeof dcb), 0) << mode;
    }
    DCB dcb = {};
    EXPECT_FALSE(BuildCommDCBA(nullptr, &dcb));
}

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
    // A USB adapter: tty below its interface, strings on the USB device.
    const std::string ftdi = Dir("devices/usb1/1-1");
    Write(ftdi + "/manufacturer", "FTDI\n");
    Write(ftdi + "/product", "FT232R USB UART\n");
    Add("ttyUSB0", true, -1, Dir("devices/usb1/1-1/1-1:1.0/ttyUSB0"));
    // An ACM device whose product already names its maker.
    const std::string pico = Dir("devices/usb1/1-2");
    Write(pico + "/manufacturer", "Raspberry Pi\n");
    Write(pico + "/product", "Raspberry Pi Pico  \n");
    Add("ttyACM0", true, -1, Dir("devices/usb1/1-2/1-2:1.0"));
    const std::string onlyProduct = Dir("devices/usb1/1-3");
    Write(onlyProduct + "/product", "CP2102 USB to UART Bridge Controller\n");
    Add("ttyUSB1", true, -1, Dir("devices/usb1/1-3/1-3:1.0/ttyUSB1"));
    // On-board UARTs: a known type and one this list has no name for.
    Add("ttyS0", true, 4, Dir("devices/platform/serial8250/tty/ttyS0"));
    Add("ttyAMA0", true, 95, Dir("devices/platform/fe201000.serial/tty/ttyAMA0"));
    // A device that says nothing about itself.
    Add("rfcomm0", true, -1, Dir("devices/virtual/tty/rfcomm0"));

    const struct {
        const char* entry;
        const char* description;
    } cases[] = {
        {"ttyUSB0", "FTDI FT232R USB UART"},
        {"ttyACM0", "Raspberry Pi Pico"},
        {"ttyUSB1", "CP2102 USB to UART Bridge Controller"},
        {"ttyS0", "16550A UART"},
        {"ttyAMA0", "UART type 95"},
        {"rfcomm0", ""},
        {"missing", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeTtyEntry(root_ + "/" + c.entry), c.description) << c.entry;
    }
    EXPECT_EQ(DescribeTtyEntry(""), "");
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
        BuildCommDCBA("data=8", &dcb);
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
        BuildCommDCBA("baud=9600 data=8 parity=N stop=1", &dcb);
        EXPECT_FALSE(SetCommState(h, &dcb));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST(CreateFile, RejectsWhatThisLayerCannotDo)
{
    PtyPair pty;
    pty.AttachAs(1);
    struct Case {
        DWORD access, creation, flags, error;
    } cases[] = {
        {GENERIC_READ | GENERIC_WRITE, 1 /* CREATE_NEW */, 0, ERROR_INVALID_PARAMETER},
        {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, ERROR_INVALID_PARAMETER},
        {0x10000000 /* GENERIC_ALL */, OPEN_EXISTING, 0, ERROR_INVALID_PARAMETER},
    };
    int fds = OpenDescriptorCount();
    for (const Case& c : cases) {
        EXPECT_EQ(CreateFileA("COM1", c.access, 0, nullptr, c.creation, c.flags, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(OpenDescriptorCount(), fds);
}

TEST(SetCommTimeouts, SupportsImmediateAndWaitingReadsOnly)
{
    PtyPair pty;
    pty.AttachAs(1);
    HANDLE h = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    struct Case {
        COMMTIMEOUTS to;
        bool ok;
    } cases[] = {
        {{MAXDWORD, 0, 0, 0, 0}, true},
        {{0, 0, 0, 0, 0}, true},
        {{MAXDWORD, MAXDWORD, 100, 0, 0}, false},
        {{50, 0, 0, 0, 0}, false},
        {{MAXDWORD, 0, 0, 10, 0}, false},
        {{MAXDWORD, 0, 0, 0, 500}, false},
    };
    for (Case& c : cases) {
        EXPECT_EQ(SetCommTimeouts(h, &c.to), c.ok ? TRUE : FALSE);
        EXPECT_EQ(GetLastError(), c.ok ? 0u : ERROR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(CloseHandle(h));
}

}  // namespace
