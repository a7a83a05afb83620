// Every text of the shipped layouts is readable: at least 4.5:1 against what is
// drawn behind it, with the layout's controls enabled and again with them all
// disabled (a disabled button's label is still read).
//
// Each text is measured from pictures: the layout drawn as it is, and drawn once
// more with only that text made transparent. The pixel where the two differ most
// is the text's ink; the second picture gives the backdrop under every glyph.
// Overlays are opened first, as they are when shown.
#include "ScreenTestSupport.h"
#include "support/ContrastRatio.h"

#include "platform/scene/TemplateCache.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Selectable.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

using namespace ScreenTesting;

namespace {

constexpr double minimumContrast = 4.5;

using Testing::ContrastRatio;

int Difference(const Platform::Color& a, const Platform::Color& b)
{
    return std::max({ std::abs(a.R8() - b.R8()), std::abs(a.G8() - b.G8()), std::abs(a.B8() - b.B8()) });
}

TEST(ContrastRatioTest, MatchesKnownPairs)
{
    struct Case {
        const char* first;
        const char* second;
        double ratio;
    };
    const Case cases[] = {
        { "#000000", "#FFFFFF", 21.0 },
        { "#FFFFFF", "#FFFFFF", 1.0 },
        { "#777777", "#FFFFFF", 4.48 }, // the grey that just misses
        { "#0A57C2", "#FFFFFF", 6.66 },
    };
    for (const auto& c : cases) {
        Platform::Color first, second;
        ASSERT_TRUE(Platform::Color::Parse(c.first, first));
        ASSERT_TRUE(Platform::Color::Parse(c.second, second));
        EXPECT_NEAR(ContrastRatio(first, second), c.ratio, 0.05) << c.first << " on " << c.second;
    }
}

class LayoutContrastTest : public ScreenTest {
protected:
    void Draw()
    {
        auto& host = app->host;
        host.Painter().BeginFrame(host.Viewport(), host.background);
        host.Drawer().Draw(app->scene);
        host.Painter().EndFrame();
    }

    std::vector<Platform::Color> Picture(const Platform::Rect& rect)
    {
        Draw();
        std::vector<Platform::Color> pixels;
        for (int y = Top(rect); y < Bottom(rect); ++y)
            for (int x = Left(rect); x < Right(rect); ++x)
                pixels.push_back(app->target.PixelAt(x, y));
        return pixels;
    }

    // The lowest contrast between the text's ink and its backdrop, or nothing when
    // the text draws no pixel.
    std::optional<double> Measure(Platform::Text& text)
    {
        Platform::Rect rect = text.Owner().WorldRect();
        auto drawn = Picture(rect);
        Platform::Color color = text.color;
        text.color = color.WithAlpha(0);
        auto backdrop = Picture(rect);
        text.color = color;
        // The ink is the pixel the text changes most (the core of a stroke); it is
        // read against the backdrop of every pixel the glyphs cover.
        std::size_t ink = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if (Difference(drawn[i], backdrop[i]) > Difference(drawn[ink], backdrop[ink]))
                ink = i;
        int strongest = drawn.empty() ? 0 : Difference(drawn[ink], backdrop[ink]);
        if (strongest < 8)
            return std::nullopt;
        double lowest = 21;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if (Difference(drawn[i], backdrop[i]) * 2 >= strongest)
                lowest = std::min(lowest, ContrastRatio(drawn[ink], backdrop[i]));
        return lowest;
    }

    // Every shown text under `within` that falls short.
    std::vector<std::string> Shortfalls(const Platform::ViewObject& within, const std::string& layout, const char* state)
    {
        std::vector<Platform::Text*> texts;
        within.GetComponentsInChildren(texts, false);
        std::vector<std::string> found;
        for (auto* text : texts) {
            if (!text->IsActiveAndEnabled() || text->GetText().empty() || text->color.a == 0)
                continue;
            auto ratio = Measure(*text);
            if (ratio && *ratio < minimumContrast)
                found.push_back(layout + " (" + state + "): " + text->Owner().Path() + " \"" + text->GetText().substr(0, 40) + "\" "
                    + std::to_string(*ratio).substr(0, 4) + ":1");
        }
        return found;
    }

    void SetInteractable(bool interactable)
    {
        std::vector<Platform::Selectable*> controls;
        for (const auto& root : app->scene.Roots())
            root->GetComponentsInChildren(controls, false);
        for (auto* control : controls)
            control->interactable = interactable;
        Frames(1);
    }

