#include "pty_pair.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <stdexcept>
#include <unistd.h>

#include "comm_api.h"
#include "comm_testing.h"

extern char** environ;

namespace {
const char kAbsentDevice[] = "/nonexistent/tessal-test/no-such-port";
}

PtyPair::PtyPair()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("cannot create a pseudo-terminal");
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no slave name");
    slavePath_ = name;
}

PtyPair::~PtyPair()
{
    for (int i = 0; i < attachedCount_; ++i) OverrideComDevice(attached_[i], kAbsentDevice);
    if (master_ >= 0) close(master_);
}

void PtyPair::AttachAs(int comNumber)
{
    OverrideComDevice(comNumber, slavePath_.c_str());
    attached_[attachedCount_++] = comNumber;
}

void PtyPair::CloseMaster()
{
    close(master_);
    master_ = -1;
}

void PtyPair::Write(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("write to pseudo-terminal failed");
        done += static_cast<size_t>(n);
    }
}

std::string PtyPair::Read(size_t count, int timeoutMs)
{
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        ssize_t n = read(master_, buf, std::min(sizeof buf, count - got.size()));
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

bool WaitForInput(const std::string& slavePath, size_t count, int timeoutMs)
{
    const int fd = DescriptorOpenOn(slavePath);
    if (fd < 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) == 0 && static_cast<size_t>(waiting) >= count) return true;
        usleep(1000);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

OtherProgram::OtherProgram(const std::string& device)
{
    // --close keeps the lock out of the command, so ending flock frees it.
    const char* argv[] = {"flock", "--exclusive", "--close", device.c_str(), "sleep", "60",
                          nullptr};
    // Its own process group, and signals as a shell would leave them, so
    // that ending it ends its command too.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, term;
    sigemptyset(&none);
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &term);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "flock", nullptr, &attr, const_cast<char**>(argv), environ) == 0) {
        pid_ = pid;
    }
    posix_spawnattr_destroy(&attr);
}

bool OtherProgram::Holds(int comNumber) const
{
    const std::string name = "COM" + std::to_string(comNumber);
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
        HANDLE probe = CreateFileA(name.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD error = GetLastError();
        CloseHandle(probe);
        if (error == ERROR_ACCESS_DENIED) return true;
        usleep(10000);
    }
    return false;
}

void OtherProgram::Release()
{
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int OpenDescriptorCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (const dirent* ent = readdir(dir)) {
        if (ent->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - 1;  // the listing's own descriptor
}

int DescriptorOpenOn(const std::string& path)
{
    int found = -1;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (const dirent* ent = readdir(dir)) {
        if (ent->d_name[0] == '.') continue;
        char target[256];
        std::string link = std::string("/proc/self/fd/") + ent->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) {
            found = atoi(ent->d_name);
        }
    }
    closedir(dir);
    return found;
}

void DetachAllComPorts()
{
    for (int com = 1; com <= 16; ++com) OverrideComDevice(com, kAbsentDevice);
}
