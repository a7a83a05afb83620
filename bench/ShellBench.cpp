// The layer stack's own costs: building argument bags, and pushing and popping a
// pooled screen over a stack of growing depth (fades of zero length, so every
// operation completes inside the call and no frame is needed).
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "platform/ui/RegisterUiComponents.h"
#include "shell/AppLayerManager.h"
#include "shell/FadeLayerController.h"
#include "shell/LayerParameter.h"
#include "shell/LayerPoolManager.h"
#include "shell/LayerTemplates.h"
#include "shell/RegisterShellComponents.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The argument list is filled before the timed loop, so each iteration measures building one
// LayerParameter from it, one lookup and destroying it again.
void BuildParameter(benchmark::State& state)
{
    ZELK::LayerArguments args;
    // Each pass adds a key and then its value, so Arg(2) gives four entries: "Key0", "value",
    // "Key1", "value".
    for (int i = 0; i < state.range(0); ++i) {
        args.emplace_back("Key" + std::to_string(i));
        args.emplace_back(std::string("value"));
    }
    for (auto _ : state) {
        ZELK::LayerParameter parameter(args);
        // Handing the result to DoNotOptimize keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(parameter.Contains("Key0"));
    }
}
BENCHMARK(BuildParameter)->Arg(2)->Arg(8)->Arg(32);

// A stack of `depth` pooled screens; each iteration pushes one more and pops it.
void PushAndPopOverDepth(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    // The process id in the folder name keeps two runs at the same time from overwriting or
    // deleting each other's template.
    auto root = std::filesystem::temp_directory_path() / ("quorvane-shell-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Layers");
    std::ofstream(root / "Layers" / "Screen.json") << R"({ "name": "Screen", "rect": { "fill": true },
        "components": [ { "type": "FadeLayerController" }, { "type": "Image" } ],
        "children": [ { "name": "Title", "components": [ { "type": "Text", "text": "TITLE" } ] } ] })";
    auto& registry = Platform::ComponentRegistry::Global();
    Platform::RegisterUiComponents(registry);
    ZELK::RegisterShellComponents(registry);
    Platform::TemplateCache cache(root, registry);
    // The cache is a local variable, so the pointer set here has to be cleared again before this
    // function returns.
    ZELK::LayerTemplates::Use(&cache);
    Platform::LogCapture quiet;
    {
        // The inner block destroys the scene, with its pool and stack, before the templates are
        // withdrawn and their folder is deleted.
        Platform::Scene scene;
        scene.MakeCurrent();
        auto* holder = scene.CreateObject("Stack");
        auto* content = scene.CreateObject("Content", holder);
        auto* pool = holder->AddComponent<ZELK::LayerPoolManager>();
        // One instance more than the standing stack: at depth 8 the pool is given 9, eight that
        // stay pushed and one for the measured push.
        pool->layerSets = { { "Bench", { { "Layers/Screen", depth + 1 } } } };
        auto* stack = holder->AddComponent<ZELK::AppLayerManager>();
        stack->contentTransform = content;
        stack->overlayTransform = scene.CreateObject("Overlays", holder);
        stack->animationTime = 0;
        bool loaded = false;
        // Loading ends through the callback, so frames are stepped by hand until it has set the
        // flag.
        pool->LoadSet("Bench", [&] { loaded = true; });
        while (!loaded) {
            scene.Update();
            scene.StepRoutines();
            scene.AfterUpdate();
        }
        for (int i = 0; i < depth; ++i)
            stack->PushLayer("Layers/Screen", {});
        // Every push is matched by a pop, so each iteration starts from the same depth: 8 to 9 and
        // back to 8.
        for (auto _ : state) {
            stack->PushLayer("Layers/Screen", { "Update", true });
            benchmark::DoNotOptimize(stack->PopLayer({}));
        }
        state.counters["depth"] = depth;
    }
    ZELK::LayerTemplates::Use(nullptr);
    std::filesystem::remove_all(root);
}
BENCHMARK(PushAndPopOverDepth)->Arg(1)->Arg(8)->Arg(32);

}

BENCHMARK_MAIN();
