#include "shell/LayerController.h"

#include "shell/LayerManager.h"

namespace ZELK {

LayerManager* LayerController::CurrentLayerManager() const { return LayerManager::Instance(); }

void LayerController::GoBack()
{
    if (auto* manager = CurrentLayerManager())
        manager->PopLayer({});
}

void LayerController::OnDestroyed()
{
    if (_stackEntries <= 0)
        return;
    if (auto* owner = dynamic_cast<LayerManager*>(_stackOwner.Get()))
        owner->ForgetDestroyed(*this);
    _stackEntries = 0;
}

}
