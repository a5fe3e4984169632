#include "alloc_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> count{0};
}

namespace testutil {
std::size_t LargestAllocation() { return largest.load(); }
void ResetLargestAllocation() { largest.store(0); }
std::size_t AllocationCount() { return count.load(); }
}  // namespace testutil

// The replaceable global allocation functions, noting each request's size.
// Array, sized and nothrow forms reach these through the library's defaults.
void* operator new(std::size_t n) {
    count.fetch_add(1);
    std::size_t seen = largest.load();
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
