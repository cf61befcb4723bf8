// The holder scan, on Linux: what it finds among a crowd however many
// threads read it, the one pool of threads it reads on, and what memory
// running out on the way makes of it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "crowd.h"
#include "descriptors.h"
#include "failing_allocations.h"
#include "patience.h"
#include "port_holders.h"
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

// Where the crowd's regular files go: the run's own temporary folder.
std::string TemporaryFolder()
{
    const char* folder = getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// How many threads this process has now.
size_t ThreadCount()
{
    size_t threads = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks)) threads += task->d_name[0] != '.';
        closedir(tasks);
    }
    return threads;
}

// The thread count once the threads beyond `want` are gone. A joined
// thread's entry can outlast pthread_join for a moment (the kernel wakes the
// joiner before it has taken the thread away), long enough to be seen under
// emulation, and so can one of the count taken before; a thread left
// running stays, and so fails a count of no more than before.
size_t ThreadCountOnceGoneTo(size_t want)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    size_t threads = ThreadCount();
    while (threads > want && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        threads = ThreadCount();
    }
    return threads;
}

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

TEST(HolderScan, FindsEveryDescriptorOfEveryHolderInTheCrowdInTheOrderOfProcAndTheFlocksOnAnyNumberOfThreads)
{
    PtyPair port;
    const std::vector<int> holders = {0, 7, 31, 58, 59};
    constexpr int kFilesEach = 16, kNullFiles = kFilesEach / 2;
    Crowd crowd(60, kFilesEach, TemporaryFolder(), {port.slavePath(), holders});
    const NodeOf pty(port.slavePath()), null("/dev/null");
    // An flock of the test's own, which the scan's list of flocks holds.
    const std::string locked = TemporaryFolder() + "/holder-scan-flock." + std::to_string(getpid());
    const int lockFd = open(locked.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(lockFd, 0) << locked;
    unlink(locked.c_str());
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
    struct stat lockNode;
    ASSERT_EQ(fstat(lockFd, &lockNode), 0);

    std::vector<pid_t> holding;
    for (int i : holders) holding.push_back(crowd.pids()[i]);
    std::sort(holding.begin(), holding.end());  // /proc lists processes by number
    std::vector<std::vector<std::pair<long, int>>> seen;
    for (int processors : {1, 2, 0}) {
        SCOPED_TRACE(processors == 0 ? std::string("every processor")
                                     : std::to_string(processors) + " processors");
        std::unique_ptr<ProcessorPin> pin;
        if (processors > 0) {
            pin = std::make_unique<ProcessorPin>(processors);
            if (!pin->ok()) continue;  // a machine with fewer
            EXPECT_EQ(ReaderThreads(1000, 10), static_cast<size_t>(processors));
        }
        HolderScan scan;
        ASSERT_TRUE(ScanHolders(&scan));
        const auto onPort = FoundOn(scan.openDevices, pty, crowd.pids());
        ASSERT_EQ(onPort.size(), 2 * holders.size());
        for (size_t i = 0; i < holding.size(); ++i) {
            EXPECT_EQ(onPort[2 * i].first, holding[i]);
            EXPECT_EQ(onPort[2 * i + 1].first, holding[i]);
            EXPECT_LT(onPort[2 * i].second, onPort[2 * i + 1].second);
        }
        // Every descriptor on /dev/null is there, though its link is looked
        // at once in each process.
        for (pid_t pid : crowd.pids()) {
            EXPECT_EQ(FoundOn(scan.openDevices, null, {pid}).size(), static_cast<size_t>(kNullFiles)) << pid;
        }
        EXPECT_TRUE(std::any_of(scan.flocks.begin(), scan.flocks.end(), [&](const Flock& f) {
            return f.pid == getpid() && f.inode == lockNode.st_ino && f.major == major(lockNode.st_dev) &&
                   f.minor == minor(lockNode.st_dev);
        }));
        seen.push_back(onPort);
    }
    close(lockFd);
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
    std::vector<std::atomic<int>> reads(spread.parts);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> signalsOpen{0};
    const std::atomic<bool> never{false};
    const size_t threadsBefore = ThreadCount();
    SpreadReads(spread.parts, spread.threads, never, [&](size_t part) noexcept {
        ++reads[part];
        if (std::this_thread::get_id() == caller) return;
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1}) signalsOpen += !sigismember(&mask, signal);
    });
    for (size_t part = 0; part < spread.parts; ++part) EXPECT_EQ(reads[part], 1) << part;
    EXPECT_EQ(signalsOpen, 0);
    EXPECT_LE(ThreadCountOnceGoneTo(threadsBefore), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpreadReadsTable,
    testing::Values(Spread{0, 4}, Spread{1, 4}, Spread{7, 1}, Spread{3, 16}, Spread{2000, 8}),
    [](const testing::TestParamInfo<Spread>& info) {
        // Gives names such as 7PartsOn1Threads; gtest needs them unique and free of punctuation.
        return std::to_string(info.param.parts) + "PartsOn" + std::to_string(info.param.threads) +
               "Threads";
    });

