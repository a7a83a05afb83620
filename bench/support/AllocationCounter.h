#pragma once
// Heap allocation counters for benchmarks that report what a frame allocates.
// Linking AllocationCounter.cpp into a benchmark replaces the global operator new
// (our own allocations) and the C allocator (SDL's and FreeType's as well) with
// counting versions, in that executable only.
#include <cstdint>

namespace BenchSupport {

// operator new calls since the start of the process.
std::uint64_t NewCount();
// malloc, calloc and realloc calls since the start of the process.
std::uint64_t MallocCount();

}
