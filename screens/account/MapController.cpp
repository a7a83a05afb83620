#include "screens/account/MapController.h"

#include "platform/scene/ViewObject.h"
#include "backend/SignedInName.h"
#include "shell/LayerManager.h"

namespace ZELK {

void MapController::Describe(Platform::SettingVisitor& settings)
{
    NavbarLayerController::Describe(settings);
    settings.Reference("map", map);
    settings.Reference("displayName", displayName);
}

void MapController::OnLayerStart(const LayerParameter&)
{
    if (map)
        map->SetActive(true);
    UpdateUserDetails();
}

void MapController::UpdateUserDetails()
{
    if (auto name = SignedInDisplayName(); name && displayName)
        displayName->SetText(*name);
}

void MapController::OnClickNavOption(const std::string& layer)
{
    if (auto* manager = CurrentLayerManager())
        manager->ReplaceLayer(layer, { "ShowNavbar", true });
}

}
