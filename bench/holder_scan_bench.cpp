// Cost of seeing who holds a port without opening it, on a machine as busy
// as a desktop or a build machine gets: the machine's own processes and
// crowds of 1000 and 3000 more, each with 128 open files (64 on /dev/null,
// 64 on regular files; a busy machine here had 65 a process on average).
//
// Beside the look, the kernel's floor: one thread walking /proc and reading
// every descriptor's link with one directory descriptor per process, which
// is the least any look at every open file costs. Each figure says what it
// cost per open file seen, in wall time and in processor time of every
// thread, so the look and the floor compare directly.
//
// Run as root to see every process; as a plain user the look and the floor
// see only the user's own, and so does the crowd.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "crowd.h"
#include "port_holders.h"
#include "proc_readers.h"
#include "pty_pair.h"
#include "serial.h"

namespace {

constexpr int kFilesEach = 128;

// Processor time of every thread of this process so far, in seconds.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The floor: every link of every process this user may see, read once.
long ReadEveryLink()
{
    long links = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    char target[4096];
    while (const dirent* process = readdir(proc)) {
        if (process->d_name[0] < '1' || process->d_name[0] > '9') continue;
        char path[300];
        snprintf(path, sizeof path, "/proc/%s/fd", process->d_name);
        DIR* fds = opendir(path);
        if (fds == nullptr) continue;
        const int at = dirfd(fds);
        while (const dirent* fd = readdir(fds)) {
            if (fd->d_name[0] != '.' && readlinkat(at, fd->d_name, target, sizeof target) > 0) {
                ++links;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return links;
}

// Present ports as COM1 and COM2, among `processes` more processes; or,
// as on most desktops, no port at all.
struct Scene {
    explicit Scene(int processes, bool ports = true) : crowd(processes, kFilesEach, TempFolder())
    {
        DetachAllComPorts();
        if (!ports) return;
        com1.AttachAs(1);
        com2.AttachAs(2);
    }
    static std::string TempFolder()
    {
        const char* tmp = getenv("TMPDIR");
        return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    Crowd crowd;  // first, so that it holds none of the ports
    PtyPair com1, com2;
};

// Times `look` over the benchmark's iterations, and says per open file what
// it cost beside what the machine holds.
template <typename Look>
void TimePerOpenFile(benchmark::State& state, Look look)
{
    const MachineCount machine = CountMachine();
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto before = std::chrono::steady_clock::now();
        look();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        cpu += ProcessCpuSeconds() - cpuBefore;
    }
    const double files = static_cast<double>(machine.openFiles) * static_cast<double>(state.iterations());
    state.counters["processes"] = static_cast<double>(machine.processes);
    state.counters["files"] = static_cast<double>(machine.openFiles);
    if (files > 0) {
        state.counters["us_per_file"] = wall / files * 1e6;
        state.counters["cpu_us_per_file"] = cpu / files * 1e6;
    }
}

void BM_KernelFloor(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    TimePerOpenFile(state, [] { benchmark::DoNotOptimize(ReadEveryLink()); });
}

// The holder scan alone: the kernel's list of flocks beside every other
// process's open files.
void BM_HolderScan(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    HolderScan scan;
    TimePerOpenFile(state, [&] { benchmark::DoNotOptimize(ScanHolders(&scan)); });
}

void BM_HolderLookOfAnOpen(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    TimePerOpenFile(state, [&] { benchmark::DoNotOptimize(HolderForOpen(scene.com1.slavePath())); });
}

void BM_PortSurvey(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    SerialPortSurvey survey;
    TimePerOpenFile(state, [&] {
        SerialSurveyPorts(&survey);
        benchmark::DoNotOptimize(survey.count);
    });
}

// Where no port is present, nothing can hold one, and the survey reads
// nothing of /proc.
void BM_PortSurveyWithNoPortPresent(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), false);
    SerialPortSurvey survey;
    TimePerOpenFile(state, [&] {
        SerialSurveyPorts(&survey);
        benchmark::DoNotOptimize(survey.count);
    });
}

void Crowds(benchmark::internal::Benchmark* b)
{
    b->ArgName("crowd")->Arg(0)->Arg(1000)->Arg(3000);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_KernelFloor)->Apply(Crowds);
BENCHMARK(BM_HolderScan)->Apply(Crowds);
BENCHMARK(BM_HolderLookOfAnOpen)->Apply(Crowds);
BENCHMARK(BM_PortSurvey)->Apply(Crowds);
BENCHMARK(BM_PortSurveyWithNoPortPresent)->Apply(Crowds);

}  // namespace

BENCHMARK_MAIN();