    // The texts of every shipped layout that fall short, drawn on the current screen.
    std::vector<std::string> ShortfallsOfShippedLayouts()
    {
        EXPECT_EQ(app->scene.ScreenSize().x, app->target.OutputSize().x) << "logical pixels are picture pixels";
        EXPECT_EQ(app->scene.ScreenSize().y, app->target.OutputSize().y);
        std::vector<std::string> layouts;
        auto root = std::filesystem::path(QUORVANE_TEST_RESOURCES);
        for (const char* folder : { "Layers", "Layers/Rows" })
            for (const auto& entry : std::filesystem::directory_iterator(root / folder))
                if (entry.path().extension() == ".json")
                    layouts.push_back(std::string(folder) + "/" + entry.path().stem().string());
        std::sort(layouts.begin(), layouts.end());
        EXPECT_GE(layouts.size(), 10u);

        // Parts of a layout that are shown one at a time over the rest: a loading cover
        // that hides the screen on purpose, panels that take turns. Each is measured on
        // its own over the rest, and the rest with all of them hidden.
        const std::map<std::string, std::vector<std::string>> oneAtATime {
            { "Layers/MatchesPanel", { "overlay" } },
            { "Layers/MatchDetailPanel", { "overlay" } },
            { "Layers/ControlCenterPanel", { "zoneInfoPanel", "waypointPanel", "newWaypointPanel", "waypointIconPanel" } },
        };

        std::vector<std::string> shortfalls;
        auto add = [&](std::vector<std::string> found) { shortfalls.insert(shortfalls.end(), found.begin(), found.end()); };
        for (const auto& layout : layouts) {
            const Platform::ViewObject* prototype = Platform::TemplateCache::Global().Load(layout);
            auto* instance = prototype ? app->scene.Instantiate(*prototype) : nullptr;
            if (!instance) {
                shortfalls.push_back(layout + ": cannot be loaded");
                continue;
            }
            instance->SetActive(true);
            std::vector<Platform::Animator*> animators;
            instance->GetComponentsInChildren(animators, false);
            for (auto* animator : animators)
                animator->SetBool("Show", true);
            Seconds(0.5);
            std::vector<Platform::ViewObject*> parts;
            if (auto listed = oneAtATime.find(layout); listed != oneAtATime.end())
                for (const auto& name : listed->second) {
                    if (auto* part = instance->Find(name))
                        parts.push_back(part);
                    else
                        shortfalls.push_back(layout + ": has no " + name + " any more");
                }
            for (auto* shown : parts) {
                for (auto* part : parts)
                    part->SetActive(part == shown);
                for (bool interactable : { true, false }) {
                    SetInteractable(interactable);
                    add(Shortfalls(*shown, layout, interactable ? "on its own, enabled" : "on its own, disabled"));
                }
            }
            for (auto* part : parts)
                part->SetActive(false);
            Frames(1);
            for (bool interactable : { true, false }) {
                SetInteractable(interactable);
                add(Shortfalls(*instance, layout, interactable ? "enabled" : "disabled"));
            }
            Platform::ViewObject::Destroy(instance);
            Frames(1);
        }
        return shortfalls;
    }

    // Pixels of the picture, which is as large as the logical screen here.
    int Width() const { return static_cast<int>(app->target.OutputSize().x); }
    int Height() const { return static_cast<int>(app->target.OutputSize().y); }
    int Left(const Platform::Rect& r) const { return std::clamp(static_cast<int>(std::floor(r.x)), 0, Width()); }
    int Top(const Platform::Rect& r) const { return std::clamp(static_cast<int>(std::floor(r.y)), 0, Height()); }
    int Right(const Platform::Rect& r) const { return std::clamp(static_cast<int>(std::ceil(r.Right())), 0, Width()); }
    int Bottom(const Platform::Rect& r) const { return std::clamp(static_cast<int>(std::ceil(r.Bottom())), 0, Height()); }
};

TEST_F(LayoutContrastTest, EveryTextOfTheShippedLayoutsIsReadable)
{
    // Layouts reflow between the two shapes, so texts land on other backdrops.
    for (Platform::Vec2 size : { Platform::Vec2 { 1280, 800 }, Platform::Vec2 { 800, 1280 } }) {
        app.reset();
        app = std::make_unique<Platform::Testing::HeadlessApp>(size);
        app->scene.MakeCurrent();
        for (const auto& line : ShortfallsOfShippedLayouts())
            ADD_FAILURE() << size.x << "x" << size.y << " " << line;
    }
}

}
