/*
 * Builds tweens as entries in a scene's runner and returns light handles holding a runner
 * reference and an id. The property tweens reduce to Value, which finds the scene, reads the start
 * value and adds the entry. The chained setters, Kill and IsRunning look the entry up again by id
 * on each call, and a failed lookup makes the setters and Kill do nothing.
 */
#include "platform/tween/Tween.h"

#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/tween/TweenRunner.h"
#include "platform/ui/Graphic.h"

namespace Platform {

Tween::Tween(TweenRunner* runner, TweenId id)
    : _runner(runner)
    , _id(id)
{
}

namespace {

TweenRunner* RunnerFor(Scene* scene)
{
    if (!scene)
        scene = Scene::Current();
    if (!scene) {
        Log::Error("A tween needs a scene to run in; there is none.");
        return nullptr;
    }
    return &TweenRunner::For(*scene);
}

}

// A single number travels in x with y left at 0. The setter touches only the horizontal position,
// so vertical changes made meanwhile survive.
Tween Tween::AnchoredX(ViewObject& target, float to, float duration)
{
    ViewObject* object = &target;
    return Value(
        target, [object] { return Vec2 { object->Rect().anchoredPosition.x, 0 }; }, [object](Vec2 value) { object->Rect().anchoredPosition.x = value.x; },
        { to, 0 }, duration);
}

Tween Tween::Opacity(Graphic& target, float to, float duration)
{
    Graphic* graphic = &target;
    return Value(
        target, [graphic] { return Vec2 { graphic->color.a, 0 }; }, [graphic](Vec2 value) { graphic->color.a = value.x; }, { to, 0 }, duration);
}

Tween Tween::Value(Object& target, std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 to, float duration)
{
    Scene* scene = nullptr;
    if (auto* object = dynamic_cast<ViewObject*>(&target))
        scene = object->GetScene();
    else if (auto* component = dynamic_cast<Component*>(&target))
        scene = component->GetScene();
    // A target without a scene falls back to the current one. With no scene at all, or no setter,
    // the caller gets an empty handle whose chained calls are harmless.
    TweenRunner* runner = RunnerFor(scene);
    if (!runner || !setter)
        return {};
    TweenRunner::Entry entry;
    entry.target = target.LivenessToken();
    entry.setter = std::move(setter);
    // The getter runs once, here, and is not kept.
    entry.from = getter ? getter() : Vec2 {};
    entry.to = to;
    entry.duration = duration;
    return Tween(runner, runner->Add(std::move(entry)));
}

int Tween::Stop(const Object& target)
{
    int stopped = 0;
    for (auto* runner : TweenRunner::All())
        stopped += runner->StopTarget(target);
    return stopped;
}

bool Tween::IsTweening(const Object& target)
{
    for (auto* runner : TweenRunner::All())
        if (runner->HasTarget(target))
            return true;
    return false;
}

Tween& Tween::SetEase(Ease ease)
{
    if (auto* runner = _runner.Get())
        if (auto* entry = runner->Find(_id))
            entry->ease = ease;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> onComplete)
{
    if (auto* runner = _runner.Get())
        if (auto* entry = runner->Find(_id))
            entry->onComplete = std::move(onComplete);
    return *this;
}

void Tween::Kill()
{
    if (auto* runner = _runner.Get())
        if (auto* entry = runner->Find(_id))
            entry->stopped = true;
}

bool Tween::IsRunning() const
{
    auto* runner = _runner.Get();
    return runner && runner->Find(_id) != nullptr;
}

}
