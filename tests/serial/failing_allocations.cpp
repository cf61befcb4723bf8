#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> failFromThis{-1}, askedCount{0}, failedCount{0};

// Null where this allocation is to fail; the memory otherwise.
void* Allocate(size_t size) noexcept
{
    if (counting.load()) {
        const long number = askedCount++;
        const long from = failFromThis.load();
        if (from >= 0 && number >= from) {
            ++failedCount;
            return nullptr;
        }
    }
    return malloc(size > 0 ? size : 1);
}

void* AllocateOrThrow(size_t size)
{
    void* memory = Allocate(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

FailingAllocations::FailingAllocations(long failFrom)
{
    askedCount = 0;
    failedCount = 0;
    failFromThis = failFrom;
    counting = true;
}

FailingAllocations::~FailingAllocations()
{
    counting = false;
    failFromThis = -1;
}

long FailingAllocations::asked() const { return askedCount.load(); }
long FailingAllocations::failed() const { return failedCount.load(); }

// Every form that takes memory from malloc gives it back to free, so that a
// sanitizer's own operator new and delete (weak, and replaced here) never
// see a block of the other's. The aligned forms stay the library's pair.
void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, size_t) noexcept { free(memory); }
void operator delete[](void* memory, size_t) noexcept { free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { free(memory); }
