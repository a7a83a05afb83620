// Costs of the widget layer as lists grow: an idle drawing pass, a hit test, a
// text layout, and a frame of input handling. Drawing goes to a painter that does
// nothing, so only the walk and the widgets' own work are measured.
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/FixedFontMetrics.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/Painter.h"
#include "platform/ui/SceneDrawer.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Text.h"
#include "platform/ui/VerticalLayout.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Platform;

// Stands in for a real painter and only counts. Fills, textures and texts add to the count;
// pushing and popping a clip does not.
class NullPainter : public Painter {
public:
    void FillRect(const Rect&, Color) override { ++calls; }
    void DrawTexture(const Texture&, const Rect&, const Rect&, Color, float) override { ++calls; }
    void DrawText(const TextRun&) override { ++calls; }
    void PushClip(const Rect&) override { }
    void PopClip() override { }
    long calls { 0 };
};

// A screen with a list of `rows` rows (image, two labels, a button), of which
// only the first few are inside the viewport, under an opacity group.
struct ListScreen {
    // Builds the whole tree up front, so the benchmarks time only the work done on a finished
    // screen.
    explicit ListScreen(int rows)
    {
        ViewObject* panel = scene.CreateObject("Panel");
        panel->Rect() = RectTransform::Fill();
        panel->AddComponent<OpacityGroup>()->alpha = 0.9f;
        ViewObject* viewport = scene.CreateObject("List", panel);
        viewport->Rect() = RectTransform::Fill();
        viewport->AddComponent<Image>();
        auto* list = viewport->AddComponent<ScrollList>();
        content = scene.CreateObject("Content", viewport);
        // Both anchors and the pivot sit at y 0 while x runs from 0 to 1, so the content is as
        // wide as the viewport and its height is left to the layout, which fits it to the rows.
        content->Rect().anchorMin = { 0, 0 };
        content->Rect().anchorMax = { 1, 0 };
        content->Rect().pivot = { 0.5f, 0 };
        auto* layout = content->AddComponent<VerticalLayout>();
        layout->fitHeightToContent = true;
        list->content = content;
        for (int i = 0; i < rows; ++i) {
            ViewObject* row = scene.CreateObject("Row", content);
            // At 60 units each, the smallest list of 16 rows comes to 960, already more than the
            // scene's height of 800, so every measured size overflows the viewport.
            row->Rect().sizeDelta = { 0, 60 };
            row->AddComponent<Image>();
            row->AddComponent<Button>();
            for (const char* name : { "Name", "State" }) {
                ViewObject* label = scene.CreateObject(name, row);
                label->Rect() = RectTransform::Fill();
                auto* text = label->AddComponent<Text>();
                text->SetText(std::string(name) + " of player " + std::to_string(i));
                text->bestFit = true;
            }
        }
        // Runs after the last row exists and before any timing, so the rows have their places when
        // the first measurement starts.
        layout->Rebuild();
    }
    FixedFontMetrics metrics;
    Scene scene { { 1280, 800 } };
    ViewObject* content;
};

void IdleDrawPass(benchmark::State& state)
{
    ListScreen screen(static_cast<int>(state.range(0)));
    NullPainter painter;
    SceneDrawer drawer(painter);
    // One untimed pass first, so that work done only on a first drawing stays out of the idle
    // figure.
    drawer.Draw(screen.scene);
    for (auto _ : state)
        drawer.Draw(screen.scene);
    state.counters["drawn"] = drawer.DrawnGraphics();
    // The row count is the N that Complexity() fits the measured times against.
    state.SetComplexityN(state.range(0));
}
// The sizes run 16, 64, 256, 1024 and 4096 rows.
BENCHMARK(IdleDrawPass)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

void Raycast(benchmark::State& state)
{
    ListScreen screen(static_cast<int>(state.range(0)));
    // Made once per run, so its construction is not timed. The test point lies at half the scene's
    // width of 1280 and 100 units along its height of 800.
    EventSystem events(screen.scene);
    for (auto _ : state)
        benchmark::DoNotOptimize(events.Raycast({ 640, 100 }));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(Raycast)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

void TapThroughEventSystem(benchmark::State& state)
{
    ListScreen screen(static_cast<int>(state.range(0)));
    EventSystem events(screen.scene);
    for (auto _ : state) {
        // Press and release use the same pointer and the same point, and one ProcessInput call
        // follows both, so an iteration is a whole tap handled in a single frame.
        events.PointerDown(0, { 640, 100 });
        events.PointerUp(0, { 640, 100 });
        events.ProcessInput();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(TapThroughEventSystem)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

void WrappedTextLayout(benchmark::State& state)
{
    FixedFontMetrics metrics;
    ViewObject object;
    auto* text = object.AddComponent<Text>();
    text->wrap = true;
    std::string words;
    // The digit is i % 10, so every word is five characters and a space whatever the count; 512
    // words make 3072 characters, and the text grows evenly with N.
    for (int i = 0; i < state.range(0); ++i)
        words += "word" + std::to_string(i % 10) + " ";
    for (auto _ : state) {
        // Without this first call the text would already end in "!" from the second iteration on,
        // and the next call would change nothing.
        text->SetText(words);
        text->SetText(words + "!"); // a change forces a new layout
        benchmark::DoNotOptimize(text->LayoutFor({ 300, 10000 }, metrics).lines.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(WrappedTextLayout)->RangeMultiplier(4)->Range(8, 512)->Complexity();

}

BENCHMARK_MAIN();
