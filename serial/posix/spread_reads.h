// Reads of /proc spread over the processors this process may run on: the
// holder scan is one short call per file, each independent of the others,
// so it goes as many times faster as there are processors free for it; and
// a read that mostly waits on the kernel is better made beside the others
// than before them.
//
// This is the layer's one pool of threads. Its parts cannot throw: a part
// that fails says so to its caller in what it fills, and sets the stop when
// the parts left are of no use.
#pragma once

#include <atomic>
#include <cstddef>

// How many threads a look in `parts` parts is worth here, where a thread
// of its own pays for itself from `partsEach` parts on: no more than the
// processors this process may run on (its affinity, as taskset sets it),
// and at least one.
size_t ReaderThreads(size_t parts, size_t partsEach);

using PartReader = void (*)(const void* reads, size_t part) noexcept;

// Calls `read(reads, part)` once for every part in [0, parts), in the order
// of the parts, on up to `threads` threads, the calling one among them, and
// returns when every part begun is done. Once `stop` is set, no part
// begins. A thread the system will not give leaves its share to the
// others. The extra threads block every signal, so that a signal that ends
// the program is handled where it would have been without them.
void SpreadParts(size_t parts, size_t threads, const std::atomic<bool>& stop, PartReader read,
                 const void* reads) noexcept;

// The same for a callable that takes the part's number and cannot throw.
template <class Read>
void SpreadReads(size_t parts, size_t threads, const std::atomic<bool>& stop, const Read& read) noexcept
{
    static_assert(noexcept(read(size_t{0})), "a part has no caller to throw to");
    SpreadParts(
        parts, threads, stop,
        [](const void* reads, size_t part) noexcept { (*static_cast<const Read*>(reads))(part); },
        &read);
}
