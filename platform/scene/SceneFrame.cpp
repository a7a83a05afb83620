/*
 * Does one frame's work on a scene in a fixed order: work drained from the main-thread queue can
 * still change what is drawn, and objects marked for destruction last until drawing ends.
 */
#include "platform/scene/SceneFrame.h"

#include "platform/core/Application.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Time.h"
#include "platform/scene/Scene.h"

namespace Platform {

void RunSceneFrame(Scene& scene, std::int64_t stepNanoseconds, const FrameHooks& hooks)
{
    Time::BeginFrame(stepNanoseconds);
    Application::BeginFrame();
    if (hooks.beforeUpdate)
        hooks.beforeUpdate();
    scene.Update();
    scene.StepRoutines();
    scene.AfterUpdate();
    MainThreadQueue::Main().Drain();
    if (hooks.draw)
        hooks.draw();
    scene.FlushDestroyed();
}

}
