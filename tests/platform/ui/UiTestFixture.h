/*
 * Gives widget tests a scene they can step by hand and a painter that records instead of drawing.
 * A test places objects, queues input on the event system and runs frames; each frame processes
 * input first and then updates the scene. Time, application state and the current font metrics are
 * shared by the whole process, so the fixture resets or sets them for each test. The recording
 * painter stands apart from the scene: a test passes it to a draw call and reads the calls back.
 */
#pragma once
// A headless scene with an event system and fixed-width font metrics, for widget
// tests: objects are placed by screen rectangle, frames advance a fixed step, and
// input goes through the event system as the window would feed it.
#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneFrame.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/FixedFontMetrics.h"
#include "platform/ui/Painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Platform::Testing {

class UiTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the metrics exist when their address is handed
    // out.
    UiTest()
    {
        Time::Reset();
        Application::Reset();
        FontMetrics::SetCurrent(&metrics);
    }
    // Runs before the members are destroyed, so the current metrics do not point at a dead object
    // afterwards.
    ~UiTest() override { FontMetrics::SetCurrent(nullptr); }

    // An object whose rectangle is `rect` inside its parent (top-left anchored).
    ViewObject* At(std::string name, Rect rect, ViewObject* parent = nullptr)
    {
        ViewObject* object = scene.CreateObject(std::move(name), parent);
        auto& transform = object->Rect();
        // With both anchors on one point the size does not depend on the parent, so sizeDelta is
        // the size itself.
        transform.anchorMin = transform.anchorMax = { 0, 0 };
        transform.pivot = { 0, 0 };
        transform.anchoredPosition = { rect.x, rect.y };
        transform.sizeDelta = { rect.width, rect.height };
        return object;
    }

    void Frame(double seconds = 1.0 / 60)
    {
        FrameHooks hooks;
        // Input is processed ahead of the update, so what a test sends before calling Frame takes
        // effect within that frame.
        hooks.beforeUpdate = [this] { events.ProcessInput(); };
        RunSceneFrame(scene, Time::SecondsToNanoseconds(seconds), hooks);
    }
    void Frames(int count, double seconds = 1.0 / 60)
    {
        for (int i = 0; i < count; ++i)
            Frame(seconds);
    }
    // Press and release get a frame each, so widgets pass through the pressed state.
    void Tap(Vec2 position, int finger = 0)
    {
        events.PointerDown(finger, position);
        Frame();
        events.PointerUp(finger, position);
        Frame();
    }
    void Drag(Vec2 from, Vec2 to, int steps = 4, int finger = 0)
    {
        events.PointerDown(finger, from);
        Frame();
        // Moves in equal steps and ends exactly on the target: from y 150 to 110 in four steps the
        // finger is at 140, 130, 120 and 110. With zero steps there is no move, only a press and a
        // release elsewhere.
        for (int i = 1; i <= steps; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(steps);
            events.PointerMove(finger, from + (to - from) * t);
            Frame();
        }
        events.PointerUp(finger, to);
        Frame();
    }

    FixedFontMetrics metrics { 0.5f, 1.25f };
    // Declared before the event system, which is built from it and is destroyed first.
    Scene scene { { 400, 300 } };
    EventSystem events { scene };
};

// Records what was drawn, one line per call, for order and value checks.
class RecordingPainter : public Painter {
public:
    // One record for all kinds of call. Members that a kind does not use stay zero or empty.
    struct Call {
        std::string kind; // "fill", "texture", "text", "push", "pop"
        Rect rect {};
        Rect source {};
        Color color {};
        std::string text;
        float fontSize { 0 };
        float rotation { 0 };
        float outlineWidth { 0 };
    };
    std::vector<Call> calls;

    void FillRect(const Rect& rect, Color color) override { calls.push_back({ "fill", rect, {}, color, {}, 0, 0, 0 }); }
    void DrawTexture(const Texture&, const Rect& source, const Rect& destination, Color tint, float rotationDegrees) override
    {
        // The destination goes into rect, so that position checks read the same member for each
        // kind that has one.
        calls.push_back({ "texture", destination, source, tint, {}, 0, rotationDegrees, 0 });
    }
    void DrawText(const TextRun& run) override
    {
        // Only the origin is known here, so width and height are 0. The text is copied, so the
        // record outlives the run.
        calls.push_back({ "text", { run.origin.x, run.origin.y, 0, 0 }, {}, run.color, std::string(run.text), run.fontSize, 0, run.outlineWidth });
    }
    void PushClip(const Rect& rect) override { calls.push_back({ "push", rect, {}, {}, {}, 0, 0, 0 }); }
    void PopClip() override { calls.push_back({ "pop", {}, {}, {}, {}, 0, 0, 0 }); }

    // Copies of the calls of one kind, in the order they were drawn. Empty if there were none, so
    // check that before taking the first.
    std::vector<Call> Of(const std::string& kind) const
    {
        std::vector<Call> found;
        for (auto& call : calls)
            if (call.kind == kind)
                found.push_back(call);
        return found;
    }
};

}
