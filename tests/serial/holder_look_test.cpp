// The look at every other process's open files, on Linux: what it finds
// among a crowd however many threads read it, and the threads it reads on.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "proc_readers.h"
#include "pty_pair.h"
#include "spread_reads.h"

namespace {

// The calling thread may run only on the first `count` of the processors it
// may run on now, until the pin is destroyed.
class ProcessorPin {
public:
    // Leaves the first `count` allowed processors in number order: with 2, 5 and 6 allowed and a
    // count of 2, the thread is held to 2 and 5. A count above the number allowed changes nothing
    // and leaves ok() false.
    explicit ProcessorPin(int count)
    {
        ok_ = sched_getaffinity(0, sizeof before_, &before_) == 0 && CPU_COUNT(&before_) >= count;
        if (!ok_) return;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (!CPU_ISSET(cpu, &before_)) continue;
            CPU_SET(cpu, &pinned);
            ++taken;
        }
        // Process number 0 means the calling thread alone. Threads it starts afterwards inherit
        // the narrowed mask.
        ok_ = sched_setaffinity(0, sizeof pinned, &pinned) == 0;
    }
    ~ProcessorPin()
    {
        // A pin that failed never changed the mask, and `before_` may not even have been filled
        // in, so there is nothing to put back.
        if (ok_) sched_setaffinity(0, sizeof before_, &before_);
    }
    bool ok() const { return ok_; }

private:
    cpu_set_t before_;
    bool ok_ = false;
};

// Processes of the test's own, each with /dev/null open many times over,
// as a daemon's are, and some also with the port, twice.
class Crowd {
public:
    // Forks the processes and waits for one byte from each, so that once ok() is true every one
    // has all its files open. `holders` are indexes in fork order, the same as those of pids().
    Crowd(int processes, const std::vector<int>& holders, const std::string& port)
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        const pid_t self = getpid();
        for (int i = 0; i < processes; ++i) {
            const bool holds = std::find(holders.begin(), holders.end(), i) != holders.end();
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                // The death signal covers only a parent that dies after the prctl call. If the
                // parent was already gone by then, the process has a new parent and must leave by
                // itself.
                if (getppid() != self) _exit(1);
                for (int n = 0; n < kNullFiles; ++n) {
                    if (open("/dev/null", O_RDONLY) < 0) _exit(1);
                }
                for (int n = 0; holds && n < 2; ++n) {
                    if (open(port.c_str(), O_RDWR | O_NOCTTY) < 0) _exit(1);
                }
                const char byte = 1;
                // Sent after the last open, so the byte's arrival means the descriptors are all in
                // place.
                if (write(ready[1], &byte, 1) != 1) _exit(1);
                // The child must never return from here, or it would go on running the tests as a
                // second copy. It keeps its descriptors open until it is killed.
                for (;;) pause();
            }
            if (pid < 0) break;
            pids_.push_back(pid);
        }
        close(ready[1]);
        size_t arrived = 0;
        char byte;
        while (arrived < pids_.size() && read(ready[0], &byte, 1) == 1) ++arrived;
        close(ready[0]);
        // Compared with the number asked for, not the number forked: if the 41st fork of 60 fails,
        // 40 bytes arrive and ok() stays false.
        ok_ = arrived == static_cast<size_t>(processes);
    }
    ~Crowd()
    {
        // All are killed before any is waited for, so they end side by side. The wait then reaps
        // them, leaving no zombies in /proc for a later look.
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    bool ok() const { return ok_; }
    const std::vector<pid_t>& pids() const { return pids_; }

    static constexpr int kNullFiles = 40;

private:
    std::vector<pid_t> pids_;
    bool ok_ = false;
};

// Names a device node by its device number and by the filesystem it lies on. The number alone is
// not enough, since two separate devpts mounts can each have a terminal with the same one. If stat
// fails, both stay 0.
struct NodeOf {
    dev_t device = 0, filesystem = 0;
    explicit NodeOf(const std::string& path)
    {
        struct stat node;
        if (stat(path.c_str(), &node) == 0) {
            device = node.st_rdev;
            filesystem = node.st_dev;
        }
    }
    bool Is(const OpenDevice& open) const { return open.device == device && open.filesystem == filesystem; }
};

