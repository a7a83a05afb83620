#include "platform/render/FrameHost.h"

#include "platform/core/Application.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Time.h"
#include "platform/core/UpdateTrace.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/SdlInput.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <chrono>

namespace Platform {
namespace {
// Unchanged frames after a change or input before the loop may sleep: what moved in
// one frame often moves on in the next (a layout placed after the updates).
constexpr int settleFrames = 2;
}

FrameHost::FrameHost(Scene& scene, RenderTarget& target)
    : _scene(scene)
    , _target(target)
    , _events(scene)
    , _painter(target.Renderer())
    , _drawer(_painter)
    , _signature(_painter.Metrics())
    , _signatureDrawer(_signature)
{
    _painter.InstallMetrics();
    FollowTargetSize();
    // Made once: the hooks only capture `this`, so running a frame builds nothing.
    _hooks.beforeUpdate = [this] {
        FollowTargetSize();
        if (_input && _input->Pump(_events, Viewport()) > 0) {
            _stillFrames = 0;
            // The events may have resized the window.
            FollowTargetSize();
        }
        _events.ProcessInput();
    };
    _hooks.draw = [this] { DrawIfWanted(); };
}

FrameHost::~FrameHost() = default;

LogicalViewport FrameHost::Viewport() const { return LogicalViewport(_target.OutputSize()); }

void FrameHost::FollowTargetSize()
{
    Vec2 size = Viewport().LogicalSize();
    if (size.x != _scene.ScreenSize().x || size.y != _scene.ScreenSize().y)
        _scene.SetScreenSize(size);
}

void FrameHost::Draw()
{
    _painter.BeginFrame(Viewport(), background);
    _drawer.Draw(_scene);
    _painter.EndFrame();
    _presentWanted = true;
}

void FrameHost::DrawIfWanted()
{
    if (!drawFrames)
        return;
    if (_redraw == Redraw::EveryFrame) {
        // What is shown is no longer known to match a signature.
        _shownSignature.reset();
        Draw();
        return;
    }
    bool forced = _input && _input->TakeRedrawRequest();
    _signature.Begin(_scene.ScreenSize(), background);
    _signatureDrawer.Draw(_scene);
    std::uint64_t value = _signature.Value();
    if (!forced && _shownSignature == value) {
        ++_stillFrames;
        return;
    }
    _stillFrames = 0;
    Draw();
    _shownSignature = value;
}

void FrameHost::RunFrame(std::int64_t stepNanoseconds, Redraw redraw)
{
    std::int64_t started = UpdateTrace::Enabled() ? UpdateTrace::Now() : 0;
    _redraw = redraw;
    _presentWanted = false;
    RunSceneFrame(_scene, stepNanoseconds, _hooks);
    ++_framesRun;
    if (_presentWanted) {
        _target.Present();
        ++_framesDrawn;
    }
    if (_input)
        _input->AfterFrame(_events, Viewport());
    if (started)
        UpdateTrace::Frame(UpdateTrace::Now() - started);
}

bool FrameHost::RunPaced(double seconds, const std::function<bool()>& stop)
{
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::nanoseconds(Time::SecondsToNanoseconds(seconds));
    FramePacer pacer;
    // The first frame of a run does not step: the pacer has no previous frame yet.
    do {
        if (Application::QuitRequested())
            return false;
        RunFrame(pacer.WaitForNextFrame());
        if (stop && stop())
            return true;
    } while (Clock::now() < deadline);
    return false;
}

void FrameHost::RunUntilQuit()
{
    FramePacer pacer;
    while (!Application::QuitRequested()) {
        RunFrame(pacer.WaitForNextFrame(), Redraw::WhenChanged);
        if (auto sleep = IdleSleep()) {
            _target.WaitForEvent(*sleep);
            Time::PassIdle(pacer.ResumeAfterIdle());
        }
    }
}

std::optional<std::chrono::nanoseconds> FrameHost::IdleSleep()
{
    // Taken every frame, so that a request counts for the frame it was made in.
    bool frameRequested = Application::TakeFrameRequest();
    if (frameRequested || _stillFrames < settleFrames || Application::QuitRequested())
        return std::nullopt;
    if (_events.ActiveFingerCount() > 0 || !MainThreadQueue::Main().Empty())
        return std::nullopt;
    std::chrono::nanoseconds sleep = longestIdleSleep;
    if (_events.TextInputActive())
        sleep = std::min<std::chrono::nanoseconds>(sleep, caretIdleSleep);
    if (auto wake = _scene.Routines().NextWakeNanoseconds()) {
        std::int64_t until = *wake - Time::NowNanoseconds();
        if (until <= 0)
            return std::nullopt;
        sleep = std::min(sleep, std::chrono::nanoseconds(until));
    }
    return sleep;
}

bool FrameHost::SaveScreenshot(const std::filesystem::path& file)
{
    FollowTargetSize();
    Draw();
    return _target.SaveScreenshot(file);
}

}
