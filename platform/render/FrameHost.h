#pragma once
// Runs the application's frames on a render target: input, the scene's frame
// (updates, routines, after-updates, the main-thread queue), drawing, and showing
// the picture. The window's loop, the headless runs and the test driver all go
// through it, so a test sees exactly the frames a person would.
//
// The scene's screen is the target's logical canvas (see LogicalViewport): it
// follows the target's size every frame, and window input is mapped back to it.
//
// The window's loop (RunUntilQuit) runs at the target frame rate only while
// something moves: input, a picture that changed, a frame asked for (tweens,
// animations), routines waiting for a frame, work posted to the main thread, a
// finger held down. Otherwise it draws nothing and sleeps until the next event, a
// wake from another thread (LoopWake: tasks ending, main-thread posts) or the
// nearest routine deadline. Headless runs and the test driver step every frame.
#include "platform/core/FramePacer.h"
#include "platform/render/LogicalViewport.h"
#include "platform/render/PictureSignature.h"
#include "platform/render/SdlPainter.h"
#include "platform/scene/SceneFrame.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/SceneDrawer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace Platform {

class RenderTarget;
class Scene;
class SdlInput;

enum class Redraw { EveryFrame,
    WhenChanged };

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

    // One frame that advances the clocks by `stepNanoseconds`. With WhenChanged the
    // picture is drawn and shown only when it differs from the last one shown.
    void RunFrame(std::int64_t stepNanoseconds, Redraw redraw = Redraw::EveryFrame);
    // Frames paced at the target frame rate, stepping by the real time they take,
    // for `seconds` of real time or until `stop` holds or the application quits.
    // Returns whether `stop` held (false when time ran out or the application quit).
    bool RunPaced(double seconds, const std::function<bool()>& stop = {});
    // The window's loop until the application quits: paced frames while something
    // moves, asleep otherwise.
    void RunUntilQuit();

    // Draws the scene as it is now and writes the picture as PNG (without showing
    // it, so a window's picture is read before it is swapped away).
    bool SaveScreenshot(const std::filesystem::path& file);

    // Frames run and frames drawn since the host was made.
    std::int64_t FramesRun() const { return _framesRun; }
    std::int64_t FramesDrawn() const { return _framesDrawn; }

    // The logical screen's colour where nothing is drawn.
    Color background { 0.08f, 0.09f, 0.11f, 1 };
    // Whether frames are drawn (benchmarks measure the updates alone with it off).
    bool drawFrames { true };

    // The longest sleep of an idle loop; it then runs one frame (drawn only when the
    // picture changed) in case something changed that nobody announced.
    static constexpr std::chrono::milliseconds longestIdleSleep { 1000 };
    // While a text field takes typing the caret blinks, so the sleeps are short.
    static constexpr std::chrono::milliseconds caretIdleSleep { 50 };

private:
    void FollowTargetSize();
    void DrawIfWanted();
    void Draw();
    // How long the loop may sleep after the frame that just ran; nothing while
    // something moves.
    std::optional<std::chrono::nanoseconds> IdleSleep();

    Scene& _scene;
    RenderTarget& _target;
    EventSystem _events;
    SdlPainter _painter;
    SceneDrawer _drawer;
    PictureSignature _signature;
    SceneDrawer _signatureDrawer;
    FrameHooks _hooks;
    SdlInput* _input { nullptr };
    Redraw _redraw { Redraw::EveryFrame };
    std::optional<std::uint64_t> _shownSignature;
    std::int64_t _framesRun { 0 };
    std::int64_t _framesDrawn { 0 };
    // Frames since the picture last changed or input arrived.
    int _stillFrames { 0 };
    bool _presentWanted { false };
};

}
