// The map component's frame with the live screen's load: 3,000 player markers
// over a full set of cached tiles, drawn headless at 1280×800; re-creating all the
// markers as every live update does; and what an idle frame allocates. Heap
// allocations are counted by support/AllocationCounter.
#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/map/MapServices.h"
#include "platform/map/MapView.h"
#include "platform/map/WebMercator.h"
#include "platform/render/FrameHost.h"
#include "platform/render/HeadlessTarget.h"
#include "platform/render/Window.h"
#include "platform/scene/Scene.h"
#include "platform/ui/SpriteAsset.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {
using namespace Platform;

constexpr std::int64_t step = 8'333'333;
constexpr int liveMarkerCount = 3000;
constexpr Vec2 field { 121.03f, 14.55f };

// A tile with some structure, so decoding and drawing are not of a flat colour.
std::string TilePng()
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_RGBA32);
    for (int band = 0; band < 16; ++band) {
        SDL_Rect rect { 0, band * 16, 256, 16 };
        SDL_FillRect(surface, &rect, SDL_MapRGBA(surface->format, 200 + band, 220 - band, 190, 255));
    }
    std::vector<char> buffer(1 << 20);
    SDL_RWops* stream = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    IMG_SavePNG_RW(surface, stream, 0);
    auto size = static_cast<std::size_t>(SDL_RWtell(stream));
    SDL_RWclose(stream);
    SDL_FreeSurface(surface);
    return std::string(buffer.data(), size);
}

std::shared_ptr<Texture> MarkerPicture()
{
    std::string error;
    return SpriteAsset::Load("map/player_a_default", error);
}

// The control centre as the live screen leaves it: a full-screen map at zoom 17
// with 3,000 player markers spread over the view and every visible tile decoded.
struct LiveMap {
    Scene scene { { 1280, 800 } };
    std::unique_ptr<RenderTarget> target;
    FrameHost host;
    MapView* map { nullptr };
    std::shared_ptr<Texture> picture = MarkerPicture();
    std::vector<std::shared_ptr<MapMarker>> markers;
    std::vector<Vec2> positions;

    explicit LiveMap(int markerCount = liveMarkerCount, std::unique_ptr<RenderTarget> output = nullptr)
        : target(output ? std::move(output) : std::make_unique<HeadlessTarget>(Vec2 { 1280, 800 }))
        , host(scene, *target)
    {
        Time::Reset();
        Application::Reset();
        MapServices::Reset();
        auto* object = scene.CreateObject("Map");
        object->Rect() = RectTransform::Fill();
        map = object->AddComponent<MapView>();
        map->SetZoom(17);
        map->SetPosition(field);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> across(0.02f, 0.98f);
        for (int i = 0; i < markerCount; ++i)
            positions.push_back(map->ScreenToPosition({ across(random) * 1280, across(random) * 800 }));
        RecreateMarkers();

        auto png = std::make_shared<const std::string>(TilePng());
        auto& memory = map->Tiles().Memory();
        auto middle = WebMercator::TileAt(field, 17);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                memory.Put({ 17, middle.x + dx, middle.y + dy }, png, TileCache::Clock::now() + std::chrono::hours(24));
        // Decode every tile and fill the renderer's caches.
        for (int i = 0; i < 200; ++i) {
            host.RunFrame(step);
            if (map->Tiles().VisibleCount() > 0 && map->Tiles().DrawnCount() == map->Tiles().VisibleCount())
                break;
        }
        for (int i = 0; i < 3; ++i)
            host.RunFrame(step);
    }

    // What the live update does: every marker off the map, made again, added.
    void RecreateMarkers()
    {
        map->Markers().RemoveAll();
        markers.clear();
        for (const Vec2& position : positions) {
            auto marker = std::make_shared<MapMarker>(position, picture, MarkerAnchor::Center, 100);
            markers.push_back(std::move(marker));
        }
        map->Markers().Add(markers);
        map->Redraw();
    }
};

void Report(benchmark::State& state, LiveMap& live)
{
    state.counters["markers drawn"] = live.map->Markers().DrawnCount();
    state.counters["tiles drawn"] = live.map->Tiles().DrawnCount();
}

