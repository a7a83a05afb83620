#pragma once
// One frame of the application, in order: clocks, per-frame updates (with first
// frame calls), routines, after-update calls, work posted to the main thread by
// other threads, drawing, and the end-of-frame destruction.
#include <cstdint>
#include <functional>

namespace Platform {

class Scene;

struct FrameHooks {
    // Runs after the clocks advance and before the updates (input handling).
    std::function<void()> beforeUpdate;
    // Runs after the main-thread queue, before destruction.
    std::function<void()> draw;
};

void RunSceneFrame(Scene& scene, std::int64_t stepNanoseconds, const FrameHooks& hooks = {});

}
