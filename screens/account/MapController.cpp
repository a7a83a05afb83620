/*
 * Shows the map screen with the signed-in user's name. When the layer starts it activates the map,
 * centres it on the current match if that has a centre, and fills in the name.
 */
#include "screens/account/MapController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "backend/SignedInName.h"
#include "platform/map/MapView.h"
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
    CentreOnLastMatch();
    UpdateUserDetails();
}

// Leaves the view where it is when the map, the database, the match or its centre is missing. The
// position takes longitude first, then latitude.
void MapController::CentreOnLastMatch()
{
    auto* view = map ? map->GetComponentInChildren<Platform::MapView>() : nullptr;
    auto* database = FirebaseDatabaseHandler::Instance();
    // The match the live service follows is the one opened last in this run.
    if (view && database && database->currentMatch && database->currentMatch->HasMapCenter())
        view->SetPosition({ database->currentMatch->mapCenterLong, database->currentMatch->mapCenterLat });
}

// Without a name or a label the text stays as it was.
void MapController::UpdateUserDetails()
{
    if (auto name = SignedInDisplayName(); name && displayName)
        displayName->SetText(*name);
}

// Replaces this layer and passes "ShowNavbar" as true to the next one.
void MapController::OnClickNavOption(const std::string& layer)
{
    if (auto* manager = CurrentLayerManager())
        manager->ReplaceLayer(layer, { "ShowNavbar", true });
}

}
