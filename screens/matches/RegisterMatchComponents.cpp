#include "screens/matches/RegisterMatchComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/matches/AssignRoleOverlayController.h"
#include "screens/matches/MatchDetailController.h"
#include "screens/matches/MatchInfo.h"
#include "screens/matches/MatchesController.h"
#include "screens/matches/PlayerInfo.h"
#include "screens/matches/QRCodeOverlayController.h"

namespace ZELK {

void RegisterMatchComponents(Platform::ComponentRegistry& registry)
{
    registry.Register<MatchInfo>();
    registry.Register<MatchesController>();
    registry.Register<PlayerInfo>();
    registry.Register<MatchDetailController>();
    registry.Register<AssignRoleOverlayController>();
    registry.Register<QRCodeOverlayController>();
}

}