// Of what the look found, the descriptors of `pids` on `node`, in the order
// the look gave them, as (process, descriptor).
std::vector<std::pair<long, int>> FoundOn(const std::vector<OpenDevice>& found, const NodeOf& node,
                                          const std::vector<pid_t>& pids)
{
    std::vector<std::pair<long, int>> on;
    for (const OpenDevice& open : found) {
        if (node.Is(open) && std::find(pids.begin(), pids.end(), open.pid) != pids.end()) {
            on.emplace_back(open.pid, open.fd);
        }
    }
    return on;
}

TEST(OpenDevicesLook, FindsEveryDescriptorOfEveryHolderInTheCrowdInTheOrderOfProcOnAnyNumberOfThreads)
{
    PtyPair port;
    // Both ends of the crowd, two neighbours (58 and 59) and some in between.
    const std::vector<int> holders = {0, 7, 31, 58, 59};
    Crowd crowd(60, holders, port.slavePath());
    ASSERT_TRUE(crowd.ok());
    const NodeOf pty(port.slavePath()), null("/dev/null");

    // Fork order need not be number order, because process numbers wrap around.
    std::vector<pid_t> holding;
    for (int i : holders) holding.push_back(crowd.pids()[i]);
    std::sort(holding.begin(), holding.end());  // /proc lists processes by number
    std::vector<std::vector<std::pair<long, int>>> seen;
    for (int processors : {1, 2, 0}) {
        SCOPED_TRACE(processors == 0 ? std::string("every processor")
                                     : std::to_string(processors) + " processors");
        // Declared inside the loop so that each round's pin is undone before the next is made;
        // otherwise the round for two would start from a mask of one. A 0 means no pin.
        std::unique_ptr<ProcessorPin> pin;
        if (processors > 0) {
            pin = std::make_unique<ProcessorPin>(processors);
            if (!pin->ok()) continue;  // a machine with fewer
            // 1000 parts at 10 a thread would occupy 100 threads, so the processors set the limit
            // here.
            EXPECT_EQ(ReaderThreads(1000, 10), static_cast<size_t>(processors));
        }
        const std::vector<OpenDevice> found = ReadOpenDevices();
        const auto onPort = FoundOn(found, pty, crowd.pids());
        // Stops the test on a mismatch, because the loop below indexes by this size: five holders
        // with two descriptors each make 10 entries.
        ASSERT_EQ(onPort.size(), 2 * holders.size());
        // Holder i has entries 2i and 2i + 1, so holder 3 has 6 and 7, the lower descriptor first.
        for (size_t i = 0; i < holding.size(); ++i) {
            EXPECT_EQ(onPort[2 * i].first, holding[i]);
            EXPECT_EQ(onPort[2 * i + 1].first, holding[i]);
            EXPECT_LT(onPort[2 * i].second, onPort[2 * i + 1].second);
        }
        // Every descriptor on /dev/null is there, though its link is looked
        // at once in each process.
        for (pid_t pid : crowd.pids()) {
            // At least, not exactly: a process may also have inherited descriptors on /dev/null
            // from the test.
            EXPECT_GE(FoundOn(found, null, {pid}).size(), static_cast<size_t>(Crowd::kNullFiles)) << pid;
        }
        seen.push_back(onPort);
    }
    for (const auto& look : seen) EXPECT_EQ(look, seen.front());
}

TEST(ReaderThreads, OneForEachShareOfWorkButNoMoreThanTheProcessorsItMayRunOn)
{
    // Pinning to two makes the upper limit the same on every machine that has them.
    ProcessorPin two(2);
    if (!two.ok()) GTEST_SKIP() << "the machine has one processor";
    // No parts still give one thread, and 31 parts do not fill a second share of 32. 1000 parts
    // would fill 31 shares but stop at the two processors. A share of 0 asks for as many threads
    // as are allowed, yet one part gets only one.
    const struct {
        size_t parts, partsEach, threads;
    } cases[] = {{0, 32, 1}, {31, 32, 1}, {64, 32, 2}, {1000, 32, 2}, {5, 0, 2}, {1, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReaderThreads(c.parts, c.partsEach), c.threads) << c.parts << " parts, " << c.partsEach << " each";
    }
}

