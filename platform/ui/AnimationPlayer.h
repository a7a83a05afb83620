#pragma once
// Plays one clip on its object: from the start on Play, frozen where it is on
// Stop. A looping clip runs until stopped; otherwise onEnd runs when it has played
// its length.
#include "platform/scene/Component.h"
#include "platform/ui/AnimationClip.h"
#include "platform/ui/Event.h"

#include <cstdint>

namespace Platform {

class AnimationPlayer : public Component {
    PLATFORM_COMPONENT(AnimationPlayer)

public:
    AnimationClip clip;
    bool playOnEnable { false };
    Event<> onEnd;

    void Play();
    void Stop();
    bool IsPlaying() const { return _playing; }
    float Time() const { return _time; }

    void Describe(SettingVisitor& settings) override;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    bool _playing { false };
    float _time { 0 };
    std::int64_t _startedAt { 0 };
    std::vector<Vec2> _starts;
};

}
