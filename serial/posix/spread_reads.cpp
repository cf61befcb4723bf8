#include "spread_reads.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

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

// Starts `body` on a new thread that blocks every signal, which it inherits
// from the mask set here for the moment of its creation. False when the
// system will not give a thread.
bool StartQuietThread(std::vector<std::thread>* threads, const std::function<void()>& body)
{
    sigset_t all, before;
    sigfillset(&all);
    const bool masked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
    bool started = true;
    try {
        threads->emplace_back(body);
    } catch (const std::system_error&) {
        started = false;
    }
    if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

// Runs `read` here, then waits for `threads`, also when `read` throws.
void ReadThenJoin(std::vector<std::thread>* threads, const std::function<void()>& read,
                  const std::function<void()>& stop)
{
    try {
        read();
    } catch (...) {
        stop();
        for (std::thread& thread : *threads) thread.join();
        throw;
    }
    for (std::thread& thread : *threads) thread.join();
}

}  // namespace

size_t ReaderThreads(size_t parts)
{
    const size_t processors = UsableProcessors();
    return parts < 1 ? 1 : parts < processors ? parts : processors;
}

void SpreadReads(size_t parts, size_t threads, const std::function<void(size_t part)>& read)
{
    std::atomic<size_t> next{0};
    const auto takeParts = [&] {
        for (size_t part = next++; part < parts; part = next++) read(part);
    };
    std::vector<std::thread> helpers;
    // A thread the system will not give leaves the parts to those there are.
    for (size_t i = 1; i < threads && i < parts; ++i) {
        if (!StartQuietThread(&helpers, takeParts)) break;
    }
    // On a throw the helpers stop after the part they are on.
    ReadThenJoin(&helpers, takeParts, [&] { next = parts; });
}

void ReadBeside(const std::function<void()>& aside, const std::function<void()>& read)
{
    std::vector<std::thread> beside;
    if (!StartQuietThread(&beside, aside)) aside();
    ReadThenJoin(&beside, read, [] {});
}
