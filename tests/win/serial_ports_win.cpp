// The shared serial cases' ports on Windows: run_wine_tests.sh has mapped
// COM4 and COM7 to pseudo-terminal pairs whose far ends pty_peer plays, so
// there is nothing to set up here.
#include <windows.h>

#include <cstdio>
#include <gtest/gtest.h>

#include "serial_ports.h"
#include "serial_tables.h"

namespace serial_test {

namespace {

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

struct Ports::Far {};

Ports::Ports() = default;
Ports::~Ports() = default;

void Ports::ExpectOpenedAt(int port, int rate) const
{
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(PortHandleTable[port], &dcb));
    const bool wineDropsRate =
        static_cast<int>(dcb.BaudRate) != rate && rate > 115200 && dcb.BaudRate == 38400 &&
        WineDiffers("rate " + std::to_string(rate) +
                    " reads back as 38400 after SetCommState reported success; Windows keeps it");
    if (!wineDropsRate) {
        EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(rate));
    }
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fOutxCtsFlow | dcb.fOutX | dcb.fInX, 0u);
    COMMTIMEOUTS to = {};
    ASSERT_TRUE(GetCommTimeouts(PortHandleTable[port], &to));
    EXPECT_EQ(to.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(to.ReadTotalTimeoutMultiplier | to.ReadTotalTimeoutConstant |
                  to.WriteTotalTimeoutMultiplier | to.WriteTotalTimeoutConstant,
              0u);
}

bool WineDiffers(const std::string& difference)
{
    if (!UnderWine()) return false;
    printf("[wine] %s\n", difference.c_str());
    fflush(stdout);
    return true;
}

}  // namespace serial_test
