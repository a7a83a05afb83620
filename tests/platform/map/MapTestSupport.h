/*
 * Lets map tests drive input and look at drawing without a window. A gesture helper hands pointer
 * events to the event system, then runs frames whose hook processes that input before the scene
 * updates. The fixture first resets the shared time, application and map services and installs
 * fixed font metrics, and then builds the map, so one test's state does not reach the next.
 */
#pragma once
// What the map component's tests share: a scene with an event system and one map
// filling a known rectangle, frames that run input as the window would, solid
// pictures, and a painter that records what the map drew.
#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/map/MapServices.h"
#include "platform/map/MapView.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneFrame.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/FixedFontMetrics.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Platform::Testing {

inline std::shared_ptr<Texture> SolidTexture(int width, int height, Color color = { 1, 0, 0, 1 })
{
    auto texture = std::make_shared<Texture>(width, height);
    texture->Fill(color);
    return texture;
}

// Records the map's drawing, one entry per call.
class RecordingPainter : public Painter {
public:
    // Fields that a kind of call does not use keep their defaults, so a "pop" entry has an empty
    // rect and no texture.
    struct Call {
        std::string kind {}; // "fill", "texture", "text", "push", "pop"
        Rect rect {};
        Rect source {};
        // Not owned: a test may follow this pointer for as long as it keeps the texture alive.
        const Texture* texture { nullptr };
        std::string text {};
        float fontSize { 0 };
        float outlineWidth { 0 };
        Color color {};
    };
    // Entries stay in drawing order and pile up over several draws until a test clears them.
    std::vector<Call> calls;

    void FillRect(const Rect& rect, Color) override { calls.push_back(Call { .kind = "fill", .rect = rect }); }
    void DrawTexture(const Texture& texture, const Rect& source, const Rect& destination, Color tint, float) override
    {
        calls.push_back(Call { .kind = "texture", .rect = destination, .source = source, .texture = &texture, .color = tint });
    }
    void DrawText(const TextRun& run) override
    {
        // A run has an origin but no size, so width and height are 0 and callers measure the text
        // themselves. The text is copied, so an entry does not depend on the run after the call.
        calls.push_back(Call { .kind = "text", .rect = { run.origin.x, run.origin.y, 0, 0 }, .text = std::string(run.text), .fontSize = run.fontSize, .outlineWidth = run.outlineWidth, .color = run.color });
    }
    void PushClip(const Rect& rect) override { calls.push_back(Call { .kind = "push", .rect = rect }); }
    void PopClip() override { calls.push_back(Call { .kind = "pop" }); }

    // Returns copies in the order drawn, which is what lets tests use back() for the last one.
    std::vector<Call> Of(const std::string& kind) const
    {
        std::vector<Call> found;
        for (const auto& call : calls)
            if (call.kind == kind)
                found.push_back(call);
        return found;
    }
};

// A 1000×600 map at (100, 50) of a 1200×700 screen, zoom 18, with no tile source.
class MapSceneTest : public ::testing::Test {
protected:
    static constexpr Rect mapRect { 100, 50, 1000, 600 };

    MapSceneTest()
    {
        Time::Reset();
        Application::Reset();
        MapServices::Reset();
        FontMetrics::SetCurrent(&metrics);
        object = scene.CreateObject("Map");
        auto& transform = object->Rect();
        // With anchors and pivot at zero, the position and size below can be mapRect's own
        // numbers.
        transform.anchorMin = transform.anchorMax = { 0, 0 };
        transform.pivot = { 0, 0 };
        transform.anchoredPosition = { mapRect.x, mapRect.y };
        transform.sizeDelta = { mapRect.width, mapRect.height };
        map = object->AddComponent<MapView>();
        map->SetZoom(18);
        map->SetPosition({ 121.03f, 14.55f });
    }
    // The shared pointer is cleared before the `metrics` member that it points to is destroyed.
    ~MapSceneTest() override { FontMetrics::SetCurrent(nullptr); }

    void Frame(double seconds = 1.0 / 60)
    {
        FrameHooks hooks;
        hooks.beforeUpdate = [this] { events.ProcessInput(); };
        RunSceneFrame(scene, Time::SecondsToNanoseconds(seconds), hooks);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    void Tap(Vec2 at, int finger = 0)
    {
        // The frame between down and up makes the press reach the map before the release does.
        events.PointerDown(finger, at);
        Frame();
        events.PointerUp(finger, at);
        Frame();
    }
    // Down, held past the long-press time without moving, and up.
    void Hold(Vec2 at, int finger = 0)
    {
        events.PointerDown(finger, at);
        // 50 frames of 1/60 second hold the finger for about 0.83 seconds.
        Frames(50);
        events.PointerUp(finger, at);
        Frame();
    }
    void Drag(Vec2 from, Vec2 to, int steps = 5, int finger = 0)
    {
        events.PointerDown(finger, from);
        Frame();
        for (int i = 1; i <= steps; ++i) {
            // Moves in equal steps and ends exactly on `to`: from x = 100 to 200 in 5 steps gives
            // 120, 140, 160, 180, 200.
            events.PointerMove(finger, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            Frame();
        }
        events.PointerUp(finger, to);
        Frame();
    }
    Vec2 Centre() const { return mapRect.Center(); }

    // Members are built in this order and destroyed in reverse: `events` is constructed from
    // `scene`, so it must come after it, and `metrics` outlives both.
    FixedFontMetrics metrics { 0.5f, 1.25f };
    Scene scene { { 1200, 700 } };
    EventSystem events { scene };
    ViewObject* object { nullptr };
    MapView* map { nullptr };
};

}
