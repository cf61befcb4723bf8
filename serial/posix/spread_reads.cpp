#include "spread_reads.h"

#include <csignal>
#include <memory>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

size_t UsableProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<size_t>(count);
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

// One call of SpreadParts, which every one of its threads takes parts from.
struct Look {
    size_t parts;
    const std::atomic<bool>* stop;
    PartReader read;
    const void* reads;
    std::atomic<size_t> next{0};

    void TakeParts() noexcept
    {
        while (!stop->load()) {
            const size_t part = next++;
            if (part >= parts) return;
            read(reads, part);
        }
    }
};

void* TakeParts(void* look)
{
    static_cast<Look*>(look)->TakeParts();
    return nullptr;
}

}  // namespace

size_t ReaderThreads(size_t parts, size_t partsEach)
{
    const size_t worth = partsEach > 0 ? parts / partsEach : parts;
    const size_t processors = UsableProcessors();
    return worth < 1 ? 1 : worth < processors ? worth : processors;
}

void SpreadParts(size_t parts, size_t threads, const std::atomic<bool>& stop, PartReader read,
                 const void* reads) noexcept
{
    Look look{parts, &stop, read, reads};
    const size_t extra = threads > 1 && parts > 1 ? (threads < parts ? threads : parts) - 1 : 0;
    // Without memory for the threads' handles, or without the mask they are
    // to inherit, the calling thread reads every part alone.
    std::unique_ptr<pthread_t[]> helpers(extra > 0 ? new (std::nothrow) pthread_t[extra] : nullptr);
    size_t started = 0;
    sigset_t all, before;
    sigfillset(&all);
    if (helpers && pthread_sigmask(SIG_SETMASK, &all, &before) == 0) {
        while (started < extra && pthread_create(&helpers[started], nullptr, TakeParts, &look) == 0) {
            ++started;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    look.TakeParts();
    for (size_t i = 0; i < started; ++i) pthread_join(helpers[i], nullptr);
}
