#pragma once
// Heap allocation counters for benchmarks that report what a frame allocates.
// Linking AllocationCounter.cpp into a benchmark replaces the global operator new
// (our own allocations) and the C allocator (SDL's and FreeType's as well) with
// counting versions, in that executable only.
#include <benchmark/benchmark.h>

#include <cstdint>

namespace BenchSupport {

// operator new calls since the start of the process.
std::uint64_t NewCount();
// malloc, calloc and realloc calls since the start of the process.
std::uint64_t MallocCount();

// Counts what each measured frame allocates; Report sets the averages as the
// "new/frame" and "malloc/frame" counters (malloc counts operator new's calls too).
class FrameAllocations {
public:
    template <class Frame>
    void Measure(Frame&& frame)
    {
        std::uint64_t news = NewCount();
        std::uint64_t mallocs = MallocCount();
        frame();
        _news += NewCount() - news;
        _mallocs += MallocCount() - mallocs;
        ++_frames;
    }

    void Report(benchmark::State& state) const
    {
        double frames = _frames > 0 ? static_cast<double>(_frames) : 1.0;
        state.counters["new/frame"] = static_cast<double>(_news) / frames;
        state.counters["malloc/frame"] = static_cast<double>(_mallocs) / frames;
    }

private:
    std::uint64_t _news { 0 };
    std::uint64_t _mallocs { 0 };
    std::int64_t _frames { 0 };
};

}
