/*
 * Steps fades and delays as coroutines on the shared helper object, with a direct path for when
 * Instance() gives none. Both public fades meet in StartFade and differ by their target, 1 or 0;
 * FadeRoutine then moves the opacity once per frame.
 */
#include "shell/TweenHelper.h"

#include "platform/core/Time.h"
#include "platform/ui/OpacityGroup.h"

#include <algorithm>

namespace ZELK {

void TweenHelper::FadeInCanvasGroup(Platform::OpacityGroup* canvasGroup, float duration, std::function<void()> onComplete, Fade start)
{
    StartFade(canvasGroup, 1, duration, std::move(onComplete), start);
}

void TweenHelper::FadeOutCanvasGroup(Platform::OpacityGroup* canvasGroup, float duration, std::function<void()> onComplete, Fade start)
{
    StartFade(canvasGroup, 0, duration, std::move(onComplete), start);
}

void TweenHelper::DelayedInvoke(std::function<void()> callback, float delay)
{
    // Without a helper nothing can count the delay, so the callback runs at once.
    if (auto* helper = Instance())
        helper->StartRoutine(DelayRoutine(std::move(callback), delay));
    else
        SafeInvoke(callback);
}

void TweenHelper::StartFade(Platform::OpacityGroup* canvasGroup, float target, float duration, std::function<void()> onComplete, Fade start)
{
    if (auto* helper = Instance()) {
        helper->StartRoutine(FadeRoutine(Platform::Ref<Platform::OpacityGroup>(canvasGroup), target, duration, std::move(onComplete), start));
        return;
    }
    // Without a scene nothing would step the fade: it ends at once.
    if (canvasGroup)
        canvasGroup->SetAlpha(target);
    SafeInvoke(onComplete);
}

// The arguments are taken by value because the coroutine outlives the call that started it.
Platform::Routine TweenHelper::FadeRoutine(Platform::Ref<Platform::OpacityGroup> canvasGroup, float target, float duration, std::function<void()> onComplete, Fade start)
{
    if (!canvasGroup) {
        SafeInvoke(onComplete);
        co_return;
    }
    // Progress runs 0 → 1 whichever way the fade goes; opacity is target-relative.
    auto progressOf = [target](float alpha) { return target >= 1 ? alpha : 1 - alpha; };
    auto alphaAt = [target](float progress) { return target >= 1 ? progress : 1 - progress; };
    float elapsed = 0;
    // FromCurrent turns the present opacity into time already spent: fading out over 2 seconds
    // from opacity 0.25 gives progress 0.75, so elapsed starts at 1.5 and half a second remains.
    if (start == Fade::FromBeginning)
        canvasGroup->SetAlpha(alphaAt(0));
    else
        elapsed = duration * progressOf(std::clamp(canvasGroup->alpha, 0.0f, 1.0f));
    // This test also guards the division below, which is never reached with a duration of 0.
    while (elapsed < duration) {
        canvasGroup->SetAlpha(alphaAt(std::clamp(elapsed / duration, 0.0f, 1.0f)));
        elapsed += Platform::Time::DeltaTime();
        co_await Platform::NextFrame {};
        // The group may have been destroyed during the wait, so the reference is tested again
        // before its next use.
        if (!canvasGroup) {
            SafeInvoke(onComplete);
            co_return;
        }
    }
    // The last step in the loop falls short of the target, so the exact value is set here.
    canvasGroup->SetAlpha(target);
    SafeInvoke(onComplete);
}

Platform::Routine TweenHelper::DelayRoutine(std::function<void()> callback, float delay)
{
    co_await Platform::WaitSeconds { delay };
    SafeInvoke(callback);
}

}