struct Spread {
    size_t parts, threads;
};

class SpreadReadsTable : public testing::TestWithParam<Spread> {};

TEST_P(SpreadReadsTable, ReadsEveryPartOnceAndItsExtraThreadsTakeNoSignal)
{
    const Spread spread = GetParam();
    // Sized once, because atomics can be neither copied nor moved when a vector grows.
    std::vector<std::atomic<int>> reads(spread.parts);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> signalsOpen{0};
    SpreadReads(spread.parts, spread.threads, [&](size_t part) {
        ++reads[part];
        // The caller also reads parts, but its signal mask is its own affair and is not checked.
        if (std::this_thread::get_id() == caller) return;
        sigset_t mask;
        // With a null set the call only reports the current mask, and the first argument is
        // ignored.
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        // Adds 1 for each signal not blocked. A signal sent to the process can be handled on any
        // thread that leaves it open.
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1}) signalsOpen += !sigismember(&mask, signal);
    });
    for (size_t part = 0; part < spread.parts; ++part) EXPECT_EQ(reads[part], 1) << part;
    EXPECT_EQ(signalsOpen, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpreadReadsTable,
    testing::Values(Spread{0, 4}, Spread{1, 4}, Spread{7, 1}, Spread{3, 16}, Spread{2000, 8}),
    [](const testing::TestParamInfo<Spread>& info) {
        // Gives names such as 7PartsOn1Threads; gtest needs them unique and free of punctuation.
        return std::to_string(info.param.parts) + "PartsOn" + std::to_string(info.param.threads) +
               "Threads";
    });

TEST(SpreadReads, AThrowOnAnyThreadStopsTheOthersAndReachesTheCaller)
{
    constexpr size_t kParts = 100000, kThrowing = 50;
    for (size_t threads : {1, 4}) {
        std::atomic<size_t> read{0};
        std::atomic<bool> thrown{false};
        EXPECT_THROW(SpreadReads(kParts, threads,
                                 [&](size_t part) {
                                     ++read;
                                     if (part == kThrowing) {
                                         // Set before the throw, so parts waiting on it are let go
                                         // even while the exception is still unwinding.
                                         thrown = true;
                                         throw std::runtime_error("no memory");
                                     }
                                     // Earlier parts return at once, so the throwing part is
                                     // reached quickly.
                                     if (part < kThrowing) return;
                                     // The others stop only once the throw is caught, and
                                     // unwinding under an emulator on a loaded machine can
                                     // outlast every part left: so the later parts wait for
                                     // the throw and then go slowly, and the count says
                                     // whether the stop came at all.
                                     for (int ms = 0; !thrown && ms < 10000; ++ms) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                     }
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 }),
                     std::runtime_error);
        // Each thread stops at the end of the part it was on.
        EXPECT_LT(read.load(), kParts / 10) << threads << " threads";
    }
}

TEST(ReadBeside, BothReadsEndBeforeItReturnsTheOneAsideOnAThreadThatTakesNoSignal)
{
    // Each flag starts at the value that fails its check, so an aside read that never ran cannot
    // pass.
    std::atomic<bool> asideDone{false}, asideOnItsOwn{false}, asideTakesSignals{true};
    bool readDone = false;
    const std::thread::id caller = std::this_thread::get_id();
    ReadBeside(
        [&] {
            asideOnItsOwn = std::this_thread::get_id() != caller;
            sigset_t mask;
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            asideTakesSignals = !sigismember(&mask, SIGTERM);
            // Makes the aside read very likely the last to end, so returning without waiting for
            // it would leave `asideDone` false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            asideDone = true;
        },
        [&] { readDone = true; });
    EXPECT_TRUE(asideDone);
    EXPECT_TRUE(readDone);
    EXPECT_TRUE(asideOnItsOwn);
    EXPECT_FALSE(asideTakesSignals);
    // An exception that escaped a thread's function would end the whole process, so it has to be
    // carried over and thrown again on the caller.
    EXPECT_THROW(ReadBeside([] { throw std::runtime_error("aside"); }, [] {}), std::runtime_error);
}

}  // namespace
