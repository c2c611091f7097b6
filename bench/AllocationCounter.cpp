/*
 * Replaces the global new and delete so that each allocation on a thread adds to a thread-local
 * tally while at least one AllocationCount lives on that thread. Each AllocationCount remembers
 * the tally when it is built and reports how much it has grown since.
 */
#include "bench/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// A depth rather than a flag, so nested counters keep counting until the outermost one is
// destroyed.
thread_local int counting = 0;
thread_local std::size_t counted = 0;

void* allocate(std::size_t size) {
    if (counting > 0) ++counted;
    // A zero-byte request still gets its own non-null block, and a failed malloc throws instead of
    // returning null, as operator new requires.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace spectro::bench {

AllocationCount::AllocationCount() : before(counted) { ++counting; }
AllocationCount::~AllocationCount() { --counting; }
std::size_t AllocationCount::allocations() const { return counted - before; }

}  // namespace spectro::bench
