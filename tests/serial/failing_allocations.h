// Memory running out, for the tests of what the layer does then: while one
// of these lives, the allocations of every thread of the test program are
// counted, and from the `failFrom`th (0 for the first) on, each fails as it
// would with no memory left (operator new throws std::bad_alloc, its
// nothrow forms give null). The program's own operator new is untouched:
// this replaces it in the serial tests' binary alone.
#pragma once

#include <cstddef>

class FailingAllocations {
public:
    // A `failFrom` of -1 counts and fails none.
    explicit FailingAllocations(long failFrom);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many allocations were asked for so far, and how many of them failed.
    long asked() const;
    long failed() const;
};
