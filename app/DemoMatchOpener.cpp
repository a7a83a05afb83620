/*
 * Looks on each update whether the match list is the current screen; once it is, points the
 * database service at the match, opens the control centre and disables itself.
 */
#include "app/DemoMatchOpener.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "screens/matches/MatchesController.h"
#include "shell/LayerManager.h"

namespace ZELK {

void DemoMatchOpener::OnUpdate()
{
    auto* manager = LayerManager::Instance();
    auto* matches = manager ? dynamic_cast<MatchesController*>(manager->GetCurrentScreen()) : nullptr;
    if (!matches || _matchId.empty())
        return;
    if (auto* database = FirebaseDatabaseHandler::Instance()) {
        database->StopService();
        database->StartService(_matchId);
    }
    matches->ReplaceWhenOnTop(MatchesController::controlCenterLayer, { "MatchID", _matchId, "Match", _match });
    // With the id gone, a further update would return early.
    _matchId.clear();
    SetEnabled(false);
}

}
