// Cost of seeing who holds a port without opening it: the look an open
// takes (flocks, every other process's open files, lock files), and the
// survey that gives the port list and its tooltip, against listing and then
// describing each port with a look of its own; with the processes the
// machine runs and with a few hundred more, as on a busy desktop. Each
// extra process holds a handful of descriptors, as a typical one does.
#include <benchmark/benchmark.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "port_holders.h"
#include "pty_pair.h"
#include "serial.h"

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

// Present ports as COM1 and COM2, among `processes` more processes, each
// with its descriptors open.
struct Scene {
    explicit Scene(int processes) : crowd(processes)
    {
        com1.AttachAs(1);
        com2.AttachAs(2);
        usleep(200000);
    }
    PtyPair com1, com2;
    Crowd crowd;
};

void BM_HolderLookOfAnOpen(benchmark::State& state)
{
    DetachAllComPorts();
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(HolderForOpen(scene.com1.slavePath()));
    }
    state.counters["processes"] = ProcessCount();
}
BENCHMARK(BM_HolderLookOfAnOpen)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_PortSurvey(benchmark::State& state)
{
    DetachAllComPorts();
    Scene scene(static_cast<int>(state.range(0)));
    SerialPortSurvey survey;
    for (auto _ : state) {
        SerialSurveyPorts(&survey);
        benchmark::DoNotOptimize(survey.count);
    }
    state.counters["processes"] = ProcessCount();
}
BENCHMARK(BM_PortSurvey)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_ListThenDescribeEach(benchmark::State& state)
{
    DetachAllComPorts();
    Scene scene(static_cast<int>(state.range(0)));
    char names[kSerialListedPortCount][kSerialPortNameSize];
    SerialPortInfo info;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SerialListPorts(names));
        for (int port = 0; port < kSerialListedPortCount; ++port) {
            benchmark::DoNotOptimize(SerialDescribePort(port, &info));
        }
    }
    state.counters["processes"] = ProcessCount();
}
BENCHMARK(BM_ListThenDescribeEach)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
