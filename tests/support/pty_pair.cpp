#include "pty_pair.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

#include "comm_testing.h"
#include "descriptors.h"

namespace {
const char kAbsentDevice[] = "/nonexistent/tessal-test/no-such-port";

std::string& LockFolder()
{
    static std::string folder;
    return folder;
}

// The process that made the folder; a child forked by a test exits without
// taking the folder away from its parent.
pid_t folderOwner = 0;

void RemoveLockFolder()
{
    if (getpid() != folderOwner) return;
    const std::string& folder = LockFolder();
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* ent = readdir(dir)) {
            if (ent->d_name[0] != '.') unlink((folder + "/" + ent->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

// The lock files of the tests' ports go to a folder of this process's own,
// never to the machine's.
void UsePrivateLockFolder()
{
    if (!LockFolder().empty()) return;
    // Under the run's own temporary folder, where there is one, so that a
    // test that dies before its clean-up leaves nothing in /tmp.
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                         "/tessal-locks-XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr) throw std::runtime_error("no folder for lock files");
    LockFolder() = folder;
    folderOwner = getpid();
    atexit(RemoveLockFolder);
    UseLockDirectory(folder.c_str());
}
}  // namespace

PtyPair::PtyPair()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        if (master_ >= 0) close(master_);
        throw std::runtime_error("cannot create a pseudo-terminal");
    }
    slavePath_ = name;
}

PtyPair::~PtyPair()
{
    for (int com : attached_) DetachComPort(com);
    if (master_ >= 0) close(master_);
}

void PtyPair::AttachAs(int comNumber)
{
    OverrideComDevice(comNumber, slavePath_.c_str());
    attached_.push_back(comNumber);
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

void DetachComPort(int comNumber) { OverrideComDevice(comNumber, kAbsentDevice); }

void DetachAllComPorts()
{
    UsePrivateLockFolder();
    for (int com = 1; com <= kHighestComNumber; ++com) DetachComPort(com);
}

std::string TestLockFolder()
{
    UsePrivateLockFolder();
    return LockFolder();
}
