#include "spread_reads.h"

#include <atomic>
#include <csignal>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <utility>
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

// The threads of one look beside the calling one. What any of them throws
// stops the look and reaches the caller once every thread has ended.
class Readers {
public:
    explicit Readers(std::function<void()> stop) : stop_(std::move(stop)) {}
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;
    ~Readers() { Join(); }

    // Starts `body` on a new thread that blocks every signal, which it
    // inherits from the mask set here for the moment of its creation.
    // False when the system will not give a thread.
    bool Start(const std::function<void()>& body)
    {
        sigset_t all, before;
        sigfillset(&all);
        const bool masked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
        bool started = true;
        try {
            threads_.emplace_back([this, body] { RunHere(body); });
        } catch (const std::system_error&) {
            started = false;
        }
        if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return started;
    }

    void RunHere(const std::function<void()>& body) noexcept
    {
        try {
            body();
        } catch (...) {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!thrown_) thrown_ = std::current_exception();
            stop_();
        }
    }

    // Waits for every thread; then throws what was thrown first, if anything.
    void JoinAndRethrow()
    {
        Join();
        if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    }

private:
    void Join()
    {
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

    std::function<void()> stop_;
    std::mutex mutex_;
    std::exception_ptr thrown_;
    std::vector<std::thread> threads_;
};

}  // namespace

size_t ReaderThreads(size_t parts, size_t partsEach)
{
    const size_t worth = partsEach > 0 ? parts / partsEach : parts;
    const size_t processors = UsableProcessors();
    return worth < 1 ? 1 : worth < processors ? worth : processors;
}

void SpreadReads(size_t parts, size_t threads, const std::function<void(size_t part)>& read)
{
    std::atomic<size_t> next{0};
    const std::function<void()> takeParts = [&] {
        for (size_t part = next++; part < parts; part = next++) read(part);
    };
    // After a throw every thread stops at the end of the part it is on.
    Readers readers([&] { next = parts; });
    // A thread the system will not give leaves the parts to those there are.
    for (size_t i = 1; i < threads && i < parts; ++i) {
        if (!readers.Start(takeParts)) break;
    }
    readers.RunHere(takeParts);
    readers.JoinAndRethrow();
}

void ReadBeside(const std::function<void()>& aside, const std::function<void()>& read)
{
    Readers readers([] {});
    if (!readers.Start(aside)) readers.RunHere(aside);
    readers.RunHere(read);
    readers.JoinAndRethrow();
}