// Argument: the number of markers (0 shows what the tiles and the target cost alone).
void BM_MapFrameIdle(benchmark::State& state)
{
    LiveMap live(static_cast<int>(state.range(0)));
    BenchSupport::FrameAllocations allocations;
    for (auto _ : state)
        allocations.Measure([&] { live.host.RunFrame(step); });
    Report(state, live);
    allocations.Report(state);
}
BENCHMARK(BM_MapFrameIdle)->Arg(liveMarkerCount)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same frame on an OpenGL window (software OpenGL where there is no GPU).
void BM_MapFrameIdleWindow(benchmark::State& state)
{
    // The offscreen video driver gives a window with an OpenGL renderer and no
    // display; it overrides the environment, which benchmarks run with the dummy driver.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    auto window = std::make_unique<Window>("MapBench", Vec2 { 1280, 800 });
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_RendererInfo info {};
    if (!window->Renderer() || SDL_GetRendererInfo(window->Renderer(), &info) != 0) {
        state.SkipWithError("no window renderer");
        return;
    }
    LiveMap live(liveMarkerCount, std::move(window));
    for (auto _ : state)
        live.host.RunFrame(step);
    state.SetLabel(info.name);
    Report(state, live);
}
BENCHMARK(BM_MapFrameIdleWindow)->Unit(benchmark::kMicrosecond);

// The update alone, without drawing.
void BM_MapFrameUpdateOnly(benchmark::State& state)
{
    LiveMap live;
    live.host.drawFrames = false;
    for (auto _ : state)
        live.host.RunFrame(step);
}
BENCHMARK(BM_MapFrameUpdateOnly)->Unit(benchmark::kMicrosecond);

// The map's own drawing work (projection, culling, sorting checks, tile lookups)
// without the software rasteriser: the map draws into a painter that draws nothing.
void BM_MapDrawWithoutRaster(benchmark::State& state)
{
    struct NullPainter final : Painter {
        int calls { 0 };
        void FillRect(const Rect&, Color) override { ++calls; }
        void DrawTexture(const Texture&, const Rect&, const Rect&, Color, float) override { ++calls; }
        void DrawText(const TextRun&) override { ++calls; }
        void PushClip(const Rect&) override { }
        void PopClip() override { }
    };
    LiveMap live;
    // 0: clustering off; 1: on, markers in no group; 2: on, the markers of two teams
    // clustered where they overlap.
    auto& clusters = live.map->Markers().Clusters();
    clusters.enabled = state.range(0) != 0;
    if (state.range(0) == 2) {
        for (int group : { 1, 2 })
            clusters.SetGroupPicture(group, live.picture);
        for (std::size_t i = 0; i < live.markers.size(); ++i)
            live.markers[i]->clusterGroup = static_cast<int>(i % 2) + 1;
    }
    NullPainter painter;
    std::uint64_t before = BenchSupport::NewCount();
    std::uint64_t cBefore = BenchSupport::MallocCount();
    for (auto _ : state) {
        live.map->Draw(painter, { 0, 0, 1280, 800 }, 1);
        benchmark::DoNotOptimize(painter.calls);
    }
    Report(state, live);
    state.counters["new/frame"] = benchmark::Counter(static_cast<double>(BenchSupport::NewCount() - before), benchmark::Counter::kAvgIterations);
    state.counters["malloc/frame"] = benchmark::Counter(static_cast<double>(BenchSupport::MallocCount() - cBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MapDrawWithoutRaster)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A pan of one pixel every frame: the tile plan and grid are made again each time.
void BM_MapFramePanning(benchmark::State& state)
{
    LiveMap live;
    float direction = 1;
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 200 == 0)
            direction = -direction;
        live.map->PanBy({ direction, 0 });
        live.host.RunFrame(step);
    }
    Report(state, live);
}
BENCHMARK(BM_MapFramePanning)->Unit(benchmark::kMicrosecond);

// Remove all, create 3,000 and add them, then the sort the next frame needs.
void BM_MapRecreateMarkers(benchmark::State& state)
{
    LiveMap live;
    std::uint64_t cBefore = BenchSupport::MallocCount();
    for (auto _ : state) {
        live.RecreateMarkers();
        benchmark::DoNotOptimize(live.map->Markers().DrawList().data());
    }
    state.counters["markers"] = liveMarkerCount;
    state.counters["malloc/update"] = benchmark::Counter(static_cast<double>(BenchSupport::MallocCount() - cBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MapRecreateMarkers)->Unit(benchmark::kMicrosecond);

// The same followed by a drawn frame, as the screen sees it.
void BM_MapRecreateMarkersAndFrame(benchmark::State& state)
{
    LiveMap live;
    for (auto _ : state) {
        live.RecreateMarkers();
        live.host.RunFrame(step);
    }
    Report(state, live);
}
BENCHMARK(BM_MapRecreateMarkersAndFrame)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
