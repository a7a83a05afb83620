#include "screens/account/MapController.h"

#include "backend/FirebaseAuthHandler.h"
#include "platform/backend/Auth.h"
#include "platform/scene/ViewObject.h"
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
    auto* handler = FirebaseAuthHandler::Instance();
    Platform::Auth* auth = handler ? handler->auth() : nullptr;
    if (!auth || !displayName)
        return;
    displayName->SetText("");
    if (auto user = auth->CurrentUser())
        displayName->SetText(user->displayName);
}

void MapController::OnClickNavOption(const std::string& layer)
{
    if (auto* manager = CurrentLayerManager())
        manager->ReplaceLayer(layer, { "ShowNavbar", true });
}

}
