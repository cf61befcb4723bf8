#include "crowd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPathSize = 4096;

// The child's whole life, in calls that are safe after a fork from a
// process that may have threads.
[[noreturn]] void BeOneOfTheCrowd(pid_t parent, int ready, const char* paths, int regularFiles,
                                  int nullFiles, const char* port)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    // None of the maker's descriptors: one of its ports held here would
    // make this process a holder, which only the crowd's holders are.
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(1);
    for (int fd = 0; fd < 3; ++fd) {
        if (fd != null && dup2(null, fd) != fd) _exit(1);
    }
    int keep = ready;
    if (keep < 3) {
        keep = fcntl(ready, F_DUPFD, 3);
        if (keep < 0) _exit(1);
    }
    if (keep > 3) close_range(3, keep - 1, 0);
    close_range(keep + 1, ~0U, 0);
    for (int i = 3; i < nullFiles; ++i) {
        if (open("/dev/null", O_RDWR) < 0) _exit(1);
    }
    for (int i = 0; i < regularFiles; ++i) {
        if (open(paths + i * kPathSize, O_RDWR) < 0) _exit(1);
    }
    for (int i = 0; port != nullptr && i < 2; ++i) {
        if (open(port, O_RDWR | O_NOCTTY) < 0) _exit(1);
    }
    const char byte = 1;
    if (write(keep, &byte, 1) != 1) _exit(1);
    close(keep);
    for (;;) pause();
}

}  // namespace

Crowd::Crowd(int processes, int filesEach, const std::string& folderParent, const CrowdPort& port)
{
    if (processes <= 0) return;
    if (filesEach < 6) throw std::runtime_error("a crowd process holds at least 6 files");
    std::string pattern = folderParent + "/tessal-crowd.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no folder for the crowd's files");
    folder_ = pattern;
    const int nullFiles = filesEach / 2;
    files_ = filesEach - nullFiles;
    // Made before the first fork: the children may not allocate.
    std::vector<char> paths(static_cast<size_t>(files_) * kPathSize);
    for (int i = 0; i < files_; ++i) {
        char* path = paths.data() + i * kPathSize;
        snprintf(path, kPathSize, "%s/store-%02d.db", folder_.c_str(), i);
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            End();
            throw std::runtime_error("the crowd's files could not be made");
        }
        close(fd);
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        End();
        throw std::runtime_error("no pipe for the crowd");
    }
    const pid_t self = getpid();
    for (int i = 0; i < processes; ++i) {
        const bool holds = std::find(port.holders.begin(), port.holders.end(), i) != port.holders.end();
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            BeOneOfTheCrowd(self, ready[1], paths.data(), files_, nullFiles, holds ? port.path.c_str() : nullptr);
        }
        if (pid < 0) break;
        pids_.push_back(pid);
    }
    close(ready[1]);
    size_t arrived = 0;
    char buffer[256];
    while (arrived < pids_.size()) {
        const ssize_t n = read(ready[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        arrived += static_cast<size_t>(n);
    }
    close(ready[0]);
    if (pids_.size() != static_cast<size_t>(processes) || arrived != pids_.size()) {
        End();
        throw std::runtime_error("the machine gave fewer processes or files than the crowd needs");
    }
}

Crowd::~Crowd() { End(); }

void Crowd::End()
{
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pids_.clear();
    if (folder_.empty()) return;
    for (int i = 0; i < files_; ++i) {
        char path[kPathSize];
        snprintf(path, sizeof path, "%s/store-%02d.db", folder_.c_str(), i);
        unlink(path);
    }
    rmdir(folder_.c_str());
    folder_.clear();
}

MachineCount CountMachine()
{
    MachineCount count;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return count;
    while (const dirent* process = readdir(proc)) {
        if (process->d_name[0] < '1' || process->d_name[0] > '9') continue;
        ++count.processes;
        char path[300];
        snprintf(path, sizeof path, "/proc/%s/fd", process->d_name);
        DIR* fds = opendir(path);
        if (fds == nullptr) continue;
        while (const dirent* fd = readdir(fds)) count.openFiles += fd->d_name[0] != '.';
        closedir(fds);
    }
    closedir(proc);
    return count;
}
