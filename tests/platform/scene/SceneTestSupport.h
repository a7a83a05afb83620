/*
 * Gives scene tests a component whose lifecycle calls can be checked as text, and a loop that
 * drives a scene by hand. Each hook appends its label and the stage to one list, so the order
 * across several components can be compared in a single expectation. The list outlives a test, so
 * a test that reads it clears it first.
 */
#pragma once
// A small component that records its lifecycle calls into a shared journal.
#include "platform/core/Time.h"
#include "platform/scene/Scene.h"

#include <string>
#include <vector>

namespace SceneTesting {

inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

class Recorder final : public Platform::Component {
    PLATFORM_COMPONENT(Recorder)

public:
    std::string label { "?" };
    int count { 0 };
    Platform::Ref<Platform::ViewObject> other;
    Platform::Ref<Recorder> partner;

    void Describe(Platform::SettingVisitor& settings) override
    {
        Component::Describe(settings);
        settings.Field("label", label);
        settings.Field("count", count);
        settings.Reference("other", other);
        settings.Reference("partner", partner);
    }

protected:
    void OnCreated() override { Journal().push_back(label + ".created"); }
    void OnEnabled() override { Journal().push_back(label + ".enabled"); }
    void OnFirstFrame() override { Journal().push_back(label + ".first"); }
    void OnUpdate() override { Journal().push_back(label + ".update"); }
    void OnAfterUpdate() override { Journal().push_back(label + ".after"); }
    void OnDisabled() override { Journal().push_back(label + ".disabled"); }
    void OnDestroyed() override { Journal().push_back(label + ".destroyed"); }
};

// One sixtieth of a second in nanoseconds, rounded up, so 60 steps make 1,000,000,020 and never
// fall short of a second.
constexpr std::int64_t sixtieth = 16'666'667;

// Time moves on before the scene updates, and destroyed objects are flushed last, after the other
// three passes of the frame.
inline void RunFrames(Platform::Scene& scene, int frames, std::int64_t step = sixtieth)
{
    for (int i = 0; i < frames; ++i) {
        Platform::Time::BeginFrame(step);
        scene.Update();
        scene.StepRoutines();
        scene.AfterUpdate();
        scene.FlushDestroyed();
    }
}

}
