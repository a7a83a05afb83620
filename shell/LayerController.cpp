/*
 * Connects a layer to the stack that holds it: going back, replacing itself once it is on top, and
 * leaving the stack on destruction.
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
    // The path and arguments are moved into the routine because it can outlive this call.
    StartRoutine(ReplaceWhenOnTopRoutine(std::move(path), std::move(args)));
}

Platform::Routine LayerController::ReplaceWhenOnTopRoutine(std::string path, LayerArguments args)
{
    // A vanished manager also ends the wait, so the manager is fetched and tested again
    // afterwards.
    co_await Platform::WaitUntil { [this] {
        LayerManager* manager = CurrentLayerManager();
        return !manager || manager->GetCurrentLayer() == this;
    } };
    if (LayerManager* manager = CurrentLayerManager())
        manager->ReplaceLayer(path, args);
}

void LayerController::OnDestroyed()
{
    // A controller without stack entries, such as a free pooled one, has nothing to end.
    if (_stackEntries <= 0)
        return;
    if (auto* owner = dynamic_cast<LayerManager*>(_stackOwner.Get()))
        owner->ForgetDestroyed(*this);
    _stackEntries = 0;
}

}
