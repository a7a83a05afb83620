#pragma once
// Tweens: a property moved from its current value to a target value over a
// duration with an easing curve, a little each frame.
//
//   Platform::Tween::AnchoredX(*sidebar, 0, 0.5f).SetEase(Ease::OutCubic).OnComplete([this] { isAnimating = false; });
//   Platform::Tween::Stop(*sidebar); // stops its running tweens without completing them
//
// The start value is read when the tween is made. Tweens are advanced by the
// scene's TweenRunner (created at the scene's root on first use) during the
// frame's updates; the final value is set and the completion callback runs in the
// update that reaches the duration (the next update for a duration of 0 or less,
// never inside the call that made the tween). A tween whose target is destroyed
// ends quietly without its callback. Stop never completes: the value stays where
// it is and the callback does not run.
#include "platform/scene/Geometry.h"
#include "platform/scene/Object.h"
#include "platform/tween/TweenRunner.h"
#include "platform/ui/Easing.h"

#include <cstdint>
#include <functional>

namespace Platform {

class Graphic;
class ViewObject;

using TweenId = std::uint64_t;

class Tween {
public:
    // The anchored X position of a view object.
    static Tween AnchoredX(ViewObject& target, float to, float duration);
    // The alpha of a graphic's colour (an image's opacity).
    static Tween Opacity(Graphic& target, float to, float duration);
    // Any 2-component value through a getter and a setter; `target` is what Stop
    // and destruction go by.
    static Tween Value(Object& target, std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 to, float duration);

    // Stops the running tweens of a target without completing them; returns how
    // many it stopped.
    static int Stop(const Object& target);
    static bool IsTweening(const Object& target);

    Tween() = default;
    // The easing is OutQuad unless set.
    Tween& SetEase(Ease ease);
    Tween& OnComplete(std::function<void()> onComplete);
    // Stops this tween without completing it.
    void Kill();
    bool IsRunning() const;
    TweenId Id() const { return _id; }

private:
    Tween(TweenRunner* runner, TweenId id);

    Ref<TweenRunner> _runner;
    TweenId _id { 0 };
};

}
