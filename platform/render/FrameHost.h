#pragma once
// Runs the application's frames on a render target: input, the scene's frame
// (updates, routines, after-updates, the main-thread queue), drawing, and showing
// the picture. The window's loop, the headless runs and the test driver all go
// through it, so a test sees exactly the frames a person would.
//
// The scene is laid out at its logical screen size and drawn letterboxed into the
// target (see LogicalViewport); window input is mapped back to logical pixels.
#include "platform/core/FramePacer.h"
#include "platform/render/LogicalViewport.h"
#include "platform/render/SdlPainter.h"
#include "platform/scene/SceneFrame.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/SceneDrawer.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace Platform {

class RenderTarget;
class Scene;
class SdlInput;

class FrameHost {
public:
    FrameHost(Scene& scene, RenderTarget& target);
    ~FrameHost();
    FrameHost(const FrameHost&) = delete;
    FrameHost& operator=(const FrameHost&) = delete;

    Scene& GetScene() const { return _scene; }
    RenderTarget& Target() const { return _target; }
    EventSystem& Events() { return _events; }
    SdlPainter& Painter() { return _painter; }
    SceneDrawer& Drawer() { return _drawer; }
    LogicalViewport Viewport() const;

    // Reads SDL's event queue each frame (window input, quit); without one the
    // frames take only the input given to Events().
    void SetInput(SdlInput* input) { _input = input; }

    // One frame that advances the clocks by `stepNanoseconds`.
    void RunFrame(std::int64_t stepNanoseconds);
    // Frames paced at the target frame rate, stepping by the real time they take,
    // for `seconds` of real time or until `stop` holds or the application quits.
    // Returns whether `stop` held (false when time ran out or the application quit).
    bool RunPaced(double seconds, const std::function<bool()>& stop = {});
    // Paced frames until the application quits.
    void RunUntilQuit();

    // Draws the scene as it is now and writes the picture as PNG (without showing
    // it, so a window's picture is read before it is swapped away).
    bool SaveScreenshot(const std::filesystem::path& file);

    // The logical screen's colour where nothing is drawn; the bars are black.
    Color background { 0.08f, 0.09f, 0.11f, 1 };
    // Whether frames are drawn (benchmarks measure the updates alone with it off).
    bool drawFrames { true };

private:
    void Draw();

    Scene& _scene;
    RenderTarget& _target;
    EventSystem _events;
    SdlPainter _painter;
    SceneDrawer _drawer;
    FrameHooks _hooks;
    SdlInput* _input { nullptr };
};

}
