// The shared serial cases' ports on Windows: run_wine_tests.sh has mapped
// COM4 and COM7 to pseudo-terminal pairs whose far ends pty_peer plays, so
// there is nothing to set up here. The runner also tells where pty_peer
// takes commands and records what each far end received; those are Linux
// paths, which Wine shows on drive Z:. On a Windows machine with its own
// COM4 and COM7 neither is there, and the cases that need them are left out.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#include "patience.h"
#include "serial_ports.h"
#include "serial_tables.h"

namespace serial_test {

namespace {

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The Linux path in the runner's variable `name` as Wine shows it; empty
// when the runner set none.
std::string RunnerPath(const char* name, const char* below = "")
{
    const char* path = getenv(name);
    if (path == nullptr || path[0] != '/') return {};
    return std::string("Z:") + path + below;
}

long FileSize(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fclose(f);
    return size;
}

// pty_peer's record of what COM7's far end (its pair 1) received.
std::string SilentRecord() { return RunnerPath("TESSAL_PEER_STATE", "/1.received"); }

class NoScope : public Scope {};

class SecondHandle : public Scope {
public:
    explicit SecondHandle(int port)
        : handle_(CreateFileA(&PortNameTable[port * kPortNameSlotSize],
                              GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr))
    {
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
    }
    ~SecondHandle() override { CloseHandle(handle_); }

private:
    HANDLE handle_;
};

}  // namespace

// Where the record stood when the case began: earlier cases' bytes are not
// this one's.
struct Ports::Far {
    long recordAt = 0;
};

Ports::Ports() : far_(std::make_unique<Far>())
{
    if (CanDriveSilentFarEnd()) far_->recordAt = FileSize(SilentRecord());
}

Ports::~Ports() = default;

std::string Ports::SilentFarEndTook(size_t count)
{
    std::string got;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (FILE* f = fopen(SilentRecord().c_str(), "rb")) {
            fseek(f, far_->recordAt + static_cast<long>(got.size()), SEEK_SET);
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
            fclose(f);
        }
        if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    far_->recordAt += static_cast<long>(got.size());
    return got;
}

void Ports::SilentFarEndSends(const std::string& bytes)
{
    std::string command = "send 1 ";
    for (unsigned char byte : bytes) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", byte);
        command += hex;
    }
    command += "\n";
    FILE* in = fopen(RunnerPath("TESSAL_PEER_IN").c_str(), "wb");
    ASSERT_NE(in, nullptr) << "pty_peer's command pipe";
    EXPECT_EQ(fwrite(command.data(), 1, command.size(), in), command.size());
    fclose(in);
}

void Ports::Replug(int port)
{
    // Done once the far end has answered the command with its line.
    const std::string out = RunnerPath("TESSAL_PEER_OUT");
    auto answers = [&] {
        long count = 0;
        if (FILE* f = fopen(out.c_str(), "rb")) {
            char line[64];
            while (fgets(line, sizeof line, f) != nullptr) count += strcmp(line, "done\n") == 0;
            fclose(f);
        }
        return count;
    };
    const long before = answers();
    FILE* in = fopen(RunnerPath("TESSAL_PEER_IN").c_str(), "wb");
    ASSERT_NE(in, nullptr) << "pty_peer's command pipe";
    fprintf(in, "hangup %d\n", port == kEchoPort ? 0 : 1);
    fclose(in);
    for (int i = 0; i < 200 && answers() <= before; ++i) Sleep(50);
    EXPECT_GT(answers(), before) << "the far end did not hang up";
}

std::unique_ptr<Scope> Ports::Hold(int port, Holder)
{
    return std::make_unique<SecondHandle>(port);
}

bool CanDriveSilentFarEnd()
{
    return !RunnerPath("TESSAL_PEER_STATE").empty() && !RunnerPath("TESSAL_PEER_IN").empty();
}

// The runner says whether its far ends may hang up a port, which takes the
// machine's root.
bool CanReplug()
{
    const char* can = getenv("TESSAL_PEER_HANGUP");
    return CanDriveSilentFarEnd() && !RunnerPath("TESSAL_PEER_OUT").empty() && can != nullptr &&
           strcmp(can, "1") == 0;
}

bool CanHold(Holder holder) { return holder == Holder::AnotherHandle; }

bool CanPresent(const std::vector<int>& coms)
{
    // The runner's two ports; the order they appeared in means nothing here.
    return coms == std::vector<int>{4, 7};
}

std::unique_ptr<Scope> PresentOnly(const std::vector<int>&) { return std::make_unique<NoScope>(); }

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
