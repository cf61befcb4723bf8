// Cost of seeing who holds a port without opening it: the look an open
// takes (flocks, every other process's open files, lock files), with the
// processes the machine runs and with a few hundred more, as on a busy
// desktop. Each extra process holds a handful of descriptors, as a typical
// one does.
#include <benchmark/benchmark.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "port_holders.h"
#include "pty_pair.h"

namespace {

double ProcessCount()
{
    double count = 0;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* ent = readdir(proc)) count += ent->d_name[0] >= '1' && ent->d_name[0] <= '9';
        closedir(proc);
    }
    return count;
}

class Crowd {
public:
    explicit Crowd(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                for (int fd = 0; fd < 8; ++fd) open("/dev/null", O_RDONLY);
                pause();
                _exit(0);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~Crowd()
    {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

void BM_HolderLookOfAnOpen(benchmark::State& state)
{
    DetachAllComPorts();
    PtyPair pty;
    Crowd crowd(static_cast<int>(state.range(0)));
    usleep(200000);  // until every child has its descriptors open
    for (auto _ : state) {
        benchmark::DoNotOptimize(HolderForOpen(pty.slavePath()));
    }
    state.counters["processes"] = ProcessCount();
}
BENCHMARK(BM_HolderLookOfAnOpen)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
