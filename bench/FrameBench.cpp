// The cost of a frame of the console drawn headless, and of instantiating a
// template. Heap allocations are counted by support/AllocationCounter.
#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/render/FrameHost.h"
#include "platform/render/HeadlessTarget.h"
#include "platform/render/Window.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
using namespace Platform;

constexpr std::int64_t step = 8'333'333;

enum class Output { Headless,
    Window };

std::unique_ptr<RenderTarget> MakeTarget(Output output)
{
    if (output == Output::Headless)
        return std::make_unique<HeadlessTarget>(Vec2 { 1280, 800 });
    // The offscreen video driver gives a window with an OpenGL renderer and no display.
    // It overrides the environment, which tests and scripts set to the dummy driver.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    auto window = std::make_unique<Window>("FrameBench", Vec2 { 1280, 800 });
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return window;
}

// 2,000 active objects: 40 rows of 25 cells, each cell an image with a label on it.
struct CellScene {
    Scene scene { { 1280, 800 } };
    std::unique_ptr<RenderTarget> target;
    FrameHost host;
    std::vector<Image*> images;
    std::vector<Text*> labels;

    explicit CellScene(Output output = Output::Headless)
        : target(MakeTarget(output))
        , host(scene, *target)
    {
        Time::Reset();
        Application::Reset();
        auto* root = scene.CreateObject("Grid");
        root->Rect() = RectTransform::Fill();
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 25; ++column) {
                auto* cell = scene.CreateObject("Cell", root);
                auto& rect = cell->Rect();
                rect.anchorMin = rect.anchorMax = rect.pivot = { 0, 0 };
                rect.anchoredPosition = { column * 51.0f, row * 20.0f };
                rect.sizeDelta = { 50, 19 };
                auto* image = cell->AddComponent<Image>();
                image->color = Color::FromBytes(40 + row * 4, 80, 120 + column * 4);
                images.push_back(image);
                auto* label = scene.CreateObject("Label", cell);
                label->Rect() = RectTransform::Fill();
                auto* text = label->AddComponent<Text>();
                text->fontSize = 12;
                text->SetText(std::to_string(row * 25 + column));
                labels.push_back(text);
            }
        // Fill the caches and lay every label out.
        for (int i = 0; i < 3; ++i)
            host.RunFrame(step);
    }
};

void BM_FrameIdle(benchmark::State& state)
{
    CellScene cells;
    BenchSupport::FrameAllocations allocations;
    for (auto _ : state)
        allocations.Measure([&] { cells.host.RunFrame(step); });
    state.counters["objects"] = 2000;
    allocations.Report(state);
}
BENCHMARK(BM_FrameIdle)->Unit(benchmark::kMicrosecond);

// The same on an OpenGL window (software OpenGL where there is no GPU).
void BM_FrameIdleWindow(benchmark::State& state)
{
    CellScene cells(Output::Window);
    SDL_RendererInfo info {};
    if (!cells.target->Renderer() || SDL_GetRendererInfo(cells.target->Renderer(), &info) != 0) {
        state.SkipWithError("no window renderer");
        return;
    }
    for (auto _ : state)
        cells.host.RunFrame(step);
    state.SetLabel(info.name);
    state.counters["objects"] = 2000;
}
BENCHMARK(BM_FrameIdleWindow)->Unit(benchmark::kMicrosecond);

// Every image changes colour and 50 labels get a new text each frame.
void BM_FrameChanging(benchmark::State& state)
{
    CellScene cells;
    int counter = 0;
    std::uint64_t cBefore = BenchSupport::MallocCount();
    for (auto _ : state) {
        ++counter;
        for (std::size_t i = 0; i < cells.images.size(); ++i)
            cells.images[i]->color.g = static_cast<float>((counter + i) % 256) / 255.0f;
        for (int i = 0; i < 50; ++i)
            cells.labels[static_cast<std::size_t>((counter * 50 + i) % 1000)]->SetText(std::to_string(counter * 100 + i));
        cells.host.RunFrame(step);
    }
    state.counters["objects"] = 2000;
    state.counters["text renders"] = benchmark::Counter(static_cast<double>(cells.host.Painter().Texts().RenderCount()), benchmark::Counter::kAvgIterations);
    // The allocator counts are live: changing frames do allocate (new text runs).
    state.counters["malloc/frame"] = benchmark::Counter(static_cast<double>(BenchSupport::MallocCount() - cBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameChanging)->Unit(benchmark::kMicrosecond);

// The updates and routines alone, without drawing.
void BM_FrameIdleUpdateOnly(benchmark::State& state)
{
    CellScene cells;
    cells.host.drawFrames = false;
    for (auto _ : state)
        cells.host.RunFrame(step);
    state.counters["objects"] = 2000;
}
BENCHMARK(BM_FrameIdleUpdateOnly)->Unit(benchmark::kMicrosecond);

// A 50-object template: a panel with 49 rows, alternately images and labels.
// Argument 1 also activates the copy (its components' creation and enabling).
void BM_Instantiate50(benchmark::State& state)
{
    bool activate = state.range(0) != 0;
    Scene scene { { 1280, 800 } };
    ViewObject prototype("Panel");
    prototype.SetActive(false);
    prototype.AddComponent<Image>();
    for (int i = 0; i < 49; ++i) {
        auto row = std::make_unique<ViewObject>("Row" + std::to_string(i));
        row->Rect().anchoredPosition = { 0, i * 20.0f };
        if (i % 2 == 0)
            row->AddComponent<Image>()->color = { 0.2f, 0.3f, 0.4f, 1 };
        else
            row->AddComponent<Text>()->SetText("Row " + std::to_string(i));
        prototype.AddChild(std::move(row));
    }
    for (auto _ : state) {
        ViewObject* copy = scene.Instantiate(prototype);
        if (activate)
            copy->SetActive(true);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        scene.Destroy(copy);
        scene.FlushDestroyed();
        state.ResumeTiming();
    }
    state.counters["objects"] = 50;
}
BENCHMARK(BM_Instantiate50)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
