/*
 * Drives a component through its lifecycle and guards each hook with flags, so that repeated or
 * nested calls do not run it twice. The Run methods are the entry points for the owning object and
 * the scene; SetEnabled uses the same ones, so both paths share the flags. _enabledRan records
 * whether OnEnabled has run without its OnDisabled, and updates depend on it.
 */
#include "platform/scene/Component.h"

#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ViewObject.h"

namespace Platform {

Component::~Component() = default;

namespace {
class MethodFinder final : public IgnoringSettingVisitor {
public:
    explicit MethodFinder(std::string_view wanted)
        : _wanted(wanted) { }
    std::function<void()> found;
    void Method(std::string_view name, const std::function<void()>& run) override
    {
        // The first method of a name wins; later ones with the same name are ignored.
        if (!found && name == _wanted)
            found = run;
    }

private:
    std::string_view _wanted;
};
}

bool Component::InvokeMethod(std::string_view method)
{
    MethodFinder finder(method);
    Describe(finder);
    if (!finder.found)
        return false;
    // Run only after Describe has returned, so the method does not act in the middle of the
    // settings walk.
    finder.found();
    return true;
}

Scene* Component::GetScene() const { return _owner ? _owner->GetScene() : nullptr; }

bool Component::IsActiveAndEnabled() const
{
    return _enabled && !_destroyPending && _owner && _owner->GetScene() && _owner->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    // Stored before the hooks run, because RunEnabled checks it again through IsActiveAndEnabled.
    // On an inactive object only the flag changes.
    _enabled = enabled;
    if (!_owner || !_owner->GetScene() || !_owner->ActiveInHierarchy())
        return;
    if (enabled)
        RunEnabled();
    else
        RunDisabled();
}

RoutineId Component::StartRoutine(Routine routine)
{
    if (!IsActiveAndEnabled()) {
        Log::Error("A routine cannot start on " + std::string(TypeName()) + " of \"" + (_owner ? _owner->Name() : std::string("?"))
            + "\": the component is not active and enabled.");
        return 0;
    }
    return GetScene()->Routines().Start(this, std::move(routine));
}

void Component::StopAllRoutines()
{
    if (auto* scene = GetScene())
        scene->Routines().StopAll(this);
}

void Component::RunCreated()
{
    if (_created)
        return;
    _created = true;
    OnCreated();
}

void Component::RunEnabled()
{
    if (_enabledRan || !IsActiveAndEnabled())
        return;
    _enabledRan = true;
    OnEnabled();
}

void Component::RunDisabled()
{
    if (!_enabledRan)
        return;
    // Cleared before OnDisabled, so a SetEnabled(false) made from inside the hook does not run it
    // a second time.
    _enabledRan = false;
    StopAllRoutines();
    OnDisabled();
}

void Component::RunDestroyed()
{
    RunDisabled();
    // RunDisabled returns early when OnEnabled has not run, yet OnCreated may already have started
    // a routine; this call stops it.
    StopAllRoutines();
    if (_destroyed || !_created)
        return;
    _destroyed = true;
    OnDestroyed();
}

void Component::RunUpdate()
{
    if (!_enabledRan || _destroyPending)
        return;
    if (!_firstFrameRan) {
        _firstFrameRan = true;
        OnFirstFrame();
        // OnFirstFrame may have disabled or destroyed the component, in which case OnUpdate must
        // not follow.
        if (!_enabledRan || _destroyPending)
            return;
    }
    OnUpdate();
}

void Component::RunAfterUpdate()
{
    // A component enabled after this frame's updates has not had OnFirstFrame yet, so it waits for
    // its first RunUpdate.
    if (_enabledRan && _firstFrameRan && !_destroyPending)
        OnAfterUpdate();
}

}
