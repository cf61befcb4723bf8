// Reads of /proc spread over the processors this process may run on: the
// look at every open file of the machine is one short call per file, each
// independent of the others, so it goes as many times faster as there are
// processors free for it; and a read that mostly waits on the kernel is
// better made beside another read than before it.
#pragma once

#include <cstddef>
#include <functional>

// How many threads a look in `parts` parts is worth here, where a thread
// of its own pays for itself from `partsEach` parts on: no more than the
// processors this process may run on (its affinity, as taskset sets it),
// and at least one.
size_t ReaderThreads(size_t parts, size_t partsEach);

// Calls `read(part)` once for every part in [0, parts), on `threads`
// threads, the calling one among them, and returns when every part is
// done. A thread the system will not give leaves its share to the others.
// The extra threads block every signal, so that a signal that ends the
// program is handled where it would have been without them. When a read
// throws, the others stop after the part they are on, and the first throw
// reaches the caller once every thread has ended.
void SpreadReads(size_t parts, size_t threads, const std::function<void(size_t part)>& read);

// Calls `aside` on a thread of its own beside `read` on the calling thread,
// and returns when both are done; without a thread to spare, one after the
// other. The extra thread blocks every signal, and a throw reaches the
// caller, as with SpreadReads.
void ReadBeside(const std::function<void()>& aside, const std::function<void()>& read);
