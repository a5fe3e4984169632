// Records the largest single allocation made through operator new, so tests
// can show that reading a huge stored length or count allocates only for the
// bytes that actually arrive, and counts the allocations, so tests can show
// that an operation reuses what it holds.
#pragma once

#include <cstddef>

namespace testutil {

// Largest request seen since the last ResetLargestAllocation().
std::size_t LargestAllocation();
void ResetLargestAllocation();

// Allocations made through operator new since the program started.
std::size_t AllocationCount();

}  // namespace testutil
