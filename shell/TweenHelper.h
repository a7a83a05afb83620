#pragma once
// Fades an opacity group in or out, and calls a callback after a delay, each as a
// stepped routine on the TweenHelper object (made on first use when the scene has
// none). Because the routines do not run on the faded layer, they go on while that
// layer is hidden or covered; the layer stack relies on this to hide a layer after
// its fade.
//
// Every operation returns at once and runs its first step inside the call: a
// duration of 0 or less sets the final opacity and calls onComplete before
// returning (so does any operation when there is no scene to run routines in). A
// fade whose group is gone, before it starts or while it runs, ends and calls
// onComplete; it never fails.
#include "backend/Singleton.h"
#include "platform/core/Routine.h"
#include "platform/scene/Object.h"

#include <functional>

namespace Platform {
class OpacityGroup;
}

namespace ZELK {

class TweenHelper final : public Singleton<TweenHelper> {
    PLATFORM_COMPONENT(TweenHelper)

public:
    enum class Fade {
        // The opacity jumps to the start value first.
        FromBeginning,
        // The fade continues from the group's current opacity, taking the share of
        // the duration that is left.
        FromCurrent,
    };

    static void FadeInCanvasGroup(Platform::OpacityGroup* canvasGroup, float duration, std::function<void()> onComplete, Fade start);
    static void FadeOutCanvasGroup(Platform::OpacityGroup* canvasGroup, float duration, std::function<void()> onComplete, Fade start);
    static void DelayedInvoke(std::function<void()> callback, float delay);

private:
    static void StartFade(Platform::OpacityGroup* canvasGroup, float target, float duration, std::function<void()> onComplete, Fade start);
    static Platform::Routine FadeRoutine(Platform::Ref<Platform::OpacityGroup> canvasGroup, float target, float duration, std::function<void()> onComplete, Fade start);
    static Platform::Routine DelayRoutine(std::function<void()> callback, float delay);
};

}
