// What the map's non-visual parts cost per frame and per tile as the work grows:
// projecting positions (every marker, every frame), planning the visible tiles of a
// view, memory cache look-ups at a given fill, and disk cache stores with eviction.
#include "platform/map/TileCache.h"
#include "platform/map/TileDiskCache.h"
#include "platform/map/WebMercator.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

using namespace Platform;

namespace {
std::vector<Vec2> Positions(std::size_t count)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> longitude(13.30f, 13.45f);
    std::uniform_real_distribution<float> latitude(52.48f, 52.55f);
    std::vector<Vec2> positions(count);
    for (auto& position : positions)
        position = { longitude(random), latitude(random) };
    return positions;
}
}

// Markers projected to world pixels and back, per frame.
static void BM_ProjectMarkers(benchmark::State& state)
{
    auto positions = Positions(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const auto& position : positions) {
            auto world = WebMercator::ToWorld(position, 17);
            sum += WebMercator::ToPosition(world, 17).x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProjectMarkers)->RangeMultiplier(10)->Range(10, 10000);

// The tiles of a view of the given width (3:2), centre first.
static void BM_VisibleTiles(benchmark::State& state)
{
    double width = static_cast<double>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(WebMercator::VisibleTiles({ 13.4f, 52.52f }, 16, width, width * 2 / 3));
}
BENCHMARK(BM_VisibleTiles)->Arg(800)->Arg(1920)->Arg(3840);

// One frame's look-ups of 60 visible tiles in a cache holding the given number of tiles.
static void BM_MemoryCacheFrame(benchmark::State& state)
{
    TileCache cache(std::size_t(1) << 40);
    auto bytes = std::make_shared<const std::string>(20000, 'p');
    auto expires = TileCache::Clock::now() + std::chrono::hours(1);
    int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        cache.Put({ 16, 35000 + i % 100, 21000 + i / 100 }, bytes, expires);
    for (auto _ : state)
        for (int i = 0; i < 60; ++i)
            benchmark::DoNotOptimize(cache.Find({ 16, 35000 + i % 10, 21000 + i / 10 }));
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_MemoryCacheFrame)->RangeMultiplier(10)->Range(100, 10000);

// Storing a 20 KB tile into a full disk cache (so every store also evicts one file).
static void BM_DiskCacheStoreEvicting(benchmark::State& state)
{
    auto folder = std::filesystem::temp_directory_path() / ("map-tiles-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    auto tiles = static_cast<std::uint64_t>(state.range(0));
    TileRecord record { std::string(20000, 'p'), TileDiskCache::Clock::now() + std::chrono::hours(200), "\"etag\"", "" };
    TileDiskCache cache({ folder, tiles * 20100, TileDiskCache::defaultMinimumLifetime, {} });
    int next = 0;
    for (std::uint64_t i = 0; i < tiles; ++i, ++next)
        cache.Store({ 18, next % 1000, next / 1000 }, record);
    for (auto _ : state) {
        cache.Store({ 18, next % 1000, next / 1000 }, record);
        ++next;
    }
    state.counters["files"] = static_cast<double>(cache.Count());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DiskCacheStoreEvicting)->Arg(100)->Arg(2500)->Unit(benchmark::kMicrosecond);

// Reading a tile back (and recording its use).
static void BM_DiskCacheLoad(benchmark::State& state)
{
    auto folder = std::filesystem::temp_directory_path() / ("map-tiles-bench-load-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    TileRecord record { std::string(20000, 'p'), TileDiskCache::Clock::now() + std::chrono::hours(200), "", "" };
    TileDiskCache cache({ folder, TileDiskCache::defaultByteLimit, TileDiskCache::defaultMinimumLifetime, {} });
    for (int i = 0; i < 100; ++i)
        cache.Store({ 18, i, 0 }, record);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.Load({ 18, i++ % 100, 0 }));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DiskCacheLoad)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
