/*
 * Picks a state by bool parameters or by name and plays its clip on the owner. SetBool, Play and
 * OnEnabled go through Enter, which restarts the clock and samples the clip at 0; OnUpdate then
 * advances it and runs the end calls. _entered and _endRan gate that update, which does nothing
 * before a state is entered or after it has ended. Disabling sets the parameters and both flags
 * back to false.
 */
#include "platform/ui/Animator.h"

#include "platform/core/Application.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/GuardedCall.h"

#include <nlohmann/json.hpp>

namespace Platform {

namespace {

// Collects the states aside, so an error leaves `states` untouched. {"Show": true} gives the
// parameter "Show" and the value true; without a "when" the parameter stays empty.
bool ParseStates(const Json& json, std::vector<Animator::State>& states, std::string& error)
{
    if (!json.is_array()) {
        error = "\"states\" must be an array of states";
        return false;
    }
    std::vector<Animator::State> parsed;
    for (auto& entry : json) {
        Animator::State state;
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            error = "each state needs a \"name\"";
            return false;
        }
        state.name = entry["name"].get<std::string>();
        if (auto when = entry.find("when"); when != entry.end()) {
            if (!when->is_object() || when->size() != 1 || !when->begin().value().is_boolean()) {
                error = "the \"when\" of state \"" + state.name + "\" must name one bool parameter, as {\"Show\": true}";
                return false;
            }
            state.parameter = when->begin().key();
            state.value = when->begin().value().get<bool>();
        }
        if (auto clip = entry.find("clip"); clip != entry.end()) {
            std::string clipError;
            if (!AnimationClip::Parse(*clip, state.clip, clipError)) {
                error = "state \"" + state.name + "\": " + clipError;
                return false;
            }
        }
        parsed.push_back(std::move(state));
    }
    states = std::move(parsed);
    return true;
}

}

void Animator::Reset()
{
    for (auto& state : states)
        if (!state.parameter.empty() && !GetBool(state.parameter))
            _parameters.emplace_back(state.parameter, false);
    for (auto& parameter : _parameters)
        parameter.second = false;
    // The clip of state 0 is not applied here, so the object keeps its last look until Enter runs.
    _current = 0;
    _time = 0;
    _endRan = false;
    _entered = false;
}

// A parameter that was never set counts as false, so setting it to false first changes nothing.
// While the animator is off the value is only stored, for OnEnabled to use. When several states
// match, the first in the list is taken.
void Animator::SetBool(std::string_view parameter, bool value)
{
    bool found = false;
    bool changed = false;
    for (auto& [name, current] : _parameters)
        if (name == parameter) {
            found = true;
            changed = current != value;
            current = value;
        }
    if (!found) {
        _parameters.emplace_back(std::string(parameter), value);
        changed = value;
    }
    if (!changed || !IsActiveAndEnabled())
        return;
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].parameter == parameter && states[i].value == value) {
            // Leaves the clip running when its state is already the current one, for instance
            // because Play entered it.
            if (i != _current || !_entered)
                Enter(i);
            return;
        }
}

bool Animator::GetBool(std::string_view parameter) const
{
    for (auto& [name, value] : _parameters)
        if (name == parameter)
            return value;
    return false;
}

bool Animator::Play(std::string_view stateName)
{
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) {
            Enter(i);
            return true;
        }
    return false;
}

const Animator::State* Animator::CurrentState() const { return _current < states.size() ? &states[_current] : nullptr; }

// The view points into the state's own name, so it is valid only while `states` is unchanged.
std::string_view Animator::CurrentStateName() const
{
    auto* state = CurrentState();
    return state ? std::string_view(state->name) : std::string_view();
}

float Animator::CurrentStateLength() const
{
    auto* state = CurrentState();
    return state ? state->clip.length : 0;
}

void Animator::Enter(std::size_t index)
{
    _current = index;
    _time = 0;
    _enteredAt = Time::NowNanoseconds();
    _endRan = false;
    _entered = true;
    if (!GetViewObject() || index >= states.size())
        return;
    auto& clip = states[index].clip;
    // Reads the values as they stand, so a state that interrupts another carries on from there:
    // with alpha left at 0.6, a track without "from" starts at 0.6.
    clip.Begin(Owner(), _starts);
    clip.Sample(Owner(), 0, _starts);
}

void Animator::OnEnabled()
{
    // Parameters set while the animator was off choose the state it starts in.
    std::size_t start = 0;
    // Only states waiting for true count here. An unset parameter reads as false, so a state
    // waiting for false would match without anyone having asked for it.
    for (std::size_t i = 0; i < states.size(); ++i)
        if (!states[i].parameter.empty() && states[i].value && GetBool(states[i].parameter)) {
            start = i;
            break;
        }
    if (!states.empty())
        Enter(start);
}

void Animator::OnDisabled() { Reset(); }

void Animator::OnUpdate()
{
    if (!_entered || _current >= states.size() || _endRan)
        return;
    State& state = states[_current];
    Application::RequestFrame();
    _time = static_cast<float>(static_cast<double>(Time::NowNanoseconds() - _enteredAt) * 1e-9);
    state.clip.Sample(Owner(), _time, _starts);
    if (state.clip.loop || Time::NowNanoseconds() - _enteredAt < Time::SecondsToNanoseconds(state.clip.length))
        return;
    // Set before the calls, since a call that enters another state clears it again; set
    // afterwards, it would mark the new state as finished.
    _endRan = true;
    // An end call may set a parameter and so enter another state; the calls of the
    // state that ended still all run.
    std::size_t ended = _current;
    for (std::size_t i = 0; i < states[ended].onEnd.size(); ++i) {
        auto& call = states[ended].onEnd[i];
        auto* target = call.target.Get();
        if (!target)
            continue;
        GuardedCall(
            [&] {
                if (!target->InvokeMethod(call.method))
                    Log::Error("The animator of \"" + Owner().Name() + "\" found no method \"" + call.method + "\" on " + std::string(target->TypeName())
                        + " at the end of state \"" + states[ended].name + "\".");
            },
            "An animator's end call");
    }
}

void Animator::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Custom("states", states, ParseStates);
    // Comes after the states themselves, whose names form the keys, such as "Open.onEnd".
    for (auto& state : states) {
        std::string name = state.name + ".onEnd";
        settings.Calls(name, state.onEnd);
    }
}

}
