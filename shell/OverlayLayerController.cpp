/*
 * Plays an overlay's opening and closing through its animator and takes it off the stack from a
 * routine. Both Close forms lead to StartCloseRoutine, which lets one close run at a time; the
 * routine waits out the animation, then waits to be topmost, and pops with the caller's arguments.
 */
#include "shell/OverlayLayerController.h"

#include "platform/scene/ViewObject.h"
#include "shell/LayerManager.h"

namespace ZELK {

void OverlayLayerController::Describe(Platform::SettingVisitor& settings)
{
    LayerController::Describe(settings);
    settings.Method("OnEnterEnd", [this] { OnEnterEnd(); });
    settings.Method("Close", [this] { Close(); });
}

Platform::Animator* OverlayLayerController::GetAnimator()
{
    if (!animator && GetViewObject())
        animator = Owner().GetComponentInChildren<Platform::Animator>();
    return animator.Get();
}

void OverlayLayerController::OnLayerStart(const LayerParameter&)
{
    // A pooled instance that was popped while closing starts afresh.
    _closing = false;
    if (auto* stateMachine = GetAnimator())
        stateMachine->SetBool("Show", true);
}

void OverlayLayerController::Close() { StartCloseRoutine({}); }

void OverlayLayerController::Close(const LayerArguments& args) { StartCloseRoutine(args); }

void OverlayLayerController::StartCloseRoutine(const LayerArguments& args)
{
    if (_closing)
        return;
    _closing = true;
    // A routine that could not start on an inactive object never clears the flag, and later closes
    // would be ignored.
    if (StartRoutine(CloseRoutine(args)) == 0 && !IsActiveAndEnabled())
        _closing = false;
}

// The bag is taken by value because the routine outlives the call that passed it.
Platform::Routine OverlayLayerController::CloseRoutine(LayerArguments args)
{
    float length = 0;
    if (auto* stateMachine = GetAnimator()) {
        stateMachine->SetBool("Show", false);
        length = stateMachine->CurrentStateLength();
    }
    co_await Platform::WaitSeconds { length };
    // Popping now would take off whatever was pushed above the overlay meanwhile.
    co_await Platform::WaitUntil { [this] {
        LayerManager* manager = CurrentLayerManager();
        return !manager || manager->GetCurrentLayer() == this;
    } };
    _closing = false;
    if (LayerManager* manager = CurrentLayerManager())
        manager->PopLayer(args);
}

}
