#include "other_program.h"

#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "descriptors.h"
#include "patience.h"
#include "serial.h"

extern char** environ;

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
        device_ = device;
    }
    posix_spawnattr_destroy(&attr);
}

bool OtherProgram::Holds(int comNumber) const
{
    if (comNumber < 1 || comNumber > kSerialListedPortCount) return false;
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
        // As the window sees it: out of the list, with its holder described.
        SerialPortSurvey survey;
        SerialSurveyPorts(&survey);
        if (survey.described[comNumber - 1] == 1 && survey.ports[comNumber - 1].held) return true;
        usleep(10000);
    }
    return false;
}

bool OtherProgram::HoldsFlockOn(const std::string& path) const
{
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0;
        close(fd);
        if (locked) return true;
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
    // flock's own child, which this cannot wait for, may hold the lock a
    // moment longer (it closes its copy of the descriptor only before it
    // runs its command): released means that another open can lock it.
    const int fd = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
}

SleepingProgram::SleepingProgram() { Start(nullptr); }

SleepingProgram::SleepingProgram(const std::string& device) { Start(device.c_str()); }

void SleepingProgram::Start(const char* device)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (device != nullptr) {
        posix_spawn_file_actions_addopen(&actions, 0, device, O_RDWR | O_NOCTTY, 0);
    }
    const char* argv[] = {"sleep", "60", nullptr};
    if (posix_spawnp(&pid_, "sleep", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ok_ = pid_ > 0 && (device == nullptr || WaitForOpenBy(pid_, device));
}

SleepingProgram::~SleepingProgram()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}