TEST(SpreadReads, OnceAPartSetsTheStopEachThreadTakesAtMostThePartItHadBegun)
{
    constexpr size_t kParts = 1000, kStopping = 50;
    for (size_t threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::atomic<int>> reads(kParts);
        std::atomic<bool> stop{false};
        SpreadReads(kParts, threads, stop, [&](size_t part) noexcept {
            ++reads[part];
            if (part == kStopping) stop = true;
            // A later part that another thread began before the stop waits
            // for it, so that the thread finds it set when it looks next,
            // however the threads are scheduled.
            while (part > kStopping && !stop) std::this_thread::yield();
        });
        // The parts are handed out in order: every one up to the stopping
        // one was read, and after it at most one on each other thread.
        for (size_t part = 0; part <= kStopping; ++part) EXPECT_EQ(reads[part], 1) << part;
        size_t later = 0;
        for (size_t part = kStopping + 1; part < kParts; ++part) later += reads[part];
        EXPECT_LE(later, threads - 1);
    }
}

// Memory running out at any point of a holder scan: the port's holder
// cannot be known, so the port counts as held, by no program named, and the
// look leaves no descriptor, thread or memory behind (the sanitizers' pass
// checks the memory).
TEST(HolderScan, WhereMemoryRunsOutThePortCountsAsHeldByNoOneNamedAndNothingIsLeft)
{
    PtyPair freePort, heldPort;
    Crowd crowd(40, 16, TemporaryFolder(), {heldPort.slavePath(), {3}});
    const struct {
        const char* name;
        std::string path;
        long holder;
    } ports[] = {{"a free port", freePort.slavePath(), 0}, {"a held port", heldPort.slavePath(), crowd.pids()[3]}};
    long allocations = 0;
    for (const auto& port : ports) {
        FailingAllocations counting(-1);
        const PortHolder holder = HolderForOpen(port.path);
        ASSERT_EQ(holder.held, port.holder != 0) << port.name;
        ASSERT_EQ(holder.pid, port.holder) << port.name;
        allocations = std::max(allocations, counting.asked());
    }
    ASSERT_GT(allocations, 0);
    const int descriptors = OpenDescriptorCount();
    const size_t threads = ThreadCount();
    // The first few (before the threads start), then points all through
    // the scan, on whichever threads they fall.
    std::vector<long> froms = {0, 1, 2, allocations - 1};
    for (long sixteenth = 1; sixteenth < 16; ++sixteenth) froms.push_back(allocations * sixteenth / 16);
    for (const auto& port : ports) {
        for (long from : froms) {
            SCOPED_TRACE(std::string(port.name) + ", from allocation " + std::to_string(from) + " of " +
                         std::to_string(allocations));
            PortHolder holder;
            long failed = 0;
            {
                FailingAllocations fail(from);
                holder = HolderForOpen(port.path);
                failed = fail.failed();
            }
            if (failed > 0) {
                EXPECT_TRUE(holder.held);
                EXPECT_EQ(holder.pid, 0);
                EXPECT_EQ(holder.program, "");
            } else {
                // The machine's processes ended meanwhile, and this scan
                // needed fewer: it came out whole.
                EXPECT_EQ(holder.pid, port.holder);
            }
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            EXPECT_LE(ThreadCountOnceGoneTo(threads), threads);
        }
    }
    // A memo that ran out says so for every question after, without a
    // second scan, and a fresh look afterwards is whole again.
    const HolderScanMemo memo;
    {
        FailingAllocations fail(0);
        EXPECT_TRUE(FindHolder(memo, freePort.slavePath()).held);
    }
    {
        FailingAllocations counting(-1);
        EXPECT_TRUE(FindHolder(memo, freePort.slavePath()).held);
        EXPECT_LT(counting.asked(), allocations / 2);
    }
    EXPECT_FALSE(HolderForOpen(freePort.slavePath()).held);
}

}  // namespace
