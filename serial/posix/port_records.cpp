#include "port_records.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

enum : int { kFree = 0, kOpening = 1, kOpen = 2, kClosing = 3 };

// Far more than the sixteen ports the module can have open at once, so that
// only opens under way on many threads together could ever find it full.
constexpr int kRecordCount = 64;
constexpr int kSlotBits = 6;
static_assert((1 << kSlotBits) == kRecordCount, "a handle's slot takes its low bits");

PortRecord records[kRecordCount];

// Generations count every open of the process, so that a handle, once
// closed, never names an open record again. They start again at 1 only
// past what a handle can hold, short of the value of all ones.
std::atomic<std::uintptr_t> lastGeneration{0};
constexpr std::uintptr_t kLastGeneration = (UINTPTR_MAX >> kSlotBits) - 1;

std::uintptr_t NextGeneration()
{
    std::uintptr_t last = lastGeneration.load();
    std::uintptr_t next;
    do {
        next = last >= kLastGeneration ? 1 : last + 1;
    } while (!lastGeneration.compare_exchange_weak(last, next));
    return next;
}

std::uintptr_t GenerationOf(std::uintptr_t handle) { return handle >> kSlotBits; }

// The terminal's exclusive mode, while the device is open. It may be taken
// away twice at once (by a signal handler and by a close): only the first
// finds it set.
void LeaveExclusiveMode(PortRecord& record)
{
    const int fd = record.deviceFd.load();
    if (record.exclusive.exchange(false) && fd >= 0) ioctl(fd, TIOCNXCL);
}

}  // namespace

PortRecord* TakeRecord()
{
    for (PortRecord& record : records) {
        int expected = kFree;
        if (!record.state.compare_exchange_strong(expected, kOpening)) continue;
        record.owner = getpid();
        record.deviceFd = -1;
        record.exclusive = false;
        record.lock.fd = -1;
        return &record;
    }
    return nullptr;
}

std::uintptr_t PublishRecord(PortRecord* record)
{
    const std::uintptr_t generation = NextGeneration();
    record->generation = generation;
    record->state = kOpen;
    return (generation << kSlotBits) | static_cast<std::uintptr_t>(record - records);
}

PortRecord* FindRecord(std::uintptr_t handle)
{
    PortRecord& record = records[handle & (kRecordCount - 1)];
    if (handle == 0 || record.state.load() != kOpen) return nullptr;
    return record.generation.load() == GenerationOf(handle) ? &record : nullptr;
}

PortRecord* TakeForClose(std::uintptr_t handle)
{
    PortRecord* record = FindRecord(handle);
    int expected = kOpen;
    if (record == nullptr || !record->state.compare_exchange_strong(expected, kClosing)) {
        return nullptr;
    }
    // Closed and opened again by another thread in between: not this one.
    if (record->generation.load() != GenerationOf(handle)) {
        record->state = kOpen;
        return nullptr;
    }
    return record;
}

int CloseRecord(PortRecord* record)
{
    // An inherited copy's marks stay its parent's: only its descriptors go.
    const bool ours = record->owner.load() == getpid();
    if (ours) LeaveExclusiveMode(*record);
    record->exclusive = false;
    const int fd = record->deviceFd.exchange(-1);
    const int closed = fd >= 0 ? close(fd) : 0;
    const int closeError = errno;
    if (ours) {
        DropLockFile(&record->lock);
    } else {
        const int lockFd = record->lock.fd.exchange(-1);
        if (lockFd >= 0) close(lockFd);
    }
    record->owner = 0;
    record->state = kFree;
    errno = closeError;
    return closed;
}

void ReleaseAllMarks()
{
    const int saved = errno;
    const pid_t self = getpid();
    for (PortRecord& record : records) {
        if (record.state.load() == kFree || record.owner.load() != self) continue;
        LeaveExclusiveMode(record);
        RemoveLockFile(record.lock);
    }
    errno = saved;
}
