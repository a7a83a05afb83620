/*
 * Lets a layer act on the stack at once or after it has come back to the top. The delayed calls
 * are routines that take their path and arguments by value, since they outlive the call that
 * started them, and look the manager up again after waiting. A layer destroyed while on a stack
 * reports to the manager that holds it.
 */
#include "shell/LayerController.h"

#include "shell/LayerManager.h"

namespace ZELK {

LayerManager* LayerController::CurrentLayerManager() const { return LayerManager::Instance(); }

void LayerController::GoBack()
{
    if (auto* manager = CurrentLayerManager())
        manager->PopLayer({});
}

void LayerController::ReplaceWhenOnTop(std::string path, LayerArguments args)
{
    StartRoutine(ReplaceWhenOnTopRoutine(std::move(path), std::move(args)));
}

bool LayerController::IsTopLayer() const
{
    LayerManager* manager = CurrentLayerManager();
    return !manager || manager->GetCurrentLayer() == this;
}

Platform::Routine LayerController::ReplaceWhenOnTopRoutine(std::string path, LayerArguments args)
{
    co_await Platform::WaitUntil { [this] { return IsTopLayer(); } };
    if (LayerManager* manager = CurrentLayerManager())
        manager->ReplaceLayer(path, args);
}

void LayerController::CloseUse(std::uint64_t use, LayerArguments args)
{
    if (!IsOnStackFor(use))
        return;
    if (!IsTopLayer()) {
        StartRoutine(CloseUseRoutine(use, std::move(args)));
        return;
    }
    if (LayerManager* manager = CurrentLayerManager())
        manager->PopLayer(args);
}

Platform::Routine LayerController::CloseUseRoutine(std::uint64_t use, LayerArguments args)
{
    // Also wakes when the use has ended, so the routine does not wait on for a layer that has left
    // the stack; the check below then pops nothing.
    co_await Platform::WaitUntil { [this, use] { return !IsOnStackFor(use) || IsTopLayer(); } };
    if (!IsOnStackFor(use))
        co_return;
    if (LayerManager* manager = CurrentLayerManager())
        manager->PopLayer(args);
}

void LayerController::OnDestroyed()
{
    if (_stackEntries <= 0)
        return;
    // The manager may have been destroyed first. ForgetDestroyed clears the count itself, so the
    // assignment below serves that case.
    if (auto* owner = dynamic_cast<LayerManager*>(_stackOwner.Get()))
        owner->ForgetDestroyed(*this);
    _stackEntries = 0;
}

}
