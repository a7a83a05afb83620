#pragma once
// A small animation state machine: named states, each with a clip, entered when a
// bool parameter takes a value ("Show" true plays the opening, false the
// closing). The state changes at once when the parameter changes, so the length of
// the state just entered can be read in the same frame. When a state's clip has
// run its length, the state's end calls run once (an overlay's "OnEnterEnd").
//
// In a layout:
//   { "type": "Animator",
//     "states": [ { "name": "Hidden", "when": { "Show": false }, "clip": {…} },
//                 { "name": "Open", "when": { "Show": true }, "clip": {…} } ],
//     "Open.onEnd": [ { "target": "", "method": "OnEnterEnd" } ] }
// The first state is the default one. When the animator is disabled every
// parameter goes back to false, and when it is enabled it starts in the default
// state (or in the state of a parameter set to true while it was off), so a pooled
// overlay opens afresh each time it is shown.
#include "platform/scene/Component.h"
#include "platform/ui/AnimationClip.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

class Animator : public Component {
    PLATFORM_COMPONENT(Animator)

public:
    struct State {
        std::string name;
        AnimationClip clip;
        // Entered when `parameter` becomes `value`; no parameter: only by Play.
        std::string parameter;
        bool value { true };
        std::vector<PersistentCall> onEnd;
    };
    std::vector<State> states;

    void SetBool(std::string_view parameter, bool value);
    bool GetBool(std::string_view parameter) const;
    // Enters a state by name (from its start); false when there is none.
    bool Play(std::string_view stateName);

    const State* CurrentState() const;
    std::string_view CurrentStateName() const;
    // The current state's clip length in seconds; 0 without states.
    float CurrentStateLength() const;
    // Seconds since the current state was entered.
    float CurrentStateTime() const { return _time; }
    bool CurrentStateFinished() const { return _endRan; }

    void Describe(SettingVisitor& settings) override;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    void Enter(std::size_t index);
    void Reset();

    std::vector<std::pair<std::string, bool>> _parameters;
    std::size_t _current { 0 };
    float _time { 0 };
    // Kept in clock nanoseconds so that a state ends in the very frame its length
    // is reached, without float drift.
    std::int64_t _enteredAt { 0 };
    bool _endRan { false };
    bool _entered { false };
    std::vector<Vec2> _starts;
};

}
