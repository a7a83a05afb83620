#include "platform/render/FrameHost.h"

#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/SdlInput.h"
#include "platform/scene/Scene.h"

#include <chrono>

namespace Platform {

FrameHost::FrameHost(Scene& scene, RenderTarget& target)
    : _scene(scene)
    , _target(target)
    , _events(scene)
    , _painter(target.Renderer())
    , _drawer(_painter)
{
    _painter.InstallMetrics();
    // Made once: the hooks only capture `this`, so running a frame builds nothing.
    _hooks.beforeUpdate = [this] {
        if (_input)
            _input->Pump(_events, Viewport());
        _events.ProcessInput();
    };
    _hooks.draw = [this] {
        if (drawFrames)
            Draw();
    };
}

FrameHost::~FrameHost() = default;

LogicalViewport FrameHost::Viewport() const { return LogicalViewport(_scene.ScreenSize(), _target.OutputSize()); }

void FrameHost::Draw()
{
    _painter.BeginFrame(Viewport(), background);
    _drawer.Draw(_scene);
    _painter.EndFrame();
}

void FrameHost::RunFrame(std::int64_t stepNanoseconds)
{
    RunSceneFrame(_scene, stepNanoseconds, _hooks);
    if (drawFrames)
        _target.Present();
    if (_input)
        _input->AfterFrame(_events, Viewport());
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
    while (!Application::QuitRequested())
        RunFrame(pacer.WaitForNextFrame());
}

bool FrameHost::SaveScreenshot(const std::filesystem::path& file)
{
    Draw();
    return _target.SaveScreenshot(file);
}

}
